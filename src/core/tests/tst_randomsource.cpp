/*
 * Tests the seeding and drawing of the global random state, RandomState. A seed is built from
 * TSeedInputs: the time of day in milliseconds, combined with the process id and a tick count.
 * RandomBelow steps the state as state × RandomMultiplier + 1, wrapping at 32 bits, and returns a
 * value below n. The tests set RandomState directly and check fixed sequences, bounds and the real
 * platform inputs.
 */
#include "RandomSource.h"

#include <QtTest>

#include <unistd.h>

class TestRandomSource : public QObject
{
    Q_OBJECT

private slots:
    void clockSeed_data();
    void clockSeed();
    void seedCombinesInOrder();
    void workedExampleDraws();
    void stepsFromZero();
    void drawsFromZero();
    void drawBounds_data();
    void drawBounds();
    void hundredCoversEveryFace();
    void platformInputs();
};

// Lets TSeedInputs serve as a QTest data column.
Q_DECLARE_METATYPE(TSeedInputs)

static TSeedInputs Inputs(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t ms,
    std::uint32_t pid = 0, std::uint32_t ticks = 0)
{
    // pid and ticks default to 0, so rows that test only the clock stay short.
    return TSeedInputs { h, m, s, ms, pid, ticks };
}

void TestRandomSource::clockSeed_data()
{
    QTest::addColumn<TSeedInputs>("inputs");
    QTest::addColumn<std::uint32_t>("seed");
    QTest::newRow("midnight") << Inputs(0, 0, 0, 0) << 0u;
    QTest::newRow("last millisecond") << Inputs(23, 59, 59, 999) << 86399999u;
    // 12 × 3 600 000 + 34 × 60 000 + 56 × 1000 + 789 = 45 296 789, so the seed is the milliseconds
    // since midnight.
    QTest::newRow("worked example") << Inputs(12, 34, 56, 789) << 45296789u;
}

void TestRandomSource::clockSeed()
{
    QFETCH(TSeedInputs, inputs);
    QFETCH(std::uint32_t, seed);
    QCOMPARE(ClockSeed(inputs), seed);
    // The state starts nonzero, so the check shows that SeedFromClock overwrites it.
    RandomState = 7;
    SeedFromClock(inputs);
    QCOMPARE(RandomState, seed);
}

void TestRandomSource::seedCombinesInOrder()
{
    SeedRandomSource(Inputs(12, 34, 56, 789, 4660, 1000000));
    // 45 296 789 is 0x2B32C95. OR with 0x1234 (4660) gives 0x2B33EB5, and XOR with 0xF4240 (1 000
    // 000) gives 0x2BC7CF5, which is 45 907 189.
    QCOMPARE(RandomState, 45907189u);

    // OR first, XOR second: ticks equal to the pid clear the pid's bits again.
    SeedRandomSource(Inputs(0, 0, 0, 0, 0x1234, 0x1234));
    QCOMPARE(RandomState, 0u);
}

void TestRandomSource::workedExampleDraws()
{
    RandomState = 45907189u;
    const std::uint32_t expected[] = { 4, 5, 4, 4, 2, 4 };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Each draw equals the new state times n shifted right by 32 bits: 3 452 224 714 × 6 >> 32
        // = 4.
        QCOMPARE(RandomBelow(6), expected[i]);
        if (i == 0)
            QCOMPARE(RandomState, 3452224714u);
    }
}

void TestRandomSource::stepsFromZero()
{
    RandomState = 0;
    const std::uint32_t states[] = { 1u, 134775814u, 3698175007u, 870078620u, 1172187917u };
    for (std::uint32_t state : states) {
        // Even n = 0 steps the state: 0 becomes 1, then RandomMultiplier + 1, and so on.
        RandomBelow(0);
        QCOMPARE(RandomState, state);
    }
}

void TestRandomSource::drawsFromZero()
{
    RandomState = 0;
    const std::uint32_t n[] = { 6, 6, 6, 20, 100 };
    // By the same rule, state 1 × 6 >> 32 = 0 and 3 698 175 007 × 6 >> 32 = 5, and the later
    // states give 4 for n = 20 and 27 for n = 100.
    const std::uint32_t expected[] = { 0, 0, 5, 4, 27 };
    for (std::size_t i = 0; i < std::size(n); ++i)
        QCOMPARE(RandomBelow(n[i]), expected[i]);
}

void TestRandomSource::drawBounds_data()
{
    QTest::addColumn<std::uint32_t>("n");
    QTest::addColumn<std::uint32_t>("startState");
    QTest::newRow("n=0") << 0u << 12345u;
    QTest::newRow("n=1") << 1u << 0xFFFFFFFFu;
    QTest::newRow("n=2") << 2u << 99u;
    QTest::newRow("n=100") << 100u << 0xDEADBEEFu;
    // The extremes: n at its maximum and a state one below the top.
    QTest::newRow("largest n") << 0xFFFFFFFFu << 0xFFFFFFFEu;
}

void TestRandomSource::drawBounds()
{
    QFETCH(std::uint32_t, n);
    QFETCH(std::uint32_t, startState);
    RandomState = startState;
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t before = RandomState;
        const std::uint32_t value = RandomBelow(n);
        // Exactly one step per draw, whatever n is, with the product wrapping at 32 bits.
        QCOMPARE(RandomState, before * RandomMultiplier + 1u); // one step per draw
        if (n == 0)
            QCOMPARE(value, 0u);
        else
            QVERIFY2(value < n, qPrintable(QString::number(value)));
    }
}

void TestRandomSource::hundredCoversEveryFace()
{
    RandomState = 1;
    QSet<std::uint32_t> seen;
    for (int i = 0; i < 5000; ++i)
        seen.insert(RandomBelow(100));
    // 5000 draws from state 1 reach all 100 values from 0 to 99.
    QCOMPARE(seen.size(), 100);
    QVERIFY(!seen.contains(100));
}

void TestRandomSource::platformInputs()
{
    const TSeedInputs inputs = ReadSeedInputs();
    QVERIFY(inputs.Hour < 24);
    QVERIFY(inputs.Minute < 60);
    QVERIFY(inputs.Second < 60);
    QVERIFY(inputs.Millisecond < 1000);
    QCOMPARE(inputs.ProcessId, static_cast<std::uint32_t>(getpid()));

    const QTime utc = QDateTime::currentDateTimeUtc().time();
    const int drift = qAbs(utc.msecsSinceStartOfDay() - static_cast<int>(ClockSeed(inputs)));
    // The clock part must match UTC within 5 seconds. A drift above 86 395 000 ms, one day less
    // 5000, covers two readings taken on either side of midnight.
    QVERIFY2(drift < 5000 || drift > 86395000, "clock part is not the UTC time of day");
}

// Runs without an application object.
QTEST_APPLESS_MAIN(TestRandomSource)
#include "tst_randomsource.moc"
