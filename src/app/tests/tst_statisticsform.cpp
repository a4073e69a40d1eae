/*
 * Tests TStatisticsForm, the window of face counts per die, fairness verdicts, luck and the
 * luckiest and unluckiest rolls. Most tests feed a private TRollHistoryModel through Record and
 * read a private TRunStatistics, both made fresh in init. NewForm wires the form's odds openers to
 * note each call in FOddsCalls, so tests check which odds were asked for without opening windows.
 * Other tests go through the program's own windows, history and run statistics. cleanup releases
 * held odds jobs and deletes the form before its model and statistics, then the program's windows.
 */
#include "HistoryFormSrc.h"
#include "OddsCache.h"
#include "OddsFormSrc.h"
#include "OddsJob.h"
#include "ProgramWindows.h"
#include "RollInfoMenu.h"
#include "RollStatistics.h"
#include "RunHistory.h"
#include "RunStatistics.h"
#include "StatisticsCharts.h"
#include "StatisticsFormSrc.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Rolls of a request with the values given, into a history model.
void Record(TRollHistoryModel &model, const TRollRequest &request,
    const std::vector<std::uint32_t> &values, int times = 1)
{
    // Each repetition is a separate Add, so times gives that many rolls of the same values, not
    // one longer roll.
    for (int i = 0; i < times; ++i)
        model.Add(0, request, values);
}

// One call of an odds opener as NewForm notes it: a request with an empty expression text, or an
// expression's text with a default request, and the total asked for.
struct TOddsCall
{
    TSetUpKey Key;
    std::int64_t Total;
};

// Callers pass only texts that parse, as the parse result's Expression is dereferenced directly.
TDiceExpression Expression(const QString &text)
{
    return *ParseDiceExpression(text).Expression;
}

// The menu that pops up, read and closed without blocking the test.
QStringList PopupItemsAfter(const std::function<void()> &open)
{
    QStringList items;
    int menus = 0;
    // Polling from a timer finds the menu even when it is opened in its own event loop, since the
    // timer keeps firing inside that loop.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Menus are counted so the caller can tell one popup from two; every menu's items are
        // appended in the order seen.
        ++menus;
        for (QAction *action : menu->actions())
            items << action->text();
        menu->close();
    });
    timer.start();
    open();
    // Until the menu has come, however long that takes here, and then every
    // event already queued: a second menu would be among them.
    static_cast<void>(QTest::qWaitFor([&] { return menus > 0; }, 10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A marker item makes a second menu fail any comparison with the expected items.
    if (menus > 1)
        items << QStringLiteral("(more than one menu)");
    return items;
}

} // namespace

class TestStatisticsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheDiceAndTheLuck();
    void followsTheHistoryWhileShown();
    void redrawsAtMostOncePerInterval();
    void chosenKindStaysAsRollsComeIn();
    void ctrlCCopiesTheFiguresFromEveryControl();
    void extremesOpenTheirOdds_data();
    void extremesOpenTheirOdds();
    void extremesOfExpressionsOpenTheirOdds();
    void programOpensTheOddsOfAnExpression();
    void luckNeedsEnoughRolls_data();
    void luckNeedsEnoughRolls();
    void escapeCloses();
    void tabReachesEveryNamedControl();
    void contextMenuByKeyboard_data();
    void contextMenuByKeyboard();
    void layoutFollowsTheFont();
    void ctrlLOpensOneWindowFromEveryWindow_data();
    void ctrlLOpensOneWindowFromEveryWindow();
    void menusAndTheHistoryButtonOpenIt();
    void runFiguresFollowEveryRoll();
    void luckCountsOnceTheOddsArrive();

private:
    // Made with no parent and held by FForm, so cleanup can delete it and checks see null once it
    // is gone.
    TStatisticsForm *NewForm();

    std::unique_ptr<TRollHistoryModel> FModel;
    std::unique_ptr<TRunStatistics> FStatistics;
    // The odds calls the form made, in order; cleared in init.
    QList<TOddsCall> FOddsCalls;
    QPointer<TStatisticsForm> FForm;
};

void TestStatisticsForm::initTestCase()
{
    // A bus address that leads nowhere keeps the tests off any real session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pipscast-test-bus");
}

