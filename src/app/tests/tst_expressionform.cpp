/*
 * Drives the expression window as a user does, by typed keys, Enter, shortcuts and menu actions,
 * and checks its list, drop-down, odds windows, clipboard and spoken texts. Each test starts the
 * program afresh, empties the run's history and seeds RandomState; the expected lines come from
 * resetting that seed and rolling the parsed expression again with RollExpression, so they match
 * only while the window draws nothing else in between. ScoreExpression gives fixed values where a
 * test needs exact dice. Cleanup destroys every window and waits for the expression window to be
 * gone.
 */
#include "ExpressionFormSrc.h"
#include "ExpressionOdds.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RunHistory.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextDocument>

namespace {

// Looked up on each call, since the expression window is a new one in each test.
QComboBox *Field()
{
    return Child<QComboBox>(ProgramWindows().Expression(), "ExpressionCombo");
}

QListWidget *Rolls()
{
    return Child<QListWidget>(ProgramWindows().Expression(), "RollList");
}

// Types Text into the field as a user does, replacing what was there. The
// keys go where the keyboard's do: to the box, which hands them on.
void Type(const QString &Text)
{
    // Select all and Delete empty the field first, so the keys typed replace what was there.
    Field()->setFocus();
    Field()->lineEdit()->selectAll();
    QTest::keyClick(Field(), Qt::Key_Delete);
    QTest::keyClicks(Field(), Text);
}

// Rolls each expression as typed, with Enter.
void RollTyped(const QStringList &Expressions)
{
    // Each text is typed and then rolled with Return, one after another.
    for (const QString &text : Expressions) {
        Type(text);
        QTest::keyClick(Field(), Qt::Key_Return);
    }
}

// The accessibility events of the run, while a test listens.
QList<QPair<QObject *, QAccessible::Event>> AccessibleEvents;

// Installed as the update handler only while errorsAreSpokenAndAnnounced runs; it keeps each
// event's object and type.
void RecordAccessibleEvent(QAccessibleEvent *event)
{
    AccessibleEvents.append({ event->object(), event->type() });
}

QString AccessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    // Empty when the widget has no accessible interface.
    return face ? face->text(text) : QString();
}

QStringList ActionTexts(QWidget *widget)
{
    // In the order of the widget's actions, which is the order its context menu lists them.
    QStringList texts;
    for (QAction *action : widget->actions())
        texts << action->text();
    return texts;
}

} // namespace

class TestExpressionForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlROpensOneWindowFromEveryWindow_data();
    void ctrlROpensOneWindowFromEveryWindow();
    void contextMenusListTheItemInOrder();
    void errorsShowAsTheUserTypes_data();
    void errorsShowAsTheUserTypes();
    void enterRollsAndTheRollJoinsTheHistory();
    void droppedDiceAreMarkedAndSpoken();
    void ctrlCCopiesTheRollUnlessTheFieldHasASelection();
    void ctrlDShowsTheOddsOfTheField_data();
    void ctrlDShowsTheOddsOfTheField();
    void rollAgainInTheHistoryRollsHere();
    void keyboardReachesEverything();
    void contextMenuByKeyboard_data();
    void contextMenuByKeyboard();
    void enterRollsExactlyWhatWasTyped_data();
    void enterRollsExactlyWhatWasTyped();
    void errorsAreSpokenAndAnnounced();
    void ctrlRAndReopeningSelectTheField_data();
    void ctrlRAndReopeningSelectTheField();
    void upAndDownWalkTheRunsExpressions();
    void longRollsKeepTheirTotalInView_data();
    void longRollsKeepTheirTotalInView();
    void oddsOfAChosenRollMarkItsTotal_data();
    void oddsOfAChosenRollMarkItsTotal();
    void successesAreMarkedAndCounted();
    void repeatsAreEntriesOfTheirOwn();
    void rerolledValuesAreStruckThroughAndSpoken();
    void failuresLabelsAndCommentsShowAndAreSpoken();

private:
    // Holds the sound log returned at start for the length of the test.
    std::shared_ptr<TSoundLog> FSound;
};

void TestExpressionForm::init()
{
    FSound = StartTestProgram();
    RunHistoryModel().Clear();
    // A fixed seed, so rolls can be repeated from it.
    RandomState = 45907189u;
}

void TestExpressionForm::cleanup()
{
    DestroyProgramWindows();
    // Deletions posted by deleteLater run here, so the check below sees the expression window gone
    // before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ProgramWindows().Expression());
}

