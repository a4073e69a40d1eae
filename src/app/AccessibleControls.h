#pragma once

#include <QRect>

class QAccessibleInterface;
class QWidget;

// What the program's windows give screen readers where the toolkit's own
// accessibility falls short. Installed once per program; every window's
// constructor may call it.
//
// - A top-level window built on a plain widget reads as a window, with its
//   title, rather than as an anonymous filler.
// - The charts of the odds and statistics windows read as charts, a die
//   face of a results window as a picture, a results window as a window.
// - A plain container (frame or widget) that carries a name reads as a
//   named group of the controls in it.
// - An editable selector with a name reads as that name, its entry being
//   its value; the toolkit would give the entry as its name.
// - A toggle button of an exclusive group (a die button) selects itself by
//   every action an assistive tool can run on it, exactly as a mouse click
//   does, click handler included; the toolkit's own toggle action would
//   change the check mark and run nothing.
//
// - Places and sizes reach the accessibility bus in the screen's pixels, at
//   every scale factor, not in the toolkit's device-independent ones.
void InstallProgramAccessibility();

// Logical, a rectangle of Interface in the toolkit's device-independent
// coordinates, in the screen's pixels; and back, for a point.
QRect AccessibleScreenRect(QAccessibleInterface *Interface, const QRect &Logical);
QPoint AccessibleLogicalPoint(QAccessibleInterface *Interface, const QPoint &Device);

// To be called at the end of a window's constructor, once its controls
// have their names: installs the above, trims the names (below) and makes
// sure every control of the window is served by the right interface.
void SettleAccessibility(QWidget *Window);

// Gives every label, button and group box of Window whose shown text has
// leading or trailing blanks the same words without them as its spoken
// name. The shown texts stay as they are.
void TrimAccessibleNames(QWidget *Window);
