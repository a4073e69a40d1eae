/*
 * Qt Test checks of the main window, driving its controls through object names and reading the
 * roll set-up back through ReadRollRequest, GetDiceSides and IgnoringText. Each test starts from a
 * fresh program built by StartTestProgram, which also returns the sound log the window's sound
 * calls are recorded in. Cleanup tears every program window down and turns tooltips back on, so no
 * test leaks windows or a hints setting into the next. Results windows are counted by their "Tag"
 * property. Modal windows are answered by a TModalAnswerer, whose Seen list records each modal it
 * met for the test to check.
 */
#include "DiceClos1.h"
#include "Pipscast1.h"
#include "ResultsFormSrc.h"
#include "ResultsLayout.h"
#include "SplashFormSrc.h"
#include "TestSupport.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QToolTip>

// Test case with one slot per behaviour; the slots ending in _data supply the rows that the slot
// of the same name runs once each.
class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot, so each test gets its own program and sound log.
    void init();
    // Runs after every test slot, even one that failed part-way.
    void cleanup();

    void startUpState();
    void dieButtons_data();
    void dieButtons();
    void countChangesRebuildIgnoring();
    void dieClickResetsThroughNestedCountChange();
    void pressingSelectedDieResets();
    void spinBoxesStepButTakeNoText();
    void typedIgnoringText_data();
    void typedIgnoringText();
    void ignoringSelectorShowsItsStart_data();
    void ignoringSelectorShowsItsStart();
    void enterRolls_data();
    void enterRolls();
    void enterOnExitExits();
    void menuShortcutsDoNothing_data();
    void menuShortcutsDoNothing();
    void tabOrder();
    void tooltipsAreExactlyThese();
    void hintsOnSwitchesEveryTooltip();
    void closeAllReleasesOnlyResultsWindows();
    void closeAllWithNoneOpen();
    void aboutIsModalAndShownAgainUnchanged();
    void soundsOnGatesThePlay();
    void failedSoundOpeningIsReportedAndStartUpGoesOn();
    void exitClosesSoundThenShowsClosingWindow();
    void titleBarCloseLeavesSoundOpen();

private:
    // Number of top-level widgets tagged as results windows, hidden and minimised ones included.
    int OpenResultsWindows() const;

    // Sound log shared with the window's fake sound object, so tests can read opens, closes and
    // plays after the window has acted.
    std::shared_ptr<TSoundLog> FSound;
    // Main window under test; null between tests.
    TMainForm *FForm = nullptr;
};

// Keeps the returned log so the sound tests can inspect what the form did with its device.
void TestMainForm::init()
{
    FSound = StartTestProgram();
    FForm = MainForm;
}

void TestMainForm::cleanup()
{
    // The main window under test is the global one; this also drops the
    // About and closing windows a test may have made.
    MainForm = FForm;
    // A test may delete the started form and build its own (the failed-sound test), so the global
    // is pointed at the one in use before everything is destroyed.
    FForm = nullptr;
    DestroyProgramWindows();
    // Tooltips are switched for the whole application, and the hints test turns them off, so they
    // are restored here whether or not that test finished.
    TPipscastApplication::SetTooltipsEnabled(true);
}

// Goes through every top-level widget Qt knows of, shown or hidden.
int TestMainForm::OpenResultsWindows() const
{
    // A widget without a "Tag" property reads as 0 through toInt, so it is never counted unless
    // ResultsWindowTag is 0.
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += window->property("Tag").toInt() == ResultsWindowTag ? 1 : 0;
    return count;
}

