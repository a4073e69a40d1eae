#include "FramePlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

TFramePlacement::TFramePlacement(QWidget *window, QPoint framePosition, QSize outerSize)
    : QObject(window)
    , FWindow(window)
    , FFramePosition(framePosition)
    , FOuterSize(outerSize)
{
    // Before the first showing Qt takes this as the frame's position; some
    // window managers put the client area there instead, which the check
    // after mapping corrects.
    FWindow->move(FFramePosition);
    FWindow->installEventFilter(this);
}

bool TFramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (!FPlaced && watched == FWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Expose:
            PlaceWhenFrameKnown();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFramePlacement::PlaceWhenFrameKnown()
{
    if (!FWindow->isVisible())
        return;
    const QRect frame = FWindow->frameGeometry();
    const QRect client = FWindow->geometry();
    if (frame == client)
        return; // no frame extents yet (or no window manager at all)

    FPlaced = true;
    if (FOuterSize.isValid()) {
        const QSize frameExtra = frame.size() - client.size();
        FWindow->resize(FOuterSize - frameExtra);
    }
    // Frame-based once the frame is known. Through the native window, whose
    // frame is known in the screen's own pixels: on a screen scaled by 2 a
    // frame edge of an odd number of pixels has no exact size in the
    // window's, which would put the frame a pixel off its place.
    if (QWindow *native = FWindow->windowHandle())
        native->setFramePosition(FFramePosition);
    else if (frame.topLeft() != FFramePosition)
        FWindow->move(FFramePosition);
}
