/*
 * Checks the dice engine. ScoreRoll scores given values against a request, leaving out the lowest,
 * the highest or both dice as the ignore mode says, and adds the adjustment. MakeRoll draws its
 * values from the shared RandomState generator and then scores them. The tests set RandomState
 * directly to make draws repeatable, and compare it before and after a call to count the draws
 * that call took. ScoreValues, which scores values stored one byte or four bytes each, is checked
 * to agree with ScoreRoll.
 */
#include "RandomSource.h"
#include "RollEngine.h"

#include <QtTest>

#include <algorithm>

using Values = std::vector<std::uint32_t>;
using Flags = std::vector<bool>;
// Registered so that value and flag vectors can be columns of test data and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Flags)

class TestRollEngine : public QObject
{
    Q_OBJECT

private slots:
    void scoreRoll_data();
    void scoreRoll();
    void storedValuesScoreAlike_data();
    void storedValuesScoreAlike();
    void makeRollDrawsInOrder();
    void makeRollIsRepeatable();
    void valuesStayOnTheDie_data();
    void valuesStayOnTheDie();
};

void TestRollEngine::scoreRoll_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("adjust");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::addColumn<Flags>("leftOut");
    QTest::addColumn<std::uint32_t>("total");

    // Modes 0 to 3 are none, lowest, highest, and highest with lowest. Each left-out die is
    // flagged in LeftOut and dropped from the total, and every row adds the adjustment.
    QTest::newRow("one die, none, +2")
        << Values { 4 } << 0 << 2u << 0 << 0 << Flags { false } << 6u;
    QTest::newRow("one die, lowest") << Values { 4 } << 1 << 3u << 0 << 0 << Flags { true } << 3u;
    // Ties go to the first die of the value: the lowest 1 is at index 1 and the highest 5 at index
    // 3. The kept dice give 3 + 1 + 5, plus 1, which is 10.
    QTest::newRow("ties go to the first die") << Values { 3, 1, 1, 5, 5 } << 3 << 1u << 1 << 3
                                              << Flags { false, true, false, true, false } << 10u;
    QTest::newRow("highest, first of two")
        << Values { 6, 2, 6 } << 2 << 0u << 1 << 0 << Flags { true, false, false } << 8u;
    // When every die shows the same value, the lowest and the highest are the same die at index 0,
    // so only one die is left out: 4 + 4 = 8.
    QTest::newRow("all equal leaves one out")
        << Values { 4, 4, 4 } << 3 << 0u << 0 << 0 << Flags { true, false, false } << 8u;
    // With two dice both are left out, so nothing is kept and the total is the adjustment, 7.
    QTest::newRow("two dice, highest + lowest")
        << Values { 2, 5 } << 3 << 7u << 0 << 1 << Flags { true, true } << 7u;
    QTest::newRow("lowest") << Values { 5, 2, 3 } << 1 << 0u << 1 << 0
                            << Flags { false, true, false } << 8u;
    // Modes outside 0 to 3 keep every die: 1 + 6 + 3 + 1 = 11.
    QTest::newRow("mode -1 leaves nothing out")
        << Values { 1, 6, 3 } << -1 << 1u << 0 << 1 << Flags { false, false, false } << 11u;
    QTest::newRow("mode 4 leaves nothing out")
        << Values { 1, 6, 3 } << 4 << 0u << 0 << 1 << Flags { false, false, false } << 10u;
    // No dice give indices of 0, no flags, and a total of the adjustment alone.
    QTest::newRow("no dice") << Values {} << 3 << 5u << 0 << 0 << Flags {} << 5u;
    QTest::newRow("30 d100 maxed")
        << Values(30, 100) << 0 << 0u << 0 << 0 << Flags(30, false) << 3000u;
}

void TestRollEngine::scoreRoll()
{
    QFETCH(Values, values);
    QFETCH(int, mode);
    QFETCH(std::uint32_t, adjust);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QFETCH(Flags, leftOut);
    QFETCH(std::uint32_t, total);

    TRollRequest request;
    // The 100 sides cover every value the rows use; DiceCount follows the number of the row's
    // values.
    request.DiceSides = 100;
    request.DiceCount = static_cast<std::uint32_t>(values.size());
    request.TotalAdjust = adjust;
    // The values −1 and 4 are cast in as they stand, outside the listed modes.
    request.IgnoreMode = static_cast<TIgnoreMode>(mode);

    const std::uint32_t before = RandomState;
    const TRollResult result = ScoreRoll(request, values);
    QCOMPARE(RandomState, before); // scoring draws nothing
    QCOMPARE(result.Values, values);
    QCOMPARE(result.LowestIndex, std::size_t(lowest));
    QCOMPARE(result.HighestIndex, std::size_t(highest));
    QCOMPARE(result.LeftOut, leftOut);
    QCOMPARE(result.Total, total);
}

