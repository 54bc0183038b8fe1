/*
 * Keeps one skinned transport-bar window for full-screen visuals. It is reached through a global
 * pointer, which the destructor clears along with the skin registry entry.
 * CreateFullScreenControlsForm builds the bar once and fills the visuals hooks. Through them the
 * visuals window asks whether a pointer height lies in the bar's band and whether the bar shows,
 * and shows or hides it. FormShow places the bar on its screen, and losing activation hides it.
 */
#include "visuals/FullScreenBar.h"

#include <QGuiApplication>
#include <QScreen>

#include "visuals/VisualsScreen.h"
#include "skin/SkinLoading.h"

TFullScreenControlsForm *FullScreenControlsForm = nullptr;

QPoint FullScreenBarPosition(const QSize &Screen, const QSize &Bar) {
  // Example: a 1920x1080 screen and a 400x60 bar give (760, 1018).
  return QPoint((Screen.width() - Bar.width()) / 2, Screen.height() - Bar.height() - 2);
}

TFullScreenControlsForm::TFullScreenControlsForm(QWidget *parent) : TSkinUnitTemplateForm(parent) {
  setWindowTitle(QStringLiteral("FullScreenControlsForm"));
  setObjectName(QStringLiteral("FullScreenControlsForm"));
  // Above the full-screen visuals window, without a task-bar entry.
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
}

TFullScreenControlsForm::~TFullScreenControlsForm() {
  if (SkinForms.FullScreenBar == this) SkinForms.FullScreenBar = nullptr;
  if (FullScreenControlsForm == this) FullScreenControlsForm = nullptr;
}

void TFullScreenControlsForm::FormShow() {
  TSkinUnitTemplateForm::FormShow();
  const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) move(screen->geometry().topLeft() + FullScreenBarPosition(screen->geometry().size(), size()));
}

void TFullScreenControlsForm::FormDeactivate() {
  TSkinUnitTemplateForm::FormDeactivate();
  if (isVisible()) hide();
}

void CreateFullScreenControlsForm() {
  if (FullScreenControlsForm) return;
  FullScreenControlsForm = new TFullScreenControlsForm();
  SkinForms.FullScreenBar = FullScreenControlsForm;
  auto &hooks = VisualsVideoHooks();
  // The drawing area fills the screen in full screen: its y is the screen's.
  hooks.BelowFullScreenControls = [](int Y) {
    if (!FullScreenControlsForm) return false;
    const QScreen *screen = FullScreenControlsForm->screen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    // Y is compared with the bar's top on a screen of that height. Without a screen the height is
    // 0, so the threshold is negative and any Y from 0 down counts as below.
    return Y >= FullScreenBarPosition(QSize(0, screenHeight), FullScreenControlsForm->size()).y();
  };
  hooks.FullScreenControlsVisible = [] { return FullScreenControlsForm && FullScreenControlsForm->isVisible(); };
  hooks.ShowFullScreenControls = [](bool Show) {
    if (!FullScreenControlsForm) return;
    if (Show) {
      FullScreenControlsForm->show();
      // Raised after showing so the bar comes up over the full-screen visuals window.
      FullScreenControlsForm->raise();
    } else {
      FullScreenControlsForm->hide();
    }
  };
}
