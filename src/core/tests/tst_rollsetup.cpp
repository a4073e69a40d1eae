/*
 * Qt Test cases for TRollSetup, the state behind a dice-roll form: die choice, dice count, total
 * adjustment, the ignoring selector, the roll caption and hint, and the TRollRequest read from
 * them. Most tests start from StartedSetup, which replays start-up in the needed order: the die
 * press first, then the list entry and its index. Each test then drives setters such as PressDie,
 * SetCount, SetAdjust and ChooseIgnoring and checks the getters. Data-driven cases pair a _data
 * table with a body that reads each row through QFETCH.
 */
#include "RollSetup.h"

#include <QtTest>

class TestRollSetup : public QObject
{
    Q_OBJECT

private slots:
    void layoutStateBeforeStartUp();
    void startUp();
    void selectDie_data();
    void selectDie();
    void dieSelectionResetsButKeepsList();
    void countChanges_data();
    void countChanges();
    void stepsStopAtBounds();
    void adjustmentClamps();
    void readRequest();
    void typedIgnoringText_data();
    void typedIgnoringText();

private:
    // Returns by value, so each test changes its own copy of the start-up state.
    static TRollSetup StartedSetup();
};

// What start-up does: a click on the d6 button, then "none" into the list.
TRollSetup TestRollSetup::StartedSetup()
{
    TRollSetup setup;
    setup.PressDie(6);
    setup.AddIgnoringEntry(QStringLiteral("none"));
    setup.SetIgnoringIndex(0);
    return setup;
}

void TestRollSetup::layoutStateBeforeStartUp()
{
    // A default-built setup already reports a d6 and one die, but it has no adjustment range, an
    // empty list and a generic hint until a die is pressed.
    const TRollSetup setup;
    QCOMPARE(setup.GetDiceSides(), 6u);
    QCOMPARE(setup.Count(), 1);
    QCOMPARE(setup.AdjustMax(), 0);
    QVERIFY(setup.IgnoringList().isEmpty());
    QVERIFY(!setup.IgnoringEnabled());
    QCOMPARE(setup.RollCaption(), QStringLiteral("Roll d6"));
    QCOMPARE(setup.RollHint(), QStringLiteral("Roll dice"));
}

void TestRollSetup::startUp()
{
    const TRollSetup setup = StartedSetup();
    QCOMPARE(setup.GetDiceSides(), 6u);
    QCOMPARE(setup.Count(), 1);
    QCOMPARE(setup.Adjust(), 0);
    // The adjustment range runs from 0 to sides minus one: 6 - 1 = 5.
    QCOMPARE(setup.AdjustMax(), 5);
    QVERIFY(setup.AdjustEnabled());
    QCOMPARE(setup.IgnoringList(), QStringList { "none" });
    QCOMPARE(setup.IgnoringChoice(), 0);
    QCOMPARE(setup.IgnoringText(), QStringLiteral("none"));
    // The selector stays disabled while only one die is rolled, even though it holds an entry.
    QVERIFY(!setup.IgnoringEnabled());
    QCOMPARE(setup.RollCaption(), QStringLiteral("Roll d6"));
    QCOMPARE(setup.RollHint(), QStringLiteral("Roll 6 sided dice"));
    QVERIFY(setup.RollEnabled());
}

void TestRollSetup::selectDie_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("adjustMax");
    QTest::addColumn<bool>("adjustEnabled");

    // Every row has adjustMax = sides - 1, but only d100 disables adjustment and uses the
    // "percentile" wording in its hint.
    QTest::newRow("d4") << 4u << "Roll d4"
                        << "Roll 4 sided dice" << 3 << true;
    QTest::newRow("d6") << 6u << "Roll d6"
                        << "Roll 6 sided dice" << 5 << true;
    QTest::newRow("d8") << 8u << "Roll d8"
                        << "Roll 8 sided dice" << 7 << true;
    QTest::newRow("d10") << 10u << "Roll d10"
                         << "Roll 10 sided dice" << 9 << true;
    QTest::newRow("d12") << 12u << "Roll d12"
                         << "Roll 12 sided dice" << 11 << true;
    QTest::newRow("d20") << 20u << "Roll d20"
                         << "Roll 20 sided dice" << 19 << true;
    QTest::newRow("d100") << 100u << "Roll d100"
                          << "Roll percentile dice" << 99 << false;
}