void TestRollEngine::storedValuesScoreAlike_data()
{
    // Dice showing 200 but the lowest (1) and the highest (255) at the
    // places given, each tie's first place first in draw order or not.
    // Values of a byte are scored sixteen at a time, the last sixteen ending
    // at the last die: the places lie before, inside and after the overlap.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("lows");
    QTest::addColumn<QList<int>>("highs");
    QTest::newRow("five dice, ties") << 5 << QList<int> { 3, 1 } << QList<int> { 0, 4 };
    QTest::newRow("all equal") << 8 << QList<int> {} << QList<int> {};
    QTest::newRow("sixteen") << 16 << QList<int> { 15 } << QList<int> { 9, 2 };
    QTest::newRow("seventeen, lowest last") << 17 << QList<int> { 16 } << QList<int> { 1, 0 };
    QTest::newRow("thirty, lowest in the overlap")
        << 30 << QList<int> { 20, 14 } << QList<int> { 29, 15 };
    QTest::newRow("thirty, both at the end") << 30 << QList<int> { 29 } << QList<int> { 28 };
    QTest::newRow("thirty-two") << 32 << QList<int> { 31, 0 } << QList<int> { 17, 16 };
    QTest::newRow("thirty-three") << 33 << QList<int> { 32 } << QList<int> { 31, 16 };
    QTest::newRow("forty, all equal") << 40 << QList<int> {} << QList<int> {};
    QTest::newRow("sixty-four") << 64 << QList<int> { 60, 40 } << QList<int> { 63, 48 };
    QTest::newRow("a hundred") << 100 << QList<int> { 99 } << QList<int> { 98, 50 };
}

void TestRollEngine::storedValuesScoreAlike()
{
    QFETCH(int, count);
    QFETCH(QList<int>, lows);
    QFETCH(QList<int>, highs);

    // Every die shows 200, which lies between the low value 1 and the high value 255, so only the
    // listed places decide the lowest and the highest.
    std::vector<std::uint8_t> bytes(std::size_t(count), 200);
    for (const int place : lows)
        bytes[std::size_t(place)] = 1;
    for (const int place : highs)
        bytes[std::size_t(place)] = 255;
    const Values values(bytes.begin(), bytes.end());
    // With no lowest or highest of their own, every die ties: the first.
    const std::size_t lowest
        = lows.isEmpty() ? 0 : std::size_t(*std::min_element(lows.begin(), lows.end()));
    const std::size_t highest
        = highs.isEmpty() ? 0 : std::size_t(*std::min_element(highs.begin(), highs.end()));

    // Each mode, the unlisted one too: the engine's result, and the values
    // scored as a history stores them, a byte or four a value, agree.
    for (const int mode :
        { -1, int(imNone), int(imLowest), int(imHighest), int(imHighestLowest) }) {
        // With 255 sides every value fits a byte, so the byte copy and the 32-bit copy hold the
        // same numbers; both scorers get the adjustment 7.
        const TRollRequest request { 255, std::uint32_t(count), 7, TIgnoreMode(mode) };
        const TRollResult result = ScoreRoll(request, values);
        QCOMPARE(result.LowestIndex, lowest);
        QCOMPARE(result.HighestIndex, highest);
        // ScoreValues reports the two left-out places as FirstLeftOut ≤ SecondLeftOut, and a place
        // at or past count stands for none. Only real places are flagged before the comparison
        // with the engine's flags.
        for (const TRollScore &score :
            { ScoreValues(request.IgnoreMode, 7, bytes.data(), bytes.size()),
                ScoreValues(request.IgnoreMode, 7, values.data(), values.size()) }) {
            QCOMPARE(score.LowestIndex, lowest);
            QCOMPARE(score.HighestIndex, highest);
            QCOMPARE(score.Total, result.Total);
            Flags leftOut(std::size_t(count), false);
            QVERIFY(score.FirstLeftOut <= score.SecondLeftOut);
            for (const std::size_t place : { score.FirstLeftOut, score.SecondLeftOut })
                if (place < std::size_t(count))
                    leftOut[place] = true;
            QCOMPARE(leftOut, result.LeftOut);
        }
        // The lowest and the highest go as the mode says; all dice equal,
        // that is one die.
        Flags expected(std::size_t(count), false);
        // In the "five dice, ties" row, the lows at 3 and 1 make 1 the lowest and the highs at 0
        // and 4 make 0 the highest. In highest-and-lowest mode, dice 1 and 0 are left out.
        if (mode == imLowest || mode == imHighestLowest)
            expected[lowest] = true;
        if (mode == imHighest || mode == imHighestLowest)
            expected[highest] = true;
        QCOMPARE(result.LeftOut, expected);
    }
}

