/*
 * Pure layout arithmetic for the results window: the caption, face positions, font sizes, text
 * placement and the scaling between densities.
 */
#include "ResultsLayout.h"

#include <cstdint>

QString RollCaption(const TRollRequest &Request)
{
    QString caption = QStringLiteral("Rolling ");
    if (Request.DiceCount >= 2)
        caption += QStringLiteral("%1x").arg(Request.DiceCount);
    caption += QStringLiteral("d%1").arg(Request.DiceSides);
    if (Request.TotalAdjust != 0)
        caption += QStringLiteral("+%1").arg(Request.TotalAdjust);
    return caption;
}

TFaceBounds FaceBounds(int Index, int FaceWidth, int FaceHeight)
{
    // Index 12 with 32-by-32 faces gives row 1 and column 2, so Left = 64 + 15 = 79 and Top = 64 +
    // 5 = 69.
    const int row = Index / DicePerRow;
    const int column = Index % DicePerRow;
    TFaceBounds bounds;
    bounds.Left = FaceWidth * column + DieSpacingX * (column + 1);
    bounds.Top = FaceHeight * (row + 1) + DieSpacingY * row;
    bounds.Width = FaceWidth;
    bounds.Height = FaceHeight;
    return bounds;
}

int FaceFontSize(std::uint32_t Sides)
{
    if (Sides < 10)
        return 10;
    if (Sides < 100)
        return 8;
    return 7;
}

TTextOrigin ValueTextOrigin(
    int FaceWidth, int FaceHeight, int TextWidth, int TextHeight, int PixelRatio)
{
    // C++ division truncates toward zero, as the rule asks for a text
    // wider than the face.
    return TTextOrigin { (FaceWidth - TextWidth) / 2, FaceHeight - TextHeight - 4 * PixelRatio };
}

int PointsToPixels(int Points, int PixelsPerInch)
{
    return MulDivRound(Points, PixelsPerInch, 72);
}

int MulDivRound(int Value, int Numerator, int Denominator)
{
    // A zero denominator gives -1 rather than dividing.
    if (Denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(Value) * Numerator;
    const std::int64_t absProduct = product < 0 ? -product : product;
    const std::int64_t absDenominator = Denominator < 0 ? -std::int64_t(Denominator) : Denominator;
    // Rounds the magnitudes and restores the sign afterwards: 7 points at 96 pixels per inch gives
    // (1344 + 72) / 144 = 9, and 1.5 rounds up to 2.
    const std::int64_t rounded = (2 * absProduct + absDenominator) / (2 * absDenominator);
    return static_cast<int>((product < 0) != (Denominator < 0) ? -rounded : rounded);
}
