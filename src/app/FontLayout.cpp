/*
 * Turns counts of font lines into a window size no smaller than the layout's minimum size hint,
 * and gives a window that size.
 */
#include "FontLayout.h"

#include <QFontMetrics>
#include <QWidget>

QSize SizeInLines(const QWidget *window, int widthInLines, int heightInLines)
{
    const int line = window->fontMetrics().height();
    // A line is the font's height: at 14 pixels, 40 by 27 lines make 560 by 378, widened or
    // heightened where the minimum size hint is larger.
    return QSize(widthInLines * line, heightInLines * line).expandedTo(window->minimumSizeHint());
}

void ResizeInLines(QWidget *window, int widthInLines, int heightInLines)
{
    window->resize(SizeInLines(window, widthInLines, heightInLines));
}