// Default set-up: one d6, no adjustment, nothing ignored.
void TestMainForm::startUpState()
{
    QVERIFY(Child<QToolButton>(FForm, "D6Button")->isChecked());
    QCOMPARE(FForm->GetDiceSides(), 6u);
    QCOMPARE(Child<QPushButton>(FForm, "RollButton")->text(), "Roll d6");
    QCOMPARE(Child<QPushButton>(FForm, "RollButton")->toolTip(), "Roll 6 sided dice");

    auto *count = Child<QSpinBox>(FForm, "NumToRollSpin");
    QCOMPARE(count->value(), 1);
    QCOMPARE(count->minimum(), 1);
    // The count runs from 1 to 30 dice.
    QCOMPARE(count->maximum(), 30);
    auto *adjust = Child<QSpinBox>(FForm, "AdjustTotalSpin");
    QCOMPARE(adjust->value(), 0);
    // The adjustment's maximum is one less than the sides, 5 for the default d6.
    QCOMPARE(adjust->maximum(), 5);
    QVERIFY(adjust->isEnabled());

    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    // With one die there is nothing to leave out, so the selector offers only "none" and is
    // disabled together with its label.
    QCOMPARE(ignoring->count(), 1);
    QCOMPARE(ignoring->itemText(0), "none");
    QCOMPARE(ignoring->currentIndex(), 0);
    QCOMPARE(ignoring->currentText(), "none");
    QVERIFY(!ignoring->isEnabled());
    QVERIFY(!Child<QLabel>(FForm, "IgnoringLabel")->isEnabled());
    QVERIFY(ignoring->isEditable());
    QCOMPARE(ignoring->maxVisibleItems(), 4);

    QVERIFY(TPipscastApplication::TooltipsEnabled());
    QVERIFY(Child<QAction>(FForm, "SoundMenuItem")->isChecked());
    QVERIFY(Child<QAction>(FForm, "HintsMenuItem")->isChecked());
    // The constructor opens the sound device exactly once.
    QCOMPARE(FSound->Opens, 1);

    // The client area below the menu bar keeps its pixel size.
    QCOMPARE(FForm->centralWidget()->size(), QSize(242, 304));
    QCOMPARE(FForm->windowTitle(), "Pipscast");
    // No maximise button and equal minimum and maximum sizes keep the window at a fixed size.
    QVERIFY(!(FForm->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(FForm->minimumSize(), FForm->maximumSize());
}

// adjustMax is always sides minus one (d4 gives 3, d20 gives 19); the d100 row instead expects the
// adjustment box and its label to be disabled.
void TestMainForm::dieButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<std::uint32_t>("sides");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("adjustMax");
    QTest::addColumn<bool>("adjustEnabled");

    QTest::newRow("d4") << "D4Button" << 4u << "Roll d4"
                        << "Roll 4 sided dice" << 3 << true;
    QTest::newRow("d10") << "D10Button" << 10u << "Roll d10"
                         << "Roll 10 sided dice" << 9 << true;
    QTest::newRow("d20") << "D20Button" << 20u << "Roll d20"
                         << "Roll 20 sided dice" << 19 << true;
    QTest::newRow("d100") << "D100Button" << 100u << "Roll d100"
                          << "Roll percentile dice" << 99 << false;
}

void TestMainForm::dieButtons()
{
    QFETCH(QString, button);
    QFETCH(std::uint32_t, sides);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, adjustMax);
    QFETCH(bool, adjustEnabled);

    // The window must be active for the mouse clicks to reach its buttons.
    Activate(FForm);
    auto *die = FForm->findChild<QToolButton *>(button);
    QTest::mouseClick(die, Qt::LeftButton);

    QVERIFY(die->isChecked());
    QVERIFY(!Child<QToolButton>(FForm, "D6Button")->isChecked());
    QCOMPARE(FForm->GetDiceSides(), sides);
    QCOMPARE(Child<QPushButton>(FForm, "RollButton")->text(), caption);
    QCOMPARE(Child<QPushButton>(FForm, "RollButton")->toolTip(), hint);
    QCOMPARE(Child<QSpinBox>(FForm, "AdjustTotalSpin")->maximum(), adjustMax);
    QCOMPARE(Child<QSpinBox>(FForm, "AdjustTotalSpin")->isEnabled(), adjustEnabled);
    QCOMPARE(Child<QLabel>(FForm, "AdjustTotalLabel")->isEnabled(), adjustEnabled);

    // Pressed outside and released outside: nothing changes.
    QTest::mousePress(Child<QToolButton>(FForm, "D8Button"), Qt::LeftButton);
    // The release lands at (-20, -20), outside the button, so Qt sends no click and the die chosen
    // above must stay.
    QTest::mouseRelease(
        Child<QToolButton>(FForm, "D8Button"), Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    QCOMPARE(FForm->GetDiceSides(), sides);
    QVERIFY(die->isChecked());

    // After the d100 the d4 brings the adjustment back.
    QTest::mouseClick(Child<QToolButton>(FForm, "D4Button"), Qt::LeftButton);
    QVERIFY(Child<QSpinBox>(FForm, "AdjustTotalSpin")->isEnabled());
    QCOMPARE(Child<QSpinBox>(FForm, "AdjustTotalSpin")->maximum(), 3);
}

// Three ways of reaching the fourth entry, each of which must end with the field no longer focused
// and its text shown from the start.
void TestMainForm::ignoringSelectorShowsItsStart_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("chosen while the count box has the keyboard") << "chosen";
    QTest::newRow("picked with the arrows, then left by Tab") << "arrows";
    QTest::newRow("typed, then left by Tab") << "typed";
}

