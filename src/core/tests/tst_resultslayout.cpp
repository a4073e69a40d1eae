/*
 * Checks the pure layout and text helpers of the results display with Qt's data-driven tests. Each
 * _data slot builds a table of rows, and its partner slot fetches one row at a time and compares
 * the helper's result with that row. The helpers build the roll caption, place and size the die
 * faces, pick the face font, centre the value text, scale by a rounding division and finish an
 * error message. All of them run here without a widget or an application object.
 */
#include "ErrorReport.h"
#include "ResultsLayout.h"

#include <QtTest>

class TestResultsLayout : public QObject
{
    Q_OBJECT

private slots:
    void rollCaption_data();
    void rollCaption();
    void faceBounds_data();
    void faceBounds();
    void faceFontSize_data();
    void faceFontSize();
    void valueTextOrigin_data();
    void valueTextOrigin();
    void mulDivRound_data();
    void mulDivRound();
    void errorReportText_data();
    void errorReportText();
};

void TestResultsLayout::rollCaption_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<std::uint32_t>("count");
    QTest::addColumn<std::uint32_t>("adjust");
    QTest::addColumn<QString>("caption");

    QTest::newRow("1d6") << 6u << 1u << 0u << "Rolling d6";
    // Counts above one take the form "3xd6". An adjustment other than zero is appended as "+5",
    // and a zero one is not shown at all.
    QTest::newRow("3d6") << 6u << 3u << 0u << "Rolling 3xd6";
    QTest::newRow("2d20+5") << 20u << 2u << 5u << "Rolling 2xd20+5";
    QTest::newRow("1d8+2") << 8u << 1u << 2u << "Rolling d8+2";
    QTest::newRow("30d100") << 100u << 30u << 0u << "Rolling 30xd100";
    // With no dice the caption is the same as for one die: a count below 2 shows no "x" prefix.
    QTest::newRow("no dice") << 4u << 0u << 0u << "Rolling d4";
}

void TestResultsLayout::rollCaption()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(std::uint32_t, count);
    QFETCH(std::uint32_t, adjust);
    QFETCH(QString, caption);
    QCOMPARE(RollCaption(TRollRequest { sides, count, adjust, imNone }), caption);
}

void TestResultsLayout::faceBounds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");

    // Faces sit on a 35-pixel pitch, ten to a row, so left = 5 + 35 × column and top = 30 + 35 ×
    // row. Index 29, for one, lies in column 9, row 2, at (320, 100).
    const int lefts[] = { 5, 40, 75, 110, 145, 180, 215, 250, 285, 320 };
    for (int column = 0; column < 10; ++column)
        QTest::addRow("column %d", column) << column << lefts[column] << 30;
    QTest::newRow("eleventh opens row 2") << 10 << 5 << 65;
    QTest::newRow("row 3") << 20 << 5 << 100;
    QTest::newRow("thirtieth") << 29 << 320 << 100;
}

void TestResultsLayout::faceBounds()
{
    QFETCH(int, index);
    QFETCH(int, left);
    QFETCH(int, top);
    // The face size of 30 × 30 goes in and comes back unchanged; only the position depends on the
    // index.
    const TFaceBounds bounds = FaceBounds(index, 30, 30);
    QCOMPARE(bounds.Left, left);
    QCOMPARE(bounds.Top, top);
    QCOMPARE(bounds.Width, 30);
    QCOMPARE(bounds.Height, 30);
    // Every face stays inside the 353 x 137 group box.
    QVERIFY(bounds.Left + bounds.Width <= 350 && bounds.Top + bounds.Height <= 130);
}

void TestResultsLayout::faceFontSize_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixelsAt96");

    // Faces of up to nine sides take 10 points, those of 10 to 99 sides 8 points, and d100 7
    // points, as the rows on either side of each step show.
    QTest::newRow("d4") << 4u << 10 << 13;
    QTest::newRow("d6") << 6u << 10 << 13;
    QTest::newRow("d8") << 8u << 10 << 13;
    QTest::newRow("9") << 9u << 10 << 13;
    QTest::newRow("d10") << 10u << 8 << 11;
    QTest::newRow("d12") << 12u << 8 << 11;
    QTest::newRow("d20") << 20u << 8 << 11;
    QTest::newRow("99") << 99u << 8 << 11;
    QTest::newRow("d100") << 100u << 7 << 9;
}

