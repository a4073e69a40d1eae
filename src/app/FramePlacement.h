#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

// Puts a top-level window's outer frame, not its client area, at a screen
// position, and optionally gives the frame an outer size. The frame is the
// window manager's and becomes known only after the window is first mapped:
// until then the request is made as well as it can be, and it is corrected
// once, as soon as the frame's extents arrive. Later moves by the user are
// left alone.
class TFramePlacement : public QObject
{
public:
    TFramePlacement(QWidget *window, QPoint framePosition, QSize outerSize = QSize());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PlaceWhenFrameKnown();

    QWidget *FWindow;
    QPoint FFramePosition;
    QSize FOuterSize;
    bool FPlaced = false;
};
