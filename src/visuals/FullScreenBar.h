#pragma once
// The full-screen transport bar: a skinned window (controls 163 to 171:
// backward, play, pause, stop, forward and the position slider, with the
// deck's handlers) shown at the bottom of the screen over the full-screen
// visuals window while the pointer is low on the screen. It hides as soon as
// another window becomes active. The deck's display timer moves its slider.
#include "skin/SkinWindow.h"

#include <QPoint>
#include <QSize>

class TFullScreenControlsForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TFullScreenControlsForm(QWidget *parent = nullptr);
  ~TFullScreenControlsForm() override;
  void FormShow() override;
  void FormDeactivate() override;
};

extern TFullScreenControlsForm *FullScreenControlsForm;

// Where the bar stands on a screen: centred, 2 pixels above the bottom.
QPoint FullScreenBarPosition(const QSize &Screen, const QSize &Bar);
// Creates the window, registers it with the skin engine and fills the
// visuals window's hooks for it.
void CreateFullScreenControlsForm();
