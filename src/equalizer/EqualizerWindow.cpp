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

// Visible and not minimised.
bool ShowsOnScreen(TSkinFormLink *link) {
  const QWidget *window = link ? link->SkinFormWidget() : nullptr;
  return window && window->isVisible() && !window->isMinimized();
}

// No other window covers it wholly (as far as the window system tells).
bool Uncovered(TSkinFormLink *link) {
  const auto *form = dynamic_cast<TSkinUnitTemplateForm *>(link);
  return !form || !form->FullyObscured();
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
          Uncovered(SkinForms.Deck),
          ShowsOnScreen(this) && Uncovered(this),
          GetControlToggleState(EqualizerForm_EQLeftVolLevelCanvas) == ToggleStateOn,
          Options_DeckCurrentVisualEffect.Value,
          Options_EQCurrentVisualEffect.Value};
}

void TEqualizerForm::Timer1Timer() {
  const TAnalyserView view = CurrentAnalyserView();
  // Only what is on screen is fetched and drawn: an effect whose picture a
  // canvas does not show (a canvas the skin hides, an effect of the other
  // canvas), a covered or hidden window, meters of a hidden equalizer.
  const bool deckDraws = view.DeckShown && view.DeckUncovered &&
                         VisualEffectDrawsData(DeckForm_GraphicsEffectsCanvas, view.DeckEffect);
  const int deckEffect = deckDraws ? view.DeckEffect : 0;
  const int equalizerEffect =
      view.EqualizerShown && VisualEffectDrawsData(EqualizerForm_EQGraphicsEffectsCanvas, view.EqualizerEffect)
          ? view.EqualizerEffect
          : 0;
  const bool meters = view.EqualizerShown && view.MetersOn;
  if (!view.SkinLoaded || !view.DeckShown ||
      !AnalyserSchedule.ShouldWork(view.Playing, view.EqualizerShown, true, deckEffect, equalizerEffect, meters)) {
    Timer1Rest.Rest();
    restingView_ = view;
    shownDeck_.Valid = shownEqualizer_.Valid = false;
    return;
  }
  RunAnalyserWork(deckEffect, equalizerEffect, meters);
  const TAnalyserPicture now = CurrentAnalyserPicture();
  SendAnalyserFrame(SkinForms.Deck, DeckForm_GraphicsEffectsCanvas, view.DeckEffect, false, deckDraws, now,
                    shownDeck_);
  SendAnalyserFrame(this, EqualizerForm_EQGraphicsEffectsCanvas, view.EqualizerEffect, meters,
                    view.EqualizerShown, now, shownEqualizer_);
}

void TEqualizerForm::SendAnalyserFrame(TSkinFormLink *window, int canvasId, int effect, bool meters, bool shows,
                                       const TAnalyserPicture &now, TShownAnalyser &shown) {
  QWidget *widget = window ? window->SkinFormWidget() : nullptr;
  if (!widget || !shows) {
    shown.Valid = false;  // what it shows when it comes back is not known
    return;
  }
  // Each canvas's own changed rectangles, each meter's own: never the window
  // or a box over two of them. The first frame after a change of effect (or
  // after the window was away) sends the canvas and the meters whole.
  QRegion changed;
  if (!shown.Valid || shown.Effect != effect || shown.Meters != meters) {
    changed = QRegion(VisualEffectExtent(canvasId));
    if (meters || shown.Meters) changed |= LevelMetersArea();
  } else {
    changed = VisualEffectChangedArea(canvasId, effect, shown.Picture, now);
    if (meters) changed |= LevelMetersChangedArea(shown.Picture, now);
  }
  shown = {true, effect, meters, now};
  changed &= widget->rect();
  // A canvas's moved columns go straight to the screen where the window can
  // send them so: no paint event, no painter over the window.
  const QRegion onCanvas = changed & VisualEffectExtent(canvasId);
  auto *form = dynamic_cast<TSkinUnitTemplateForm *>(window);
  if (form && form->SendCanvasColumns(canvasId, effect, onCanvas)) changed -= onCanvas;
  // Painted within this tick: a posted update would wake the event loop once
  // more per frame (the dispatcher's wake-up write and read, another poll).
  if (!changed.isEmpty()) widget->repaint(changed);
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
  // A window uncovered again shows the analyser again.
  SkinEngineHooks().SkinWindowCoverChanged = WakeEqualizerTimer;
  PlayEntryHooks().EqualizerHandSlidersToEngine = ApplyEqualizerBands;
}

void EnableEqualizerTimer(bool Enabled) {
  if (!EqualizerForm) return;
  EqualizerForm->shownDeck_.Valid = EqualizerForm->shownEqualizer_.Valid = false;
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