void TestStatisticsForm::init()
{
    FModel = std::make_unique<TRollHistoryModel>();
    FStatistics = std::make_unique<TRunStatistics>();
    FOddsCalls.clear();
    // The program-wide history is shared with the tests that use the program's windows, so it
    // starts empty each time; the random state is set so rolls from the main window start from the
    // same state in every test.
    RunHistoryModel().Clear();
    RandomState = 45907189u;
}

void TestStatisticsForm::cleanup()
{
    // luckCountsOnceTheOddsArrive holds every odds job, so they are released before what they
    // report to goes away.
    TOddsJob::ReleaseAll();
    // The form goes before the model and statistics it reads, which it holds by raw pointer.
    delete FForm;
    FModel.reset();
    FStatistics.reset();
    DestroyProgramWindows();
    // Deferred deletions are delivered now, so the check below sees no statistics window left from
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ProgramWindows().Statistics());
}

TStatisticsForm *TestStatisticsForm::NewForm()
{
    // The odds it opens, a request's or an expression's, are noted.
    TWindowOpeners openers;
    // A request call keeps the request and an empty expression text.
    openers.ShowRollOdds = [this](const TRollRequest &request, std::optional<std::uint32_t> total) {
        FOddsCalls.append({ TSetUpKey { request, QString() }, total.value_or(-1) });
    };
    openers.ShowExpressionOdds
        = [this](const TDiceExpression &expression, std::optional<std::int64_t> total) {
              // An expression call keeps only the expression's text; a missing total is kept as
              // -1.
              FOddsCalls.append({ TSetUpKey { {}, expression.Text }, total.value_or(-1) });
          };
    FForm = new TStatisticsForm(FModel.get(), FStatistics.get(), openers);
    return FForm;
}

void TestStatisticsForm::showsTheDiceAndTheLuck()
{
    // 601 d6 with the six about twice as likely as each other face, then
    // two rolls of d20 keeping the higher of two.
    const TRollRequest d6 { 6, 1, 0, imNone };
    // 5 times 86 plus 171 makes 601 rolls; fair dice would give each face about 100, so 171 sixes
    // reads as unusual.
    for (std::uint32_t face = 1; face <= 5; ++face)
        Record(*FModel, d6, { face }, 86);
    Record(*FModel, d6, { 6 }, 171);
    // Shown as 2xd20+5 ignoring lowest roll; its two rolls bring the count to 603.
    const TRollRequest d20 { 20, 2, 5, imLowest };
    Record(*FModel, d20, { 7, 10 });
    Record(*FModel, d20, { 20, 20 });
    Activate(NewForm());

    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("603 rolls"));
    auto *kinds = Child<QTreeWidget>(FForm, "KindView");
    QCOMPARE(kinds->topLevelItemCount(), 2);
    QCOMPARE(kinds->topLevelItem(0)->text(0), QStringLiteral("d6"));
    QCOMPARE(kinds->topLevelItem(0)->text(1), QStringLiteral("601"));
    QVERIFY(kinds->topLevelItem(0)->text(2).startsWith(QStringLiteral("Unusual: with fair dice")));
    // Every d20 drawn counts, the left-out ones too; too few for a test.
    QCOMPARE(kinds->topLevelItem(1)->text(0), QStringLiteral("d20"));
    QCOMPARE(kinds->topLevelItem(1)->text(1), QStringLiteral("4"));
    QCOMPARE(kinds->topLevelItem(1)->text(2), QStringLiteral("Too few dice to tell"));

    // The chart and the words follow the kind chosen.
    auto *chart = Child<TFaceChart>(FForm, "FaceChart");
    QCOMPARE(chart->Table().Kind, 6);
    // Counts runs from face 1 at index 0, so index 5 holds the sixes.
    QCOMPARE(chart->Table().Counts[5], std::uint64_t(171));
    QVERIFY(Child<QLabel>(FForm, "FairnessLabel")->text().contains(QStringLiteral("Unusual: ")));
    FForm->ChooseKind(20);
    QCOMPARE(chart->Table().Kind, 20);
    // Two d20 per roll over two rolls make 4 dice.
    QCOMPARE(chart->Table().Dice, std::uint64_t(4));
    QVERIFY(Child<QLabel>(FForm, "FairnessLabel")
                ->text()
                .startsWith(QStringLiteral("4 d20. Too few to tell")));
    // The second roll drew two 20s, so the description gives face 20 a count of 2.
    QVERIFY(chart->accessibleDescription().contains(QStringLiteral("20: 2")));

    // The luck: high sixes and a natural 20 make a lucky run.
    const QString luck = Child<QLabel>(FForm, "LuckLabel")->text();
    QVERIFY2(luck.startsWith(QStringLiteral("Mean percentile ")), qPrintable(luck));
    QVERIFY2(luck.contains(QStringLiteral("Unusual: with fair dice, about 1 run in ")),
        qPrintable(luck));
    auto *extremes = Child<QTreeWidget>(FForm, "ExtremesView");
    QCOMPARE(extremes->topLevelItemCount(), 2);
    QCOMPARE(extremes->topLevelItem(0)->text(0), QStringLiteral("Luckiest"));
    QCOMPARE(
        extremes->topLevelItem(0)->text(1), QStringLiteral("Rolling 2xd20+5 ignoring lowest roll"));
    QCOMPARE(extremes->topLevelItem(0)->text(2), QStringLiteral("25"));
    // 25 is 20 plus 5; 95.1 is the mid percentile of a higher-of-two 20: 361/400 below it plus
    // half of the 39/400 at it, 0.95125.
    QCOMPARE(extremes->topLevelItem(0)->text(3), QStringLiteral("95.1"));
    QCOMPARE(extremes->topLevelItem(1)->text(0), QStringLiteral("Unluckiest"));
    QCOMPARE(extremes->topLevelItem(1)->text(1), QStringLiteral("Rolling d6"));
    QCOMPARE(extremes->topLevelItem(1)->text(2), QStringLiteral("1"));
    // A 1 on d6 has nothing below it and half of its 1/6 chance, 1/12, shown as 8.3.
    QCOMPARE(extremes->topLevelItem(1)->text(3), QStringLiteral("8.3"));
}

