#pragma once

// How the closing window follows the screen's density. It was laid out at
// 120 pixels per inch with a 13 pixel font whose "0" stands 16 pixels high;
// every other window keeps its pixel layout.

constexpr int CloseDesignPixelsPerInch = 120;
constexpr int CloseDesignFontHeight = 13;
constexpr int CloseDesignTextHeight = 16;

struct TEdges
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TEdges &other) const
    {
        return Left == other.Left && Top == other.Top && Right == other.Right
            && Bottom == other.Bottom;
    }
};

// Left, top, width and height as the four edges.
TEdges EdgesOf(int left, int top, int width, int height);

// The window font's character height at the given density: unchanged at the
// design density, otherwise scaled by density / 120 and rounded.
int CloseFontHeight(int designHeight, int pixelsPerInch);

// Each edge scaled by textHeight / designTextHeight and rounded on its own,
// so a width is the difference of two rounded edges. Unchanged when the two
// heights agree.
TEdges ScaleEdges(
    const TEdges &edges, int textHeight, int designTextHeight = CloseDesignTextHeight);

// A label's own font, given as a pixel height, scaled by the same ratio as
// the edges but in points: the height becomes a point size at the screen's
// density, the points are scaled and rounded, and the new point size becomes
// pixels at that density again. Unchanged when the two text heights agree.
int ScaleLabelFontHeight(
    int height, int pixelsPerInch, int textHeight, int designTextHeight = CloseDesignTextHeight);
