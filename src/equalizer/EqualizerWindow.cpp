#include "equalizer/EqualizerWindow.h"

#include "core/Settings.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/DeckWindow.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinVisualEffects.h"
#include "skin/SkinState.h"

#include <QTimer>

TEqualizerForm *EqualizerForm = nullptr;

namespace {

bool ShowsOnScreen(TSkinFormLink *link) {
  const QWidget *window = link ? link->SkinFormWidget() : nullptr;
  return window && window->isVisible() && !window->isMinimized();
}

void InvalidateWindow(TSkinFormLink *link) {
  if (!link) return;
  if (auto *form = dynamic_cast<TSkinUnitTemplateForm *>(link)) form->InvalidateSkinForm();
  else if (QWidget *window = link->SkinFormWidget()) window->update();
}

}  // namespace

TEqualizerForm::TEqualizerForm(QWidget *parent) : TSkinUnitTemplateForm(parent) {
  setWindowTitle(QStringLiteral("VELMAP_Equalizer"));
  Timer1 = new QTimer(this);
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, &TEqualizerForm::Timer1Timer);
  Timer1Rest = TRestingTimer(Timer1);
}

TEqualizerForm::~TEqualizerForm() {
  if (EqualizerForm == this) EqualizerForm = nullptr;
  // A later skin load must not lay out a window that is gone.
  if (SkinForms.Equalizer == this) SkinForms.Equalizer = nullptr;
}

TEqualizerForm::TAnalyserView TEqualizerForm::CurrentAnalyserView() {
  return {SkinLoaded,
          PlayState.load() == 0,
          ShowsOnScreen(SkinForms.Deck),
          ShowsOnScreen(this),
          GetControlToggleState(EqualizerForm_EQLeftVolLevelCanvas) == ToggleStateOn,
          Options_DeckCurrentVisualEffect.Value,
          Options_EQCurrentVisualEffect.Value};
}

void TEqualizerForm::Timer1Timer() {
  const TAnalyserView view = CurrentAnalyserView();
  // A hidden equalizer's effect and meters need nothing: only what a shown
  // window draws is fetched.
  const int deckEffect = view.DeckEffect;
  const int equalizerEffect = view.EqualizerShown ? view.EqualizerEffect : 0;
  const bool meters = view.EqualizerShown && view.MetersOn;
  if (!view.SkinLoaded || !view.DeckShown ||
      !AnalyserSchedule.ShouldWork(view.Playing, view.EqualizerShown, true, deckEffect, equalizerEffect, meters)) {
    Timer1Rest.Rest();
    restingView_ = view;
    pictureShown_ = false;
    spectrumShown_ = false;
    return;
  }
  RunAnalyserWork(deckEffect, equalizerEffect, meters);
  // Only the canvases and the meters change with the data: every analyser
  // picture stays inside them (the sources lie on their canvases). A window
  // whose analyser values are those of the last tick (a steady tone, silence,
  // a paused track settling, nothing of the analyser on it) has nothing to
  // redraw there.
  const std::initializer_list<int> analyserAreas = {
      DeckForm_GraphicsEffectsCanvas,      EqualizerForm_EQGraphicsEffectsCanvas, EqualizerForm_EQLeftVolLevelCanvas,
      EqualizerForm_EQRightVolLevelCanvas, EqualizerForm_EQGraphicsLeftCanvas,    EqualizerForm_EQGraphicsRightCanvas,
      EqualizerForm_EQFFT10VisualEffects,  EqualizerForm_EQFFT128VisualEffects,   EqualizerForm_EQDiagramPreAmpLine};
  const std::initializer_list<int> noAreas = {};
  const uint64_t deckPicture = AnalyserPictureFingerprint(deckEffect, false);
  const uint64_t equalizerPicture = AnalyserPictureFingerprint(equalizerEffect, true);
  const bool deckChanged = !pictureShown_ || deckPicture != shownDeckPicture_;
  const bool equalizerChanged = !pictureShown_ || equalizerPicture != shownEqualizerPicture_;
  // The 128-bar spectrum after a frame of the same: only the columns that
  // moved are repainted (a quiet band's columns stay as they are), the
  // meters as before. Effect 3 draws nothing else from the data, on its
  // canvas or on the other sources' areas.
  const bool byColumns = pictureShown_ && spectrumShown_ && equalizerEffect == 3;
  const QRect movedColumns =
      byColumns && equalizerChanged ? FFT128ChangedColumns(shownSpectrum_, FFT128BandValues) : QRect();
  pictureShown_ = true;
  shownDeckPicture_ = deckPicture;
  shownEqualizerPicture_ = equalizerPicture;
  spectrumShown_ = equalizerEffect == 3;
  shownSpectrum_ = FFT128BandValues;
  if (auto *deck = dynamic_cast<TSkinUnitTemplateForm *>(SkinForms.Deck))
    deck->InvalidateSkinControlAreas(deckChanged ? analyserAreas : noAreas);
  else if (deckChanged)
    InvalidateWindow(SkinForms.Deck);
  if (byColumns && equalizerChanged) {
    if (!movedColumns.isEmpty()) update(movedColumns);
    InvalidateSkinControlAreas({EqualizerForm_EQLeftVolLevelCanvas, EqualizerForm_EQRightVolLevelCanvas});
    return;
  }
  InvalidateSkinControlAreas(equalizerChanged ? analyserAreas : noAreas);
}

// The meters and the window's own effect start with the window.
void TEqualizerForm::FormShow() {
  TSkinUnitTemplateForm::FormShow();
  WakeEqualizerTimer();
}

void TEqualizerForm::FormHide() {
  TSkinUnitTemplateForm::FormHide();
  if (SkinForms.Deck)
    if (QWidget *deck = SkinForms.Deck->SkinFormWidget()) deck->update();
}

void CreateEqualizerForm() {
  if (EqualizerForm) return;
  EqualizerForm = new TEqualizerForm();
  SkinForms.Equalizer = EqualizerForm;
  DeckHooks().EnableEqualizerTimer = EnableEqualizerTimer;
  DeckHooks().WakeAnalyserTimer = WakeEqualizerTimer;
  PlayEntryHooks().EqualizerHandSlidersToEngine = ApplyEqualizerBands;
}

void EnableEqualizerTimer(bool Enabled) {
  if (!EqualizerForm) return;
  EqualizerForm->pictureShown_ = false;
  EqualizerForm->spectrumShown_ = false;
  EqualizerForm->Timer1Rest.Switch(Enabled);
}

void WakeEqualizerTimer() {
  if (!EqualizerForm || !EqualizerForm->Timer1Rest.Resting()) return;
  if (EqualizerForm->CurrentAnalyserView() == EqualizerForm->restingView_) return;
  EqualizerForm->Timer1Rest.Wake();
}

void ApplyEqualizerToEngine() {
  EqualizerPreAmpValue = GetControlValue(EqualizerForm_EQPreAmpImage);
  for (int band = 0; band < 10; ++band) EqualizerBandValues[band] = GetControlValue(EqualizerForm_EQBand1Image + 2 * band);
}

void ApplyEqualizerBands() {
  ApplyEqualizerToEngine();
  if (VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands) VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands();
}