void TestRollEngine::makeRollDrawsInOrder()
{
    // From the worked seed, six d6 draws give dice 5, 6, 5, 5, 3, 5.
    RandomState = 45907189u;
    // Six d6 with adjustment 2, leaving out the highest and the lowest: the 6 at index 1 and the 3
    // at index 4 go, so the total is 5 + 5 + 5 + 5 + 2 = 22.
    TRollRequest request { 6, 6, 2, imHighestLowest };
    const TRollResult result = MakeRoll(request);
    QCOMPARE(result.Values, (Values { 5, 6, 5, 5, 3, 5 }));
    QCOMPARE(result.LowestIndex, std::size_t(4));
    QCOMPARE(result.HighestIndex, std::size_t(1));
    QCOMPARE(result.Total, 5u + 5u + 5u + 5u + 2u);

    // Exactly DiceCount draws: the next draw is the seventh of the sequence.
    std::uint32_t state = 45907189u;
    // The generator advances as state × RandomMultiplier + 1 in 32-bit arithmetic, once per die,
    // so six steps from the seed must equal the state MakeRoll left behind.
    for (int i = 0; i < 6; ++i)
        state = state * RandomMultiplier + 1u;
    QCOMPARE(RandomState, state);

    // With no dice MakeRoll draws nothing, and the total is the adjustment alone.
    request.DiceCount = 0;
    const TRollResult none = MakeRoll(request);
    QCOMPARE(RandomState, state);
    QVERIFY(none.Values.empty());
    QCOMPARE(none.Total, 2u);
}

void TestRollEngine::makeRollIsRepeatable()
{
    // The same seed and the same request must give the same values, flags and total.
    const TRollRequest request { 20, 12, 3, imLowest };
    RandomState = 987654321u;
    const TRollResult first = MakeRoll(request);
    RandomState = 987654321u;
    const TRollResult second = MakeRoll(request);
    QCOMPARE(first.Values, second.Values);
    QCOMPARE(first.LeftOut, second.LeftOut);
    QCOMPARE(first.Total, second.Total);
}

void TestRollEngine::valuesStayOnTheDie_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    for (std::uint32_t sides : { 4u, 6u, 8u, 10u, 12u, 20u, 100u })
        QTest::addRow("d%u", sides) << sides;
}

void TestRollEngine::valuesStayOnTheDie()
{
    QFETCH(std::uint32_t, sides);
    // The seed is the side count, so each die size starts from its own state.
    RandomState = sides;
    // Indexed by face value: entry 0 stays unused, which is why the final count starts at begin()
    // + 1.
    std::vector<bool> seen(sides + 1, false);
    for (int roll = 0; roll < 200; ++roll) {
        // 200 rolls of 30 dice give 6000 values. The last check asks that every face from 1 to
        // sides turned up among them.
        const TRollResult result = MakeRoll({ sides, 30, 0, imHighestLowest });
        std::uint32_t kept = 0;
        for (std::size_t i = 0; i < result.Values.size(); ++i) {
            QVERIFY(result.Values[i] >= 1 && result.Values[i] <= sides);
            seen[result.Values[i]] = true;
            if (!result.LeftOut[i])
                kept += result.Values[i];
        }
        QCOMPARE(result.Total, kept);
        // In highest-and-lowest mode two dice are left out, or one when the same die is both the
        // lowest and the highest.
        QCOMPARE(std::count(result.LeftOut.begin(), result.LeftOut.end(), true),
            result.LowestIndex == result.HighestIndex ? 1 : 2);
    }
    QCOMPARE(std::count(seen.begin() + 1, seen.end(), true), long(sides));
}

QTEST_APPLESS_MAIN(TestRollEngine)
#include "tst_rollengine.moc"
