/*
 * Tests that a results window copies the line of its latest roll to the clipboard by Ctrl+C, by
 * its "Copy Roll" action and by that item in its right-click menu, and that copying leaves the
 * window's focus, keys and sound as they were. init starts the program afresh with a fixed random
 * state and a leftover clipboard text, so a test that copies nothing still sees "left over";
 * cleanup destroys every program window. Each expected line is RollLine applied to the request and
 * to the roll NextRoll gives, read before the window makes that roll. ContextMenuOn reads a menu
 * from a zero-delay timer, because the menu runs its own loop.
 */
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RollLine.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace {

QString Clipboard()
{
    return QGuiApplication::clipboard()->text();
}

// The total as the TotalText label shows it; the copied line must end with " = " and this text.
QString TotalOf(QWidget *form)
{
    return form->findChild<QLabel *>(QStringLiteral("TotalText"))->text();
}

// What a right-click on a widget brings up: the texts of the popup menu's
// items (separators as "-"), or "no menu". The menu runs its own loop, so
// it is read and closed from a timer; chooseCopy picks "Copy Roll" instead
// of closing it.
QStringList ContextMenuOn(QWidget *widget, bool chooseCopy = false)
{
    // Kept if the timer finds no popup, so a window that shows no menu gives this text instead of
    // an empty list.
    QStringList items { QStringLiteral("no menu") };
    // With zero delay the timer fires inside the menu's own loop once the menu is up, while
    // sendEvent below has not yet returned.
    QTimer::singleShot(0, widget, [&items, chooseCopy] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        items.clear();
        QAction *copy = nullptr;
        for (QAction *action : menu->actions()) {
            // Texts are taken as they stand, access keys included, so the match on "Copy Roll"
            // needs the item to have no ampersand.
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QLatin1String("Copy Roll"))
                copy = action;
        }
        // Return on the active item triggers it and closes the menu; with no such item the menu is
        // closed anyway, so its loop ends either way.
        if (chooseCopy && copy) {
            menu->setActiveAction(copy);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    // The event a right-click makes; the window shows its menu from it.
    const QPoint pos = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    // If the window runs the menu in its own loop, this returns only after the timer has closed
    // it.
    QApplication::sendEvent(widget, &event);
    // Lets the timer run when no menu came up, so it fires before items, which it holds by
    // reference, goes out of scope.
    QCoreApplication::processEvents();
    return items;
}

} // namespace

class TestCopyRoll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlCCopiesTheLine_data();
    void ctrlCCopiesTheLine();
    void copiesTheLatestRollOfItsOwnWindow();
    void contextMenuEverywhereInTheWindow();
    void contextMenuCopies();
    void keysOfTheWindowStayAsTheyWere();
    void enterOnCloseStillCloses();

private:
    // The sound log of the started program; SoundPlays on it counts plays, which the tests use to
    // show that a copy rolled nothing.
    std::shared_ptr<TSoundLog> FSound;
};

void TestCopyRoll::init()
{
    FSound = StartTestProgram();
    // A fixed state so that the rolls, and the lines they give, are the same on every run.
    RandomState = 12345;
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
}

void TestCopyRoll::cleanup()
{
    DestroyProgramWindows();
}

void TestCopyRoll::ctrlCCopiesTheLine_data()
{
    QTest::addColumn<uint>("sides");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("adjust");
    QTest::addColumn<int>("ignoring");
    QTest::addColumn<QString>("start");

    // As the rows show, ignoring 0 names nothing, 1 the lowest roll, 2 the highest and 3 both; for
    // example 3, 20, 0, 3 gives "Rolling 3xd20 ignoring highest + lowest roll: ".
    QTest::newRow("one die") << 6u << 1 << 0 << 0 << "Rolling d6: ";
    QTest::newRow("one die, adjusted") << 8u << 1 << 7 << 0 << "Rolling d8+7: ";
    QTest::newRow("highest + lowest")
        << 20u << 3 << 0 << 3 << "Rolling 3xd20 ignoring highest + lowest roll: ";
    QTest::newRow("lowest, adjusted")
        << 20u << 2 << 5 << 1 << "Rolling 2xd20+5 ignoring lowest roll: ";
    QTest::newRow("none of several") << 10u << 4 << 3 << 0 << "Rolling 4xd10+3: ";
    QTest::newRow("30 dice") << 100u << 30 << 0 << 2 << "Rolling 30xd100 ignoring highest roll: ";
}

