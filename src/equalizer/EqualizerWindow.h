#pragma once
// The skinned equalizer window. Its controls (on, auto, presets, tempo,
// rate, pre-amp and ten band sliders, level meters, visual canvas) come from
// the skin and their handlers live with the other player commands; the
// window itself hands the pre-amp and band sliders to the engine's equalizer
// and owns the program's analyser timer (20 ms), which feeds the level
// meters and the visuals of both the deck's and its own canvas.
#include "equalizer/EqualizerAnalyser.h"
#include "core/RestingTimer.h"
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
  struct TAnalyserView {
    bool SkinLoaded = false, Playing = false, DeckShown = false, EqualizerShown = false, MetersOn = false;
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
  // The fingerprints of the analyser pictures last sent to the screen.
  bool pictureShown_ = false;
  uint64_t shownDeckPicture_ = 0, shownEqualizerPicture_ = 0;
  // The 128-bar spectrum values of the last equalizer frame, when that frame
  // showed effect 3: the next one repaints only the columns that moved.
  bool spectrumShown_ = false;
  std::array<int32_t, 128> shownSpectrum_{};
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
