/*
 * Widget tests of what screen readers are told. Before each test the program starts with a silent
 * sound, and after each test its windows are destroyed. The tests drive the windows as a user
 * would, then compare accessible names, roles, values, descriptions, states and relations with
 * what the windows show. Dice results are made predictable by searching for a random seed whose
 * first draws give the wanted faces. A recursive walk of the accessibility tree checks whole
 * windows for unnamed containers and padded names.
 */
#include "AccessibleControls.h"
#include "DiceClos1.h"
#include "ExpressionFormSrc.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RollLine.h"
#include "RunHistory.h"
#include "SplashFormSrc.h"
#include "StatisticsFormSrc.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

// What a screen reader is given for a widget.
QString AccessibleText(QWidget *widget, QAccessible::Text text)
{
    // When no interface can be made, the marker text makes the comparison fail visibly instead of
    // dereferencing null.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(text) : QStringLiteral("<no interface>");
}

QAccessible::Role AccessibleRole(QWidget *widget)
{
    // NoRole is returned when there is no interface, so the role comparisons fail.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->role() : QAccessible::NoRole;
}

QList<TFaceImage *> Faces(QWidget *form)
{
    // Takes only the direct children of the RollGroup box, in child order, which the tests read as
    // die order. The window must have a RollGroup box.
    return form->findChild<QGroupBox *>(QStringLiteral("RollGroup"))
        ->findChildren<TFaceImage *>(Qt::FindDirectChildrenOnly);
}

QStringList FaceNames(QWidget *form)
{
    QStringList names;
    for (TFaceImage *face : Faces(form))
        names << AccessibleText(face, QAccessible::Name);
    return names;
}

// A seed whose first draws give these values on dice of these sides.
std::uint32_t SeedFor(std::uint32_t sides, const std::vector<std::uint32_t> &values)
{
    // Searches seeds from 1 upward. Each seed sets RandomState and rolls one die per wanted value,
    // stopping at the first mismatch. The search stops at 50 million, and 0 means no seed was
    // found, which callers check. Example: for {4} on d6 the answer is the first seed whose first
    // RollDie(6) gives 4.
    for (std::uint32_t seed = 1; seed < 50'000'000; ++seed) {
        RandomState = seed;
        bool match = true;
        for (std::uint32_t value : values) {
            if (RollDie(sides) != value) {
                match = false;
                break;
            }
        }
        if (match)
            return seed;
    }
    return 0;
}

// Every label and button of a window reads as it shows, without the
// blanks that only space the captions out.
void CheckReadsAsShown(QWidget *window)
{
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    // A window with no labels or no buttons fails, so the check cannot pass with nothing checked.
    QVERIFY(!labels.isEmpty());
    for (QLabel *label : labels) {
        // Labels with no text are skipped.
        if (label->text().isEmpty())
            continue;
        // Only the shown side is trimmed, so blanks that space a caption out must not reach the
        // spoken name.
        QCOMPARE(AccessibleText(label, QAccessible::Name), label->text().trimmed());
    }
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QPushButton *button : buttons) {
        // Buttons are compared untrimmed, and each must also report the Button role.
        QCOMPARE(AccessibleText(button, QAccessible::Name), button->text());
        QCOMPARE(AccessibleRole(button), QAccessible::Button);
    }
}

QString TextOfLabel(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(QString::fromLatin1(name));
    // A missing label gives a text that names it, so a check that the text appears elsewhere fails
    // with that name in view.
    return label ? label->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

// Every object of the accessibility tree under iface, depth first, with
// the chain of containers above it.
void Walk(QAccessibleInterface *iface, QList<QAccessibleInterface *> &above,
    const std::function<void(QAccessibleInterface *, const QList<QAccessibleInterface *> &)> &visit)
{
    // Each node is visited before its children, with above holding its ancestors from the root
    // down. above is restored after the children, so siblings see the same chain.
    visit(iface, above);
    // A table's cells are its own business, made as they are asked for.
    if (iface->role() == QAccessible::Table)
        return;
    above.append(iface);
    // Null children are skipped.
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface *child = iface->child(i))
            Walk(child, above, visit);
    above.removeLast();
}