void TestStatisticsForm::followsTheHistoryWhileShown()
{
    NewForm();
    const TRollRequest d8 { 8, 2, 0, imNone };
    Record(*FModel, d8, { 3, 4 });
    // Hidden, it leaves the rolls for later.
    QCoreApplication::processEvents();
    // The event loop ran, yet nothing was taken in while the form was hidden.
    QCOMPARE(FForm->Statistics().Size(), std::size_t(0));

    Activate(FForm);
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("1 roll"));
    // Rolls in a burst, as fast as they come, are taken in together.
    for (int i = 0; i < 20; ++i)
        Record(*FModel, d8, { 8, 8 });
    QTRY_COMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("21 rolls"));
    // Twenty rolls of two 8s put 40 on face 8, index 7, and make 16 the luckiest total.
    QCOMPARE(Child<TFaceChart>(FForm, "FaceChart")->Table().Counts[7], std::uint64_t(40));
    QCOMPARE(
        Child<QTreeWidget>(FForm, "ExtremesView")->topLevelItem(0)->text(2), QStringLiteral("16"));

    // A history emptied starts the figures again.
    FModel->Clear();
    QTRY_COMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("No rolls yet"));
    QCOMPARE(Child<QTreeWidget>(FForm, "KindView")->topLevelItemCount(), 0);
    QCOMPARE(Child<QTreeWidget>(FForm, "ExtremesView")->topLevelItemCount(), 0);
}

void TestStatisticsForm::redrawsAtMostOncePerInterval()
{
    const TRollRequest d6 { 6, 1, 0, imNone };
    Record(*FModel, d6, { 2 });
    Activate(NewForm());
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("1 roll"));
    // An interval no test outlasts: rolls right after a redraw wait for it,
    // however many come and however often the event loop runs.
    FForm->SetRedrawInterval(std::chrono::hours(1));
    for (int i = 0; i < 30; ++i) {
        Record(*FModel, d6, { 6 });
        QCoreApplication::processEvents();
    }
    // Every roll after the first redraw is still waiting for the hour to pass.
    QVERIFY(FForm->RedrawPending());
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("1 roll"));
    QCOMPARE(FForm->Statistics().Size(), std::size_t(1));

    // The redraw due takes them all in at once.
    FForm->Refresh();
    QVERIFY(!FForm->RedrawPending());
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("31 rolls"));
    // The thirty sixes arrive in the one redraw, at index 5.
    QCOMPARE(Child<TFaceChart>(FForm, "FaceChart")->Table().Counts[5], std::uint64_t(30));

    // The interval runs from that redraw: the next roll waits again.
    Record(*FModel, d6, { 1 });
    QCoreApplication::processEvents();
    QVERIFY(FForm->RedrawPending());
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("31 rolls"));

    // Once the interval is over, a roll shows by itself.
    FForm->Refresh();
    FForm->SetRedrawInterval(std::chrono::milliseconds(0));
    Record(*FModel, d6, { 1 });
    // 31, plus the roll Refresh took in, plus this one, make 33.
    QTRY_COMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("33 rolls"));
    QVERIFY(!FForm->RedrawPending());
}

