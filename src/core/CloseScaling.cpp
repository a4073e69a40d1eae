/*
 * Converts the closing window's design sizes to the screen in use. Font heights follow the density
 * against 120 pixels per inch, edges follow the measured text height against the design one, and a
 * label's font passes through whole points. Each conversion returns its input untouched when the
 * ratio is one, so the design density costs no rounding.
 */
#include "CloseScaling.h"

#include "ResultsLayout.h"

TEdges EdgesOf(int left, int top, int width, int height)
{
    return TEdges { left, top, left + width, top + height };
}

int CloseFontHeight(int designHeight, int pixelsPerInch)
{
    if (pixelsPerInch == CloseDesignPixelsPerInch)
        return designHeight;
    // Example: a 13 pixel font at 144 pixels per inch is 13 * 144 / 120 = 15.6, rounded to 16.
    return MulDivRound(designHeight, pixelsPerInch, CloseDesignPixelsPerInch);
}

TEdges ScaleEdges(const TEdges &edges, int textHeight, int designTextHeight)
{
    if (textHeight == designTextHeight)
        return edges;
    return TEdges { MulDivRound(edges.Left, textHeight, designTextHeight),
        MulDivRound(edges.Top, textHeight, designTextHeight),
        MulDivRound(edges.Right, textHeight, designTextHeight),
        MulDivRound(edges.Bottom, textHeight, designTextHeight) };
}

int ScaleLabelFontHeight(int height, int pixelsPerInch, int textHeight, int designTextHeight)
{
    if (textHeight == designTextHeight || pixelsPerInch <= 0)
        return height;
    // Font sizes are whole points, so each conversion rounds: at 96 pixels
    // per inch 13 pixels are 10 points, not 9.75.
    const int points = MulDivRound(height, 72, pixelsPerInch);
    // The scaled point size is rounded before it becomes pixels, so the label keeps a whole point
    // size.
    return PointsToPixels(MulDivRound(points, textHeight, designTextHeight), pixelsPerInch);
}