// The longest entry is wider than the field: the field scrolls to its end
// while it has the keyboard, and shows it from its first letter otherwise.
void TestMainForm::ignoringSelectorShowsItsStart()
{
    QFETCH(QString, how);

    Activate(FForm);
    auto *count = Child<QSpinBox>(FForm, "NumToRollSpin");
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    QLineEdit *field = ignoring->lineEdit();
    // Three dice are needed for the fourth entry, "highest + lowest roll", to exist.
    count->setValue(3);
    if (how == QLatin1String("chosen")) {
        count->setFocus();
        // Set in code while another control has the keyboard, so the field itself never gets
        // focus.
        ignoring->setCurrentIndex(3);
    } else {
        ignoring->setFocus();
        if (how == QLatin1String("arrows")) {
            // Three Down presses move from index 0 ("none") to index 3.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(field, Qt::Key_Down);
        } else {
            // Selecting everything first makes the typed text replace "none" rather than add to
            // it.
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("highest + lowest roll"));
        }
        // Tab takes the keyboard away, which is when the field is expected to scroll back to its
        // first letter.
        QTest::keyClick(field, Qt::Key_Tab);
    }
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imHighestLowest);
    QCOMPARE(field->text(), QStringLiteral("highest + lowest roll"));
    QVERIFY(!field->hasFocus());
    QCOMPARE(field->cursorPosition(), 0);
    // Drawn from its first letter: the text's start lies at the field's
    // left edge, not scrolled out of it.
    field->repaint();
    // The cursor rectangle is in the field's own coordinates; once scrolled back to position 0 its
    // left edge lies near 0, so anything under two average character widths counts as unscrolled.
    const int cursorLeft = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    QVERIFY2(cursorLeft < field->fontMetrics().averageCharWidth() * 2,
        qPrintable(QString::number(cursorLeft)));
    // The selector keeps a fixed width of 129 pixels, which the longest entry is wider than.
    QCOMPARE(ignoring->width(), 129);
}

// The entries follow the count: two dice give none, lowest and highest; three or more add "highest
// + lowest roll"; one die disables the selector.
void TestMainForm::countChangesRebuildIgnoring()
{
    Activate(FForm);
    auto *count = Child<QSpinBox>(FForm, "NumToRollSpin");
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    count->setFocus();

    QTest::keyClick(count, Qt::Key_Up);
    QCOMPARE(count->value(), 2);
    QVERIFY(ignoring->isEnabled());
    QVERIFY(Child<QLabel>(FForm, "IgnoringLabel")->isEnabled());
    QCOMPARE(ignoring->count(), 3);
    QCOMPARE(ignoring->currentText(), "none");

    QTest::keyClick(count, Qt::Key_Up);
    QCOMPARE(ignoring->count(), 4);
    QCOMPARE(ignoring->itemText(3), "highest + lowest roll");

    // A choice is dropped by every change of the count.
    ignoring->setCurrentIndex(1);
    // Index 1 maps to imLowest; the list order matches the IgnoreMode values used here.
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imLowest);
    QCOMPARE(FForm->IgnoringText(), "lowest roll");
    // Going from 3 to 4 dice changes nothing in the list, yet the choice still falls back to index
    // 0.
    QTest::keyClick(count, Qt::Key_Up);
    QCOMPARE(ignoring->currentIndex(), 0);
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imNone);

    QTest::keyClick(count, Qt::Key_Down);
    QTest::keyClick(count, Qt::Key_Down);
    // Coming back down to 2 dice removes the fourth entry, so the list shrinks again.
    QCOMPARE(ignoring->count(), 3);
    QTest::keyClick(count, Qt::Key_Down);
    QCOMPARE(count->value(), 1);
    QVERIFY(!ignoring->isEnabled());
    QCOMPARE(ignoring->currentText(), "none");

    // A step stopped at the bound changes nothing.
    QTest::keyClick(count, Qt::Key_Down);
    QCOMPARE(count->value(), 1);
}

