/*
 * Checks keyboard behaviour in the program's secondary windows: Tab order, Enter, Escape, Alt
 * access keys and Ctrl+H. Before each test, init starts the program again, clears the run history
 * and resets the random state. After each test, cleanup destroys the windows and runs pending
 * deletions, so no window carries over. OpenWindow makes three rolls from the main window, then
 * opens the history or odds window and activates it. The tests then send keys and compare focused
 * object names, the number of open results windows, window visibility and the dialogs recorded by
 * TModalAnswerer.
 */
#include "ExpressionFormSrc.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "Pipscast1.h"
#include "ResultsFormSrc.h"
#include "RunHistory.h"
#include "StatisticsFormSrc.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

// Returns an object name rather than a pointer, so a failed comparison shows readable names, and a
// missing focus widget becomes "(nothing)" instead of a null dereference.
QString FocusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(nothing)");
}

// The access key of a caption: the letter after a single ampersand.
QChar AccessKey(const QString &caption)
{
    // Stops one character short of the end, since a trailing ampersand has no letter after it; a
    // doubled ampersand is a literal one and is skipped together with its pair, so "Save && &Load"
    // yields 'l'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    // A default QChar is null, which callers test with isNull to mean the caption has no access
    // key.
    return {};
}

} // namespace

// The keys of the history and odds windows: Tab reaches every control, the
// table is one stop, Enter does what the focused control offers, Escape
// closes, and each access key stands for one control.
class TestWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabWalksTheControls_data();
    void tabWalksTheControls();
    void historyOpensOnItsNewestRow();
    void enterInTheHistory_data();
    void enterInTheHistory();
    void escapeCloses_data();
    void escapeCloses();
    void escapeInTheMainWindowDoesNothing();
    void accessKeysAreUniquePerWindow_data();
    void accessKeysAreUniquePerWindow();
    void historyAccessKeys_data();
    void historyAccessKeys();
    void ctrlHOpensTheHistory_data();
    void ctrlHOpensTheHistory();

private:
    QWidget *OpenWindow(const QString &window);
    QTableView *View() const;

    // Holds what StartTestProgram returns, kept for the length of each test and replaced by the
    // next init.
    std::shared_ptr<TSoundLog> FSound;
};

void TestWindowKeys::initTestCase()
{
    // Any D-Bus session connection the program attempts then points at a path that does not exist,
    // rather than at the desktop's bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pipscast-test-bus");
}

void TestWindowKeys::init()
{
    FSound = StartTestProgram();
    RunHistoryModel().Clear();
    // Set to the same value before every test, so each test starts its rolls from the same state.
    RandomState = 777u;
}