void TestExpressionForm::ctrlROpensOneWindowFromEveryWindow_data()
{
    // Each row names the window Ctrl+R is pressed in and which of its controls has the keyboard.
    QTest::addColumn<QString>("from");
    QTest::newRow("main window, in the count box") << "main";
    QTest::newRow("results window") << "results";
    QTest::newRow("history window") << "history";
    QTest::newRow("odds window, in the total box") << "odds";
    QTest::newRow("the expression window, on its list") << "expression";
}

void TestExpressionForm::ctrlROpensOneWindowFromEveryWindow()
{
    QFETCH(QString, from);

    // Without another row the key goes to the main window's count box.
    Activate(MainForm);
    QWidget *window = MainForm;
    QWidget *focus = Child<QSpinBox>(MainForm, "NumToRollSpin");
    if (from == QLatin1String("results")) {
        window = RollFromMainWindow();
        focus = window;
    } else if (from == QLatin1String("history")) {
        ProgramWindows().ShowRollHistory();
        window = ProgramWindows().History();
        focus = Child<QTableView>(ProgramWindows().History(), "HistoryView");
    } else if (from == QLatin1String("odds")) {
        window = ProgramWindows().ShowRollOdds(MainForm->ReadRollRequest());
        focus = Child<QSpinBox>(window, "TotalSpin");
    } else if (from == QLatin1String("expression")) {
        window = ProgramWindows().ShowExpression();
        focus = Rolls();
    }
    Activate(window);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(ProgramWindows().Expression());
    // Activation and focus can arrive after the key returns, so these two poll.
    QTRY_VERIFY(ProgramWindows().Expression()->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Field()));
    TExpressionForm *first = ProgramWindows().Expression();

    // Again, minimised: the same window, brought back.
    ProgramWindows().Expression()->showMinimized();
    // The second Ctrl+R must bring back the same window, no longer minimised, and never a second
    // one: the count of expression windows among the top-level widgets must be 1.
    Activate(window);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(ProgramWindows().Expression(), first);
    QVERIFY(!ProgramWindows().Expression()->isMinimized());
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<TExpressionForm *>(widget) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestExpressionForm::contextMenusListTheItemInOrder()
{
    TResultsForm *results = RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    // The history window's context menu is the window's own, on its table
    // and its buttons alike.
    QWidget *history = ProgramWindows().History();
    for (QWidget *menu :
        { static_cast<QWidget *>(MainForm), static_cast<QWidget *>(results), history }) {
        const QStringList items = ActionTexts(menu);
        // indexOf gives -1 when the item is absent; value() gives an empty string for a position
        // out of range, so odds - 1 at 0 just fails the comparison.
        const int odds = int(items.indexOf(QStringLiteral("Odds...")));
        QVERIFY2(odds >= 0, qPrintable(items.join(',')));
        QCOMPARE(items.value(odds + 1), QStringLiteral("Roll Expression..."));
        if (menu != history)
            QCOMPARE(items.value(odds - 1), QStringLiteral("Roll History..."));
        // The action right after Odds... carries Ctrl+R.
        QAction *action = menu->actions().at(odds + 1);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    }
    // Triggering the results window's own action opens the expression window too.
    Child<QAction>(results, "RollExpressionMenuItem")->trigger();
    QVERIFY(ProgramWindows().Expression() && ProgramWindows().Expression()->isVisible());
    // The window's own menu does not offer to open itself; Ctrl+R there
    // brings the keyboard back to its field.
    QCOMPARE(ActionTexts(ProgramWindows().Expression()),
        QStringList({ QStringLiteral("Copy Roll"), QStringLiteral("Odds...") }));
}

void TestExpressionForm::errorsShowAsTheUserTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // Positions count from 1 and point at the faulty character: in "4d6kh7" the 7 is character 6,
    // in "d20++3" the second '+' is character 5.
    QTest::newRow("keeps too many") << "4d6kh7"
                                    << "Character 6: keeps 7 of 4 dice";
    QTest::newRow("two signs") << "d20++3"
                               << "Character 5: '+' cannot follow '+'";
    QTest::newRow("no sides") << "2d0"
                              << "Character 3: a die needs at least one side";
    QTest::newRow("too many dice") << "1001d6"
                                   << "Character 1: at most 1000 dice per term";
    // A valid and a blank expression both show no error.
    QTest::newRow("valid") << "4d6kh3"
                           << "";
    QTest::newRow("blank") << "  "
                           << "";
}