// A die click sets the count back to 1, and the count change that follows inside that click must
// not undo the rest of the reset.
void TestMainForm::dieClickResetsThroughNestedCountChange()
{
    Activate(FForm);
    QTest::mouseClick(Child<QToolButton>(FForm, "D8Button"), Qt::LeftButton);
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(5);
    // 6 fits because a d8 allows adjustments up to 7.
    Child<QSpinBox>(FForm, "AdjustTotalSpin")->setValue(6);
    Child<QComboBox>(FForm, "IgnoringCombo")->setCurrentIndex(2);
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imHighest);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 6u);

    QTest::mouseClick(Child<QToolButton>(FForm, "D12Button"), Qt::LeftButton);

    QCOMPARE(Child<QSpinBox>(FForm, "NumToRollSpin")->value(), 1);
    QCOMPARE(Child<QSpinBox>(FForm, "AdjustTotalSpin")->value(), 0);
    // The new die's maximum, 12 minus 1.
    QCOMPARE(Child<QSpinBox>(FForm, "AdjustTotalSpin")->maximum(), 11);
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    QVERIFY(!ignoring->isEnabled());
    QCOMPARE(ignoring->currentText(), "none");
    // The list is kept until the count next reaches 2.
    QCOMPARE(ignoring->count(), 4);
    const TRollRequest request = FForm->ReadRollRequest();
    QCOMPARE(request.DiceSides, 12u);
    QCOMPARE(request.DiceCount, 1u);
    QCOMPARE(request.IgnoreMode, imNone);
}

// Clicking the die that is already checked still resets the count and adjustment, so the reset
// follows the click itself, not a change of die.
void TestMainForm::pressingSelectedDieResets()
{
    Activate(FForm);
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(4);
    Child<QSpinBox>(FForm, "AdjustTotalSpin")->setValue(2);
    QTest::mouseClick(Child<QToolButton>(FForm, "D6Button"), Qt::LeftButton);
    QVERIFY(Child<QToolButton>(FForm, "D6Button")->isChecked());
    QCOMPARE(Child<QSpinBox>(FForm, "NumToRollSpin")->value(), 1);
    QCOMPARE(Child<QSpinBox>(FForm, "AdjustTotalSpin")->value(), 0);
}

// Both spin boxes change only by stepping; typed, deleted, pasted or cut text is refused.
void TestMainForm::spinBoxesStepButTakeNoText()
{
    Activate(FForm);
    auto *count = Child<QSpinBox>(FForm, "NumToRollSpin");
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Up);
    QTest::keyClick(count, Qt::Key_Up);
    QCOMPARE(count->value(), 3);

    QTest::keyClicks(count, "12");
    QTest::keyClick(count, Qt::Key_Backspace);
    QTest::keyClick(count, Qt::Key_Delete);
    // The clipboard is loaded so that the Ctrl+V below would have something to paste if pasting
    // were allowed.
    QApplication::clipboard()->setText(QStringLiteral("7"));
    QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(count, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(count, Qt::Key_X, Qt::ControlModifier);
    // Both the shown text and the value stay at 3 after every editing key.
    QCOMPARE(count->text(), "3");
    QCOMPARE(count->value(), 3);
    QCOMPARE(FForm->ReadRollRequest().DiceCount, 3u);

    auto *adjust = Child<QSpinBox>(FForm, "AdjustTotalSpin");
    adjust->setFocus();
    QTest::keyClicks(adjust, "4");
    QCOMPARE(adjust->value(), 0);
    // Eight steps up from 0 stop at 5, the d6 maximum.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(adjust, Qt::Key_Up);
    QCOMPARE(adjust->value(), 5);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 5u);
    QTest::keyClick(adjust, Qt::Key_Down);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 4u);
}

