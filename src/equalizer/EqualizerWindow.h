#pragma once
// The skinned equalizer window. Its controls (on, auto, presets, tempo,
// rate, pre-amp and ten band sliders, level meters, visual canvas) come from
// the skin and their handlers live with the other player commands; the
// window itself hands the pre-amp and band sliders to the engine's equalizer
// and owns the program's analyser timer (20 ms), which feeds the level
// meters and the visuals of both the deck's and its own canvas.
#include "equalizer/EqualizerAnalyser.h"
#include "core/RestingTimer.h"
#include "skin/SkinVisualEffects.h"
#include "skin/SkinWindow.h"

#include <array>
#include <cstdint>

class QTimer;

class TEqualizerForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TEqualizerForm(QWidget *parent = nullptr);
  ~TEqualizerForm() override;

  QTimer *Timer1 = nullptr;  // the analyser, created stopped; rests while a tick has no work
  TRestingTimer Timer1Rest;
  TAnalyserSchedule AnalyserSchedule;

  // What decides whether a tick has work: while none of it changes and a
  // tick found nothing to do, the timer rests instead of waking 50 times a
  // second for nothing.
  // DeckShown: the deck is visible and not minimised (nothing works
  // otherwise); DeckUncovered: no other window covers it wholly;
  // EqualizerShown: the equalizer is visible, not minimised, not covered.
  struct TAnalyserView {
    bool SkinLoaded = false, Playing = false, DeckShown = false, DeckUncovered = false, EqualizerShown = false,
         MetersOn = false;
    int DeckEffect = 0, EqualizerEffect = 0;
    bool operator==(const TAnalyserView &) const = default;
  };
  TAnalyserView CurrentAnalyserView();

  void Timer1Timer();
  void FormShow() override;
  void FormHide() override;

private:
  friend void EnableEqualizerTimer(bool Enabled);
  friend void WakeEqualizerTimer();
  TAnalyserView restingView_;
  // What one window's analyser areas showed when last sent to the screen:
  // the next frame repaints only what differs from it.
  struct TShownAnalyser {
    bool Valid = false;
    int Effect = 0;
    bool Meters = false;
    TAnalyserPicture Picture;
  };
  TShownAnalyser shownDeck_, shownEqualizer_;
  // Asks a window to repaint the parts of its canvas (and meters) whose
  // picture differs from what it last showed; a window whose analyser
  // areas show nothing of the analyser is left alone.
  static void SendAnalyserFrame(TSkinFormLink *window, int canvasId, int effect, bool meters, bool shows,
                                const TAnalyserPicture &now, TShownAnalyser &shown);
};

extern TEqualizerForm *EqualizerForm;

// Creates the window, registers it with the skin engine and fills the deck's
// and the play-entry routine's hooks (timer switch, slider hand-over).
void CreateEqualizerForm();
// The window's timer, switched with the other windows' timers.
void EnableEqualizerTimer(bool Enabled);
// Restarts a resting analyser timer when something that decides its work
// changed (playing started, a window or an effect shown); called by the
// deck's tick and after play and resume.
void WakeEqualizerTimer();

// The pre-amp slider (58) and the ten band sliders (60, 62, ..., 78) into the
// engine's equalizer values, in band order; 0..100 each, 50 flat.
void ApplyEqualizerToEngine();
// ApplyEqualizerToEngine, then the engine recomputes its filters. Called at
// start-up, when an entry starts, by the on button and the slider handlers,
// and by the presets dialog.
void ApplyEqualizerBands();