void TestExpressionForm::errorsShowAsTheUserTypes()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    ProgramWindows().ShowExpression();
    Type(text);
    QCOMPARE(Child<QLabel>(ProgramWindows().Expression(), "ErrorText")->text(), error);
    // The buttons are compared to the parser's verdict rather than to the error text, because the
    // error is empty for blank text too.
    const bool valid = ParseDiceExpression(text).IsValid();
    QCOMPARE(Child<QPushButton>(ProgramWindows().Expression(), "RollButton")->isEnabled(), valid);
    QCOMPARE(Child<QPushButton>(ProgramWindows().Expression(), "OddsButton")->isEnabled(), valid);

    // Enter on a wrong expression rolls nothing.
    QTest::keyClick(Field(), Qt::Key_Return);
    // A valid Enter adds one line to the list and one row to the history; a wrong one adds
    // neither.
    QCOMPARE(Rolls()->count(), valid ? 1 : 0);
    QCOMPARE(RunHistoryModel().rowCount(), valid ? 1 : 0);
}

void TestExpressionForm::enterRollsAndTheRollJoinsTheHistory()
{
    ProgramWindows().ShowExpression();
    Type(QStringLiteral("4d6kh3 + 2"));
    // Seeded after typing and just before the first roll, so the two rolls are the only draws from
    // this state.
    RandomState = 2026u;
    QTest::keyClick(Field(), Qt::Key_Return);
    Type(QStringLiteral("1d8+2d6+3"));
    // The keypad's Enter rolls as Return does.
    QTest::keyClick(Field(), Qt::Key_Enter);

    // The same dice as the core rolls from the same state, newest first.
    RandomState = 2026u;
    const TDiceExpression first = *ParseDiceExpression(QStringLiteral("4d6kh3+2")).Expression;
    const TDiceExpression second = *ParseDiceExpression(QStringLiteral("1d8+2d6+3")).Expression;
    const QString firstLine = ExpressionRollLine(first, RollExpression(first));
    const QString secondLine = ExpressionRollLine(second, RollExpression(second));
    QCOMPARE(Rolls()->count(), 2);
    QCOMPARE(Rolls()->item(0)->text(), secondLine);
    QCOMPARE(Rolls()->item(1)->text(), firstLine);
    // Newest at row 0, which is current and selected.
    QCOMPARE(Rolls()->currentRow(), 0);
    QVERIFY(Rolls()->item(0)->isSelected());

    // The history holds the same lines, and the drop-down this run's
    // expressions, newest first, each once.
    QCOMPARE(RunHistoryModel().LineOfRow(0), secondLine);
    QCOMPARE(RunHistoryModel().LineOfRow(1), firstLine);
    QVERIFY(RunHistoryModel().IsExpressionRow(0));
    // Rolling the first expression again moves it to the top of the drop-down without adding a
    // duplicate: still 2 items.
    Type(QStringLiteral("4d6kh3 + 2"));
    QTest::keyClick(Field(), Qt::Key_Return);
    QCOMPARE(Field()->count(), 2);
    QCOMPARE(Field()->itemText(0), QStringLiteral("4d6kh3 + 2"));
    QCOMPARE(Field()->itemText(1), QStringLiteral("1d8+2d6+3"));
    QCOMPARE(Field()->currentText(), QStringLiteral("4d6kh3 + 2"));
}

void TestExpressionForm::droppedDiceAreMarkedAndSpoken()
{
    ProgramWindows().ShowExpression();
    // Four d1 keep 3: the first die is the one dropped.
    Type(QStringLiteral("4d1kh3"));
    QTest::keyClick(Field(), Qt::Key_Return);
    QListWidgetItem *item = Rolls()->item(0);
    // The plain line brackets the dropped die; the spoken line says "left out"; the drawn line,
    // built from the TShownRollLine in UserRole + 1, strikes it through in grey.
    QCOMPARE(item->text(), QStringLiteral("4d1kh3: [1], 1, 1, 1 = 3"));
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("4d1kh3: 1 left out, 1, 1, 1, total 3"));
    const auto shown = item->data(Qt::UserRole + 1).value<TShownRollLine>();
    QVERIFY(FittedRollLine(shown, Rolls()->font(), 1000)
                .startsWith(QStringLiteral("4d1kh3: <s><font color=\"#808080\">1</font></s>, 1")));
}