void TestStatisticsForm::chosenKindStaysAsRollsComeIn()
{
    Record(*FModel, { 4, 1, 0, imNone }, { 2 });
    Record(*FModel, { 12, 1, 0, imNone }, { 2 });
    Activate(NewForm());
    QVERIFY(FForm->ChooseKind(12));
    // A new kind sorts before the chosen one; the choice stays.
    Record(*FModel, { 10, 1, 0, imNone }, { 2 });
    QTRY_COMPARE(Child<QTreeWidget>(FForm, "KindView")->topLevelItemCount(), 3);
    QCOMPARE(FForm->ChosenKind(), 12);
    QCOMPARE(Child<TFaceChart>(FForm, "FaceChart")->Table().Kind, 12);
}

void TestStatisticsForm::ctrlCCopiesTheFiguresFromEveryControl()
{
    Record(*FModel, { 20, 2, 5, imLowest }, { 7, 10 });
    Record(*FModel, { 4, 1, 0, imNone }, { 3 });
    Activate(NewForm());
    // The shortcut works from whichever control has focus, buttons included.
    for (const char *name : { "KindView", "FaceChart", "ExtremesView", "PercentileChart",
             "CopyButton", "CloseButton" }) {
        QGuiApplication::clipboard()->clear();
        QWidget *control = Child<QWidget>(FForm, name);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
        const QString text = QGuiApplication::clipboard()->text();
        QVERIFY2(
            text.startsWith(QStringLiteral("die\tface\tcount\texpected\nd4\t1\t0\t0.25\n")), name);
        QVERIFY2(text.contains(QStringLiteral("\nroll\ttotal\tpercentile\n"
                                              "Rolling 2xd20+5 ignoring lowest roll\t15\t22.625\n"
                                              "Rolling d4\t3\t62.5\n")),
            name);
    }
    // The button copies the same.
    QGuiApplication::clipboard()->clear();
    Child<QPushButton>(FForm, "CopyButton")->click();
    // StatisticsText builds the copy from the statistics, so the button and the shortcut give the
    // same text.
    QCOMPARE(QGuiApplication::clipboard()->text(), StatisticsText(FForm->Statistics()));
}

void TestStatisticsForm::extremesOpenTheirOdds_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("double click") << false;
    QTest::newRow("Enter") << true;
}

void TestStatisticsForm::extremesOpenTheirOdds()
{
    QFETCH(bool, byKey);

    const TRollRequest lucky { 6, 4, 0, imLowest };
    const TRollRequest unlucky { 100, 3, 0, imHighestLowest };
    Record(*FModel, unlucky, { 50, 2, 1 });
    Record(*FModel, lucky, { 6, 6, 6, 1 });
    Activate(NewForm());
    auto *extremes = Child<QTreeWidget>(FForm, "ExtremesView");
    // Row 1, the unluckiest, goes first, so the first call is the d100 request; a double click
    // lands at the row's centre, mapped from the view's viewport to the form.
    for (int row : { 1, 0 }) {
        const QRect item = extremes->visualItemRect(extremes->topLevelItem(row));
        if (byKey) {
            extremes->setFocus();
            extremes->setCurrentItem(extremes->topLevelItem(row));
            QTest::keyClick(extremes, Qt::Key_Return);
        } else {
            QTest::mouseDClick(FForm->windowHandle(), Qt::LeftButton, {},
                extremes->viewport()->mapTo(FForm, item.center()));
        }
    }
    QCOMPARE(FOddsCalls.size(), 2);
    QCOMPARE(FOddsCalls[0].Key.Request.DiceSides, 100u);
    QCOMPARE(FOddsCalls[0].Key.Request.IgnoreMode, imHighestLowest);
    // Dropping the highest 50 and the lowest 1 leaves 2.
    QCOMPARE(FOddsCalls[0].Total, 2);
    QCOMPARE(FOddsCalls[1].Key.Request.DiceCount, 4u);
    // Dropping the lowest 1 leaves 6 + 6 + 6 = 18.
    QCOMPARE(FOddsCalls[1].Total, 18);
}