// The line names the values and total the window shows, in the words of
// the core's roll line.
void TestCopyRoll::ctrlCCopiesTheLine()
{
    QFETCH(uint, sides);
    QFETCH(int, count);
    QFETCH(int, adjust);
    QFETCH(int, ignoring);
    QFETCH(QString, start);

    const TSetUp setUp { sides, count, adjust, ignoring };
    SetUpMainWindow(setUp);
    // Read before the window is made, since the window is expected to show exactly this roll.
    const TRollResult roll = NextRoll(setUp.Request());
    auto *form = new TResultsForm;
    Activate(form);
    // Counted after the window's own roll, so only a play caused by Ctrl+C would change it.
    const int plays = SoundPlays(*FSound);

    QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);

    const QString line = Clipboard();
    QCOMPARE(line, RollLine(setUp.Request(), roll));
    QVERIFY2(line.startsWith(start), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(" = ") + TotalOf(form)), qPrintable(line));
    // Values are separated by commas, so there is one fewer comma than dice: 30 dice give 29.
    QCOMPARE(line.count(QLatin1Char(',')), count - 1);
    // Copying is no roll.
    QCOMPARE(SoundPlays(*FSound), plays);
}

void TestCopyRoll::copiesTheLatestRollOfItsOwnWindow()
{
    const TSetUp setUp { 12, 5, 4, 3 };
    SetUpMainWindow(setUp);
    auto *first = new TResultsForm;
    auto *second = new TResultsForm;
    // The first window is Activated again in each round, because the copy shortcut only acts in
    // the active window.
    Activate(first);
    auto *copy = first->findChild<QAction *>(QStringLiteral("CopyRollMenuItem"));
    auto *rollAgain = first->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));

    QStringList lines;
    for (int round = 0; round < 5; ++round) {
        const TRollResult roll = NextRoll(setUp.Request());
        // The prediction comes before either click, because the second window's roll takes the
        // next value from the same random source.
        QTest::mouseClick(rollAgain, Qt::LeftButton);
        // Another window's roll in between changes nothing of this one's.
        second->findChild<QPushButton *>(QStringLiteral("RollAgainButton"))->click();
        Activate(first);
        QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), RollLine(setUp.Request(), roll));
        lines << Clipboard();
        // The action itself must give the same line as its shortcut did.
        copy->trigger();
        QCOMPARE(Clipboard(), lines.last());
    }
    // Five rolls of five d12: the same line five times would mean a stale copy.
    lines.removeDuplicates();
    QVERIFY(lines.size() > 1);
}