QString Describe(QAccessibleInterface *iface)
{
    // Text for failure messages: the object's name and class when the interface has an object,
    // otherwise "?", then the accessible name and the numeric role.
    QObject *object = iface->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(object ? object->objectName() + QLatin1Char(' ')
                    + QString::fromLatin1(object->metaObject()->className())
                    : QStringLiteral("?"))
        .arg(iface->text(QAccessible::Name))
        .arg(int(iface->role()));
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void facesAndTotal_data();
    void facesAndTotal();
    void namesFollowRollAgain();
    void digitsIgnoreTheLocale();
    void mainWindowControls();
    void everyFocusableMainControlHasAName();
    void dieButtonsDescribeThemselvesByTheirHints();
    void aboutWindowReadsAsItShows();
    void closingWindowReadsAsItShows();
    void dieButtonActionsSelectTheDie_data();
    void dieButtonActionsSelectTheDie();
    void windowsReadAsWindowsWithNamedControls_data();
    void windowsReadAsWindowsWithNamedControls();
    void selectorReadsAsIgnoringWithItsEntry();
    void chartSpeaksTheChosenTotalsChances();
    void historyRowSaysWhatIsLeftOut();
    void dieButtonsAreOneOfSevenRadioButtons();
    void rolesAndFocusStates_data();
    void rolesAndFocusStates();
    void placesAreInTheScreensPixels();

private:
    std::shared_ptr<TSoundLog> FSound;
};

void TestAccessibleNames::init()
{
    // Each test function gets a fresh main window and a fresh sound log.
    FSound = StartTestProgram();
}

void TestAccessibleNames::cleanup()
{
    // Every program window is destroyed after each test function, so none carries over to the
    // next.
    DestroyProgramWindows();
}

using Values = std::vector<std::uint32_t>;

void TestAccessibleNames::facesAndTotal_data()
{
    QTest::addColumn<uint>("sides");
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("adjust");
    QTest::addColumn<int>("ignoring");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("total");

    QTest::newRow("one die") << 6u << Values { 4 } << 0 << 0 << QStringList { "die 1 of 1: 4" }
                             << "total 4";
    // Rolls of 14, 3 and 19 on d20, ignoring highest and lowest: 3 and 19 are left out, and the
    // total is the 14 that remains.
    QTest::newRow("highest + lowest")
        << 20u << Values { 14, 3, 19 } << 0 << 3
        << QStringList { "die 1 of 3: 14", "die 2 of 3: 3, left out", "die 3 of 3: 19, left out" }
        << "total 14";
    // The expected names leave out die 1 alone, so two dice count: 3 + 3 + the adjustment of 2
    // gives 8.
    QTest::newRow("all equal: only the first is left out")
        << 4u << Values { 3, 3, 3 } << 2 << 3
        << QStringList { "die 1 of 3: 3, left out", "die 2 of 3: 3", "die 3 of 3: 3" } << "total 8";
    // The lower of 7 and 12 is left out: 12 + 5 = 17.
    QTest::newRow("lowest, adjusted")
        << 20u << Values { 7, 12 } << 5 << 1
        << QStringList { "die 1 of 2: 7, left out", "die 2 of 2: 12" } << "total 17";
    // Nothing is left out: 1 + 8 + 3 = 12.
    QTest::newRow("none leaves none out")
        << 8u << Values { 1, 8 } << 3 << 0 << QStringList { "die 1 of 2: 1", "die 2 of 2: 8" }
        << "total 12";
}

// The faces, in die order, say where they are, what they show and whether
// they count; the total says what it is; the window's description is the
// line Copy Roll gives.
void TestAccessibleNames::facesAndTotal()
{
    QFETCH(uint, sides);
    QFETCH(Values, values);
    QFETCH(int, adjust);
    QFETCH(int, ignoring);
    QFETCH(QStringList, names);
    QFETCH(QString, total);

    // The main window is set up first so that the new results window rolls this set-up. The count
    // is the number of wanted values.
    SetUpMainWindow(sides, int(values.size()), adjust, ignoring);
    // The seed is found after set-up and set just before the window is made, because the window
    // has already rolled when the checks read it.
    const std::uint32_t seed = SeedFor(sides, values);
    QVERIFY(seed != 0);
    RandomState = seed;
    auto *form = new TResultsForm;

    QCOMPARE(FaceNames(form), names);
    for (TFaceImage *face : Faces(form))
        QCOMPARE(AccessibleRole(face), QAccessible::Graphic);
    auto *totalText = form->findChild<QLabel *>(QStringLiteral("TotalText"));
    QCOMPARE(AccessibleText(totalText, QAccessible::Name), total);
    // The shown total lacks the "total " prefix that the spoken name adds.
    QCOMPARE(QStringLiteral("total ") + totalText->text(), total);

    // Built the way TSetUp::Request builds it: a single die leaves nothing out.
    const TRollRequest request { sides, std::uint32_t(values.size()), std::uint32_t(adjust),
        TIgnoreMode(values.size() >= 2 ? ignoring : 0) };
    // The window's description must equal the roll line scored from the same values.
    QCOMPARE(AccessibleText(form, QAccessible::Description),
        RollLine(request, ScoreRoll(request, values)));
    QCOMPARE(AccessibleText(form, QAccessible::Name), form->windowTitle());
    QCOMPARE(AccessibleRole(form), QAccessible::Window);
}