void TestRollSetup::selectDie()
{
    QFETCH(std::uint32_t, sides);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, adjustMax);
    QFETCH(bool, adjustEnabled);

    TRollSetup setup = StartedSetup();
    setup.PressDie(100); // from a die whose adjustment is disabled
    setup.PressDie(sides);
    QCOMPARE(setup.GetDiceSides(), sides);
    QCOMPARE(setup.RollCaption(), caption);
    QCOMPARE(setup.RollHint(), hint);
    QCOMPARE(setup.AdjustMax(), adjustMax);
    QCOMPARE(setup.AdjustEnabled(), adjustEnabled);
    QCOMPARE(setup.Adjust(), 0);
    QVERIFY(setup.RollEnabled());

    // One upward step shows whether the adjustment is accepted: 0 to 1 on an enabled die, and it
    // stays 0 on d100.
    setup.StepAdjust(+1);
    QCOMPARE(setup.Adjust(), adjustEnabled ? 1 : 0);
}

void TestRollSetup::dieSelectionResetsButKeepsList()
{
    TRollSetup setup = StartedSetup();
    setup.PressDie(8);
    setup.SetCount(5);
    setup.SetAdjust(6);
    // With five dice, entry 2 is "highest roll".
    setup.ChooseIgnoring(2);
    QCOMPARE(setup.IgnoringText(), QStringLiteral("highest roll"));

    setup.PressDie(12);
    QCOMPARE(setup.Count(), 1);
    QCOMPARE(setup.Adjust(), 0);
    QCOMPARE(setup.AdjustMax(), 11);
    // A die press resets the count, the adjustment and the ignoring choice.
    QCOMPARE(setup.IgnoringChoice(), 0);
    QCOMPARE(setup.IgnoringText(), QStringLiteral("none"));
    QVERIFY(!setup.IgnoringEnabled());
    QCOMPARE(setup.IgnoringList().size(), 4); // not rebuilt until the count reaches 2

    // The selected die pressed again resets just the same.
    setup.SetCount(4);
    setup.SetAdjust(2);
    setup.PressDie(12);
    QCOMPARE(setup.GetDiceSides(), 12u);
    QCOMPARE(setup.Count(), 1);
    QCOMPARE(setup.Adjust(), 0);
}

void TestRollSetup::countChanges_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("choiceBefore");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("choice");

    // The entries column tracks the list size: 1 before any rebuild, 3 for two dice and 4 for
    // three or more. Dropping to one die disables the selector but keeps the old list.
    QTest::newRow("1 to 2") << 1 << 0 << 2 << true << 3 << 0;
    QTest::newRow("2 to 3") << 2 << 1 << 3 << true << 4 << 0;
    // Any real change of count resets the choice to 0, even when the old index still exists in the
    // new list.
    QTest::newRow("3 to 4 drops the choice") << 3 << 1 << 4 << true << 4 << 0;
    QTest::newRow("3 to 2") << 3 << 3 << 2 << true << 3 << 0;
    QTest::newRow("2 to 1") << 2 << 2 << 1 << false << 3 << 0;
    QTest::newRow("30 to 1") << 30 << 3 << 1 << false << 4 << 0;
    QTest::newRow("beyond 30 clamps to 30") << 29 << 2 << 31 << true << 4 << 0;
    // 99 clamps to 30, which equals the old count, so nothing changes and choice 3 survives.
    QTest::newRow("30 stays 30 and keeps the choice") << 30 << 3 << 99 << true << 4 << 3;
    // -5 clamps to 1, the current count, so the start-up list of one entry is never rebuilt.
    QTest::newRow("below 1 clamps to 1, no change") << 1 << 0 << -5 << false << 1 << 0;
}

void TestRollSetup::countChanges()
{
    QFETCH(int, from);
    QFETCH(int, choiceBefore);
    QFETCH(int, to);
    QFETCH(bool, enabled);
    QFETCH(int, entries);
    QFETCH(int, choice);

    TRollSetup setup = StartedSetup();
    setup.SetCount(from);
    setup.ChooseIgnoring(choiceBefore);
    QCOMPARE(setup.IgnoringChoice(), choiceBefore);

    setup.SetCount(to);
    // The count is bounded to 1..30.
    QCOMPARE(setup.Count(), qBound(1, to, 30));
    QCOMPARE(setup.IgnoringEnabled(), enabled);
    QCOMPARE(setup.IgnoringList().size(), entries);
    QCOMPARE(setup.IgnoringChoice(), choice);
    // After any count change, the shown text must still be the list entry at the chosen index.
    QCOMPARE(setup.IgnoringText(), setup.IgnoringList().at(choice));
}

