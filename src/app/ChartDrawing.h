#pragma once

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstddef>

// What the program's charts draw alike.

// The first step of Steps (smallest first) whose labels, one every step of
// SlotCount slots, leave room for every label of LabelWidth pixels in
// Width; 1000000 when none does. Each chart passes the steps that read
// well for what it counts.
template<std::size_t N>
int LabelStep(int SlotCount, int Width, int LabelWidth, const std::array<int, N> &Steps)
{
    const int fit = std::max(1, Width / std::max(1, LabelWidth));
    for (const int step : Steps) {
        if (SlotCount / step + 1 <= fit)
            return step;
    }
    return 1000000;
}

// The dotted frame round a chart that has the keyboard.
void DrawFocusFrame(const QWidget *Chart, QPainter &Painter);
