/*
 * Checks that the step spin box moves by exactly one for each key press, wheel notch or arrow
 * click, whatever modifiers are held, and stops at its range bounds. Each data row gives a start
 * value and an action written as words. The test function turns those words into simulated key
 * clicks, mouse clicks on an arrow, or wheel events, then compares the values reported through
 * valueChanged with the expected list. A second test sends auto-repeated key presses and checks
 * that each repeat counts as one step.
 */
#include "StepSpinBox.h"
#include "TestSupport.h"

#include <QStyleOptionSpinBox>
#include <QWheelEvent>

namespace {

// Builds the spin box style option by hand so the style can report where an arrow lies; button
// symbols and frame are copied from the box because they change the layout, and the centre of the
// returned rectangle is the point clicked.
QPoint ArrowCentre(QSpinBox *box, QStyle::SubControl arrow)
{
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, box).center();
}

} // namespace

class TestStepSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void everyWayStepsByOne_data();
    void everyWayStepsByOne();
    void heldKeyRepeatsOneStepAtATime();
};

void TestStepSpinBox::everyWayStepsByOne_data()
{
    // Actions are "key <sequence>", "arrow up" or "arrow down", or an optional "ctrl" or "shift"
    // then "wheel" and one or more deltas, each sent as its own wheel event, where 120 is one
    // notch.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    // The values announced one by one, in order.
    QTest::addColumn<QList<int>>("announced");

    QTest::newRow("Up") << 10 << "key Up" << QList<int> { 11 };
    QTest::newRow("Down") << 10 << "key Down" << QList<int> { 9 };
    // Page keys also step by one, not by a page.
    QTest::newRow("Page Up") << 10 << "key PgUp" << QList<int> { 11 };
    QTest::newRow("Page Down") << 10 << "key PgDown" << QList<int> { 9 };
    QTest::newRow("Ctrl+Up") << 10 << "key Ctrl+Up" << QList<int> { 11 };
    QTest::newRow("Ctrl+Page Down") << 10 << "key Ctrl+PgDown" << QList<int> { 9 };
    QTest::newRow("Shift+Page Up") << 10 << "key Shift+PgUp" << QList<int> { 11 };
    QTest::newRow("wheel up") << 10 << "wheel 120" << QList<int> { 11 };
    QTest::newRow("wheel down") << 10 << "wheel -120" << QList<int> { 9 };
    QTest::newRow("Ctrl+wheel up") << 10 << "ctrl wheel 120" << QList<int> { 11 };
    QTest::newRow("Ctrl+wheel down") << 10 << "ctrl wheel -120" << QList<int> { 9 };
    QTest::newRow("Shift+wheel up") << 10 << "shift wheel 120" << QList<int> { 11 };
    // Several notches in one event: one step per notch, each announced.
    QTest::newRow("three notches at once") << 10 << "wheel 360" << QList<int> { 11, 12, 13 };
    QTest::newRow("three notches with Ctrl") << 10 << "ctrl wheel -360" << QList<int> { 9, 8, 7 };
    // Two events of 60 add up to one notch of 120, so exactly one step is expected, neither none
    // nor two.
    QTest::newRow("half notches add up") << 10 << "wheel 60 60" << QList<int> { 11 };
    QTest::newRow("up arrow") << 10 << "arrow up" << QList<int> { 11 };
    QTest::newRow("down arrow") << 10 << "arrow down" << QList<int> { 9 };
    // At a bound the steps stop there.
    QTest::newRow("Page Up below the top") << 29 << "key PgUp" << QList<int> { 30 };
    QTest::newRow("notches past the top") << 29 << "wheel 360" << QList<int> { 30 };
    // An empty list means no signal at all, and the final value must then still equal the start.
    QTest::newRow("Page Up at the top") << 30 << "key PgUp" << QList<int> {};
    QTest::newRow("Page Down at the bottom") << 1 << "key PgDown" << QList<int> {};
    QTest::newRow("notches past the bottom") << 2 << "ctrl wheel -360" << QList<int> { 1 };
}

void TestStepSpinBox::everyWayStepsByOne()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(QList<int>, announced);

    QWidget window;
    auto *box = new TStepSpinBox(&window);
    box->setRange(1, 30);
    box->setValue(start);
    box->setGeometry(8, 24, 73, 26);
    window.show();
    window.activateWindow();
    // Waiting for the window to become active lets setFocus take effect, so the key clicks reach a
    // focused box.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    // Created after setValue, so the spy does not record the start value.
    QSignalSpy spy(box, &QSpinBox::valueChanged);

    const QStringList words = action.split(QLatin1Char(' '));
    if (words[0] == "key") {
        const QKeySequence sequence(words[1]);
        const QKeyCombination combination = sequence[0];
        QTest::keyClick(box, combination.key(), combination.keyboardModifiers());
    } else if (words[0] == "arrow") {
        QTest::mouseClick(box, Qt::LeftButton, {},
            ArrowCentre(box, words[1] == "up" ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown));
    } else {
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        // Index of the first delta word: 1 after "wheel", 2 after "ctrl wheel"; for "ctrl wheel
        // -360" the words are ctrl, wheel, -360, so one event of -360 is sent with Control.
        int first = 1;
        if (words[0] == "ctrl" || words[0] == "shift") {
            modifiers = words[0] == "ctrl" ? Qt::ControlModifier : Qt::ShiftModifier;
            first = 2;
        }
        for (int i = first; i < words.size(); ++i)
            Wheel(box, words[i].toInt(), modifiers);
    }

    QList<int> values;
    // Each spy entry holds the arguments of one emission, and argument 0 is the new value.
    for (const QList<QVariant> &signal : std::as_const(spy))
        values << signal.at(0).toInt();
    QCOMPARE(values, announced);
    QCOMPARE(box->value(), announced.isEmpty() ? start : announced.last());
}

// The desktop repeats a held key as further presses: each is one step.
void TestStepSpinBox::heldKeyRepeatsOneStepAtATime()
{
    QWidget window;
    auto *box = new TStepSpinBox(&window);
    box->setRange(0, 99);
    box->setValue(0);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QSignalSpy spy(box, &QSpinBox::valueChanged);

    // One real press followed by four events flagged as auto-repeat (the last constructor
    // argument), giving five steps from 0 to 5 and five signals.
    QTest::keyPress(box, Qt::Key_PageUp);
    for (int i = 0; i < 4; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(box, &repeat);
    }
    QTest::keyRelease(box, Qt::Key_PageUp);
    QCOMPARE(box->value(), 5);
    QCOMPARE(spy.count(), 5);

    // A held Up: the first repeat is one step too, not two.
    QTest::keyPress(box, Qt::Key_Up);
    // From 5, a press and one repeat should give 7, so the first repeat is not doubled.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(box, &repeat);
    QTest::keyRelease(box, Qt::Key_Up);
    QCOMPARE(box->value(), 7);
}

PIPSCAST_TEST_MAIN(TestStepSpinBox)
#include "tst_stepspinbox.moc"