void TestAccessibleNames::namesFollowRollAgain()
{
    // Three d10 with ignoring choice 2, which the request below gives as imHighest.
    SetUpMainWindow(10, 3, 0, 2);
    RandomState = 99;
    auto *form = new TResultsForm;
    auto *rollAgain = form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));
    auto *totalText = form->findChild<QLabel *>(QStringLiteral("TotalText"));
    const TRollRequest request { 10, 3, 0, imHighest };
    QStringList descriptions;
    for (int round = 0; round < 10; ++round) {
        // Looks at the next roll, then restores the random state so that Roll Again draws the same
        // values.
        const std::uint32_t state = RandomState;
        const TRollResult roll = MakeRoll(request);
        RandomState = state;
        rollAgain->click();

        QStringList expected;
        for (std::size_t i = 0; i < 3; ++i)
            expected << QStringLiteral("die %1 of 3: %2%3")
                            .arg(i + 1)
                            .arg(roll.Values[i])
                            .arg(roll.LeftOut[i] ? ", left out" : "");
        QCOMPARE(FaceNames(form), expected);
        QCOMPARE(AccessibleText(totalText, QAccessible::Name),
            QStringLiteral("total %1").arg(roll.Total));
        descriptions << AccessibleText(form, QAccessible::Description);
        QCOMPARE(descriptions.last(), RollLine(request, roll));
    }
    // Ten rounds must give at least two different descriptions, which shows that the names follow
    // each roll instead of keeping the first.
    descriptions.removeDuplicates();
    QVERIFY(descriptions.size() > 1);
}

void TestAccessibleNames::digitsIgnoreTheLocale()
{
    const QLocale saved;
    // The window is made and read under an Arabic locale, and the locale is restored before any
    // check runs. A failing check returns early, so restoring it later could be skipped.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    SetUpMainWindow(100, 30, 0, 0);
    auto *form = new TResultsForm;
    const QStringList names = FaceNames(form);
    const QString description = AccessibleText(form, QAccessible::Description);
    const QString total
        = AccessibleText(form->findChild<QLabel *>(QStringLiteral("TotalText")), QAccessible::Name);
    QLocale::setDefault(saved);

    QCOMPARE(names.size(), 30);
    // Faces of 1 to 100 need one to three ASCII digits, and the die numbers must run from 1 to 30
    // in order.
    const QRegularExpression face(QStringLiteral("^die ([0-9]+) of 30: [0-9]{1,3}$"));
    for (int i = 0; i < names.size(); ++i) {
        const QRegularExpressionMatch match = face.match(names[i]);
        QVERIFY2(match.hasMatch(), qPrintable(names[i]));
        QCOMPARE(match.captured(1).toInt(), i + 1);
    }
    QVERIFY2(QRegularExpression(QStringLiteral("^total [0-9]+$")).match(total).hasMatch(),
        qPrintable(total));
    // The description may hold no native digits or group separators either.
    QVERIFY2(QRegularExpression(QStringLiteral("^Rolling 30xd100: [0-9, ]+ = [0-9]+$"))
                 .match(description)
                 .hasMatch(),
        qPrintable(description));
}

