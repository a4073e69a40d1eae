#include "ExpressionFormSrc.h"
#include "ExpressionOdds.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RunHistory.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

template<typename T> T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no %s", name);
    return child;
}

QComboBox *Field()
{
    return Child<QComboBox>(ExpressionForm, "ExpressionCombo");
}

QListWidget *Rolls()
{
    return Child<QListWidget>(ExpressionForm, "RollList");
}

// Types Text into the field as a user does, replacing what was there. The
// keys go where the keyboard's do: to the box, which hands them on.
void Type(const QString &Text)
{
    Field()->setFocus();
    Field()->lineEdit()->selectAll();
    QTest::keyClick(Field(), Qt::Key_Delete);
    QTest::keyClicks(Field(), Text);
}

QStringList ActionTexts(QWidget *widget)
{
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

private:
    std::shared_ptr<TSoundLog> FSound;
};

void TestExpressionForm::init()
{
    FSound = StartTestProgram();
    RunHistoryModel().Clear();
    RandomState = 45907189u;
}

void TestExpressionForm::cleanup()
{
    DestroyProgramWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ExpressionForm);
}

void TestExpressionForm::ctrlROpensOneWindowFromEveryWindow_data()
{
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

    Activate(MainForm);
    QWidget *window = MainForm;
    QWidget *focus = Child<QSpinBox>(MainForm, "NumToRollSpin");
    if (from == QLatin1String("results")) {
        window = RollFromMainWindow();
        focus = window;
    } else if (from == QLatin1String("history")) {
        ShowRollHistory();
        window = HistoryForm;
        focus = Child<QTableView>(HistoryForm, "HistoryView");
    } else if (from == QLatin1String("odds")) {
        window = ShowRollOdds(MainForm->ReadRollRequest());
        focus = Child<QSpinBox>(window, "TotalSpin");
    } else if (from == QLatin1String("expression")) {
        window = ShowExpressionForm();
        focus = Rolls();
    }
    Activate(window);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(ExpressionForm);
    QTRY_VERIFY(ExpressionForm->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Field()));
    TExpressionForm *first = ExpressionForm;

    // Again, minimised: the same window, brought back.
    ExpressionForm->showMinimized();
    Activate(window);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(ExpressionForm, first);
    QVERIFY(!ExpressionForm->isMinimized());
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<TExpressionForm *>(widget) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestExpressionForm::contextMenusListTheItemInOrder()
{
    TResultsForm *results = RollFromMainWindow();
    ShowRollHistory();
    // The history window's context menu is the window's own, on its table
    // and its buttons alike.
    QWidget *history = HistoryForm;
    for (QWidget *menu :
        { static_cast<QWidget *>(MainForm), static_cast<QWidget *>(results), history }) {
        const QStringList items = ActionTexts(menu);
        const int odds = int(items.indexOf(QStringLiteral("Odds...")));
        QVERIFY2(odds >= 0, qPrintable(items.join(',')));
        QCOMPARE(items.value(odds + 1), QStringLiteral("Roll Expression..."));
        if (menu != history)
            QCOMPARE(items.value(odds - 1), QStringLiteral("Roll History..."));
        QAction *action = menu->actions().at(odds + 1);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    }
    Child<QAction>(results, "RollExpressionMenuItem")->trigger();
    QVERIFY(ExpressionForm && ExpressionForm->isVisible());
}

void TestExpressionForm::errorsShowAsTheUserTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("keeps too many") << "4d6kh7"
                                    << "Character 6: keeps 7 of 4 dice";
    QTest::newRow("two signs") << "d20++3"
                               << "Character 5: a term is missing after '+'";
    QTest::newRow("no sides") << "2d0"
                              << "Character 3: a die needs at least one side";
    QTest::newRow("too many dice") << "1001d6"
                                   << "Character 1: at most 1000 dice per term";
    QTest::newRow("valid") << "4d6kh3"
                           << "";
    QTest::newRow("blank") << "  "
                           << "";
}

