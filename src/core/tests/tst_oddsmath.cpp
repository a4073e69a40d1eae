/*
 * Checks the OddsMath distribution routines against brute force. Small distributions are written
 * as text such as "1:2 3:1" and parsed into a map from value to ways. Each map is turned into the
 * engine's dense TCounts table of multi-limb counts and run through an OddsMath routine. The
 * result is read back into a map, and its text is compared with what Enumerate gets by listing
 * every combination of outcomes. The last tests instead compare two engine paths on tables far too
 * large to list.
 */
#include "OddsMath.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

// The building blocks of the exact odds against plain enumeration of every
// outcome, on distributions small enough to list.

namespace {

using TSmall = std::map<std::int64_t, std::uint64_t>; // counts by value

// Limbs per count in the small cases. SmallOf(counts) insists that only the first limb is used.
constexpr std::size_t Width = 4;

// "1:2 3:1": value 1 in two ways, value 3 in one.
TSmall SmallOf(const QString &text)
{
    TSmall small;
    // Repeated values add up, so "1:1 1:2" gives 1:3.
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        small[pair.section(QLatin1Char(':'), 0, 0).toLongLong()]
            += pair.section(QLatin1Char(':'), 1, 1).toULongLong();
    return small;
}

OddsMath::TCounts CountsOf(const TSmall &small)
{
    // small must not be empty. The table spans min to max inclusive, one slot per value, so "0:1
    // 5:3" takes 6 slots; values that are not listed are left as constructed.
    const std::int64_t min = small.begin()->first;
    OddsMath::TCounts counts(min, std::size_t(small.rbegin()->first - min + 1), Width);
    for (const auto &[value, ways] : small)
        counts.At(std::size_t(value - min))[0] = ways;
    return counts;
}

// The engine's counts with the values that cannot come up left out.
TSmall SmallOf(const OddsMath::TCounts &counts)
{
    TSmall small;
    for (std::size_t i = 0; i < counts.Length; ++i) {
        const WideCount::TLimb *count = counts.At(i);
        // Used reports how many limbs the count takes. More than one cannot be compared through a
        // uint64 map.
        if (WideCount::Used(count, counts.Width) > 1)
            qFatal("a count too wide for the test");
        // Zero counts are skipped, so both sides list only values that can come up.
        if (count[0] != 0)
            small[counts.Min + std::int64_t(i)] = count[0];
    }
    return small;
}

// The map iterates in value order, so equal distributions give equal text.
QString TextOf(const TSmall &small)
{
    QStringList pairs;
    for (const auto &[value, ways] : small)
        pairs << QStringLiteral("%1:%2").arg(value).arg(ways);
    return pairs.join(QLatin1Char(' '));
}

// Every way the parts fall together, each part one value, scored by Score.
TSmall Enumerate(const std::vector<TSmall> &parts,
    const std::function<std::int64_t(std::vector<std::int64_t>)> &Score)
{
    TSmall result;
    // One iterator per part, stepped like an odometer, with the first part turning fastest.
    std::vector<TSmall::const_iterator> at;
    for (const TSmall &part : parts)
        at.push_back(part.begin());
    for (;;) {
        std::vector<std::int64_t> values;
        // The ways multiply: value 1 in 2 ways together with value 3 in 1 way gives 2 ways for
        // that pairing.
        std::uint64_t ways = 1;
        for (const auto &it : at) {
            values.push_back(it->first);
            ways *= it->second;
        }
        result[Score(values)] += ways;
        std::size_t i = 0;
        // A part that runs off its end wraps to its start and carries into the next part. Once the
        // carry passes the last part, every combination has been seen. With no parts the loop runs
        // once with no values, so the result is Score({}) in one way.
        while (i < parts.size() && ++at[i] == parts[i].end())
            at[i] = parts[i].begin(), ++i;
        if (i == parts.size())
            break;
    }
    // Values reached only in no ways are not there.
    for (auto it = result.begin(); it != result.end();)
        it = it->second == 0 ? result.erase(it) : std::next(it);
    return result;
}

std::int64_t SumOfKept(std::vector<std::int64_t> values, std::uint32_t keep, bool highest)
{
    // Sorted ascending, then reversed when keeping the highest, so the first keep entries are the
    // kept ones. A keep larger than the count keeps them all.
    std::sort(values.begin(), values.end());
    if (highest)
        std::reverse(values.begin(), values.end());
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < keep && i < values.size(); ++i)
        sum += values[i];
    return sum;
}

} // namespace