void TestRollSetup::stepsStopAtBounds()
{
    TRollSetup setup = StartedSetup();
    // Stepping below 1 is a no-change, so the one-entry list is left alone.
    setup.StepCount(-1);
    QCOMPARE(setup.Count(), 1);
    QCOMPARE(setup.IgnoringList().size(), 1);

    setup.SetCount(30);
    setup.ChooseIgnoring(2);
    // At 30 an upward step changes nothing and keeps choice 2. The downward step that follows
    // changes the count and resets the choice.
    setup.StepCount(+1);
    QCOMPARE(setup.Count(), 30);
    QCOMPARE(setup.IgnoringChoice(), 2);
    setup.StepCount(-1);
    QCOMPARE(setup.Count(), 29);
    QCOMPARE(setup.IgnoringChoice(), 0);
}

void TestRollSetup::adjustmentClamps()
{
    TRollSetup setup = StartedSetup();
    // On a d6 the adjustment is held to 0..5, by steps and by direct sets alike.
    setup.SetAdjust(5);
    setup.StepAdjust(+1);
    QCOMPARE(setup.Adjust(), 5);
    setup.SetAdjust(1000);
    QCOMPARE(setup.Adjust(), 5);
    setup.SetAdjust(-3);
    QCOMPARE(setup.Adjust(), 0);

    setup.PressDie(100);
    // On d100 adjustment is disabled, so any value set reads back as 0.
    setup.SetAdjust(50);
    QCOMPARE(setup.Adjust(), 0);
}

void TestRollSetup::readRequest()
{
    TRollSetup setup = StartedSetup();
    setup.PressDie(20);
    setup.SetCount(4);
    setup.SetAdjust(7);
    // Entry 3 maps to imHighestLowest. The typed-text rows show entry 1 as "lowest roll", mode 1.
    setup.ChooseIgnoring(3);
    TRollRequest request = setup.ReadRequest();
    QCOMPARE(request.DiceSides, 20u);
    QCOMPARE(request.DiceCount, 4u);
    QCOMPARE(request.TotalAdjust, 7u);
    QCOMPARE(request.IgnoreMode, imHighestLowest);

    // With one die the request carries imNone, whatever choice was made before.
    setup.SetCount(1);
    request = setup.ReadRequest();
    QCOMPARE(request.DiceCount, 1u);
    QCOMPARE(request.IgnoreMode, imNone);

    // Choosing is not offered while the selector is disabled.
    setup.ChooseIgnoring(2);
    QCOMPARE(setup.ReadRequest().IgnoreMode, imNone);
}

void TestRollSetup::typedIgnoringText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("modeText");

    // The mode column holds the int value of IgnoreMode. Text matching an entry selects that
    // entry's mode. Any other text, even empty, gives -1, which IgnoreModeText shows as "none".
    QTest::newRow("an entry's text") << "lowest roll" << 3 << "lowest roll" << 1 << "lowest roll";
    QTest::newRow("another entry")
        << "highest + lowest roll" << 3 << "highest + lowest roll" << 3 << "highest + lowest roll";
    QTest::newRow("other text") << "highest" << 3 << "highest" << -1 << "none";
    QTest::newRow("empty") << "" << 3 << "" << -1 << "none";
    // One die: the selector is disabled, still holding the entries of three
    // dice, and what reaches its text field changes nothing.
    QTest::newRow("disabled, an entry's text") << "lowest roll" << 1 << "none" << 0 << "none";
    QTest::newRow("disabled, other text") << "highest" << 1 << "none" << 0 << "none";
}

void TestRollSetup::typedIgnoringText()
{
    QFETCH(QString, typed);
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, modeText);

    TRollSetup setup = StartedSetup();
    // Choosing entry 2 with three dice gives "highest roll". Calling SetCount(3) again is a
    // no-change that keeps this choice. SetCount(1) disables the selector and resets it to "none",
    // mode 0, before the text is typed.
    setup.SetCount(3);
    setup.ChooseIgnoring(2);
    setup.SetCount(count);
    setup.TypeIgnoringText(typed);
    QCOMPARE(setup.IgnoringText(), text);
    // The mode is compared as an int so that rows can name the -1 result directly.
    QCOMPARE(static_cast<int>(setup.ReadRequest().IgnoreMode), mode);
    QCOMPARE(TRollSetup::IgnoreModeText(setup.ReadRequest().IgnoreMode), modeText);
}

// Builds a test main that creates no QApplication, since TRollSetup is tested without one.
QTEST_APPLESS_MAIN(TestRollSetup)
#include "tst_rollsetup.moc"