// mode is the IgnoreMode expected, which also equals the index the combo must show; -1 stands for
// text matching no entry.
void TestMainForm::typedIgnoringText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("mode");

    QTest::newRow("an entry's name") << "highest roll"
                                     << "highest roll" << int(imHighest);
    QTest::newRow("the last entry") << "highest + lowest roll"
                                    << "highest + lowest roll" << int(imHighestLowest);
    // The field completes a name's beginning, as the desktop's combo boxes do.
    QTest::newRow("a name's beginning") << "low"
                                        << "lowest roll" << int(imLowest);
    // Text matching no entry is kept as typed and selects no mode.
    QTest::newRow("other text") << "everything"
                                << "everything" << -1;
    // Beginning with an entry's name is not enough; the whole text must match for a mode to be
    // chosen.
    QTest::newRow("a name with more") << "none at all"
                                      << "none at all" << -1;
    // An empty field selects no mode, not "none".
    QTest::newRow("nothing") << ""
                             << "" << -1;
}

void TestMainForm::typedIgnoringText()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, mode);

    Activate(FForm);
    // Three dice so that all four entries exist to be matched.
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(3);
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    ignoring->setFocus();
    ignoring->lineEdit()->selectAll();
    // Clearing first means the typed text is the field's whole content.
    QTest::keyClick(ignoring->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(ignoring->lineEdit(), typed);

    // What the field shows is what the results window names and applies.
    QCOMPARE(ignoring->lineEdit()->text(), shown);
    QCOMPARE(FForm->IgnoringText(), shown);
    QCOMPARE(int(FForm->ReadRollRequest().IgnoreMode), mode);
    // Typing never adds an entry to the list.
    QCOMPARE(ignoring->count(), 4);
    if (mode >= 0)
        QCOMPARE(ignoring->currentIndex(), mode);
}

// Return or keypad Enter rolls from every focusable control of the set-up, the roll button
// included.
void TestMainForm::enterRolls_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");

    QTest::newRow("count, Return") << "NumToRollSpin" << int(Qt::Key_Return);
    QTest::newRow("count, keypad Enter") << "NumToRollSpin" << int(Qt::Key_Enter);
    QTest::newRow("adjustment") << "AdjustTotalSpin" << int(Qt::Key_Return);
    QTest::newRow("ignoring") << "IgnoringCombo" << int(Qt::Key_Return);
    QTest::newRow("roll") << "RollButton" << int(Qt::Key_Return);
}

void TestMainForm::enterRolls()
{
    QFETCH(QString, focus);
    QFETCH(int, key);

    Activate(FForm);
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(2);
    auto *target = FForm->findChild<QWidget *>(focus);
    target->setFocus();
    // An editable control can pass the keyboard to a child, so the focused widget may be the
    // target or its direct child.
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QVERIFY(focused == target || focused->parentWidget() == target);

    // Qt marks the keypad Enter with KeypadModifier, so the test sends it that way.
    const Qt::KeyboardModifiers modifiers
        = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    QCOMPARE(OpenResultsWindows(), 1);
    // Rolling opens a results window and leaves the main window shown.
    QVERIFY(FForm->isVisible());

    // With Shift, Ctrl or Alt nothing rolls.
    QTest::keyClick(focused, Qt::Key(key), modifiers | Qt::ControlModifier);
    QCOMPARE(OpenResultsWindows(), 1);
}

// Return on the Exit button exits instead of rolling: no results window opens and the closing
// window is shown once.
void TestMainForm::enterOnExitExits()
{
    // The exit path shows the closing window from the global, so it must exist before Exit is
    // pressed.
    DiceClose = new TDiceClose;
    Activate(FForm);
    QSignalSpy closed(FForm, &TMainForm::Closed);
    Child<QPushButton>(FForm, "CloseButton")->setFocus();
    // Made before the key press so it is waiting when the closing window goes modal.
    TModalAnswerer answerer;
    QTest::keyClick(Child<QPushButton>(FForm, "CloseButton"), Qt::Key_Return);

    QCOMPARE(OpenResultsWindows(), 0);
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.at(0).ClassName, "TDiceClose");
    QCOMPARE(closed.count(), 1);
    QVERIFY(!FForm->isVisible());
}

