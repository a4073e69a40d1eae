#include "Pipscast1.h"
#include "ResultsFormSrc.h"
#include "ResultsLayout.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

// The main window's keys where they meet the set-up rules and the menu bar:
// Enter rolls whatever the rules have just disabled, the spin boxes step by
// one however they are stepped, and the menu bar keeps its own Enter.
class TestMainKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enterRollsAfterTheFocusedControlIsDisabled_data();
    void enterRollsAfterTheFocusedControlIsDisabled();
    void everyStepRunsTheSetUpRules();
    void adjustmentStepsByOneWithinItsBounds();
    void menuBarKeepsItsEnter_data();
    void menuBarKeepsItsEnter();
    void ctrlDigitChoosesADie_data();
    void ctrlDigitChoosesADie();
    void dieSubmenuChoosesADie();

private:
    QStringList ResultsCaptions() const;

    TMainForm *FForm = nullptr;
};

namespace {

bool HasFocus(QWidget *control)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

} // namespace

void TestMainKeys::init()
{
    StartTestProgram();
    FForm = MainForm;
}

void TestMainKeys::cleanup()
{
    MainForm = FForm;
    FForm = nullptr;
    DestroyProgramWindows();
}

QStringList TestMainKeys::ResultsCaptions() const
{
    QStringList captions;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->property("Tag").toInt() == ResultsWindowTag)
            captions << window->windowTitle();
    return captions;
}

void TestMainKeys::enterRollsAfterTheFocusedControlIsDisabled_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("count");
    // A die button to click, or "count 1" for the count going back to one.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("caption");

    // Next in the tab chain after the adjustment box is Exit.
    QTest::newRow("adjustment, d100") << "AdjustTotalSpin" << 1 << "D100Button"
                                      << "Rolling d100";
    QTest::newRow("adjustment at count 4, d100") << "AdjustTotalSpin" << 4 << "D100Button"
                                                 << "Rolling d100";
    QTest::newRow("ignoring, d8") << "IgnoringCombo" << 3 << "D8Button"
                                  << "Rolling d8";
    QTest::newRow("ignoring, the selected die again") << "IgnoringCombo" << 2 << "D6Button"
                                                      << "Rolling d6";
    QTest::newRow("ignoring, d100") << "IgnoringCombo" << 5 << "D100Button"
                                    << "Rolling d100";
    // The count set from elsewhere than its own box, as an assistive tool can.
    QTest::newRow("ignoring, count back to 1") << "IgnoringCombo" << 2 << "count 1"
                                               << "Rolling d6";
}

void TestMainKeys::enterRollsAfterTheFocusedControlIsDisabled()
{
    QFETCH(QString, focus);
    QFETCH(int, count);
    QFETCH(QString, change);
    QFETCH(QString, caption);

    Activate(FForm);
    auto *countBox = Child<QSpinBox>(FForm, "NumToRollSpin");
    countBox->setValue(count);
    auto *target = FForm->findChild<QWidget *>(focus);
    target->setFocus();
    QVERIFY(HasFocus(target));

    if (change == "count 1")
        countBox->setValue(1);
    else
        QTest::mouseClick(FForm->findChild<QToolButton *>(change), Qt::LeftButton);
    QVERIFY(!target->isEnabled());
    QVERIFY2(HasFocus(countBox),
        qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                               : QStringLiteral("nothing")));

    QSignalSpy closed(FForm, &TMainForm::Closed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(ResultsCaptions(), QStringList { caption });
    QCOMPARE(closed.count(), 0);
    QVERIFY(FForm->isVisible());
}

