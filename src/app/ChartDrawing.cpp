/*
 * Draws a dotted frame in the highlight colour round a focused chart.
 */
#include "ChartDrawing.h"

void DrawFocusFrame(const QWidget *Chart, QPainter &Painter)
{
    if (!Chart->hasFocus())
        return;
    Painter.setPen(QPen(Chart->palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // Shrunk by one pixel so the right and bottom lines stay inside.
    Painter.drawRect(Chart->rect().adjusted(0, 0, -1, -1));
}