void TestMainForm::menuShortcutsDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+F") << int(Qt::Key_F);
    QTest::newRow("Ctrl+O") << int(Qt::Key_O);
}

// Ctrl+F and Ctrl+O are not menu shortcuts: no menu opens, the ignoring choice stays and nothing
// rolls.
void TestMainForm::menuShortcutsDoNothing()
{
    QFETCH(int, key);

    Activate(FForm);
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(3);
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    ignoring->setFocus();
    // Index 1 is "lowest roll", the text checked afterwards to show the key was not typed into the
    // field.
    ignoring->setCurrentIndex(1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    // Gives any popup the key might have opened time to show before checking that none did.
    QTest::qWait(50);

    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(!Child<QMenu>(FForm, "FileMenu")->isVisible());
    QVERIFY(!Child<QMenu>(FForm, "OptionsMenu")->isVisible());
    QCOMPARE(ignoring->lineEdit()->text(), "lowest roll");
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imLowest);
    QCOMPARE(OpenResultsWindows(), 0);
}

// Die buttons take no focus, so Tab runs count, adjustment, Exit, Roll, ignoring and back round.
void TestMainForm::tabOrder()
{
    Activate(FForm);
    // Everything enabled: count 2 enables the ignoring selector.
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(2);
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    ignoring->setFocus();

    // Each entry is where one Tab from the previous focus must land, starting from the ignoring
    // selector and wrapping to the count.
    const QList<QWidget *> expected { Child<QSpinBox>(FForm, "NumToRollSpin"),
        Child<QSpinBox>(FForm, "AdjustTotalSpin"), Child<QPushButton>(FForm, "CloseButton"),
        Child<QPushButton>(FForm, "RollButton"), ignoring };
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // A child of the expected control also counts, as with the editable combo.
        QVERIFY2(focus == next || focus->parentWidget() == next,
            qPrintable(focus->objectName() + QStringLiteral(" has the focus")));
    }

    // Disabled controls are skipped: with the d100 the adjustment is left out.
    QTest::mouseClick(Child<QToolButton>(FForm, "D100Button"), Qt::LeftButton);
    Child<QSpinBox>(FForm, "NumToRollSpin")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // With the d100 the adjustment box is disabled and skipped.
    QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(FForm, "CloseButton"));

    for (QAbstractButton *die : Child<QButtonGroup>(FForm, "DiceGroup")->buttons())
        QCOMPARE(die->focusPolicy(), Qt::NoFocus);
}

// The set of widgets with a tooltip is checked in full, so a tooltip added to or dropped from any
// child fails the test.
void TestMainForm::tooltipsAreExactlyThese()
{
    const QHash<QString, QString> expected {
        { "D4Button", "4 sided dice" },
        { "D6Button", "6 sided dice" },
        { "D8Button", "8 sided dice" },
        { "D10Button", "10 sided dice" },
        { "D12Button", "12 sided dice" },
        { "D20Button", "20 sided dice" },
        { "D100Button", "percentile dice" },
        { "RollButton", "Roll 6 sided dice" },
        { "CloseButton", "Exit Pipscast" },
    };
    QHash<QString, QString> found;
    for (QWidget *widget : FForm->findChildren<QWidget *>()) {
        if (!widget->toolTip().isEmpty())
            found.insert(widget->objectName(), widget->toolTip());
    }
    QCOMPARE(found, expected);
    QVERIFY(FForm->toolTip().isEmpty());
}

// The Hints item turns tooltips off and on for every window of the program, not only for the main
// window.
void TestMainForm::hintsOnSwitchesEveryTooltip()
{
    Activate(FForm);
    auto *roll = Child<QPushButton>(FForm, "RollButton");
    // A window of the program that the main window knows nothing about.
    QWidget other;
    other.setToolTip(QStringLiteral("other window"));
    other.show();

    // Hides any tip, waits for it to go (or reports "<stuck>"), then sends the same help event a
    // hover would, at (2, 2) in the widget, and returns the tip shown or an empty string.
    auto askForTooltip = [](QWidget *widget) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("<stuck>");
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    QCOMPARE(askForTooltip(roll), "Roll 6 sided dice");
    QCOMPARE(askForTooltip(&other), "other window");

    QAction *hints = Child<QAction>(FForm, "HintsMenuItem");
    hints->trigger();
    QVERIFY(!hints->isChecked());
    QVERIFY(!TPipscastApplication::TooltipsEnabled());
    QCOMPARE(askForTooltip(roll), QString());
    QCOMPARE(askForTooltip(Child<QToolButton>(FForm, "D4Button")), QString());
    // Even the window the main form never made shows no tip while hints are off.
    QCOMPARE(askForTooltip(&other), QString());

    hints->trigger();
    QVERIFY(hints->isChecked());
    QCOMPARE(askForTooltip(roll), "Roll 6 sided dice");
    QToolTip::hideText();
}