void TestWindowKeys::cleanup()
{
    DestroyProgramWindows();
    // Runs deletions posted with deleteLater now, so windows closed by the test are gone before
    // the next init.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTableView *TestWindowKeys::View() const
{
    // Null when no history window exists; callers use it only after opening the history, so it is
    // non-null there.
    return ProgramWindows().History()
        ? ProgramWindows().History()->findChild<QTableView *>(QStringLiteral("HistoryView"))
        : nullptr;
}

// Three rolls made, then the window named opened and active.
QWidget *TestWindowKeys::OpenWindow(const QString &window)
{
    // The third roll is the newest, which the history shows in row 0 and Roll Again repeats; the
    // three rolls also leave three results windows open, the count later tests compare against.
    SetUpMainWindow(8, 2, 1, 2);
    RollFromMainWindow();
    SetUpMainWindow(20, 3, 0, 3);
    RollFromMainWindow();
    SetUpMainWindow(6, 4, 2, 1);
    RollFromMainWindow();
    QWidget *form = nullptr;
    if (window == QLatin1String("history")) {
        ProgramWindows().ShowRollHistory();
        form = ProgramWindows().History();
    } else {
        TOddsForm *odds = ProgramWindows().ShowRollOdds(MainForm->ReadRollRequest(), 15);
        // The odds come from a thread of their own, and the chart with them.
        if (!QTest::qWaitFor([odds] { return !odds->WaitingForOdds(); }))
            QTest::qFail("its odds never came", __FILE__, __LINE__);
        form = odds;
    }
    Activate(form);
    return form;
}

void TestWindowKeys::tabWalksTheControls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The control with the keyboard at opening, then after each key.
    QTest::addColumn<QStringList>("stops");

    // Six names cover the opening focus plus five key presses; the list ends on HistoryView again
    // because focus wraps from Close back to the table, which counts as a single stop.
    const QStringList history { "HistoryView", "RollAgainButton", "SaveAsButton",
        "StatisticsButton", "CloseButton", "HistoryView" };
    QStringList historyBack { "HistoryView", "CloseButton", "StatisticsButton", "SaveAsButton",
        "RollAgainButton", "HistoryView" };
    QTest::newRow("history, Tab") << "history" << int(Qt::Key_Tab) << 0 << history;
    // Qt delivers Shift+Tab as Key_Backtab with Shift, so the test sends it in that form.
    QTest::newRow("history, Shift+Tab")
        << "history" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << historyBack;
    // Ctrl+Tab is expected to walk the same order as plain Tab.
    QTest::newRow("history, Ctrl+Tab")
        << "history" << int(Qt::Key_Tab) << int(Qt::ControlModifier) << history;
    QTest::newRow("history, Ctrl+Shift+Tab")
        << "history" << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier)
        << historyBack;

    // In the odds window the chart holds focus at opening, and the walk wraps back to it after
    // Close.
    const QStringList odds { "OddsChart", "TotalSpin", "CopyButton", "CloseButton", "OddsChart" };
    const QStringList oddsBack { "OddsChart", "CloseButton", "CopyButton", "TotalSpin",
        "OddsChart" };
    QTest::newRow("odds, Tab") << "odds" << int(Qt::Key_Tab) << 0 << odds;
    QTest::newRow("odds, Shift+Tab")
        << "odds" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << oddsBack;
}

void TestWindowKeys::tabWalksTheControls()
{
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, stops);

    OpenWindow(window);
    QStringList seen { FocusName() };
    for (qsizetype i = 1; i < stops.size(); ++i) {
        // Each key goes to whatever holds focus at that moment, as a real keyboard would deliver
        // it.
        QTest::keyClick(
            QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A spin box's text field has the keyboard for its box.
        QWidget *focus = QApplication::focusWidget();
        // Qt's own inner widgets have names starting with "qt_"; climbing to the parent reports
        // the spin box itself, such as TotalSpin.
        while (focus && focus->objectName().startsWith(QLatin1String("qt_")))
            focus = focus->parentWidget();
        seen << (focus ? focus->objectName() : QStringLiteral("(nothing)"));
    }
    QCOMPARE(seen, stops);
}

// Opened, the newest roll is current and selected; the arrows then move
// the choice inside the table.
void TestWindowKeys::historyOpensOnItsNewestRow()
{
    OpenWindow(QStringLiteral("history"));
    // Row 0 holds the newest roll, so Down moves to row 1, the roll made before it.
    QCOMPARE(View()->currentIndex().row(), 0);
    QCOMPARE(ProgramWindows().History()->SelectedRows(), QList<int> { 0 });
    QVERIFY(ProgramWindows()
                .History()
                ->findChild<QPushButton *>(QStringLiteral("RollAgainButton"))
                ->isEnabled());

    QTest::keyClick(View(), Qt::Key_Down);
    QCOMPARE(ProgramWindows().History()->SelectedRows(), QList<int> { 1 });
    QCOMPARE(FocusName(), QStringLiteral("HistoryView"));

    // Closed and opened again, after one more roll: the newest row again.
    ProgramWindows().History()->close();
    // A fourth roll makes a new newest row, and reopening must select row 0 again rather than the
    // row chosen earlier.
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    QCOMPARE(ProgramWindows().History()->SelectedRows(), QList<int> { 0 });
    QCOMPARE(View()->currentIndex().row(), 0);
}