void TestExpressionForm::ctrlCCopiesTheRollUnlessTheFieldHasASelection()
{
    Activate(ProgramWindows().ShowExpression());
    Type(QStringLiteral("3d6"));
    QTest::keyClick(Field(), Qt::Key_Return);
    Type(QStringLiteral("2d20kh1+5"));
    QTest::keyClick(Field(), Qt::Key_Return);
    // Emptied first so that a value left from earlier cannot pass.
    QGuiApplication::clipboard()->clear();

    // In the field without a selection: the newest roll.
    QTest::keyClick(Field(), Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C in the field with nothing selected copies row 0, the newest roll.
    QCOMPARE(QGuiApplication::clipboard()->text(), Rolls()->item(0)->text());

    // On the list: the roll chosen there.
    Rolls()->setFocus();
    Rolls()->setCurrentRow(1);
    // On the list, Ctrl+C copies the current row: row 1 is the older 3d6 roll.
    QTest::keyClick(Rolls(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), Rolls()->item(1)->text());
    QVERIFY(Rolls()->item(1)->text().startsWith(QStringLiteral("3d6: ")));

    // Text selected in the field: that text.
    Field()->setFocus();
    // The first five characters of "2d20kh1+5" are "2d20k", and Ctrl+C copies just those.
    Field()->lineEdit()->setSelection(0, 5);
    QTest::keyClick(Field(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2d20k"));
}

void TestExpressionForm::ctrlDShowsTheOddsOfTheField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");

    // Keep and negative totals need no note; an exploding die gets the note on its limit, and an
    // expression whose counts are too large gets the size note.
    QTest::newRow("keep") << "4d6kh3"
                          << "";
    QTest::newRow("negative totals") << "d4-6"
                                     << "";
    QTest::newRow("explodes")
        << "d6!"
        << "A die explodes at most 100 times; the chance that this limit cuts "
           "a die short, counted in these odds, is 2.55e-79. The chart shows "
           "the totals 1 to 49, which hold all but a millionth of the "
           "chance; the table has them all.";
    QTest::newRow("too large") << "1000d1000+d6"
                               << "Too large for exact odds: its counts would take more than "
                                  "256 MB.";
}

void TestExpressionForm::ctrlDShowsTheOddsOfTheField()
{
    QFETCH(QString, text);
    QFETCH(QString, note);

    Activate(ProgramWindows().ShowExpression());
    Type(text);
    QTest::keyClick(Field(), Qt::Key_D, Qt::ControlModifier);
    // Ctrl+D opens one odds window, titled with the text as typed.
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
    TOddsForm *odds = ProgramWindows().OddsWindows().first();
    QCOMPARE(odds->windowTitle(), QStringLiteral("Odds: ") + text);
    // Worked out on a thread of their own.
    QTRY_VERIFY(!odds->WaitingForOdds());
    // The expected odds are worked out here directly and compared as table text.
    const TExpressionOdds expected = ComputeExpressionOdds(*ParseDiceExpression(text).Expression);
    QCOMPARE(OddsTableText(odds->Odds()), OddsTableText(expected.Odds));
    QLabel *noteText = Child<QLabel>(odds, "NoteText");
    QCOMPARE(noteText->text(), note);
    QCOMPARE(noteText->isVisibleTo(odds), !note.isEmpty());
    // Where exact odds exist, the window starts on the most likely total.
    if (expected.Available)
        QCOMPARE(odds->ChosenTotal(), expected.Odds.MostLikely());

    // The same expression written otherwise: the same window.
    Activate(ProgramWindows().Expression());
    // Upper case and a trailing space make the same expression, so the window already open is
    // reused: still one.
    Type(text.toUpper() + QStringLiteral(" "));
    QTest::keyClick(Field(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
}

void TestExpressionForm::rollAgainInTheHistoryRollsHere()
{
    // The expression window rolls 2dF+1 and is closed; a roll from the main window then comes
    // first in the history, so row 1 is the expression roll.
    ProgramWindows().ShowExpression()->RollText(QStringLiteral("2dF+1"));
    ProgramWindows().Expression()->close();
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    QTableView *view = Child<QTableView>(ProgramWindows().History(), "HistoryView");
    view->selectRow(1);
    // Rolling row 1 again shows the expression window, whose list now holds the old and the new
    // 2dF+1 rolls, while the history grows to 3 rows with the new one on top.
    ProgramWindows().History()->RollAgainButtonClick();

    QTRY_VERIFY(ProgramWindows().Expression()->isVisible());
    QCOMPARE(Rolls()->count(), 2);
    QVERIFY(Rolls()->item(0)->text().startsWith(QStringLiteral("2dF+1: ")));
    QCOMPARE(RunHistoryModel().rowCount(), 3);
    QCOMPARE(RunHistoryModel().LineOfRow(0), Rolls()->item(0)->text());
}

void TestExpressionForm::keyboardReachesEverything()
{
    Activate(ProgramWindows().ShowExpression());
    Type(QStringLiteral("d20"));
    QTest::keyClick(Field(), Qt::Key_Return);

    // Tab from the field goes round every control, each with a name.
    QStringList names;
    QWidget *start = QApplication::focusWidget();
    QWidget *focus = start;
    // At most 10 Tabs, stopping once focus is back where it started; a control without an
    // accessible name is read as a button for its text.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        QWidget *named = focus;
        names << (named->accessibleName().isEmpty() ? static_cast<QAbstractButton *>(named)->text()
                                                    : named->accessibleName());
        if (focus == start)
            break;
    }
    // The cycle ends at the field itself, named "Expression".
    QCOMPARE(names.join(QLatin1Char('|')),
        QStringLiteral("&Roll|Rolls, newest first|&Copy Roll|O&dds...|Cl&ose|Expression"));

    // Escape closes, wherever the keyboard is.
    Rolls()->setFocus();
    // Escape on the list hides the window.
    QTest::keyClick(Rolls(), Qt::Key_Escape);
    QVERIFY(!ProgramWindows().Expression()->isVisible());
}

void TestExpressionForm::contextMenuByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void TestExpressionForm::contextMenuByKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    Activate(ProgramWindows().ShowExpression());
    Type(QStringLiteral("d20"));
    QTest::keyClick(Field(), Qt::Key_Return);
    Rolls()->setFocus();
    // The menu runs its own loop: it is read and closed from inside it.
    QStringList items;
    // A zero timer fires inside the menu's loop, which keyClick enters; it reads the open popup's
    // items and closes it so keyClick can return.
    QTimer::singleShot(0, this, [&items] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            items = ActionTexts(menu);
            menu->close();
        }
    });
    QTest::keyClick(Rolls(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Both keys give the list's menu: Copy Roll and Odds..., in that order.
    QTRY_COMPARE(items, QStringList({ QStringLiteral("Copy Roll"), QStringLiteral("Odds...") }));
}

void TestExpressionForm::enterRollsExactlyWhatWasTyped_data()
{
    QTest::addColumn<QString>("typed");
    // Each is the start of an expression rolled before.
    QTest::newRow("1d20 after 1d20-2") << "1d20";
    QTest::newRow("d20 after d20+5") << "d20";
    QTest::newRow("2d6 after 2d6-1d4") << "2d6";
    QTest::newRow("1D20-2 after 1d20-2") << "1D20-2";
}

void TestExpressionForm::enterRollsExactlyWhatWasTyped()
{
    QFETCH(QString, typed);

    Activate(ProgramWindows().ShowExpression());
    RollTyped({ QStringLiteral("1d20-2"), QStringLiteral("d20+5"), QStringLiteral("2d6-1d4") });
    Type(typed);
    // Nothing was added to what the user typed, selected or not.
    QCOMPARE(Field()->lineEdit()->text(), typed);
    QVERIFY(!Field()->lineEdit()->hasSelectedText());
    QCOMPARE(AccessibleText(Field()->lineEdit(), QAccessible::Value), typed);
    // Leaving the field and coming back keeps it as typed.
    QTest::keyClick(Field(), Qt::Key_Tab);
    QCOMPARE(Field()->currentText(), typed);
    Field()->setFocus();
    QTest::keyClick(Field(), Qt::Key_Return);
    // Three earlier rolls plus this one.
    QCOMPARE(Rolls()->count(), 4);
    QVERIFY2(Rolls()->item(0)->text().startsWith(typed + QStringLiteral(": ")),
        qPrintable(Rolls()->item(0)->text()));
    // The drop-down keeps the run's expressions, newest first.
    QCOMPARE(Field()->count(), 4);
    QCOMPARE(Field()->itemText(0), typed);
    QCOMPARE(Field()->itemText(1), QStringLiteral("2d6-1d4"));
}

void TestExpressionForm::errorsAreSpokenAndAnnounced()
{
    // The handler records events only once accessibility is active.
    QAccessible::installUpdateHandler(RecordAccessibleEvent);
    QAccessible::setActive(true);
    Activate(ProgramWindows().ShowExpression());
    auto *error = Child<QLabel>(ProgramWindows().Expression(), "ErrorText");
    auto *roll = Child<QPushButton>(ProgramWindows().Expression(), "RollButton");
    QCOMPARE(AccessibleText(Field()->lineEdit(), QAccessible::Name), QStringLiteral("Expression"));
    QVERIFY(!AccessibleText(roll, QAccessible::Description).isEmpty());

    // The offscreen platform has no accessibility of its own, and Qt sends
    // no events without one: there the end-to-end test hears them.
    const bool heard = QAccessible::isActive();
    AccessibleEvents.clear();
    Type(QStringLiteral("4d6kh7"));
    const QString words = QStringLiteral("Character 6: keeps 7 of 4 dice");
    QCOMPARE(AccessibleText(error, QAccessible::Name), words);
    QVERIFY(!heard
        || AccessibleEvents.contains(
            qMakePair(static_cast<QObject *>(error), QAccessible::NameChanged)));
    // The Roll button that is off says why.
    QVERIFY(!roll->isEnabled());
    // While Roll is off, its description is the error text behind "Off: ".
    QCOMPARE(AccessibleText(roll, QAccessible::Description), QStringLiteral("Off: ") + words);
    QCOMPARE(AccessibleText(error, QAccessible::Description),
        QStringLiteral("What is wrong with the expression"));

    AccessibleEvents.clear();
    Type(QStringLiteral("4d6kh3"));
    QCOMPARE(AccessibleText(error, QAccessible::Name), QStringLiteral("The expression is fine"));
    QVERIFY(!heard
        || AccessibleEvents.contains(
            qMakePair(static_cast<QObject *>(error), QAccessible::NameChanged)));
    QVERIFY(!AccessibleText(roll, QAccessible::Description).startsWith(QStringLiteral("Off")));
    // Removed so that later tests record nothing.
    QAccessible::installUpdateHandler(nullptr);
}

void TestExpressionForm::ctrlRAndReopeningSelectTheField_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("Ctrl+R on the list") << false;
    QTest::newRow("closed and opened again") << true;
}

void TestExpressionForm::ctrlRAndReopeningSelectTheField()
{
    QFETCH(bool, reopen);

    Activate(ProgramWindows().ShowExpression());
    RollTyped({ QStringLiteral("3d6+1") });
    Rolls()->setFocus();
    // Either the window is closed and reopened from the main window by Ctrl+R, or Ctrl+R is
    // pressed on its list; in both cases the field gets the keyboard with its whole text selected.
    if (reopen) {
        ProgramWindows().Expression()->close();
        Activate(MainForm);
        QTest::keyClick(MainForm, Qt::Key_R, Qt::ControlModifier);
    } else {
        QTest::keyClick(Rolls(), Qt::Key_R, Qt::ControlModifier);
    }
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Field()));
    QCOMPARE(Field()->lineEdit()->selectedText(), QStringLiteral("3d6+1"));
    // Typing replaces the whole expression.
    QTest::keyClicks(Field(), QStringLiteral("d8"));
    QCOMPARE(Field()->currentText(), QStringLiteral("d8"));
}