void TestExpressionForm::errorsShowAsTheUserTypes()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    ShowExpressionForm();
    Type(text);
    QCOMPARE(Child<QLabel>(ExpressionForm, "ErrorText")->text(), error);
    const bool valid = ParseDiceExpression(text).IsValid();
    QCOMPARE(Child<QPushButton>(ExpressionForm, "RollButton")->isEnabled(), valid);
    QCOMPARE(Child<QPushButton>(ExpressionForm, "OddsButton")->isEnabled(), valid);

    // Enter on a wrong expression rolls nothing.
    QTest::keyClick(Field(), Qt::Key_Return);
    QCOMPARE(Rolls()->count(), valid ? 1 : 0);
    QCOMPARE(RunHistoryModel().rowCount(), valid ? 1 : 0);
}

void TestExpressionForm::enterRollsAndTheRollJoinsTheHistory()
{
    ShowExpressionForm();
    Type(QStringLiteral("4d6kh3 + 2"));
    RandomState = 2026u;
    QTest::keyClick(Field(), Qt::Key_Return);
    Type(QStringLiteral("1d8+2d6+3"));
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
    QCOMPARE(Rolls()->currentRow(), 0);
    QVERIFY(Rolls()->item(0)->isSelected());

    // The history holds the same lines, and the drop-down this run's
    // expressions, newest first, each once.
    QCOMPARE(RunHistoryModel().LineOfRow(0), secondLine);
    QCOMPARE(RunHistoryModel().LineOfRow(1), firstLine);
    QVERIFY(RunHistoryModel().IsExpressionRow(0));
    Type(QStringLiteral("4d6kh3 + 2"));
    QTest::keyClick(Field(), Qt::Key_Return);
    QCOMPARE(Field()->count(), 2);
    QCOMPARE(Field()->itemText(0), QStringLiteral("4d6kh3 + 2"));
    QCOMPARE(Field()->itemText(1), QStringLiteral("1d8+2d6+3"));
    QCOMPARE(Field()->currentText(), QStringLiteral("4d6kh3 + 2"));
}

void TestExpressionForm::droppedDiceAreMarkedAndSpoken()
{
    ShowExpressionForm();
    // Four d1 keep 3: the first die is the one dropped.
    Type(QStringLiteral("4d1kh3"));
    QTest::keyClick(Field(), Qt::Key_Return);
    QListWidgetItem *item = Rolls()->item(0);
    QCOMPARE(item->text(), QStringLiteral("4d1kh3: [1], 1, 1, 1 = 3"));
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("4d1kh3: 1 left out, 1, 1, 1, total 3"));
    QVERIFY(item->data(Qt::UserRole + 1)
                .toString()
                .startsWith(QStringLiteral("4d1kh3: <s><font color=\"#808080\">1</font></s>, 1")));
}