// Several wheel notches in one event step the count one by one, and each
// step runs the count-change rules, as the arrows would.
void TestMainKeys::everyStepRunsTheSetUpRules()
{
    Activate(FForm);
    auto *count = Child<QSpinBox>(FForm, "NumToRollSpin");
    auto *ignoring = Child<QComboBox>(FForm, "IgnoringCombo");
    count->setFocus();

    QStringList seen;
    connect(count, &QSpinBox::valueChanged, this, [&](int value) {
        seen << QStringLiteral("%1:%2%3")
                    .arg(value)
                    .arg(ignoring->count())
                    .arg(ignoring->isEnabled() ? "" : " off");
    });

    QTest::keyClick(count, Qt::Key_PageUp);
    QCOMPARE(seen, QStringList { "2:3" });
    ignoring->setCurrentIndex(2);
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imHighest);

    // Ctrl would make one notch ten steps.
    Wheel(count, 120, Qt::ControlModifier);
    QCOMPARE(seen, (QStringList { "2:3", "3:4" }));
    QCOMPARE(FForm->ReadRollRequest().IgnoreMode, imNone);

    seen.clear();
    Wheel(count, 3 * 120);
    QCOMPARE(seen, (QStringList { "4:4", "5:4", "6:4" }));
    Wheel(count, -5 * 120, Qt::ControlModifier);
    QCOMPARE(seen, (QStringList { "4:4", "5:4", "6:4", "5:4", "4:4", "3:4", "2:3", "1:3 off" }));
    QCOMPARE(FForm->ReadRollRequest().DiceCount, 1u);

    seen.clear();
    QTest::keyClick(count, Qt::Key_PageDown);
    QVERIFY(seen.isEmpty());
}

void TestMainKeys::adjustmentStepsByOneWithinItsBounds()
{
    Activate(FForm);
    QTest::mouseClick(Child<QToolButton>(FForm, "D4Button"), Qt::LeftButton);
    auto *adjust = Child<QSpinBox>(FForm, "AdjustTotalSpin");
    adjust->setFocus();
    QTest::keyClick(adjust, Qt::Key_PageUp);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 1u);
    QTest::keyClick(adjust, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 2u);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(adjust, Qt::Key_PageUp);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 3u);
    Wheel(adjust, -120, Qt::ControlModifier);
    QCOMPARE(adjust->value(), 2);
    QCOMPARE(FForm->ReadRollRequest().TotalAdjust, 2u);
}

void TestMainKeys::menuBarKeepsItsEnter_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Alt") << int(Qt::Key_Alt);
    QTest::newRow("F10") << int(Qt::Key_F10);
}