void TestExpressionForm::upAndDownWalkTheRunsExpressions()
{
    Activate(ProgramWindows().ShowExpression());
    // Four Ups give d8, d6, d4 and d4 again at the oldest; four Downs give d6, d8 and then an
    // empty field twice, without bringing back the typed "2d".
    RollTyped({ QStringLiteral("d4"), QStringLiteral("d6"), QStringLiteral("d8") });
    Type(QStringLiteral("2d"));
    QStringList seen;
    for (Qt::Key key : { Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down,
             Qt::Key_Down, Qt::Key_Down }) {
        QTest::keyClick(Field(), key);
        seen << Field()->currentText();
    }
    // Newest first, stopping at the oldest; back down to an empty field.
    QCOMPARE(seen.join(QLatin1Char('|')), QStringLiteral("d8|d6|d4|d4|d6|d8||"));
    // Typing starts again from the newest.
    QTest::keyClicks(Field(), QStringLiteral("2"));
    QTest::keyClick(Field(), Qt::Key_Up);
    QCOMPARE(Field()->currentText(), QStringLiteral("d8"));
    QCOMPARE(Rolls()->count(), 3);
}

void TestExpressionForm::longRollsKeepTheirTotalInView_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // Three expressions at two widths make six rows, named like "30d6, 240 px".
    for (const char *text : { "30d6", "100d6", "1000d6+1000d6" }) {
        for (int width : { 240, 520 })
            QTest::addRow("%s, %d px", text, width) << QString::fromLatin1(text) << width;
    }
}

