#pragma once

#include "RollEngine.h"

#include <QString>

#include <cstdint>

// Layout rules of the results window, as pure functions.

constexpr int DicePerRow = 10;
constexpr int DieSpacingX = 5; // gap before each face of a row
constexpr int DieSpacingY = 5; // gap between two rows
constexpr int ResultsWindowTag = 999;

struct TFaceBounds
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct TTextOrigin
{
    int X = 0;
    int Y = 0;
};

// "Rolling 3xd6+2": the count only from 2 dice on, the adjustment only when not 0.
QString RollCaption(const TRollRequest &Request);

// Face Index inside the Dice Rolls group box; the first row sits one face
// height down, under the group box's caption.
TFaceBounds FaceBounds(int Index, int FaceWidth, int FaceHeight);

// Point size of a face's value: 10 below 10 sides, 8 up to 99, 7 from 100.
int FaceFontSize(std::uint32_t Sides);

// Centred across the face; the text cell ends 4 pixels above the bottom.
// On a face drawn at PixelRatio times the design's resolution every figure
// is in that face's pixels, the gap below the cell included.
TTextOrigin ValueTextOrigin(
    int FaceWidth, int FaceHeight, int TextWidth, int TextHeight, int PixelRatio = 1);

// Points to pixels at the screen's density, rounded.
int PointsToPixels(int Points, int PixelsPerInch);

// Value * Numerator / Denominator rounded to the nearest whole number, halves
// away from zero: how layouts scale to another density.
int MulDivRound(int Value, int Numerator, int Denominator);