void TestStatisticsForm::extremesOfExpressionsOpenTheirOdds()
{
    Activate(NewForm());
    auto *extremes = Child<QTreeWidget>(FForm, "ExtremesView");
    auto *odds = Child<QAction>(FForm, "OddsMenuItem");
    // Before any roll there is nothing to show, and the item says so.
    QVERIFY(!odds->isEnabled());
    QCOMPARE(odds->text(), QStringLiteral("Odds... (no roll with exact odds yet)"));

    // The luckiest has a negative total, the unluckiest is three ones.
    const TDiceExpression lucky = Expression(QStringLiteral("1d4-10"));
    const TDiceExpression unlucky = Expression(QStringLiteral("3d6"));
    FModel->AddExpression(lucky, ScoreExpression(lucky, { 4 }));
    FModel->AddExpression(unlucky, ScoreExpression(unlucky, { 1, 1, 1 }));
    QTRY_COMPARE(extremes->topLevelItemCount(), 2);
    // The action follows the current row, so it is checked on each row before it is triggered.
    for (int row : { 0, 1 }) {
        extremes->setCurrentItem(extremes->topLevelItem(row));
        QVERIFY(odds->isEnabled());
        QCOMPARE(odds->text(), QStringLiteral("Odds..."));
        odds->trigger();
    }
    QCOMPARE(FOddsCalls.size(), 2);
    QCOMPARE(FOddsCalls[0].Key.Expression, QStringLiteral("1d4-10"));
    // A 4 on the d4, less 10, totals -6.
    QCOMPARE(FOddsCalls[0].Total, -6);
    QCOMPARE(FOddsCalls[1].Key.Expression, QStringLiteral("3d6"));
    QCOMPARE(FOddsCalls[1].Total, 3);
}

void TestStatisticsForm::programOpensTheOddsOfAnExpression()
{
    // Through the program's own openers: the expression's odds window, its
    // negative total marked.
    const TDiceExpression lucky = Expression(QStringLiteral("1d4-10"));
    RunHistoryModel().AddExpression(lucky, ScoreExpression(lucky, { 4 }));
    ProgramWindows().ShowStatistics();
    // The run's statistics work out the odds on a thread of their own.
    QTRY_VERIFY(RunStatistics().Luckiest());
    // Row 0 goes through the program's own openers, not the test's, so a real odds window opens.
    ProgramWindows().Statistics()->ExtremesViewActivate(0);
    const QList<TOddsForm *> windows = ProgramWindows().OddsWindows();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows[0]->Caption(), QStringLiteral("1d4-10"));
    QCOMPARE(windows[0]->ChosenTotal(), std::int64_t(-6));
    QVERIFY(windows[0]->isVisible());
}

void TestStatisticsForm::luckNeedsEnoughRolls_data()
{
    QTest::addColumn<int>("rolls");
    QTest::addColumn<bool>("verdict");
    QTest::newRow("2 rolls") << 2 << false;
    // One short and exactly MinLuckRolls bracket the threshold at which a verdict is given.
    QTest::newRow("one short") << int(MinLuckRolls) - 1 << false;
    QTest::newRow("enough") << int(MinLuckRolls) << true;
}

void TestStatisticsForm::luckNeedsEnoughRolls()
{
    QFETCH(int, rolls);
    QFETCH(bool, verdict);

    // Middling rolls of 2d6 that would read as fair.
    for (int i = 0; i < rolls; ++i)
        Record(*FModel, { 6, 2, 0, imNone }, { std::uint32_t(i % 6 + 1), 4 });
    Activate(NewForm());
    const QString luck = Child<QLabel>(FForm, "LuckLabel")->text();
    const QString tooFew
        = QStringLiteral("Too few to tell: the test needs at least 10 rolls with exact odds.");
    QCOMPARE(luck.contains(tooFew), !verdict);
    QCOMPARE(luck.contains(QStringLiteral("Consistent with fair dice (p = ")), verdict);
    QVERIFY2(luck.startsWith(QStringLiteral("Mean percentile ")), qPrintable(luck));
}