// At the scale of the run (the test also runs at 2x): the line drawn fits
// the list's width with its total, and holds at most MaxShownRollValues
// values; the tooltip and the spoken line have as many, Copy Roll all.
void TestExpressionForm::longRollsKeepTheirTotalInView()
{
    QFETCH(QString, text);
    QFETCH(int, width);

    Activate(ProgramWindows().ShowExpression());
    ProgramWindows().Expression()->resize(width, ProgramWindows().Expression()->height());
    RollTyped({ text });
    QListWidgetItem *item = Rolls()->item(0);
    const TDiceExpression expression = *ParseDiceExpression(text).Expression;
    // All dice of every term: 1000d6+1000d6 counts 2000.
    const std::int32_t dice = std::int32_t(expression.DiceCount());
    const QString total
        = item->data(Qt::AccessibleTextRole).toString().section(QLatin1Char(' '), -1);

    // The room the drawn line gets is the item's width less 8 pixels.
    const int room = Rolls()->visualItemRect(item).width() - 8;
    const QString drawn = FittedRollLine(
        item->data(Qt::UserRole + 1).value<TShownRollLine>(), Rolls()->font(), room);
    QVERIFY2(drawn.endsWith(QStringLiteral(" = <b>") + total + QStringLiteral("</b>")),
        qPrintable(drawn));
    // The drawn HTML, laid out in the list's font with a margin of 2, must be no wider than that
    // room, and it must be cut with an ellipsis in every row.
    QTextDocument document;
    document.setDefaultFont(Rolls()->font());
    document.setDocumentMargin(2);
    document.setHtml(drawn);
    QVERIFY2(document.idealWidth() <= room, qPrintable(QString::number(document.idealWidth())));
    QVERIFY(drawn.contains(QStringLiteral("…")));

    // Before the ellipsis there is a comma between each two of the shown values and, when some are
    // left out, one more before the ellipsis: shown - 1, plus 1.
    const int shown = std::min(dice, MaxShownRollValues);
    QCOMPARE(int(item->text().section(QStringLiteral("…"), 0, 0).count(QLatin1Char(','))),
        shown - 1 + (dice > shown ? 1 : 0));
    QVERIFY(item->text().endsWith(QStringLiteral(" = ") + total));
    QVERIFY(item->toolTip().contains(item->text().toHtmlEscaped()));
    if (dice > shown)
        QVERIFY(item->text().contains(
            QStringLiteral("… %1 more").arg(QLocale(QLocale::English).toString(dice - shown))));
    QGuiApplication::clipboard()->clear();
    Rolls()->setFocus();
    QTest::keyClick(Rolls(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // Commas and bars in the copied line number one fewer than the dice, so every value is copied.
    QCOMPARE(int(copied.count(QLatin1Char(',')) + copied.count(QLatin1Char('|'))), dice - 1);
}

void TestExpressionForm::oddsOfAChosenRollMarkItsTotal_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Odds... in the roll's menu") << false;
    QTest::newRow("Ctrl+D on the list") << true;
}

void TestExpressionForm::oddsOfAChosenRollMarkItsTotal()
{
    QFETCH(bool, byKey);

    Activate(ProgramWindows().ShowExpression());
    // Row 1 is the 2d6+1 roll, and the field holds a third expression, so the odds must come from
    // the chosen roll and not from the field.
    RollTyped({ QStringLiteral("2d6+1"), QStringLiteral("d20") });
    Type(QStringLiteral("4d6kh3"));
    Rolls()->setFocus();
    Rolls()->setCurrentRow(1);
    // The roll's total is the last word of its line.
    const std::int64_t total = Rolls()->item(1)->text().section(QLatin1Char(' '), -1).toLongLong();
    if (byKey)
        QTest::keyClick(Rolls(), Qt::Key_D, Qt::ControlModifier);
    else
        Child<QAction>(ProgramWindows().Expression(), "RollOddsMenuItem")->trigger();
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
    TOddsForm *odds = ProgramWindows().OddsWindows().first();
    QCOMPARE(odds->windowTitle(), QStringLiteral("Odds: 2d6+1"));
    QCOMPARE(odds->ChosenTotal(), total);
    QCOMPARE(Child<QLabel>(odds, "RolledText")->text(), QString::number(total));
    // The action belongs to the list, so it is on the list's context menu.
    QVERIFY(Rolls()->actions().contains(
        Child<QAction>(ProgramWindows().Expression(), "RollOddsMenuItem")));
}

void TestExpressionForm::successesAreMarkedAndCounted()
{
    Activate(ProgramWindows().ShowExpression());
    RandomState = 77u;
    RollTyped({ QStringLiteral("10d10>=8") });
    // Rolled again from the same seed, the ten values give the expected successes: each value of 8
    // or more counts one, and the total is their count.
    RandomState = 77u;
    const TDiceExpression pool = *ParseDiceExpression(QStringLiteral("10d10>=8")).Expression;
    const TExpressionRoll roll = RollExpression(pool);
    int successes = 0;
    for (const std::int32_t value : roll.Terms[0].Values)
        successes += value >= 8 ? 1 : 0;
    // More than one success, so the spoken line ends with the plural "successes".
    QVERIFY(successes > 1);
    QCOMPARE(roll.Total, successes);

    QListWidgetItem *item = Rolls()->item(0);
    const QString spoken = item->data(Qt::AccessibleTextRole).toString();
    // Each success is spoken as " success," and drawn underlined.
    QCOMPARE(int(spoken.count(QStringLiteral(" success,"))), successes);
    QVERIFY2(spoken.endsWith(QStringLiteral(", %1 successes, total %1").arg(successes)),
        qPrintable(spoken));
    const QString drawn = FittedRollLine(
        item->data(Qt::UserRole + 1).value<TShownRollLine>(), Rolls()->font(), 2000);
    QCOMPARE(int(drawn.count(QStringLiteral("<u>"))), successes);
}

void TestExpressionForm::repeatsAreEntriesOfTheirOwn()
{
    Activate(ProgramWindows().ShowExpression());
    RandomState = 31u;
    // "6x" repeats 4d6kh3 six times in one roll.
    RollTyped({ QStringLiteral("6x4d6kh3") });

    // Six rolls of 4d6kh3 from the same state, in the order rolled: the
    // list newest first, the history likewise, each its own entry.
    RandomState = 31u;
    const TDiceExpression expression = *ParseDiceExpression(QStringLiteral("6x4d6kh3")).Expression;
    QStringList lines;
    // Prepending the six lines as rolled puts the newest first, the order of both the list and the
    // history.
    for (int i = 0; i < 6; ++i)
        lines.prepend(ExpressionRollLine(expression, RollExpression(expression)));
    QCOMPARE(Rolls()->count(), 6);
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(Rolls()->item(row)->text(), lines[row]);
        QCOMPARE(RunHistoryModel().LineOfRow(row), lines[row]);
    }
    QCOMPARE(RunHistoryModel().rowCount(), 6);
    QVERIFY(lines[0].startsWith(QStringLiteral("6x4d6kh3: ")));
    // The drop-down keeps the expression once, with its repeat count.
    QCOMPARE(Field()->itemText(0), QStringLiteral("6x4d6kh3"));
}