void TestWindowKeys::enterInTheHistory_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    // "rolls", "closes" or "saves" (the file dialog comes up).
    QTest::addColumn<QString>("outcome");

    // Each control is tested with both Return and the keypad's Enter; the latter is sent with
    // KeypadModifier, as the keypad delivers it.
    for (int key : { int(Qt::Key_Return), int(Qt::Key_Enter) }) {
        const char *name = key == Qt::Key_Return ? "Return" : "Enter";
        QTest::addRow("table, %s", name) << "HistoryView" << key << "rolls";
        QTest::addRow("Roll Again, %s", name) << "RollAgainButton" << key << "rolls";
        QTest::addRow("Save As, %s", name) << "SaveAsButton" << key << "saves";
        QTest::addRow("Close, %s", name) << "CloseButton" << key << "closes";
    }
}

void TestWindowKeys::enterInTheHistory()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, outcome);

    OpenWindow(QStringLiteral("history"));
    // Right after opening, with nothing chosen by hand.
    auto *target = ProgramWindows().History()->findChild<QWidget *>(control);
    // Gives focus with the same reason a Tab press would.
    target->setFocus(Qt::TabFocusReason);
    const QList<TResultsForm *> before = OpenResultsWindows();
    // Created before the key is sent, so a file dialog opened by the key gets recorded.
    TModalAnswerer answerer;
    const Qt::KeyboardModifiers keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), keypad);

    const QList<TResultsForm *> after = OpenResultsWindows();
    if (outcome == QLatin1String("rolls")) {
        // The newest roll's set-up again.
        QCOMPARE(after.size(), before.size() + 1);
        // The new results window is the one missing from the earlier list.
        for (TResultsForm *form : after)
            if (!before.contains(form))
                QCOMPARE(form->windowTitle(), QStringLiteral("Rolling 4xd6+2"));
    } else {
        QCOMPARE(after.size(), before.size());
    }
    QCOMPARE(ProgramWindows().History()->isVisible(), outcome != QLatin1String("closes"));
    // "saves" is detected only by the first recorded dialog being a QFileDialog.
    const bool dialogSeen = !answerer.Seen.isEmpty()
        && answerer.Seen.first().ClassName == QLatin1String("QFileDialog");
    QCOMPARE(dialogSeen, outcome == QLatin1String("saves"));
}

void TestWindowKeys::escapeCloses_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");

    for (const char *control : { "HistoryView", "RollAgainButton", "SaveAsButton", "CloseButton" })
        QTest::addRow("history, %s", control) << "history" << control;
    for (const char *control : { "OddsChart", "TotalSpin", "CopyButton", "CloseButton" })
        QTest::addRow("odds, %s", control) << "odds" << control;
}

void TestWindowKeys::escapeCloses()
{
    QFETCH(QString, window);
    QFETCH(QString, control);

    // A QPointer becomes null if Escape deletes the window, and that counts as closed just as a
    // hidden window does.
    QPointer<QWidget> form = OpenWindow(window);
    QSignalSpy closed(MainForm, &TMainForm::Closed);
    auto *target = form->findChild<QWidget *>(control);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!form || !form->isVisible());
    // Nothing else: no roll, and the main window stays.
    QCOMPARE(OpenResultsWindows().size(), 3);
    QCOMPARE(closed.count(), 0);
}

// The main window has no key for Escape; it neither closes nor exits.
void TestWindowKeys::escapeInTheMainWindowDoesNothing()
{
    // No roll is made in this test, so no results window may appear.
    Activate(MainForm);
    QSignalSpy closed(MainForm, &TMainForm::Closed);
    for (const char *control :
        { "NumToRollSpin", "AdjustTotalSpin", "RollButton", "CloseButton" }) {
        MainForm->findChild<QWidget *>(QString::fromLatin1(control))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QCOMPARE(closed.count(), 0);
    QVERIFY(MainForm->isVisible());
    QVERIFY(OpenResultsWindows().isEmpty());
}

void TestWindowKeys::accessKeysAreUniquePerWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("history") << "history";
    QTest::newRow("odds") << "odds";
}

