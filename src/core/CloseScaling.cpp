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

int ScaleFontHeight(int height, int textHeight, int designTextHeight)
{
    if (textHeight == designTextHeight)
        return height;
    return MulDivRound(height, textHeight, designTextHeight);
}