class TestOddsMath : public QObject
{
    Q_OBJECT

private slots:
    void sums_data();
    void sums();
    void uniformSums_data();
    void uniformSums();
    void longTablesSummed_data();
    void longTablesSummed();
    void keep_data();
    void keep();
    void keepOfUnlike_data();
    void keepOfUnlike();
    void productsAndQuotients_data();
    void productsAndQuotients();
    void chancesOfWideCounts();
};

void TestOddsMath::sums_data()
{
    QTest::addColumn<QString>("die");
    QTest::addColumn<uint>("n");

    // Each row rolls the die n times and sums the rolls.
    QTest::newRow("a fair d3, four times") << "1:1 2:1 3:1" << 4u;
    QTest::newRow("uneven, negative values") << "-1:2 0:1 3:5" << 5u;
    QTest::newRow("gaps") << "0:1 5:3 11:2" << 3u;
    QTest::newRow("one value") << "2:7" << 3u;
    // A zero count inside the range must not show up as a value that can come up.
    QTest::newRow("a count of 0 inside") << "1:1 2:0 3:4" << 6u;
    // With no dice the sum is 0, in one way.
    QTest::newRow("no dice") << "1:1 2:1" << 0u;
    QTest::newRow("one die") << "4:3 9:1" << 1u;
}

void TestOddsMath::sums()
{
    QFETCH(QString, die);
    QFETCH(uint, n);

    const TSmall small = SmallOf(die);
    // n copies of the same part stand for n independent rolls.
    const TSmall expected = Enumerate(std::vector<TSmall>(n, small), [](auto values) {
        std::int64_t sum = 0;
        for (std::int64_t v : values)
            sum += v;
        return sum;
    });
    QCOMPARE(TextOf(SmallOf(OddsMath::SumOf(CountsOf(small), n))), TextOf(expected));
}

void TestOddsMath::uniformSums_data()
{
    QTest::addColumn<uint>("n");
    QTest::addColumn<uint>("faces");
    QTest::addColumn<int>("low");

    QTest::newRow("3d6") << 3u << 6u << 1;
    QTest::newRow("5d4") << 5u << 4u << 1;
    QTest::newRow("4dF") << 4u << 3u << -1;
    QTest::newRow("2d10 from 0") << 2u << 10u << 0;
    QTest::newRow("6d1") << 6u << 1u << 1;
    QTest::newRow("7d2") << 7u << 2u << 1;
}

void TestOddsMath::uniformSums()
{
    QFETCH(uint, n);
    QFETCH(uint, faces);
    QFETCH(int, low);

    // UniformDie builds one die of faces values starting at low, each in one way; for 4dF these
    // are -1, 0 and 1.
    const OddsMath::TCounts die = OddsMath::UniformDie(low, faces, Width);
    const QString expected = TextOf(SmallOf(OddsMath::SumOf(die, n)));
    // The path for uniform dice must agree with the general repeated sum.
    QCOMPARE(TextOf(SmallOf(OddsMath::SumOfUniform(n, faces, low, Width))), expected);
    QCOMPARE(TextOf(SmallOf(OddsMath::SumOf(die, n))),
        TextOf(Enumerate(std::vector<TSmall>(n, SmallOf(die)),
            [](auto values) { return SumOfKept(values, std::uint32_t(values.size()), true); })));
}

void TestOddsMath::longTablesSummed_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("second");
    QTest::addColumn<uint>("faces");
    QTest::addColumn<uint>("room"); // bits of width beyond the counts'

    QTest::newRow("short enough for count by count") << 3u << 2u << 6u << 0u;
    QTest::newRow("one block each") << 30u << 20u << 6u << 0u;
    QTest::newRow("many blocks each") << 700u << 600u << 6u << 0u;
    QTest::newRow("a long table and a short one") << 900u << 3u << 20u << 0u;
    // As on the way to a wider sum: the counts go in narrower slots.
    QTest::newRow("counts far narrower than the width") << 300u << 200u << 6u << 20000u;
}

