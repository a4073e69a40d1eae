#pragma once

#include <QByteArray>

// Which Qt platform plugin the program asks for. The windows open at their
// designed screen positions only where the program may place them itself:
// on X11, also through XWayland in a Wayland session. A Wayland compositor
// places every window on its own, so native Wayland is only the way out
// when there is no X display at all.
//
// Given the values of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (empty
// when unset), the plugin list to put into QT_QPA_PLATFORM, or an empty
// array when Qt's own choice stands: always when the user has chosen a
// platform, and when neither display is offered.
QByteArray ChooseQtPlatform(
    const QByteArray &Requested, const QByteArray &Display, const QByteArray &WaylandDisplay);

// Reads the three variables and sets QT_QPA_PLATFORM to the choice, if any.
// Call before the application object exists; returns whether it set the
// variable, so that the caller can take it away again once Qt has read it
// and programs started later (the web browser) choose for themselves.
bool ApplyQtPlatformChoice();
