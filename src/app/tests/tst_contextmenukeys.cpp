#include "ContextMenuKeys.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "Pipscast1.h"
#include "ResultsFormSrc.h"
#include "RunHistory.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

// What came up as a context menu: its items, where it stood, and whether
// it closed again.
struct TMenuSeen
{
    QStringList Items; // as read, without access keys and shortcuts
    QRect Geometry;
    bool Closed = false;
};

QString ItemText(const QAction *action)
{
    QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    return text.remove(QLatin1Char('&'));
}

QStringList ItemsOf(const QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        items << ItemText(action);
    }
    return items;
}

// Runs open (which may block in the menu's own loop, or return with the
// menu up), notes the first menu that comes up and closes it by Escape.
TMenuSeen CatchMenu(const std::function<void()> &open)
{
    TMenuSeen seen;
    bool caught = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (caught || !menu || !menu->isVisible())
            return;
        caught = true;
        seen.Items = ItemsOf(menu);
        seen.Geometry = menu->geometry();
        QTest::keyClick(menu, Qt::Key_Escape);
        seen.Closed = !menu->isVisible();
    });
    poll.start();
    open();
    // Every caller expects a menu: the wait ends as soon as it is up, and
    // only a fault lets the whole minute pass.
    if (!QTest::qWaitFor([&] { return caught; }, 60000))
        return seen;
    seen.Closed
        = seen.Closed && QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 60000);
    return seen;
}

// The menu a right click in the middle of the control opens.
TMenuSeen RightClickMenu(QWidget *control)
{
    return CatchMenu([control] {
        const QPoint middle = control->rect().center();
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, middle, control->mapToGlobal(middle), Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    });
}

} // namespace

// Shift+F10 and the Menu key in every window that has a context menu: the
// menu of the focused control, as a right click on it would open, at the
// control; Escape closes the menu and leaves everything else as it was.
class TestContextMenuKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuKeysOpenTheFocusedControlsMenu_data();
    void menuKeysOpenTheFocusedControlsMenu();
    void otherKeysOpenNoMenu_data();
    void otherKeysOpenNoMenu();
    void windowsWithoutTheKeysAreLeftAlone();
    void theMenuOpensOnceForTheKeyAndItsOwnEvent();

private:
    QWidget *OpenWindow(const QString &window);
};

void TestContextMenuKeys::initTestCase()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pipscast-test-bus");
}

void TestContextMenuKeys::init()
{
    StartTestProgram();
    RunHistoryModel().Clear();
}

void TestContextMenuKeys::cleanup()
{
    DestroyProgramWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window named, opened and active; the main window is set to two dice
// so that its selector takes the keyboard.
QWidget *TestContextMenuKeys::OpenWindow(const QString &window)
{
    SetUpMainWindow(20, 2, 3, 1);
    if (window == QLatin1String("main"))
        return MainForm;
    TResultsForm *results = RollFromMainWindow();
    if (window == QLatin1String("results"))
        return results;
    if (window == QLatin1String("history")) {
        ProgramWindows().ShowRollHistory();
        return ProgramWindows().History();
    }
    TOddsForm *odds = ProgramWindows().ShowRollOdds(MainForm->ReadRollRequest(), 12);
    // Its odds come from a thread of their own; the chart shows when they
    // have come.
    if (!QTest::qWaitFor([odds] { return !odds->WaitingForOdds(); }))
        QTest::qFail("its odds never came", __FILE__, __LINE__);
    return odds;
}

void TestContextMenuKeys::menuKeysOpenTheFocusedControlsMenu_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The window's own menu, or the text field's edit menu.
    QTest::addColumn<bool>("editMenu");

    const int shift = int(Qt::ShiftModifier);
    const int none = int(Qt::NoModifier);
    const struct
    {
        const char *window;
        const char *control;
        bool editMenu;
    } places[] = {
        { "main", "NumToRollSpin", false },
        { "main", "AdjustTotalSpin", false },
        { "main", "IgnoringCombo", true },
        { "main", "RollButton", false },
        { "main", "CloseButton", false },
        { "results", "CloseButton", false },
        { "results", "RollAgainButton", false },
        { "history", "HistoryView", false },
        { "history", "RollAgainButton", false },
        { "history", "CloseButton", false },
        { "odds", "OddsChart", false },
        { "odds", "TotalSpin", true },
        { "odds", "CloseButton", false },
    };
    for (const auto &place : places) {
        QTest::addRow("%s, %s, Shift+F10", place.window, place.control)
            << place.window << place.control << int(Qt::Key_F10) << shift << place.editMenu;
        QTest::addRow("%s, %s, Menu", place.window, place.control)
            << place.window << place.control << int(Qt::Key_Menu) << none << place.editMenu;
    }
}