namespace {

// A results window that counts the close events it is sent.
class TTaggedWindow : public QWidget
{
public:
    // Keeps the caller's counter, which must outlive the window, and tags itself so the
    // results-window count includes it.
    explicit TTaggedWindow(int *closes)
        : FCloses(closes)
    {
        setProperty("Tag", ResultsWindowTag);
    }

protected:
    // Adds one for every close event before the normal handling.
    void closeEvent(QCloseEvent *event) override
    {
        ++*FCloses;
        QWidget::closeEvent(event);
    }

private:
    int *FCloses;
};

} // namespace

// Close All releases every tagged window, shown, minimised or never shown, without sending them
// close events, and leaves every other window alone.
void TestMainForm::closeAllReleasesOnlyResultsWindows()
{
    Activate(FForm);
    QTest::mouseClick(Child<QPushButton>(FForm, "RollButton"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(FForm, "RollButton"), Qt::LeftButton);
    // Two clicks on Roll give two real results windows.
    QCOMPARE(OpenResultsWindows(), 2);

    int closes = 0;
    QPointer<QWidget> shown = new TTaggedWindow(&closes);
    shown->show();
    QPointer<QWidget> minimised = new TTaggedWindow(&closes);
    minimised->showMinimized();
    // Never shown, yet still a top-level tagged window.
    QPointer<QWidget> hidden = new TTaggedWindow(&closes);
    QWidget untagged;
    untagged.show();
    // The About and closing windows are top-levels too and must survive Close All.
    SplashForm = new TSplashForm;
    DiceClose = new TDiceClose;

    Child<QAction>(FForm, "CloseAllMenuItem")->trigger();
    // Released, not yet gone: destruction waits for the event loop.
    QVERIFY(shown);
    // QTRY_COMPARE runs the event loop until the deferred deletions happen.
    QTRY_COMPARE(OpenResultsWindows(), 0);

    QVERIFY(!shown);
    QVERIFY(!minimised);
    QVERIFY(!hidden);
    // None of the tagged windows got a close event; they were deleted directly.
    QCOMPARE(closes, 0);
    QVERIFY(untagged.isVisible());
    QVERIFY(FForm->isVisible());
    QVERIFY(SplashForm);
    QVERIFY(DiceClose);
}

// With no results window open, Close All leaves the top-level count unchanged.
void TestMainForm::closeAllWithNoneOpen()
{
    Activate(FForm);
    const qsizetype windows = QApplication::topLevelWidgets().size();
    FForm->CloseAllMenuItemClick();
    // Lets any deferred deletion run before counting.
    QTest::qWait(20);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(FForm->isVisible());
}

// About shows the splash window modally each time, at the same place, with OK focused and the main
// window blocked, and hides it after.
void TestMainForm::aboutIsModalAndShownAgainUnchanged()
{
    SplashForm = new TSplashForm;
    Activate(FForm);
    QVERIFY(!SplashForm->isVisible());

    QList<QRect> shownAt;
    QList<bool> mainBlocked;
    TModalAnswerer answerer([&](QWidget *modal) {
        shownAt.append(modal->geometry());
        // The main window counts as blocked if it is disabled or the shown window is Qt's active
        // modal widget.
        mainBlocked.append(!FForm->isEnabled() || QApplication::activeModalWidget() == modal);
    });
    Child<QAction>(FForm, "AboutMenuItem")->trigger();
    Child<QAction>(FForm, "AboutMenuItem")->trigger();

    QCOMPARE(answerer.Seen.size(), 2);
    for (const auto &seen : std::as_const(answerer.Seen)) {
        QCOMPARE(seen.ClassName, "TSplashForm");
        QCOMPARE(seen.Title, "Pipscast");
        QCOMPARE(seen.FocusName, "OkButton");
    }
    // The second showing keeps the first one's geometry.
    QCOMPARE(shownAt.at(1), shownAt.at(0));
    QCOMPARE(mainBlocked, QList<bool>({ true, true }));
    QVERIFY(!SplashForm->isVisible());
    QVERIFY(FForm->isVisible());
}

// PlayDiceRoll plays only while Sounds is checked, and checking it again resumes playing.
void TestMainForm::soundsOnGatesThePlay()
{
    FForm->PlayDiceRoll();
    QCOMPARE(SoundPlays(*FSound), 1);

    QAction *sounds = Child<QAction>(FForm, "SoundMenuItem");
    sounds->trigger();
    QVERIFY(!sounds->isChecked());
    FForm->PlayDiceRoll();
    QCOMPARE(SoundPlays(*FSound), 1);

    sounds->trigger();
    FForm->PlayDiceRoll();
    QCOMPARE(SoundPlays(*FSound), 2);
}

// A failed open in the constructor reports a critical message and the rest of start-up still runs.
void TestMainForm::failedSoundOpeningIsReportedAndStartUpGoesOn()
{
    // The started form is replaced by one built against a log set to fail on open.
    delete FForm;
    FSound = std::make_shared<TSoundLog>();
    // Any value here is handed back by the fake sound's open; the test expects it to be taken as a
    // failure.
    FSound->OpenResult = 263;
    // Made before the form, because the failure message is shown from the constructor.
    TModalAnswerer answerer;
    // The form owns the fake sound; the log is shared so the test can still read it.
    FForm = new TMainForm(std::make_unique<TFakeSound>(FSound));
    MainForm = FForm;

    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.at(0).Title, "Pipscast");
    QCOMPARE(answerer.Seen.at(0).Text, "The sound is not there.");
    QCOMPARE(answerer.Seen.at(0).Icon, QMessageBox::Critical);

    // Steps after the sound ran all the same.
    QVERIFY(TPipscastApplication::TooltipsEnabled());
    QCOMPARE(Child<QPushButton>(FForm, "RollButton")->text(), "Roll d6");
    QCOMPARE(Child<QComboBox>(FForm, "IgnoringCombo")->currentText(), "none");

    // Every roll with Sounds On reports the closed device, and goes on.
    FForm->PlayDiceRoll();
    QCOMPARE(answerer.Seen.size(), 2);
    QCOMPARE(answerer.Seen.at(1).Text, "No MCI device open.");
    // With no open device nothing was played, yet the roll went on.
    QCOMPARE(SoundPlays(*FSound), 0);

    Child<QAction>(FForm, "SoundMenuItem")->trigger();
    FForm->PlayDiceRoll();
    // With Sounds off, PlayDiceRoll does not reach the closed device, so no further message is
    // shown.
    QCOMPARE(answerer.Seen.size(), 2);
}