// Every access key of a window names one control: buttons, and labels
// that hand the keyboard to a control.
void TestWindowKeys::accessKeysAreUniquePerWindow()
{
    QFETCH(QString, window);

    QWidget *form = OpenWindow(window);
    // Collects every owner of each lowercase access key; a key with two or more owners fails, and
    // the message names the key and all its owners.
    QMap<QChar, QStringList> owners;
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>())
        if (const QChar key = AccessKey(button->text()); !key.isNull())
            owners[key] << button->objectName();
    for (QLabel *label : form->findChildren<QLabel *>())
        if (const QChar key = AccessKey(label->text()); !key.isNull() && label->buddy())
            owners[key] << label->objectName();
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        QVERIFY2(it.value().size() == 1,
            qPrintable(QStringLiteral("%1: %2").arg(it.key(), it.value().join(", "))));
}

void TestWindowKeys::historyAccessKeys_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("Alt+R") << "RollAgainButton"
                           << "&Roll Again" << int(Qt::Key_R) << "rolls";
    QTest::newRow("Alt+S") << "SaveAsButton"
                           << "&Save As..." << int(Qt::Key_S) << "saves";
    QTest::newRow("Alt+C") << "CloseButton"
                           << "&Close" << int(Qt::Key_C) << "closes";
}

void TestWindowKeys::historyAccessKeys()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(int, key);
    QFETCH(QString, outcome);

    OpenWindow(QStringLiteral("history"));
    QCOMPARE(ProgramWindows().History()->findChild<QPushButton *>(button)->text(), caption);
    TModalAnswerer answerer;
    // Alt plus the letter is sent to the table rather than the button, so the key must work while
    // another control has focus.
    QTest::keyClick(View(), Qt::Key(key), Qt::AltModifier);
    // Four means the three rolls from OpenWindow plus the one Roll Again makes; QTRY waits in case
    // the action completes after the key click returns.
    QTRY_COMPARE(OpenResultsWindows().size(), outcome == QLatin1String("rolls") ? 4 : 3);
    QTRY_COMPARE(ProgramWindows().History()->isVisible(), outcome != QLatin1String("closes"));
    if (outcome == QLatin1String("saves"))
        QTRY_VERIFY(!answerer.Seen.isEmpty());
}

void TestWindowKeys::ctrlHOpensTheHistory_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window : { "expression", "odds", "statistics" })
        QTest::newRow(window) << QString::fromLatin1(window);
}

// Ctrl+H opens the history from these windows as from the main and results
// windows, wherever their focus is, the expression's field included.
void TestWindowKeys::ctrlHOpensTheHistory()
{
    QFETCH(QString, window);

    // One roll, so one results window; the count must still be 1 after Ctrl+H.
    RollFromMainWindow();
    QWidget *form = nullptr;
    if (window == QLatin1String("expression")) {
        form = ProgramWindows().ShowExpression();
    } else if (window == QLatin1String("odds")) {
        TOddsForm *odds = ProgramWindows().ShowRollOdds(MainForm->ReadRollRequest());
        if (!QTest::qWaitFor([odds] { return !odds->WaitingForOdds(); }))
            QTest::qFail("its odds never came", __FILE__, __LINE__);
        form = odds;
    } else {
        ProgramWindows().ShowStatistics();
        form = ProgramWindows().Statistics();
    }
    Activate(form);
    // Focus is placed in the expression's field explicitly, so Ctrl+H is tested from inside that
    // text field.
    if (window == QLatin1String("expression"))
        ProgramWindows().Expression()->FocusField();
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && focus->window() == form);
    // The history must not be showing beforehand, so its visibility afterwards can only come from
    // Ctrl+H.
    QVERIFY(!ProgramWindows().History() || !ProgramWindows().History()->isVisible());

    QTest::keyClick(focus, Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(ProgramWindows().History() && ProgramWindows().History()->isVisible());
    // Nothing else happened: no roll.
    QCOMPARE(OpenResultsWindows().size(), 1);
}

PIPSCAST_TEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