// The boxes take their labels' words, without the colon; the labels name
// them to a screen reader that follows label relations, too.
void TestAccessibleNames::mainWindowControls()
{
    // A count of 2, which the Value check below reads back as "2".
    MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"))->setValue(2);
    const QList<std::pair<const char *, const char *>> pairs { { "RollCountLabel",
                                                                   "NumToRollSpin" },
        { "AdjustTotalLabel", "AdjustTotalSpin" }, { "IgnoringLabel", "IgnoringCombo" } };
    const QStringList names { "Number to roll", "Adjust total by", "Ignoring" };
    for (int i = 0; i < pairs.size(); ++i) {
        auto *label = MainForm->findChild<QLabel *>(QString::fromLatin1(pairs[i].first));
        auto *control = MainForm->findChild<QWidget *>(QString::fromLatin1(pairs[i].second));
        QCOMPARE(control->accessibleName(), names[i]);
        QCOMPARE(label->text(), names[i] + QLatin1Char(':'));
        // The buddy ties the label to its control, and the Label relation must list exactly that
        // label.
        QCOMPARE(label->buddy(), control);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        const auto labelled = iface->relations(QAccessible::Label);
        QCOMPARE(labelled.size(), 1);
        QCOMPARE(labelled.first().first->object(), label);
    }
    auto *count = MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"));
    QCOMPARE(AccessibleText(count, QAccessible::Name), QStringLiteral("Number to roll"));
    QCOMPARE(AccessibleText(count, QAccessible::Value), QStringLiteral("2"));
    auto *adjust = MainForm->findChild<QSpinBox *>(QStringLiteral("AdjustTotalSpin"));
    QCOMPARE(AccessibleText(adjust, QAccessible::Name), QStringLiteral("Adjust total by"));
    // The selector's text field, where a screen reader lands with it.
    auto *ignoring = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"));
    QCOMPARE(AccessibleText(ignoring->lineEdit(), QAccessible::Name), QStringLiteral("Ignoring"));
    // With no choice made, the selector's value reads "none".
    QCOMPARE(AccessibleText(ignoring, QAccessible::Value), QStringLiteral("none"));
}

void TestAccessibleNames::everyFocusableMainControlHasAName()
{
    MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"))->setValue(2);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    int focusable = 0;
    for (QWidget *widget : MainForm->findChildren<QWidget *>()) {
        // A spin box's own text field is no object of its own to a screen
        // reader: the box speaks for it.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(MainForm)
            || qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
            continue;
        // Only controls that Tab can reach and that are visible within the main window are
        // counted. Each must have a non-blank name, and a failure names the control and its class.
        ++focusable;
        QVERIFY2(!AccessibleText(widget, QAccessible::Name).trimmed().isEmpty(),
            qPrintable(widget->objectName() + QStringLiteral(" of class ")
                + QString::fromLatin1(widget->metaObject()->className())));
    }
    // Count, adjustment, selector and its text field, Roll and Exit.
    QCOMPARE(focusable, 6);
}

void TestAccessibleNames::dieButtonsDescribeThemselvesByTheirHints()
{
    const QList<QAbstractButton *> dice
        = MainForm->findChild<QButtonGroup *>(QStringLiteral("DiceGroup"))->buttons();
    // Seven buttons, one for each die the data rows use: 4, 6, 8, 10, 12, 20 and 100.
    QCOMPARE(dice.size(), 7);
    for (QAbstractButton *die : dice) {
        QCOMPARE(AccessibleText(die, QAccessible::Name), die->text());
        QCOMPARE(die->accessibleDescription(), die->toolTip());
        QCOMPARE(AccessibleText(die, QAccessible::Description), die->toolTip());
    }
    // The hints stay the listed ones.
    QCOMPARE(MainForm->findChild<QAbstractButton *>(QStringLiteral("D100Button"))->toolTip(),
        QStringLiteral("percentile dice"));

    auto *roll = MainForm->findChild<QPushButton *>(QStringLiteral("RollButton"));
    auto *exit = MainForm->findChild<QPushButton *>(QStringLiteral("CloseButton"));
    // Roll's hint changes with the die, so its description is checked again after each choice. The
    // loop ends on d6.
    for (uint sides : { 4u, 20u, 100u, 6u }) {
        MainForm->findChild<QAbstractButton *>(QStringLiteral("D%1Button").arg(sides))->click();
        QCOMPARE(roll->accessibleDescription(), roll->toolTip());
        QCOMPARE(AccessibleText(roll, QAccessible::Name), roll->text());
    }
    QCOMPARE(exit->accessibleDescription(), QStringLiteral("Exit Pipscast"));
    QCOMPARE(exit->toolTip(), QStringLiteral("Exit Pipscast"));
}

