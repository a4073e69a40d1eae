#include "CloseScaling.h"

#include <QtTest>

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
    const TEdges label = EdgesOf(16, 16, 278, 16);
    QTest::newRow("design height keeps all") << button << 16 << button;
    QTest::newRow("button at 13/16") << button << 13 << TEdges { 91, 98, 158, 124 };
    QTest::newRow("label at 13/16") << label << 13 << TEdges { 13, 13, 239, 26 };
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
    QCOMPARE(result.Left, scaled.Left);
    QCOMPARE(result.Top, scaled.Top);
    QCOMPARE(result.Right, scaled.Right);
    QCOMPARE(result.Bottom, scaled.Bottom);
}

void TestCloseScaling::labelFont_data()
{
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<int>("designTextHeight");
    QTest::addColumn<int>("height");

    QTest::newRow("unchanged") << 16 << 16 << 13;
    QTest::newRow("13/16 rounds 10.56 up") << 13 << 16 << 11;
    QTest::newRow("11/15 rounds 9.53 up") << 11 << 15 << 10;
    QTest::newRow("equal heights of another font") << 15 << 15 << 13;
}

void TestCloseScaling::labelFont()
{
    QFETCH(int, textHeight);
    QFETCH(int, designTextHeight);
    QFETCH(int, height);
    QCOMPARE(ScaleFontHeight(CloseDesignFontHeight, textHeight, designTextHeight), height);
}

QTEST_APPLESS_MAIN(TestCloseScaling)
#include "tst_closescaling.moc"