void TestMainKeys::menuBarKeepsItsEnter()
{
    QFETCH(int, key);

    Activate(FForm);
    auto *count = Child<QSpinBox>(FForm, "NumToRollSpin");
    auto *menuBar = Child<QMenuBar>(FForm, "MainMenu1");
    auto *file = Child<QMenu>(FForm, "FileMenu");
    count->setFocus();

    if (key == Qt::Key_Alt) {
        QTest::keyPress(count, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(count, Qt::Key_Alt);
    } else {
        // F10 opens the first menu; Esc leaves it for the menu bar, which
        // keeps the keyboard with File highlighted.
        QTest::keyClick(count, Qt::Key_F10);
        QTRY_COMPARE(QApplication::activePopupWidget(), file);
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
    }
    QTRY_COMPARE(QApplication::focusWidget(), menuBar);
    QCOMPARE(menuBar->activeAction(), file->menuAction());

    QTest::keyClick(menuBar, Qt::Key_Return);
    QTRY_COMPARE(QApplication::activePopupWidget(), file);
    QVERIFY(ResultsCaptions().isEmpty());

    // Out of the menu and the menu bar, Enter in the count box rolls again.
    QTest::keyClick(file, Qt::Key_Escape);
    QTRY_VERIFY(!file->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(HasFocus(count));
    QVERIFY(ResultsCaptions().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(ResultsCaptions(), QStringList { "Rolling d6" });
}

void TestMainKeys::ctrlDigitChoosesADie_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<std::uint32_t>("sides");

    const std::uint32_t dice[] = { 4, 6, 8, 10, 12, 20, 100 };
    const char *focus[] = { "NumToRollSpin", "IgnoringCombo", "AdjustTotalSpin", "CloseButton" };
    for (int i = 0; i < 7; ++i)
        QTest::addRow("Ctrl+%d, d%u, %s", i + 1, dice[i], focus[i % 4])
            << int(Qt::Key_1) + i << QString::fromLatin1(focus[i % 4]) << dice[i];
}

void TestMainKeys::ctrlDigitChoosesADie()
{
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(std::uint32_t, sides);

    Activate(FForm);
    // A set-up that the die's choice resets: three dice, the highest left out.
    Child<QSpinBox>(FForm, "NumToRollSpin")->setValue(3);
    Child<QComboBox>(FForm, "IgnoringCombo")->setCurrentIndex(2);
    auto *target = FForm->findChild<QWidget *>(focus);
    target->setFocus();
    QVERIFY(HasFocus(target));

    auto *button = FForm->findChild<QToolButton *>(QStringLiteral("D%1Button").arg(sides));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QSignalSpy closed(FForm, &TMainForm::Closed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);

    // What a click on the button does: it goes down alone, its handler runs
    // and the set-up starts again from one die of that kind.
    QCOMPARE(clicked.count(), 1);
    QVERIFY(button->isChecked());
    for (QToolButton *other : FForm->findChildren<QToolButton *>())
        QCOMPARE(other->isChecked(), other == button);
    QCOMPARE(FForm->GetDiceSides(), sides);
    const TRollRequest request = FForm->ReadRollRequest();
    QCOMPARE(request.DiceCount, 1u);
    QCOMPARE(request.TotalAdjust, 0u);
    QCOMPARE(request.IgnoreMode, imNone);
    QCOMPARE(
        Child<QPushButton>(FForm, "RollButton")->text(), QStringLiteral("Roll d%1").arg(sides));
    // Nothing else: no roll, no exit, and the buttons still take no focus.
    QVERIFY(ResultsCaptions().isEmpty());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->shortcut().isEmpty());
    // The Die submenu checks the die chosen.
    auto *item = FForm->findChild<QAction *>(QStringLiteral("D%1MenuItem").arg(sides));
    QVERIFY(item && item->isChecked());
}

void TestMainKeys::dieSubmenuChoosesADie()
{
    Activate(FForm);
    // Last in the window's context menu, the seven dice with their keys, the
    // die chosen checked.
    QAction *die = FForm->actions().value(FForm->actions().size() - 1);
    QVERIFY(die && die->menu());
    QVERIFY(FForm->actions().value(FForm->actions().size() - 2)->isSeparator());
    QCOMPARE(die->text(), QStringLiteral("Die"));
    QStringList items;
    for (QAction *item : die->menu()->actions())
        items << item->text() + QLatin1Char(' ') + item->shortcut().toString()
                + (item->isChecked() ? QStringLiteral(" *") : QString());
    QCOMPARE(items,
        (QStringList { "d4 Ctrl+1", "d6 Ctrl+2 *", "d8 Ctrl+3", "d10 Ctrl+4", "d12 Ctrl+5",
            "d20 Ctrl+6", "d100 Ctrl+7" }));

    // Chosen from the menu, as by a click; a click on a button moves the
    // check mark too.
    auto *d20 = Child<QToolButton>(FForm, "D20Button");
    QSignalSpy clicked(d20, &QAbstractButton::clicked);
    die->menu()->actions().at(5)->trigger();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(FForm->GetDiceSides(), 20u);
    QVERIFY(die->menu()->actions().at(5)->isChecked());
    QTest::mouseClick(Child<QToolButton>(FForm, "D8Button"), Qt::LeftButton);
    QVERIFY(die->menu()->actions().at(2)->isChecked());
    QVERIFY(!die->menu()->actions().at(5)->isChecked());
}

PIPSCAST_TEST_MAIN(TestMainKeys)
#include "tst_mainkeys.moc"