void TestExpressionForm::ctrlCCopiesTheRollUnlessTheFieldHasASelection()
{
    Activate(ShowExpressionForm());
    Type(QStringLiteral("3d6"));
    QTest::keyClick(Field(), Qt::Key_Return);
    Type(QStringLiteral("2d20kh1+5"));
    QTest::keyClick(Field(), Qt::Key_Return);
    QGuiApplication::clipboard()->clear();

    // In the field without a selection: the newest roll.
    QTest::keyClick(Field(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), Rolls()->item(0)->text());

    // On the list: the roll chosen there.
    Rolls()->setFocus();
    Rolls()->setCurrentRow(1);
    QTest::keyClick(Rolls(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), Rolls()->item(1)->text());
    QVERIFY(Rolls()->item(1)->text().startsWith(QStringLiteral("3d6: ")));

    // Text selected in the field: that text.
    Field()->setFocus();
    Field()->lineEdit()->setSelection(0, 5);
    QTest::keyClick(Field(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2d20k"));
}

void TestExpressionForm::ctrlDShowsTheOddsOfTheField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");

    QTest::newRow("keep") << "4d6kh3"
                          << "";
    QTest::newRow("negative totals") << "d4-6"
                                     << "";
    QTest::newRow("explodes") << "d6!"
                              << "A die explodes at most 100 times; the chance that one gets "
                                 "there, counted in these odds, is 2.55107784581e-79.";
    QTest::newRow("too large") << "1000d1000"
                               << "Too large for exact odds: counting its outcomes would take "
                                  "too long.";
}

void TestExpressionForm::ctrlDShowsTheOddsOfTheField()
{
    QFETCH(QString, text);
    QFETCH(QString, note);

    Activate(ShowExpressionForm());
    Type(text);
    QTest::keyClick(Field(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(OpenOddsWindows().size(), 1);
    TOddsForm *odds = OpenOddsWindows().first();
    QCOMPARE(odds->windowTitle(), QStringLiteral("Odds: ") + text);
    const TExpressionOdds expected = ComputeExpressionOdds(*ParseDiceExpression(text).Expression);
    QCOMPARE(OddsTableText(odds->Odds()), OddsTableText(expected.Odds));
    QLabel *noteText = Child<QLabel>(odds, "NoteText");
    QCOMPARE(noteText->text(), note);
    QCOMPARE(noteText->isVisibleTo(odds), !note.isEmpty());
    if (expected.Available)
        QCOMPARE(odds->ChosenTotal(), expected.Odds.MostLikely());

    // The same expression written otherwise: the same window.
    Activate(ExpressionForm);
    Type(text.toUpper() + QStringLiteral(" "));
    QTest::keyClick(Field(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(OpenOddsWindows().size(), 1);
}

void TestExpressionForm::rollAgainInTheHistoryRollsHere()
{
    ShowExpressionForm()->RollText(QStringLiteral("2dF+1"));
    ExpressionForm->close();
    RollFromMainWindow();
    ShowRollHistory();
    QTableView *view = Child<QTableView>(HistoryForm, "HistoryView");
    view->selectRow(1);
    HistoryForm->RollAgainButtonClick();

    QTRY_VERIFY(ExpressionForm->isVisible());
    QCOMPARE(Rolls()->count(), 2);
    QVERIFY(Rolls()->item(0)->text().startsWith(QStringLiteral("2dF+1: ")));
    QCOMPARE(RunHistoryModel().rowCount(), 3);
    QCOMPARE(RunHistoryModel().LineOfRow(0), Rolls()->item(0)->text());
}

void TestExpressionForm::keyboardReachesEverything()
{
    Activate(ShowExpressionForm());
    Type(QStringLiteral("d20"));
    QTest::keyClick(Field(), Qt::Key_Return);

    // Tab from the field goes round every control, each with a name.
    QStringList names;
    QWidget *start = QApplication::focusWidget();
    QWidget *focus = start;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        QWidget *named = focus;
        names << (named->accessibleName().isEmpty() ? static_cast<QAbstractButton *>(named)->text()
                                                    : named->accessibleName());
        if (focus == start)
            break;
    }
    QCOMPARE(names.join(QLatin1Char('|')),
        QStringLiteral("&Roll|Rolls, newest first|&Copy Roll|O&dds...|Cl&ose|Expression"));

    // Escape closes, wherever the keyboard is.
    Rolls()->setFocus();
    QTest::keyClick(Rolls(), Qt::Key_Escape);
    QVERIFY(!ExpressionForm->isVisible());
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

    Activate(ShowExpressionForm());
    Type(QStringLiteral("d20"));
    QTest::keyClick(Field(), Qt::Key_Return);
    Rolls()->setFocus();
    // The menu runs its own loop: it is read and closed from inside it.
    QStringList items;
    QTimer::singleShot(0, this, [&items] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            items = ActionTexts(menu);
            menu->close();
        }
    });
    QTest::keyClick(Rolls(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(items, QStringList({ QStringLiteral("Copy Roll"), QStringLiteral("Odds...") }));
}

QTEST_MAIN(TestExpressionForm)
#include "tst_expressionform.moc"