// Tables of wide counts summed as long numbers, block by block, against
// the sum of all the dice worked out in one pass by its recurrence.
void TestOddsMath::longTablesSummed()
{
    QFETCH(uint, first);
    QFETCH(uint, second);
    QFETCH(uint, faces);
    QFETCH(uint, room);

    // All the ways together number faces^(first+second), so that many bits bound the largest
    // count. For example, 700 + 600 d6 need about 1300 × log2 6 ≈ 3360 bits. room widens the slots
    // beyond that.
    const std::size_t width
        = OddsMath::WidthForBits((first + second) * std::log2(faces) + double(room));
    const OddsMath::TCounts sum = OddsMath::SumOfTwo(OddsMath::SumOfUniform(first, faces, 1, width),
        OddsMath::SumOfUniform(second, faces, 1, width));
    // The same dice summed in one go.
    const OddsMath::TCounts whole = OddsMath::SumOfUniform(first + second, faces, 1, width);
    QCOMPARE(sum.Min, whole.Min);
    QCOMPARE(sum.Length, whole.Length);
    // Limbs are compared whole, so every limb of every count must match, not just the low ones.
    QVERIFY(sum.Limbs == whole.Limbs);
}

void TestOddsMath::keep_data()
{
    QTest::addColumn<QString>("die");
    QTest::addColumn<uint>("n");
    QTest::addColumn<uint>("keep");
    QTest::addColumn<bool>("highest");

    QTest::newRow("4d6 keep 3") << "1:1 2:1 3:1 4:1 5:1 6:1" << 4u << 3u << true;
    QTest::newRow("5d4 keep lowest 2") << "1:1 2:1 3:1 4:1" << 5u << 2u << false;
    QTest::newRow("uneven, keep highest") << "-2:3 0:1 1:2 4:5" << 5u << 2u << true;
    QTest::newRow("uneven, keep lowest") << "-2:3 0:1 1:2 4:5" << 5u << 3u << false;
    // The zero count at 3 means a roll of 3 never happens, even though 3 lies inside the range.
    QTest::newRow("gaps and a zero count") << "0:2 3:0 7:1 8:4" << 4u << 1u << true;
    // With two values over seven rolls, most outcomes tie at the cut.
    QTest::newRow("many ties") << "1:1 2:1" << 7u << 3u << true;
    QTest::newRow("keep all") << "1:2 5:1" << 4u << 4u << false;
    // Keeping none scores 0 in every combination: 0 in 27 ways, since each of the three dice has 3
    // ways.
    QTest::newRow("keep none") << "1:2 5:1" << 3u << 0u << true;
    QTest::newRow("one value") << "3:2" << 4u << 2u << true;
}

void TestOddsMath::keep()
{
    QFETCH(QString, die);
    QFETCH(uint, n);
    QFETCH(uint, keep);
    QFETCH(bool, highest);

    const TSmall small = SmallOf(die);
    const TSmall expected = Enumerate(std::vector<TSmall>(n, small),
        [&](auto values) { return SumOfKept(values, keep, highest); });
    const OddsMath::TCounts counts = highest ? OddsMath::KeepHighest(CountsOf(small), n, keep)
                                             : OddsMath::KeepLowest(CountsOf(small), n, keep);
    QCOMPARE(TextOf(SmallOf(counts)), TextOf(expected));
}

void TestOddsMath::keepOfUnlike_data()
{
    QTest::addColumn<QString>("parts"); // apart by '|'
    QTest::addColumn<uint>("keep");
    QTest::addColumn<bool>("highest");

    // Each part is its own distribution rolled once, and the kept values are chosen across the
    // parts.
    QTest::newRow("two unlike, keep the higher") << "1:1 2:1 3:1|0:2 5:1" << 1u << true;
    QTest::newRow("three unlike, keep two highest") << "1:1 2:1 3:1|0:2 5:1|2:3 4:1" << 2u << true;
    QTest::newRow("three unlike, keep the lowest") << "1:1 2:1 3:1|0:2 5:1|2:3 4:1" << 1u << false;
    QTest::newRow("ties across parts") << "1:1 2:1|1:2 2:1|2:1 3:1|1:1" << 2u << true;
    // Part values can be negative, as sub-totals of dice can be.
    QTest::newRow("negative sub-totals") << "-3:1 -1:2 4:1|-2:5 0:1|6:1 -6:1" << 2u << false;
    QTest::newRow("keep all") << "1:1 2:1|0:2 5:1" << 2u << true;
    // Each part lists the 216 ways of three d6 by total, from 3 to 18.
    QTest::newRow("sub-totals of 3d6 twice")
        << "3:1 4:3 5:6 6:10 7:15 8:21 9:25 10:27 11:27 12:25 13:21 14:15 15:10 16:6 17:3 18:1|"
           "3:1 4:3 5:6 6:10 7:15 8:21 9:25 10:27 11:27 12:25 13:21 14:15 15:10 16:6 17:3 18:1|"
           "3:1 4:3 5:6 6:10 7:15 8:21 9:25 10:27 11:27 12:25 13:21 14:15 15:10 16:6 17:3 18:1"
        << 2u << true;
}