void TestStatisticsForm::escapeCloses()
{
    Record(*FModel, { 6, 1, 0, imNone }, { 4 });
    Activate(NewForm());
    Child<QWidget>(FForm, "PercentileChart")->setFocus();
    // Escape goes to whatever has focus, here the percentile chart, not to the form itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!FForm->isVisible());
    // Closing hides it; it comes back with its figures.
    QVERIFY(FForm);
    Activate(FForm);
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("1 roll"));
}

void TestStatisticsForm::tabReachesEveryNamedControl()
{
    Record(*FModel, { 6, 1, 0, imNone }, { 4 });
    Activate(NewForm());
    Child<QWidget>(FForm, "KindView")->setFocus();
    QStringList reached;
    // At most 12 steps, stopping once focus comes back to a control already reached, so each
    // control in the cycle is noted once.
    for (int i = 0; i < 12 && !reached.contains(QApplication::focusWidget()->objectName()); ++i) {
        QWidget *focus = QApplication::focusWidget();
        reached << focus->objectName();
        // A control with no accessible name must be a button with text, so every control reached
        // has some name.
        const QString name = focus->accessibleName().isEmpty()
            ? qobject_cast<QAbstractButton *>(focus)->text()
            : focus->accessibleName();
        QVERIFY2(!name.isEmpty(), qPrintable(focus->objectName()));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(reached,
        QStringList({ "KindView", "FaceChart", "ExtremesView", "PercentileChart", "CopyButton",
            "CloseButton" }));
}

void TestStatisticsForm::contextMenuByKeyboard_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("items");

    const QStringList window { "Copy", "Close" };
    QTest::newRow("kinds, Shift+F10")
        << "KindView" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << window;
    QTest::newRow("kinds, Menu") << "KindView" << int(Qt::Key_Menu) << 0 << window;
    QTest::newRow("face chart, Menu") << "FaceChart" << int(Qt::Key_Menu) << 0 << window;
    // Only the extremes view adds Odds..., ahead of the window's own Copy and Close.
    QTest::newRow("luckiest, Shift+F10")
        << "ExtremesView" << int(Qt::Key_F10) << int(Qt::ShiftModifier)
        << QStringList { "Odds...", "Copy", "Close" };
    QTest::newRow("percentiles, Shift+F10")
        << "PercentileChart" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << window;
}

void TestStatisticsForm::contextMenuByKeyboard()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, items);

    Record(*FModel, { 6, 1, 0, imNone }, { 4 });
    Activate(NewForm());
    QWidget *widget = FForm->findChild<QWidget *>(control);
    widget->setFocus();
    // The table keeps the key and modifiers as ints; they are cast back here.
    const QStringList shown = PopupItemsAfter(
        [&] { QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
    QCOMPARE(shown, items);
}

void TestStatisticsForm::layoutFollowsTheFont()
{
    Record(*FModel, { 6, 1, 0, imNone }, { 4 });
    Activate(NewForm());
    const QSize small = FForm->minimumSizeHint();
    QFont font = FForm->font();
    // Doubling the point size must grow the minimum size by more than half in each direction.
    font.setPointSizeF(font.pointSizeF() * 2);
    FForm->setFont(font);
    // The layouts take the new sizes in when the event loop comes round.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QSize large = FForm->minimumSizeHint();
    QVERIFY2(large.width() > small.width() * 3 / 2 && large.height() > small.height() * 3 / 2,
        qPrintable(QStringLiteral("%1x%2 to %3x%4")
                       .arg(small.width())
                       .arg(small.height())
                       .arg(large.width())
                       .arg(large.height())));
    // Every label gets the room its words take at that size.
    FForm->resize(FForm->sizeHint());
    QCoreApplication::processEvents();
    for (QLabel *label : FForm->findChildren<QLabel *>()) {
        // A wrapped label can trade width for height, so only the height it needs at its given
        // width is checked.
        const QSize needed = label->wordWrap() ? QSize(1, label->heightForWidth(label->width()))
                                               : label->sizeHint();
        QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
            qPrintable(label->objectName()));
    }
}

