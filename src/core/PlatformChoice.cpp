#include "PlatformChoice.h"

#include <QtGlobal>

QByteArray ChooseQtPlatform(
    const QByteArray &Requested, const QByteArray &Display, const QByteArray &WaylandDisplay)
{
    // Qt takes an empty QT_QPA_PLATFORM for an unset one, and so does this.
    if (!Requested.isEmpty())
        return {};
    // A DISPLAY may be left over from a session that has gone; Qt then tries
    // the next plugin of the list instead of giving up.
    if (!Display.isEmpty())
        return WaylandDisplay.isEmpty() ? QByteArrayLiteral("xcb")
                                        : QByteArrayLiteral("xcb;wayland");
    if (!WaylandDisplay.isEmpty())
        return QByteArrayLiteral("wayland");
    return {};
}

bool ApplyQtPlatformChoice()
{
    const QByteArray choice = ChooseQtPlatform(
        qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (choice.isEmpty())
        return false;
    qputenv("QT_QPA_PLATFORM", choice);
    return true;
}
