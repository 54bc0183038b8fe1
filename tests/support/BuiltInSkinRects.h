#pragma once
// Where a control of the built-in skin lies inside its window, for the
// whole-program tests that click or look at it on a real display.
#include <QRect>

QRect BuiltInSkinControlRect(int controlId);