// Right-clicks on every part of the window, faces and buttons included,
// bring up the window's menu; the main window's own controls bring up none.
void TestCopyRoll::contextMenuEverywhereInTheWindow()
{
    SetUpMainWindow(TSetUp { 20, 3, 2, 3 });
    auto *form = new TResultsForm;
    Activate(form);
    // A child that leaves the context menu event unhandled passes it to its parent, so the form's
    // actions also come up over its labels, groups and faces.
    QCOMPARE(form->contextMenuPolicy(), Qt::ActionsContextMenu);
    auto *copy = form->findChild<QAction *>(QStringLiteral("CopyRollMenuItem"));
    QVERIFY(form->actions().contains(copy));
    QCOMPARE(copy->text(), QStringLiteral("Copy Roll"));
    QCOMPARE(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // Window context keeps Ctrl+C from copying in a results window that is not active.
    QCOMPARE(copy->shortcutContext(), Qt::WindowShortcut);

    QList<QWidget *> places { form };
    for (const char *name : { "ClientArea", "RollGroup", "Label1", "labIgnore", "GroupBoxTotal",
             "TotalText", "RollAgainButton", "CloseButton", "ResultsMenu" })
        places << form->findChild<QWidget *>(QString::fromLatin1(name));
    for (TFaceImage *face : form->findChild<QGroupBox *>(QStringLiteral("RollGroup"))
                                ->findChildren<TFaceImage *>(Qt::FindDirectChildrenOnly))
        places << face;
    // The form and the nine named controls make ten; three faces for the three dice make thirteen.
    QCOMPARE(places.size(), 10 + 3);
    for (QWidget *place : places) {
        QVERIFY(place);
        const QStringList items = ContextMenuOn(place);
        QVERIFY2(items.contains(QStringLiteral("Copy Roll")),
            qPrintable(place->objectName() + QStringLiteral(": ") + items.join(QLatin1Char('|'))));
    }
}

void TestCopyRoll::contextMenuCopies()
{
    const TSetUp setUp { 4, 30, 3, 3 };
    SetUpMainWindow(setUp);
    const TRollResult roll = NextRoll(setUp.Request());
    auto *form = new TResultsForm;
    Activate(form);
    auto *face = form->findChild<QGroupBox *>(QStringLiteral("RollGroup"))
                     ->findChildren<TFaceImage *>(Qt::FindDirectChildrenOnly)
                     .last();
    // Picks "Copy Roll" from the menu of the last of 30 faces instead of closing the menu.
    ContextMenuOn(face, true);
    QCOMPARE(Clipboard(), RollLine(setUp.Request(), roll));
}

// Ctrl+C leaves the focus on Close, the Tab order and Ctrl+F as they were,
// and rolls nothing.
void TestCopyRoll::keysOfTheWindowStayAsTheyWere()
{
    SetUpMainWindow(TSetUp { 6, 3, 0, 1 });
    auto *form = new TResultsForm;
    Activate(form);
    auto *close = form->findChild<QPushButton *>(QStringLiteral("CloseButton"));
    auto *rollAgain = form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));
    const QString total = TotalOf(form);
    const int plays = SoundPlays(*FSound);

    QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
    // After Activate the focus is on Close, and Ctrl+C must leave it there.
    QCOMPARE(QApplication::focusWidget(), close);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Tab moves between the two buttons only: Close to Roll again and back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rollAgain);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), rollAgain);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), close);

    QTest::keyClick(form, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(TotalOf(form), total);
    QCOMPARE(SoundPlays(*FSound), plays);
    QVERIFY(form->isVisible());

    // Enter on Roll again still rolls, and what it rolled is what Ctrl+C
    // copies next.
    rollAgain->setFocus();
    // Predicted before Return, as Roll again makes this roll.
    const TRollResult roll = NextRoll(TSetUp { 6, 3, 0, 1 }.Request());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // One play: Enter rolled exactly once.
    QCOMPARE(SoundPlays(*FSound), plays + 1);
    QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard(), RollLine(TSetUp { 6, 3, 0, 1 }.Request(), roll));
}

void TestCopyRoll::enterOnCloseStillCloses()
{
    // The QPointer becomes null once the window is deleted, which shows that Close really closed
    // it.
    QPointer<TResultsForm> form = new TResultsForm;
    Activate(form);
    QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
    // With the default single d6 the one value is also the total, so the line reads "Rolling d6: 4
    // = 4" for a 4.
    QCOMPARE(Clipboard(), QStringLiteral("Rolling d6: ") + TotalOf(form) + " = " + TotalOf(form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Deletion of the closed window is deferred; processing it here is what lets the pointer be
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
    // The clipboard keeps the line after the window has gone.
    QVERIFY(Clipboard().startsWith(QStringLiteral("Rolling d6: ")));
}

PIPSCAST_TEST_MAIN(TestCopyRoll)
#include "tst_copyroll.moc"