void TestExpressionForm::rerolledValuesAreStruckThroughAndSpoken()
{
    ProgramWindows().ShowExpression();
    const TDiceExpression expression = *ParseDiceExpression(QStringLiteral("4d6r1kh3")).Expression;
    // Fixed values: the two 1s are re-rolled under r1, then 4, 2, 6 and 5 are the four dice, of
    // which kh3 keeps 4, 6 and 5 for 15 and drops the 2.
    ProgramWindows().Expression()->AddRoll(
        expression, ScoreExpression(expression, { 1, 1, 4, 2, 6, 5 }));
    QListWidgetItem *item = Rolls()->item(0);
    QCOMPARE(item->text(), QStringLiteral("4d6r1kh3: 1r, 1r, 4, [2], 6, 5 = 15"));
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("4d6r1kh3: 1 re-rolled, 1 re-rolled, 4, 2 left out, 6, 5, total 15"));
    const auto shown = item->data(Qt::UserRole + 1).value<TShownRollLine>();
    const QString struck = QStringLiteral("<s><font color=\"#808080\">%1</font></s>");
    // Re-rolled values and the dropped die are all struck through in grey; the total is bold.
    QCOMPARE(FittedRollLine(shown, Rolls()->font(), 2000),
        QStringLiteral("4d6r1kh3: ") + struck.arg(QStringLiteral("1r")) + QStringLiteral(", ")
            + struck.arg(QStringLiteral("1r")) + QStringLiteral(", 4, ")
            + struck.arg(QStringLiteral("2")) + QStringLiteral(", 6, 5 = <b>15</b>"));
    // The selected line is the item's plain text.
    QCOMPARE(ProgramWindows().Expression()->SelectedLine(), item->text());
}