void TestAccessibleNames::aboutWindowReadsAsItShows()
{
    // Made on the stack and never shown; the accessible texts are read from widgets that are not
    // on screen.
    TSplashForm about;
    CheckReadsAsShown(&about);
    // The logo shows the program's name.
    auto *logo = about.findChild<QLabel *>(QStringLiteral("LogoImage"));
    QCOMPARE(AccessibleText(logo, QAccessible::Name), QStringLiteral("Pipscast"));
    QCOMPARE(AccessibleText(&about, QAccessible::Name), QStringLiteral("Pipscast"));
    QCOMPARE(AccessibleText(
                 about.findChild<QLabel *>(QStringLiteral("PurposeLabel")), QAccessible::Name),
        QStringLiteral("The Random Dice Roll Generator"));
}

void TestAccessibleNames::closingWindowReadsAsItShows()
{
    TDiceClose closing(96);
    CheckReadsAsShown(&closing);
    QCOMPARE(
        AccessibleText(closing.findChild<QLabel *>(QStringLiteral("Label2")), QAccessible::Name),
        QStringLiteral("try some of the other Orvane products"));
    QCOMPARE(AccessibleText(
                 closing.findChild<QPushButton *>(QStringLiteral("butExit")), QAccessible::Name),
        QStringLiteral("Exit"));
}

void TestAccessibleNames::dieButtonActionsSelectTheDie_data()
{
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("sides");

    for (uint sides : { 4u, 6u, 8u, 10u, 12u, 20u, 100u })
        QTest::addRow("d%u", sides) << (sides == 20u ? 8u : 20u) << sides;
    QTest::newRow("the selected die again") << 12u << 12u;
}

// Whatever action an assistive tool runs on a die button, the die is
// chosen as by a mouse click: its button alone shows down, and the set-up
// rules follow (the Roll caption, the adjustment's range, the count back
// to one and the next roll's die).
void TestAccessibleNames::dieButtonActionsSelectTheDie()
{
    QFETCH(uint, from);
    QFETCH(uint, sides);

    const QList<QAbstractButton *> dice
        = MainForm->findChild<QButtonGroup *>(QStringLiteral("DiceGroup"))->buttons();
    auto *button = MainForm->findChild<QAbstractButton *>(QStringLiteral("D%1Button").arg(sides));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    // The button must offer both press and toggle, and every action it offers is then tried in
    // turn.
    QVERIFY(iface && iface->actionInterface());
    const QStringList actions = iface->actionInterface()->actionNames();
    QVERIFY2(
        actions.contains(QAccessibleActionInterface::pressAction()), qPrintable(actions.join('|')));
    QVERIFY2(actions.contains(QAccessibleActionInterface::toggleAction()),
        qPrintable(actions.join('|')));

    auto *count = MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"));
    auto *adjust = MainForm->findChild<QSpinBox *>(QStringLiteral("AdjustTotalSpin"));
    auto *roll = MainForm->findChild<QPushButton *>(QStringLiteral("RollButton"));
    for (const QString &action : actions) {
        // Each action starts from a set-up that is not the default (three dice, adjusted by 2,
        // with an ignoring choice), so the resets to count 1 and adjustment 0 can be seen.
        SetUpMainWindow(from, 3, 2, 1);
        iface->actionInterface()->doAction(action);

        QStringList down;
        for (QAbstractButton *die : dice)
            if (die->isChecked())
                down << die->text();
        QCOMPARE(down, QStringList { QStringLiteral("d%1").arg(sides) });
        QCOMPARE(bool(iface->state().checked), true);
        QCOMPARE(roll->text(), QStringLiteral("Roll d%1").arg(sides));
        QCOMPARE(count->value(), 1);
        QCOMPARE(adjust->value(), 0);
        // The adjustment's range follows the die, up to sides - 1 (19 for d20), and the adjustment
        // is disabled for d100.
        QCOMPARE(adjust->maximum(), int(sides) - 1);
        QCOMPARE(adjust->isEnabled(), sides != 100);
        // A roll shows that the chosen die reaches the results window's title.
        TResultsForm *form = RollFromMainWindow();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Rolling d%1").arg(sides));
        form->close();
    }
    // Another die's action lets this one up.
    QAccessibleInterface *other = QAccessible::queryAccessibleInterface(
        MainForm->findChild<QAbstractButton *>(QStringLiteral("D%1Button").arg(from)));
    // Toggling the starting die lets this one up unless both are the same die, and Roll then names
    // the starting die.
    other->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!iface->state().checked || from == sides);
    QCOMPARE(roll->text(), QStringLiteral("Roll d%1").arg(from));
}

