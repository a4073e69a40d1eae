#pragma once

class QWidget;

// Shift+F10 and the Menu key open, at the control that has the keyboard,
// the very menu a right click on that control would open: the window's own
// context menu, or an editable text field's edit menu. Escape then closes
// that menu and nothing else.
//
// Call once per window, typically from its constructor; it covers every
// control of the window, those made later too, and costs nothing once the
// window is gone. Windows without the call are left alone.
void InstallContextMenuKeys(QWidget *Window);

// Opens the context menu of the window's focused control as those keys do;
// false when nothing in the window has the keyboard and the window itself
// has no menu to offer.
bool OpenContextMenuByKeyboard(QWidget *Window);