void TestExpressionForm::failuresLabelsAndCommentsShowAndAreSpoken()
{
    ProgramWindows().ShowExpression();
    const TDiceExpression pool
        = *ParseDiceExpression(QStringLiteral("5d10>=8f1[pool] # dodge")).Expression;
    // With >=8 the 9 and 8 are successes and with f1 both 1s are failures: 2 - 2 gives a total of
    // 0, while the 5 counts for neither.
    ProgramWindows().Expression()->AddRoll(pool, ScoreExpression(pool, { 9, 1, 8, 1, 5 }));
    QListWidgetItem *item = Rolls()->item(0);
    QCOMPARE(item->text(), QStringLiteral("5d10>=8f1[pool]: 9, 1, 8, 1, 5 = 0 # dodge"));
    // The spoken line puts the label before the first value and the comment after the total.
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("5d10>=8f1[pool]: pool 9 success, 1 failure, 8 success, 1 failure, 5, "
                       "2 successes, 2 failures, total 0, dodge"));
    const QString drawn = FittedRollLine(
        item->data(Qt::UserRole + 1).value<TShownRollLine>(), Rolls()->font(), 2000);
    // Two overlines, one for each failure.
    QCOMPARE(int(drawn.count(QStringLiteral("overline"))), 2);
    QVERIFY2(drawn.endsWith(QStringLiteral("= <b>0</b> # dodge")), qPrintable(drawn));
    // The copied line gives both counts and the comment.
    QCOMPARE(ProgramWindows().Expression()->SelectedLine(),
        QStringLiteral("5d10>=8f1[pool]: 9, 1, 8, 1, 5 = 0 (2 successes, 2 failures) # dodge"));
}

QTEST_MAIN(TestExpressionForm)
#include "tst_expressionform.moc"