void TestAccessibleNames::windowsReadAsWindowsWithNamedControls_data()
{
    QTest::addColumn<QString>("window");
    // One row for each kind of window; the final else below takes "closing".
    for (const char *window : { "main", "results", "history", "odds", "about", "closing" })
        QTest::newRow(window) << window;
}

// Every window reads as a window (or a dialog) with its title; between it
// and its controls stands no unnamed frame, filler, panel or group; and no
// name starts or ends with blanks.
void TestAccessibleNames::windowsReadAsWindowsWithNamedControls()
{
    QFETCH(QString, window);

    // Three d20, adjusted by 2, with ignoring choice 3.
    SetUpMainWindow(20, 3, 2, 3);
    // owned holds the dialogs made here; the other windows belong to the program and are destroyed
    // in cleanup.
    std::unique_ptr<QWidget> owned;
    QWidget *form = nullptr;
    if (window == QLatin1String("main")) {
        form = MainForm;
    } else if (window == QLatin1String("results")) {
        form = RollFromMainWindow();
    } else if (window == QLatin1String("history")) {
        // A roll first, so the history has a row to show.
        RollFromMainWindow();
        ProgramWindows().ShowRollHistory();
        form = ProgramWindows().History();
    } else if (window == QLatin1String("odds")) {
        // The odds of the main window's set-up, with 30 as the total to mark.
        form = ProgramWindows().ShowRollOdds(MainForm->ReadRollRequest(), 30);
    } else if (window == QLatin1String("about")) {
        owned = std::make_unique<TSplashForm>();
        form = owned.get();
    } else {
        owned = std::make_unique<TDiceClose>(96);
        form = owned.get();
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(form);
    // The about and closing windows must read as dialogs, the rest as windows.
    const bool dialog = window == QLatin1String("about") || window == QLatin1String("closing");
    QCOMPARE(top->role(), dialog ? QAccessible::Dialog : QAccessible::Window);
    QCOMPARE(top->text(QAccessible::Name), form->windowTitle());
    QVERIFY(!form->windowTitle().isEmpty());

    int controls = 0;
    QList<QAccessibleInterface *> above;
    Walk(top, above, [&](QAccessibleInterface *iface, const QList<QAccessibleInterface *> &chain) {
        // Invisible objects are not checked.
        if (iface->state().invisible)
            return;
        const QString name = iface->text(QAccessible::Name);
        QVERIFY2(name == name.trimmed(), qPrintable(Describe(iface)));
        const QAccessible::Role role = iface->role();
        // A container with children must have a name and must not have the Client or Border role.
        const bool container = role == QAccessible::Client || role == QAccessible::Border
            || role == QAccessible::Pane || role == QAccessible::Grouping;
        if (container && iface->childCount() > 0) {
            QVERIFY2(!name.isEmpty(), qPrintable(Describe(iface)));
            QVERIFY2(role != QAccessible::Client && role != QAccessible::Border,
                qPrintable(Describe(iface)));
        }
        // A focusable object below the top counts as a control, and at least one is required so
        // that an empty tree cannot pass.
        if (!chain.isEmpty() && iface->state().focusable)
            ++controls;
    });
    QVERIFY(controls > 0);
}

// The selector is announced by its label's word, its entry as its value,
// whatever entry is chosen or typed.
void TestAccessibleNames::selectorReadsAsIgnoringWithItsEntry()
{
    auto *combo = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ignoring"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("none"));

    // Three d6 with ignoring choice 3, which reads as "highest + lowest roll". The selector is
    // then editable.
    SetUpMainWindow(6, 3, 0, 3);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ignoring"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("highest + lowest roll"));
    QVERIFY(iface->state().editable);

    // Typed text becomes the value, not only a chosen entry.
    combo->lineEdit()->setText(QStringLiteral("lowest"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ignoring"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("lowest"));

    // Its text field, spoken with it, carries the same name.
    QCOMPARE(AccessibleText(combo->lineEdit(), QAccessible::Name), QStringLiteral("Ignoring"));
    // The drop-down list is still offered.
    QVERIFY(iface->actionInterface());
    // The show-menu action must open the list; QTRY_VERIFY waits for the popup, which is then
    // hidden again.
    iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(combo->view()->isVisible());
    combo->hidePopup();
}

// The chart, which has the keyboard when the odds open, speaks the chosen
// total with its chances of exactly, at least and at most, as the labels
// beside it show them, and follows the arrow keys.
void TestAccessibleNames::chartSpeaksTheChosenTotalsChances()
{
    // Four d6, leaving the lowest out, so the totals run from 3 to 18. The chart starts on the
    // marked total, 15.
    TOddsForm *odds = ProgramWindows().ShowRollOdds(TRollRequest { 6, 4, 0, imLowest }, 15);
    odds->show();
    QVERIFY(QTest::qWaitForWindowExposed(odds));
    // Worked out on a thread of their own.
    QTRY_VERIFY(!odds->WaitingForOdds());
    auto *chart = odds->findChild<QWidget *>(QStringLiteral("OddsChart"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chart);
    QCOMPARE(iface->role(), QAccessible::Chart);
    QVERIFY(!iface->text(QAccessible::Description).isEmpty());

    // The expected name is built from the window's own odds with ChanceText's formatting, so the
    // check is of the wording, not of the arithmetic.
    const auto expected = [odds](int total) {
        return QStringLiteral("Total %1: exactly %2, at least %3, at most %4")
            .arg(total)
            .arg(ChanceText(odds->Odds().Exactly(std::uint32_t(total))),
                ChanceText(odds->Odds().AtLeast(std::uint32_t(total))),
                ChanceText(odds->Odds().AtMost(std::uint32_t(total))));
    };
    QCOMPARE(iface->text(QAccessible::Name), expected(15));
    QVERIFY(iface->text(QAccessible::Name).contains(TextOfLabel(odds, "AtLeastText")));
    QVERIFY(iface->text(QAccessible::Name).contains(TextOfLabel(odds, "AtMostText")));

    chart->setFocus();
    // Right moves one total up (15 to 16), and Home moves to the least total, 3, with three dice
    // counted.
    QTest::keyClick(chart, Qt::Key_Right);
    QCOMPARE(iface->text(QAccessible::Name), expected(16));
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(iface->text(QAccessible::Name), expected(3));
    // At most 3 needs all four dice at 1: 1 in 6^4 = 1,296, which is 0.0771605%.
    QVERIFY(
        iface->text(QAccessible::Name).contains(QStringLiteral("at most 0.0771605% (1 in 1,296)")));
}

// A row of the history speaks its left-out dice in words where the shown
// line has brackets.
void TestAccessibleNames::historyRowSaysWhatIsLeftOut()
{
    // The run history is shared by the whole run, so it is cleared before and after to keep out
    // rows from other tests.
    RunHistoryModel().Clear();
    const TRollRequest request { 20, 3, 0, imHighestLowest };
    RunHistoryModel().Add(0, request, { 14, 3, 19 });
    // Added last, this roll appears in row 0: the expected rows list the newest first.
    RunHistoryModel().Add(0, TRollRequest { 6, 1, 2, imNone }, { 4 });
    ProgramWindows().ShowRollHistory();
    auto *view = ProgramWindows().History()->findChild<QTableView *>(QStringLiteral("HistoryView"));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    QVERIFY(table && table->tableInterface());

    QStringList rows;
    for (int row = 0; row < 2; ++row) {
        // Column 1 holds the roll line.
        QAccessibleInterface *cell = table->tableInterface()->cellAt(row, 1);
        QVERIFY(cell);
        rows << cell->text(QAccessible::Name);
    }
    // d6+2 rolling 4 gives 6. The left-out 3 and 19 are spoken as "left out" where the shown text
    // puts them in brackets.
    QCOMPARE(rows,
        (QStringList { "Rolling d6+2: 4, total 6",
            "Rolling 3xd20 ignoring highest + lowest roll: 14, 3 left out, 19 left out, total "
            "14" }));
    // Shown, the line keeps its brackets.
    QCOMPARE(view->model()->index(1, 1).data().toString(),
        QStringLiteral("Rolling 3xd20 ignoring highest + lowest roll: 14, [3], [19] = 14"));
    RunHistoryModel().Clear();
}

void TestAccessibleNames::dieButtonsAreOneOfSevenRadioButtons()
{
    const QList<QAbstractButton *> dice
        = MainForm->findChild<QButtonGroup *>(QStringLiteral("DiceGroup"))->buttons();
    QCOMPARE(dice.size(), 7);
    // With d12 chosen, exactly one button, that one, must report checked.
    MainForm->findChild<QAbstractButton *>(QStringLiteral("D12Button"))->click();
    for (QAbstractButton *die : dice) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(die);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), die->text() == QLatin1String("d12"));
        // Still out of the Tab chain, with no access key.
        QVERIFY(!iface->state().focusable);
        QVERIFY(!die->text().contains(QLatin1Char('&')));
    }
}

void TestAccessibleNames::rolesAndFocusStates_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("charts");
    QTest::newRow("main") << "main" << 0;
    QTest::newRow("odds") << "odds" << 1;
    QTest::newRow("expression") << "expression" << 0;
    QTest::newRow("statistics") << "statistics" << 2;
}