void TestOddsMath::keepOfUnlike()
{
    QFETCH(QString, parts);
    QFETCH(uint, keep);
    QFETCH(bool, highest);

    std::vector<TSmall> smalls;
    std::vector<OddsMath::TCounts> counts;
    // Each part is parsed once and kept in both forms, at the same index.
    for (const QString &part : parts.split(QLatin1Char('|'))) {
        smalls.push_back(SmallOf(part));
        counts.push_back(CountsOf(smalls.back()));
    }
    const TSmall expected
        = Enumerate(smalls, [&](auto values) { return SumOfKept(values, keep, highest); });
    const OddsMath::TCounts kept = highest ? OddsMath::KeepHighestOfUnlike(counts, keep)
                                           : OddsMath::KeepLowestOfUnlike(counts, keep);
    QCOMPARE(TextOf(SmallOf(kept)), TextOf(expected));
}

void TestOddsMath::productsAndQuotients_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    QTest::newRow("two d6") << "1:1 2:1 3:1 4:1 5:1 6:1"
                            << "1:1 2:1 3:1 4:1 5:1 6:1";
    QTest::newRow("signs") << "-7:1 -3:2 0:1 5:3"
                           << "-4:1 -1:2 2:1 3:2";
    QTest::newRow("uneven sums of dice") << "2:1 3:2 4:3 5:2 6:1"
                                         << "1:3 9:1";
    QTest::newRow("zeros between") << "-2:1 0:0 2:1"
                                   << "-1:1 0:0 1:1";
}

void TestOddsMath::productsAndQuotients()
{
    QFETCH(QString, a);
    QFETCH(QString, b);

    const TSmall x = SmallOf(a);
    TSmall y = SmallOf(b);
    // Values with no ways are removed from the divisor side, so the enumeration never divides by
    // zero. In the "zeros between" row this removes 0 from b.
    for (auto it = y.begin(); it != y.end();)
        it = it->second == 0 ? y.erase(it) : std::next(it);
    // Every value of a times every value of b, with their ways multiplied.
    const TSmall products = Enumerate({ x, y }, [](auto v) { return v[0] * v[1]; });
    QCOMPARE(TextOf(SmallOf(OddsMath::ProductOf(CountsOf(x), CountsOf(y)))), TextOf(products));
    // Rounded down, also below zero: -7 / 2 is -4.
    const TSmall quotients = Enumerate(
        { x, y }, [](auto v) { return std::int64_t(std::floor(double(v[0]) / double(v[1]))); });
    QCOMPARE(
        TextOf(SmallOf(OddsMath::FloorQuotientOf(CountsOf(x), CountsOf(y)))), TextOf(quotients));
}

void TestOddsMath::chancesOfWideCounts()
{
    // 1000 fair coins, kept whole: the chance of no heads is 2^-1000, far
    // beyond a double, and of one head 1000 times that.
    const std::size_t width = OddsMath::WidthForBits(1000);
    // Coins with faces 0 and 1 give a sum from 0 to 1000 heads.
    const OddsMath::TCounts coins = OddsMath::SumOfUniform(1000, 2, 0, width);
    // Each chance is the count over the total of all counts, as chances[0] = 1 / 2^1000 shows.
    const std::vector<long double> chances = OddsMath::Chances(coins, OddsMath::Whole(coins));
    QCOMPARE(chances.size(), std::size_t(1001));
    QCOMPARE(chances[0], std::ldexp(1.0L, -1000));
    QCOMPARE(chances[1], 1000 * std::ldexp(1.0L, -1000));
    // No heads and all heads each come up in one way, so the two ends match.
    QCOMPARE(chances[1000], chances[0]);
}

QTEST_GUILESS_MAIN(TestOddsMath)
#include "tst_oddsmath.moc"
