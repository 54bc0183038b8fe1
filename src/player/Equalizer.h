#pragma once
// The skinned equalizer window. Its controls (on, auto, presets, tempo,
// rate, pre-amp and ten band sliders, level meters, visual canvas) come from
// the skin and their handlers live with the other player commands; the
// window itself hands the pre-amp and band sliders to the engine's equalizer
// and owns the program's analyser timer (20 ms), which feeds the level
// meters and the visuals of both the deck's and its own canvas.
#include "player/EqualizerAnalyser.h"
#include "skin/SkinUnitTemplate.h"

class QTimer;

class TEqualizerForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TEqualizerForm(QWidget *parent = nullptr);
  ~TEqualizerForm() override;

  QTimer *Timer1 = nullptr;  // the analyser, created stopped
  TAnalyserSchedule AnalyserSchedule;

  void Timer1Timer();
  void FormHide() override;
};

extern TEqualizerForm *EqualizerForm;

// Creates the window, registers it with the skin engine and fills the deck's
// and the play-entry routine's hooks (timer switch, slider hand-over).
void CreateEqualizerForm();
// The window's timer, switched with the other windows' timers.
void EnableEqualizerTimer(bool Enabled);

// The pre-amp slider (58) and the ten band sliders (60, 62, ..., 78) into the
// engine's equalizer values, in band order; 0..100 each, 50 flat.
void ApplyEqualizerToEngine();
// ApplyEqualizerToEngine, then the engine recomputes its filters. Called at
// start-up, when an entry starts, by the on button and the slider handlers,
// and by the presets dialog.
void ApplyEqualizerBands();