// Charts read as charts, and a label is focusable to a screen reader only
// when Tab can reach it: the labels whose words the mouse can select take a
// click's focus, not Tab's.
void TestAccessibleNames::rolesAndFocusStates()
{
    QFETCH(QString, window);
    QFETCH(int, charts);

    // A roll first, so the history has a roll for the windows to reflect.
    RollFromMainWindow();
    QWidget *form = MainForm;
    if (window == QLatin1String("odds")) {
        // Three d6 with nothing left out.
        form = ProgramWindows().ShowRollOdds({ 6, 3, 0, imNone });
    } else if (window == QLatin1String("expression")) {
        form = ProgramWindows().ShowExpression();
    } else if (window == QLatin1String("statistics")) {
        ProgramWindows().ShowStatistics();
        form = ProgramWindows().Statistics();
    }
    int chartsSeen = 0;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        // Charts are found by class names that end in "Chart". Each must report the Chart role,
        // and their count must match the row.
        if (!QByteArray(widget->metaObject()->className()).endsWith("Chart"))
            continue;
        ++chartsSeen;
        QCOMPARE(AccessibleRole(widget), QAccessible::Chart);
    }
    QCOMPARE(chartsSeen, charts);
    for (QLabel *label : form->findChildren<QLabel *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
        // A label reports focusable to assistive tools exactly when its focus policy includes Tab.
        QVERIFY2(bool(iface->state().focusable) == bool(label->focusPolicy() & Qt::TabFocus),
            qPrintable(label->objectName()));
        // Still read as shown.
        if (label->accessibleName().isEmpty() && !label->text().isEmpty()
            && !label->text().contains(QLatin1Char('&')) && !Qt::mightBeRichText(label->text()))
            QCOMPARE(iface->text(QAccessible::Name).trimmed(), label->text().trimmed());
    }
}