void TestStatisticsForm::ctrlLOpensOneWindowFromEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window : { "main", "results", "history", "odds", "statistics" })
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestStatisticsForm::ctrlLOpensOneWindowFromEveryWindow()
{
    QFETCH(QString, window);

    MainForm = new TMainForm(std::make_unique<TFakeSound>(std::make_shared<TSoundLog>()));
    Activate(MainForm);
    // One roll, so the run's statistics hold a single roll, as checked after Ctrl+L.
    TResultsForm *results = RollFromMainWindow();
    QWidget *target = MainForm;
    QWidget *focus = MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"));
    if (window == QLatin1String("results")) {
        target = results;
        // The results window gets no control focused; the key goes to whatever focus it has once
        // active.
        focus = nullptr;
    } else if (window == QLatin1String("history")) {
        ProgramWindows().ShowRollHistory();
        target = ProgramWindows().History();
        focus = ProgramWindows().History()->findChild<QTableView *>();
    } else if (window == QLatin1String("odds")) {
        target = ProgramWindows().ShowRollOdds({ 6, 3, 0, imNone });
        focus = target->findChild<QSpinBox *>();
    } else if (window == QLatin1String("statistics")) {
        ProgramWindows().ShowStatistics();
        target = ProgramWindows().Statistics();
        focus = ProgramWindows().Statistics()->findChild<QWidget *>(
            QStringLiteral("PercentileChart"));
    }
    Activate(target);
    if (focus)
        focus->setFocus();
    // Null except in the statistics row, where Ctrl+L must bring back the same window instead of
    // making another.
    TStatisticsForm *before = ProgramWindows().Statistics();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(ProgramWindows().Statistics());
    QTRY_VERIFY(ProgramWindows().Statistics()->isVisible());
    if (before)
        QCOMPARE(ProgramWindows().Statistics(), before);
    // It holds the run's roll.
    QCOMPARE(ProgramWindows().Statistics()->Statistics().Size(), std::size_t(1));
    int windows = 0;
    // Every top-level widget is looked at, so a second statistics window anywhere fails the count.
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<TStatisticsForm *>(widget) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestStatisticsForm::menusAndTheHistoryButtonOpenIt()
{
    MainForm = new TMainForm(std::make_unique<TFakeSound>(std::make_shared<TSoundLog>()));
    TResultsForm *results = RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    // The history window's context menu is the window's own.
    for (QWidget *window : { static_cast<QWidget *>(MainForm), static_cast<QWidget *>(results),
             static_cast<QWidget *>(ProgramWindows().History()) }) {
        // The main window's Die submenu follows them, past a separator.
        QList<QAction *> actions;
        // Submenus and separators are left out, so the last plain action is the one compared.
        for (QAction *action : window->actions())
            if (!action->isSeparator() && !action->menu())
                actions << action;
        QStringList items;
        for (QAction *action : actions)
            items << action->text();
        // Last, after the other windows of the roll's information.
        QCOMPARE(items.last(), QStringLiteral("Statistics..."));
        QVERIFY(items.indexOf(QStringLiteral("Odds...")) < items.size() - 1);
        // The last plain action holds the Ctrl+L shortcut in each of the three windows.
        QCOMPARE(actions.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    }
    results->findChild<QAction *>(QStringLiteral("StatisticsMenuItem"))->trigger();
    QVERIFY(ProgramWindows().Statistics() && ProgramWindows().Statistics()->isVisible());
    ProgramWindows().Statistics()->close();

    auto *button
        = ProgramWindows().History()->findChild<QPushButton *>(QStringLiteral("StatisticsButton"));
    // The ampersand makes T the button's mnemonic.
    QCOMPARE(button->text(), QStringLiteral("Statis&tics..."));
    button->click();
    QVERIFY(ProgramWindows().Statistics()->isVisible());
}

void TestStatisticsForm::runFiguresFollowEveryRoll()
{
    // As the program runs: the figures follow the rolls with no window open,
    // so that the window opens on figures already made.
    KeepStatisticsUpToDate();
    MainForm = new TMainForm(std::make_unique<TFakeSound>(std::make_shared<TSoundLog>()));
    // Three d20 a roll, so three rolls make nine dice.
    SetUpMainWindow(20, 3, 0, imHighestLowest);
    for (int i = 0; i < 3; ++i)
        RollFromMainWindow();
    QVERIFY(!ProgramWindows().Statistics());
    QCOMPARE(RunStatistics().Size(), std::size_t(3));
    QCOMPARE(RunStatistics().FaceTable(20)->Dice, std::uint64_t(9));
    ProgramWindows().ShowStatistics();
    // The window shows the run's own statistics object, so nothing has to be rebuilt when it
    // opens.
    QCOMPARE(&ProgramWindows().Statistics()->Statistics(), &RunStatistics());
    QCOMPARE(
        ProgramWindows().Statistics()->findChild<QLabel *>(QStringLiteral("CountLabel"))->text(),
        QStringLiteral("3 rolls"));

    // An emptied history empties them, whatever comes in next.
    RunHistoryModel().Clear();
    RollFromMainWindow();
    QCOMPARE(RunStatistics().Size(), std::size_t(1));
    // Only the roll after the clear counts: 1 roll of 3 dice.
    QCOMPARE(RunStatistics().FaceTable(20)->Dice, std::uint64_t(3));
}

// The odds of a new set-up are worked out elsewhere; its rolls are counted
// and shown at once, and count in the luck when the odds arrive.
void TestStatisticsForm::luckCountsOnceTheOddsArrive()
{
    TStatisticsOddsWorker worker(*FStatistics);
    RunOddsCache().Clear();
    // Holding every odds job keeps the set-up's odds from arriving until ReleaseAll.
    TOddsJob::HoldAll();
    const TRollRequest d6x3 { 6, 3, 0, imNone };
    Record(*FModel, d6x3, { 6, 6, 6 });
    Record(*FModel, d6x3, { 1, 1, 2 });
    Activate(NewForm());
    QCOMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("2 rolls"));
    // Two rolls of three d6 make 6 dice, counted before any odds.
    QCOMPARE(Child<QTreeWidget>(FForm, "KindView")->topLevelItem(0)->text(1), QStringLiteral("6"));
    QCOMPARE(FStatistics->Luck().Rolls, std::size_t(0));
    QVERIFY(Child<QLabel>(FForm, "LuckLabel")
                ->text()
                .startsWith(QStringLiteral("No rolls with exact odds yet.")));
    // One job for the one set-up, however many of its rolls wait.
    QCOMPARE(worker.Running(), std::size_t(1));

    // Another roll while the odds are still held: it waits with the others.
    Record(*FModel, d6x3, { 3, 4, 3 });
    QTRY_COMPARE(Child<QLabel>(FForm, "CountLabel")->text(), QStringLiteral("3 rolls"));
    // The two rolls from before the form opened and this one all wait for the same odds.
    QCOMPARE(FStatistics->WaitingRolls(), std::size_t(3));
    QCOMPARE(worker.Running(), std::size_t(1));

    TOddsJob::ReleaseAll();
    QTRY_COMPARE(FStatistics->Luck().Rolls, std::size_t(3));
    QCOMPARE(FStatistics->WaitingRolls(), std::size_t(0));
    QCOMPARE(worker.Running(), std::size_t(0));
    // Each roll once, at its own percentile: 18 of 3d6, 4 and 10.
    const TLuckScale scale(*DescribeRequest(d6x3).Odds);
    const double mean
        = (scale.MidPercentile(18) + scale.MidPercentile(4) + scale.MidPercentile(10)) / 3;
    // QCOMPARE on doubles compares fuzzily, so adding in another order here still passes.
    QCOMPARE(FStatistics->Luck().Mean, mean);
    QTRY_VERIFY(
        Child<QLabel>(FForm, "LuckLabel")->text().startsWith(QStringLiteral("Mean percentile ")));
    QVERIFY(Child<QLabel>(FForm, "LuckLabel")->text().contains(QStringLiteral("over 3 rolls")));
    auto *extremes = Child<QTreeWidget>(FForm, "ExtremesView");
    QCOMPARE(extremes->topLevelItemCount(), 2);
    QCOMPARE(extremes->topLevelItem(0)->text(2), QStringLiteral("18"));
    QCOMPARE(extremes->topLevelItem(1)->text(2), QStringLiteral("4"));

    // A later roll of the set-up counts at once.
    Record(*FModel, d6x3, { 5, 5, 5 });
    // The set-up's odds are known by now, so no job starts and the roll counts straight away.
    QTRY_COMPARE(FStatistics->Luck().Rolls, std::size_t(4));
    QCOMPARE(worker.Running(), std::size_t(0));
}

PIPSCAST_TEST_MAIN(TestStatisticsForm)
#include "tst_statisticsform.moc"