// Exit closes the sound before the closing window appears, then emits Closed and hides the main
// window.
void TestMainForm::exitClosesSoundThenShowsClosingWindow()
{
    DiceClose = new TDiceClose;
    Activate(FForm);
    QSignalSpy closed(FForm, &TMainForm::Closed);
    int closesWhenShown = -1;
    // Records the close count at the moment the closing window is shown; -1 means it was never
    // shown.
    TModalAnswerer answerer([&](QWidget *) { closesWhenShown = FSound->Closes; });

    QTest::mouseClick(Child<QPushButton>(FForm, "CloseButton"), Qt::LeftButton);

    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.at(0).ClassName, "TDiceClose");
    QCOMPARE(closesWhenShown, 1);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!FForm->isVisible());
}

// Closing from the title bar still shows the closing window and emits Closed, but never closes the
// sound device.
void TestMainForm::titleBarCloseLeavesSoundOpen()
{
    DiceClose = new TDiceClose;
    Activate(FForm);
    QSignalSpy closed(FForm, &TMainForm::Closed);
    TModalAnswerer answerer;

    // close() returns true when the window accepted the close.
    QVERIFY(FForm->close());

    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(FSound->Closes, 0);
    QCOMPARE(closed.count(), 1);
}

PIPSCAST_TEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
