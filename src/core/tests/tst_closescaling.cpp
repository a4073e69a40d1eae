/*
 * Checks the window's scaling arithmetic: a design font height scaled by screen density, window
 * edges scaled by the ratio of a measured text height to its design height, and a label font
 * scaled by way of points. Every test is data-driven, and the rows work out their numbers, so a
 * change in rounding shows up as a failing row.
 */
#include "CloseScaling.h"

#include <QtTest>

// Registers TEdges as a meta-type, which QTest::addColumn and QFETCH need in order to carry it as
// a column.
Q_DECLARE_METATYPE(TEdges)

class TestCloseScaling : public QObject
{
    Q_OBJECT

private slots:
    void fontHeight_data();
    void fontHeight();
    void edges_data();
    void edges();
    void labelFont_data();
    void labelFont();
};

void TestCloseScaling::fontHeight_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("height");

    // The rows agree with a design height of 13 scaled by dpi / 120 and rounded to nearest, as in
    // 13 * 192 / 120 = 20.8 -> 21.
    QTest::newRow("design density") << 120 << 13;
    QTest::newRow("96 dpi rounds 10.4 down") << 96 << 10;
    QTest::newRow("144 dpi rounds 15.6 up") << 144 << 16;
    QTest::newRow("192 dpi") << 192 << 21;
}

void TestCloseScaling::fontHeight()
{
    QFETCH(int, dpi);
    QFETCH(int, height);
    QCOMPARE(CloseFontHeight(CloseDesignFontHeight, dpi), height);
}

void TestCloseScaling::edges_data()
{
    QTest::addColumn<TEdges>("design");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<TEdges>("scaled");

    // The Exit button and the longest label of the window.
    const TEdges button = EdgesOf(112, 120, 82, 32);
    // The rows agree with EdgesOf adding width and height to left and top. Each edge is then
    // scaled by textHeight / 16, with halves rounding up: the button's right edge 112 + 82 = 194
    // gives 194 * 13 / 16 = 157.6 -> 158, and its top gives 120 * 13 / 16 = 97.5 -> 98.
    const TEdges label = EdgesOf(16, 16, 278, 16);
    QTest::newRow("design height keeps all") << button << 16 << button;
    QTest::newRow("button at 13/16") << button << 13 << TEdges { 91, 98, 158, 124 };
    QTest::newRow("label at 13/16") << label << 13 << TEdges { 13, 13, 239, 26 };
    // Another half that rounds up: 194 * 20 / 16 = 242.5 -> 243.
    QTest::newRow("button at 20/16") << button << 20 << TEdges { 140, 150, 243, 190 };
    // 16 * 11 / 16 and 294 * 11 / 16 = 202.125: each edge rounds on its own.
    QTest::newRow("label at 11/16") << label << 11 << TEdges { 11, 11, 202, 22 };
}

void TestCloseScaling::edges()
{
    QFETCH(TEdges, design);
    QFETCH(int, textHeight);
    QFETCH(TEdges, scaled);
    const TEdges result = ScaleEdges(design, textHeight);
    // Each field is compared separately, so a failure names the edge that differs.
    QCOMPARE(result.Left, scaled.Left);
    QCOMPARE(result.Top, scaled.Top);
    QCOMPARE(result.Right, scaled.Right);
    QCOMPARE(result.Bottom, scaled.Bottom);
}

void TestCloseScaling::labelFont_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<int>("designTextHeight");
    QTest::addColumn<int>("height");

    // When the text heights are equal, both densities return the design height of 13 px. The last
    // column is the expected height in pixels.
    QTest::newRow("heights agree at the design density") << 120 << 16 << 16 << 13;
    QTest::newRow("heights of another face agree") << 96 << 15 << 15 << 13;
    // 13 px at 96 dpi are 9.75 -> 10 pt; 10 * 11 / 15 = 7.33 -> 7 pt; 7 pt
    // are 9.33 -> 9 px. Scaled as pixels, 13 * 11 / 15 would give 10.
    QTest::newRow("96 dpi, stand-in face 11/15") << 96 << 11 << 15 << 9;
    // 10 pt * 13 / 16 = 8.125 -> 8 pt = 10.67 -> 11 px.
    QTest::newRow("96 dpi, design face 13/16") << 96 << 13 << 16 << 11;
    // 13 px at 144 dpi are 6.5 -> 7 pt (halves round up); 7 * 18 / 15 =
    // 8.4 -> 8 pt = 16 px.
    QTest::newRow("144 dpi, 18/15") << 144 << 18 << 15 << 16;
    // 13 px at 192 dpi are 4.875 -> 5 pt; 5 * 24 / 15 = 8 pt = 21.33 -> 21 px.
    QTest::newRow("192 dpi, 24/15") << 192 << 24 << 15 << 21;
}

void TestCloseScaling::labelFont()
{
    QFETCH(int, dpi);
    QFETCH(int, textHeight);
    QFETCH(int, designTextHeight);
    QFETCH(int, height);
    QCOMPARE(
        ScaleLabelFontHeight(CloseDesignFontHeight, dpi, textHeight, designTextHeight), height);
}

QTEST_APPLESS_MAIN(TestCloseScaling)
#include "tst_closescaling.moc"