// Run at a scale factor of 1 and of 2 (ctest's tst_accessiblenames_2x): the
// places told to the accessibility bus are the screen's pixels, and a point
// of the screen maps back to the control under it.
void TestAccessibleNames::placesAreInTheScreensPixels()
{
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    // The window's pixel ratio must be 2 when QT_SCALE_FACTOR is set and 1 otherwise.
    const qreal factor = MainForm->windowHandle()->devicePixelRatio();
    QCOMPARE(factor, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? 2.0 : 1.0);
    for (const char *name : { "RollButton", "D20Button", "NumToRollSpin" }) {
        QWidget *control = MainForm->findChild<QWidget *>(QString::fromLatin1(name));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        const QRect logical = iface->rect();
        // Example at factor 2: a logical rect at (10, 20) of size 80x30 becomes (20, 40) of size
        // 160x60.
        const QRect device = AccessibleScreenRect(iface, logical);
        // The offscreen screen starts at 0, 0: its pixels are the logical
        // ones times the factor.
        QCOMPARE(device,
            QRect((QPointF(logical.topLeft()) * factor).toPoint(),
                (QSizeF(logical.size()) * factor).toSize()));
        QCOMPARE(device.size(), control->size() * factor);
        // Mapping the device centre back to logical coordinates must land on the control or one of
        // its children.
        const QPoint back = AccessibleLogicalPoint(iface, device.center());
        QWidget *under = QApplication::widgetAt(back);
        QVERIFY2(under == control || control->isAncestorOf(under), name);
    }
    // The window itself.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(MainForm);
    // The window's own rect scales by the same factor.
    QCOMPARE(AccessibleScreenRect(window, window->rect()).size(), MainForm->size() * factor);
}

// Runs the tests under the program's application object, offscreen unless a platform is named.
PIPSCAST_TEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
