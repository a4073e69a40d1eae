#pragma once

#include <QSize>

class QWidget;

// The windows that no fixed design describes (the roll history, the odds,
// and any such window to come) are laid out by their fonts, so that nothing
// in them clips at any density: their controls sit in layouts, anything they
// draw themselves measures its size hints in lines of its font, and their
// first size is given in lines of the window's font through this helper.

// Lines of the window's font as pixels, never less than the window's layout
// needs.
QSize SizeInLines(const QWidget *window, int widthInLines, int heightInLines);

// Gives a window that first size.
void ResizeInLines(QWidget *window, int widthInLines, int heightInLines);
