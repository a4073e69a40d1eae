/*
 * Tests TOddsCache, a store of shared values under string keys whose total byte charge is kept
 * within a budget by evicting the least recently used entries. Each entry is charged the byte
 * count passed to Insert, not anything measured from the value. Both inserting and Find count as a
 * use, and Keys lists entries newest first. Bytes is the running total of the charges.
 */
#include "OddsCache.h"

#include <QtTest>

#include <vector>

namespace {

// Builds a shared vector of Count halves. Only its size is ever read back, since the byte charge
// goes to Insert separately and need not match it.
std::shared_ptr<const std::vector<double>> Values(std::size_t Count)
{
    return std::make_shared<const std::vector<double>>(Count, 0.5);
}

// Copies Keys() into a QStringList so QCOMPARE can check it against a literal list, in the cache's
// order of most recently used first.
QStringList KeysOf(const TOddsCache &Cache)
{
    QStringList keys;
    for (const QString &key : Cache.Keys())
        keys.append(key);
    return keys;
}

} // namespace

class TestOddsCache : public QObject
{
    Q_OBJECT

private slots:
    void countsTheBytesOfWhatItKeeps();
    void dropsTheLeastRecentlyUsedFirst();
    void staysWithinItsBudget_data();
    void staysWithinItsBudget();
    void anEntryLargerThanTheBudgetIsNotKept();
    void aDroppedEntryLivesOnWithItsHolder();
    void findsOnlyTheTypeKept();
    void runCacheKeepsTheStatedBudget();
};

void TestOddsCache::countsTheBytesOfWhatItKeeps()
{
    TOddsCache cache(1000);
    cache.Insert(QStringLiteral("a"), Values(10), 100);
    cache.Insert(QStringLiteral("b"), Values(20), 250);
    // Bytes adds up the charges given to Insert: 100 + 250.
    QCOMPARE(cache.Bytes(), std::size_t(350));
    // Replaced, an entry counts at its new size.
    cache.Insert(QStringLiteral("a"), Values(5), 40);
    // The charge of 40 replaced 100, so the total is 40 + 250 = 290.
    QCOMPARE(cache.Bytes(), std::size_t(290));
    cache.Remove(QStringLiteral("b"));
    QCOMPARE(cache.Bytes(), std::size_t(40));
    cache.Clear();
    QCOMPARE(cache.Bytes(), std::size_t(0));
    // Clear drops the entries as well as the count.
    QVERIFY(!cache.Find<std::vector<double>>(QStringLiteral("a")));
}

void TestOddsCache::dropsTheLeastRecentlyUsedFirst()
{
    TOddsCache cache(300);
    cache.Insert(QStringLiteral("a"), Values(1), 100);
    cache.Insert(QStringLiteral("b"), Values(1), 100);
    cache.Insert(QStringLiteral("c"), Values(1), 100);
    // Inserting counts as a use, so the last one inserted comes first.
    QCOMPARE(KeysOf(cache), QStringList({ "c", "b", "a" }));
    // Looked up, "a" is the most recently used; "b" is now the oldest.
    QVERIFY(cache.Find<std::vector<double>>(QStringLiteral("a")));
    QCOMPARE(KeysOf(cache), QStringList({ "a", "c", "b" }));
    // The 300-byte budget is full, so adding 100 more drops the oldest entry, "b".
    cache.Insert(QStringLiteral("d"), Values(1), 100);
    QCOMPARE(KeysOf(cache), QStringList({ "d", "a", "c" }));
    QVERIFY(!cache.Find<std::vector<double>>(QStringLiteral("b")));
    // Room for a larger one takes the two oldest.
    cache.Insert(QStringLiteral("e"), Values(1), 200);
    // After "d" the order is d, a, c at 300 bytes. Fitting 200 drops "c" and then "a", leaving 200
    // + 100.
    QCOMPARE(KeysOf(cache), QStringList({ "e", "d" }));
    QCOMPARE(cache.Bytes(), std::size_t(300));
}

void TestOddsCache::staysWithinItsBudget_data()
{
    QTest::addColumn<std::size_t>("budget");
    QTest::addColumn<std::size_t>("entryBytes");
    QTest::newRow("entries that fill it exactly") << std::size_t(1000) << std::size_t(100);
    // 1000 / 300 keeps three entries and leaves 100 bytes unused, so eviction must stop short of
    // filling the budget exactly.
    QTest::newRow("entries that leave a gap") << std::size_t(1000) << std::size_t(300);
    QTest::newRow("ten million-total odds in 64 MB")
        << RunOddsBudget << std::size_t(16 * 1000 * 1000);
}

void TestOddsCache::staysWithinItsBudget()
{
    QFETCH(std::size_t, budget);
    QFETCH(std::size_t, entryBytes);
    TOddsCache cache(budget);
    for (int i = 0; i < 40; ++i) {
        cache.Insert(QString::number(i), Values(1), entryBytes);
        QVERIFY(cache.Bytes() <= budget);
        // The newest is always kept.
        QVERIFY(cache.Find<std::vector<double>>(QString::number(i)));
    }
    // When full, exactly budget / entryBytes entries fit, rounded down: 1000 / 100 = 10 and 1000 /
    // 300 = 3.
    QCOMPARE(cache.Keys().size(), budget / entryBytes);
}

void TestOddsCache::anEntryLargerThanTheBudgetIsNotKept()
{
    TOddsCache cache(1000);
    cache.Insert(QStringLiteral("small"), Values(1), 400);
    // 1001 exceeds the whole budget of 1000, so it is refused instead of emptying the cache to
    // make room.
    cache.Insert(QStringLiteral("huge"), Values(1), 1001);
    QVERIFY(!cache.Find<std::vector<double>>(QStringLiteral("huge")));
    // Nor does it push out what fits.
    QVERIFY(cache.Find<std::vector<double>>(QStringLiteral("small")));
    QCOMPARE(cache.Bytes(), std::size_t(400));
    // One of exactly the budget is kept, alone.
    cache.Insert(QStringLiteral("whole"), Values(1), 1000);
    QCOMPARE(KeysOf(cache), QStringList({ "whole" }));
}

void TestOddsCache::aDroppedEntryLivesOnWithItsHolder()
{
    TOddsCache cache(100);
    cache.Insert(QStringLiteral("a"), Values(3), 100);
    // held shares the vector, so it stays valid after the cache lets go of "a".
    const auto held = cache.Find<std::vector<double>>(QStringLiteral("a"));
    // A budget of 100 holds one 100-byte entry, so "b" pushes out "a".
    cache.Insert(QStringLiteral("b"), Values(1), 100);
    QVERIFY(!cache.Find<std::vector<double>>(QStringLiteral("a")));
    QCOMPARE(held->size(), std::size_t(3));
}

void TestOddsCache::findsOnlyTheTypeKept()
{
    TOddsCache cache(100);
    cache.Insert(QStringLiteral("a"), Values(2), 10);
    // Find checks the kept type. Asking for a QString where a vector was kept gives an empty
    // result.
    QVERIFY(!cache.Find<QString>(QStringLiteral("a")));
    QCOMPARE(cache.Find<std::vector<double>>(QStringLiteral("a"))->size(), std::size_t(2));
}

void TestOddsCache::runCacheKeepsTheStatedBudget()
{
    // The running program's cache is sized at 64 MiB, that is 67 108 864 bytes.
    QCOMPARE(RunOddsCache().Budget(), std::size_t(64) * 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestOddsCache)
#include "tst_oddscache.moc"