void TestResultsLayout::faceFontSize()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(int, points);
    QFETCH(int, pixelsAt96);
    QCOMPARE(FaceFontSize(sides), points);
    // At 96 dpi a point is 96/72 of a pixel, rounded to the nearest: 10 pt gives 13.33 → 13, 8 pt
    // gives 10.67 → 11, and 7 pt gives 9.33 → 9.
    QCOMPARE(PointsToPixels(points, 96), pixelsAt96);
}

void TestResultsLayout::valueTextOrigin_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // On a 30-pixel face the text is centred across, x = (30 − 8) / 2 = 11. It is set 4 pixels
    // above the bottom, y = 30 − 4 − 16 = 10.
    QTest::newRow("one digit") << 1 << 8 << 16 << 11 << 10;
    // (30 − 15) / 2 = 7.5 is cut to 7. A text wider than the face gives a negative x: (30 − 33) /
    // 2 = −1.5 becomes −1, truncated toward zero.
    QTest::newRow("odd remainder truncates") << 1 << 15 << 13 << 7 << 13;
    QTest::newRow("wider than the face") << 1 << 33 << 12 << -1 << 14;
    // A face of twice the resolution: 60 pixels, the gap below 8.
    QTest::newRow("one digit, twice the resolution") << 2 << 16 << 32 << 22 << 20;
    // On a 90-pixel face: x = (90 − 99) / 2 = −4.5 → −4, and y = 90 − 12 − 36 = 42, the gap of 12
    // being 4 × 3.
    QTest::newRow("wider than the face, three times") << 3 << 99 << 36 << -4 << 42;
}

void TestResultsLayout::valueTextOrigin()
{
    QFETCH(int, ratio);
    QFETCH(int, textWidth);
    QFETCH(int, textHeight);
    QFETCH(int, x);
    QFETCH(int, y);
    const int face = 30 * ratio;
    const TTextOrigin origin = ValueTextOrigin(face, face, textWidth, textHeight, ratio);
    QCOMPARE(origin.X, x);
    QCOMPARE(origin.Y, y);
    // Whatever the text size, the gap below the text is 4 pixels times the ratio.
    QCOMPARE(face - (origin.Y + textHeight), 4 * ratio);
}

void TestResultsLayout::mulDivRound_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("result");

    // The product is divided and rounded to the nearest, halves away from zero: 10 × 120 / 72 =
    // 16.67 → 17, 3 / 2 → 2, −3 / 2 → −2, and 13 × 96 / 120 = 10.4 → 10.
    QTest::newRow("10pt at 120 dpi") << 10 << 120 << 72 << 17;
    QTest::newRow("half rounds up") << 1 << 3 << 2 << 2;
    QTest::newRow("negative half rounds away") << -1 << 3 << 2 << -2;
    QTest::newRow("13 px at 96 of 120") << 13 << 96 << 120 << 10;
    // A zero denominator gives −1 instead of a division.
    QTest::newRow("no denominator") << 5 << 1 << 0 << -1;
}

void TestResultsLayout::mulDivRound()
{
    QFETCH(int, value);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, result);
    QCOMPARE(MulDivRound(value, numerator, denominator), result);
}

void TestResultsLayout::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    // In these rows a message gains a full stop unless it already ends in one or in "!". A digit
    // at the end does not prevent the stop, and an empty message stays empty.
    QTest::newRow("gets a full stop") << "No MCI device open"
                                      << "No MCI device open.";
    QTest::newRow("already ends in one") << "Done."
                                         << "Done.";
    QTest::newRow("ends in a sign before the stop") << "Failed!"
                                                    << "Failed!";
    QTest::newRow("ends in a digit") << "code 5"
                                     << "code 5.";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestResultsLayout::errorReportText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(ErrorReportText(message), text);
}

QTEST_APPLESS_MAIN(TestResultsLayout)
#include "tst_resultslayout.moc"