void TestContextMenuKeys::menuKeysOpenTheFocusedControlsMenu()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, editMenu);

    QWidget *form = OpenWindow(window);
    Activate(form);
    auto *target = form->findChild<QWidget *>(control);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus == target || target->isAncestorOf(focus));
    const int resultsBefore = OpenResultsWindows().size();
    QSignalSpy closed(MainForm, &TMainForm::Closed);

    const TMenuSeen byKey = CatchMenu(
        [&] { QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
    QVERIFY2(!byKey.Items.isEmpty(), "no menu came up");
    QVERIFY(byKey.Closed);

    if (editMenu) {
        for (const char *item : { "Copy", "Paste", "Select All" })
            QVERIFY2(
                byKey.Items.contains(QString::fromLatin1(item)), qPrintable(byKey.Items.join('|')));
    } else {
        // The window's own menu: the items a right click on the window shows.
        QStringList windowItems;
        for (QAction *action : form->actions())
            if (action->isVisible() && !action->isSeparator())
                windowItems << ItemText(action);
        QCOMPARE(byKey.Items, windowItems);
    }
    // The very menu a right click on the control opens.
    QWidget *clicked = qobject_cast<QComboBox *>(target)
        ? static_cast<QWidget *>(qobject_cast<QComboBox *>(target)->lineEdit())
        : target;
    QCOMPARE(byKey.Items, RightClickMenu(clicked).Items);

    // At the control: the menu's corner lies on it.
    const QRect onScreen(target->mapToGlobal(QPoint(0, 0)), target->size());
    QVERIFY2(onScreen.contains(byKey.Geometry.topLeft()),
        qPrintable(QStringLiteral("menu at %1,%2, control at %3,%4 %5x%6")
                       .arg(byKey.Geometry.x())
                       .arg(byKey.Geometry.y())
                       .arg(onScreen.x())
                       .arg(onScreen.y())
                       .arg(onScreen.width())
                       .arg(onScreen.height())));

    // Escape closed the menu and nothing else: the window is open with the
    // keyboard where it was, nothing was rolled and the program runs on.
    QVERIFY(form->isVisible());
    QCOMPARE(form->focusWidget(), focus);
    QCOMPARE(OpenResultsWindows().size(), resultsBefore);
    QCOMPARE(closed.count(), 0);
}

void TestContextMenuKeys::otherKeysOpenNoMenu_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    for (const char *window : { "main", "results", "history", "odds" }) {
        QTest::addRow("%s, F10 with Ctrl", window)
            << window << int(Qt::Key_F10) << int(Qt::ControlModifier);
        QTest::addRow("%s, Menu with Ctrl", window)
            << window << int(Qt::Key_Menu) << int(Qt::ControlModifier);
        // F10 alone is the main window's key for its menu bar, no context menu.
        QTest::addRow("%s, F10", window) << window << int(Qt::Key_F10) << int(Qt::NoModifier);
    }
}

void TestContextMenuKeys::otherKeysOpenNoMenu()
{
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    QWidget *form = OpenWindow(window);
    Activate(form);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    bool opened = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // Not the File menu that F10 may highlight: a context menu.
            if (!menu->parentWidget() || !qobject_cast<QMenuBar *>(menu->parentWidget()))
                opened = true;
            menu->close();
        }
    });
    poll.start(10);
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::qWait(50);
    QVERIFY(!opened);
}

// A window of the program made without the call keeps the toolkit's keys.
void TestContextMenuKeys::windowsWithoutTheKeysAreLeftAlone()
{
    QWidget plain;
    auto *button = new QPushButton(QStringLiteral("Button"), &plain);
    auto *item = new QAction(QStringLiteral("Item"), &plain);
    plain.addAction(item);
    plain.setContextMenuPolicy(Qt::ActionsContextMenu);
    Activate(&plain);
    button->setFocus();

    bool opened = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    poll.start(10);
    QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier);
    QTest::qWait(50);
    QVERIFY(!opened);
    poll.stop();

    // Once asked for, the same window has them, for controls made later too.
    InstallContextMenuKeys(&plain);
    auto *later = new QPushButton(QStringLiteral("Later"), &plain);
    later->show();
    later->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), later);
    const TMenuSeen seen
        = CatchMenu([&] { QTest::keyClick(later, Qt::Key_F10, Qt::ShiftModifier); });
    QCOMPARE(seen.Items, QStringList { "Item" });
}

// On X the Menu key also arrives as a context menu event of the keyboard's
// own, at the mouse; the menu still opens once, at the control.
void TestContextMenuKeys::theMenuOpensOnceForTheKeyAndItsOwnEvent()
{
    QWidget *form = OpenWindow(QStringLiteral("results"));
    Activate(form);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);

    int menus = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            ++menus;
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    poll.start(10);
    QTest::keyPress(focus, Qt::Key_Menu);
    // What the X platform sends after the key, while the key is still down.
    QContextMenuEvent platform(
        QContextMenuEvent::Keyboard, QPoint(1, 1), focus->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(focus, &platform);
    QTest::keyRelease(focus, Qt::Key_Menu);
    // The menu comes however long it takes; a second one would be among the
    // events already queued by then.
    QTRY_VERIFY_WITH_TIMEOUT(menus >= 1, 10000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(menus, 1);

    // Without the key, such an event opens the menu as usual.
    QApplication::sendEvent(focus, &platform);
    QTRY_VERIFY_WITH_TIMEOUT(menus >= 2, 10000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(menus, 2);
}

PIPSCAST_TEST_MAIN(TestContextMenuKeys)
#include "tst_contextmenukeys.moc"
