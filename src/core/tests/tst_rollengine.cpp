#include "RandomSource.h"
#include "RollEngine.h"

#include <QtTest>

using Values = std::vector<std::uint32_t>;
using Flags = std::vector<bool>;
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Flags)

class TestRollEngine : public QObject
{
    Q_OBJECT

private slots:
    void scoreRoll_data();
    void scoreRoll();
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

    QTest::newRow("one die, none, +2")
        << Values { 4 } << 0 << 2u << 0 << 0 << Flags { false } << 6u;
    QTest::newRow("one die, lowest") << Values { 4 } << 1 << 3u << 0 << 0 << Flags { true } << 3u;
    QTest::newRow("ties go to the first die") << Values { 3, 1, 1, 5, 5 } << 3 << 1u << 1 << 3
                                              << Flags { false, true, false, true, false } << 10u;
    QTest::newRow("highest, first of two")
        << Values { 6, 2, 6 } << 2 << 0u << 1 << 0 << Flags { true, false, false } << 8u;
    QTest::newRow("all equal leaves one out")
        << Values { 4, 4, 4 } << 3 << 0u << 0 << 0 << Flags { true, false, false } << 8u;
    QTest::newRow("two dice, highest + lowest")
        << Values { 2, 5 } << 3 << 7u << 0 << 1 << Flags { true, true } << 7u;
    QTest::newRow("lowest") << Values { 5, 2, 3 } << 1 << 0u << 1 << 0
                            << Flags { false, true, false } << 8u;
    QTest::newRow("mode -1 leaves nothing out")
        << Values { 1, 6, 3 } << -1 << 1u << 0 << 1 << Flags { false, false, false } << 11u;
    QTest::newRow("mode 4 leaves nothing out")
        << Values { 1, 6, 3 } << 4 << 0u << 0 << 1 << Flags { false, false, false } << 10u;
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
    request.DiceSides = 100;
    request.DiceCount = static_cast<std::uint32_t>(values.size());
    request.TotalAdjust = adjust;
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

void TestRollEngine::makeRollDrawsInOrder()
{
    // From the worked seed, six d6 draws give dice 5, 6, 5, 5, 3, 5.
    RandomState = 45907189u;
    TRollRequest request { 6, 6, 2, imHighestLowest };
    const TRollResult result = MakeRoll(request);
    QCOMPARE(result.Values, (Values { 5, 6, 5, 5, 3, 5 }));
    QCOMPARE(result.LowestIndex, std::size_t(4));
    QCOMPARE(result.HighestIndex, std::size_t(1));
    QCOMPARE(result.Total, 5u + 5u + 5u + 5u + 2u);

    // Exactly DiceCount draws: the next draw is the seventh of the sequence.
    std::uint32_t state = 45907189u;
    for (int i = 0; i < 6; ++i)
        state = state * RandomMultiplier + 1u;
    QCOMPARE(RandomState, state);

    request.DiceCount = 0;
    const TRollResult none = MakeRoll(request);
    QCOMPARE(RandomState, state);
    QVERIFY(none.Values.empty());
    QCOMPARE(none.Total, 2u);
}

void TestRollEngine::makeRollIsRepeatable()
{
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
    RandomState = sides;
    std::vector<bool> seen(sides + 1, false);
    for (int roll = 0; roll < 200; ++roll) {
        const TRollResult result = MakeRoll({ sides, 30, 0, imHighestLowest });
        std::uint32_t kept = 0;
        for (std::size_t i = 0; i < result.Values.size(); ++i) {
            QVERIFY(result.Values[i] >= 1 && result.Values[i] <= sides);
            seen[result.Values[i]] = true;
            if (!result.LeftOut[i])
                kept += result.Values[i];
        }
        QCOMPARE(result.Total, kept);
        QCOMPARE(std::count(result.LeftOut.begin(), result.LeftOut.end(), true),
            result.LowestIndex == result.HighestIndex ? 1 : 2);
    }
    QCOMPARE(std::count(seen.begin() + 1, seen.end(), true), long(sides));
}

QTEST_APPLESS_MAIN(TestRollEngine)
#include "tst_rollengine.moc"
