#include "WindowKit.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A window built on the kit as a tool window is, with a field to type in
// and, when asked, the shared items it lists in its menu, as its layout
// would declare them.
struct TKitWindow
{
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    QLineEdit *Field = nullptr;
    TWindowKit *Kit = nullptr;
    int History = 0;
    int Expression = 0;
    int Statistics = 0;

    explicit TKitWindow(bool Listed,
        TWindowKit::TSharedKeys Keys
        = TWindowKit::RollHistoryKey | TWindowKit::RollExpressionKey | TWindowKit::StatisticsKey)
    {
        Field = new QLineEdit(Window.get());
        (new QVBoxLayout(Window.get()))->addWidget(Field);
        if (Listed) {
            for (const auto &[name, key] : { std::pair("RollHistoryMenuItem", Qt::Key_H),
                     std::pair("RollExpressionMenuItem", Qt::Key_R),
                     std::pair("StatisticsMenuItem", Qt::Key_L) }) {
                auto *item = new QAction(QLatin1String(name), Window.get());
                item->setObjectName(QLatin1String(name));
                item->setShortcut(QKeySequence(Qt::CTRL | key));
                item->setShortcutContext(Qt::WindowShortcut);
                Window->addAction(item);
            }
        }
        TWindowOpeners openers;
        openers.ShowRollHistory = [this] { ++History; };
        openers.ShowRollExpression = [this] { ++Expression; };
        openers.ShowStatistics = [this] { ++Statistics; };
        Kit = new TWindowKit(Window.get(), openers, Keys);
        Kit->Settle();
    }

    void Show()
    {
        Window->show();
        Window->raise();
        Window->activateWindow();
        QApplication::setActiveWindow(Window.get());
        QVERIFY(QTest::qWaitForWindowActive(Window.get()));
        Field->setFocus();
    }
};

} // namespace

// The kit that the history, odds, expression and statistics windows are
// built on, on a window of its own: what it gives any new window.
class TestWindowKit : public QObject
{
    Q_OBJECT

private slots:
    void sharedKeysOpenOnce_data();
    void sharedKeysOpenOnce();
    void keysNotAskedForAreLeftAlone();
    void escapeClosesOrDoesWhatTheWindowSays();
    void closeItemIsEscape();
    void bringToFrontShowsAMinimisedWindow();
};

void TestWindowKit::sharedKeysOpenOnce_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("key");

    for (const bool listed : { false, true }) {
        const char *how = listed ? "item" : "key alone";
        QTest::addRow("Ctrl+H, %s", how) << listed << int(Qt::Key_H);
        QTest::addRow("Ctrl+R, %s", how) << listed << int(Qt::Key_R);
        QTest::addRow("Ctrl+L, %s", how) << listed << int(Qt::Key_L);
    }
}

// Whether the window lists the item or not, its key opens through the
// window's openers, once, from a text field too; a key alone adds no item.
void TestWindowKit::sharedKeysOpenOnce()
{
    QFETCH(bool, listed);
    QFETCH(int, key);

    TKitWindow window(listed);
    window.Show();
    QTest::keyClick(window.Field, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(window.History, key == Qt::Key_H ? 1 : 0);
    QCOMPARE(window.Expression, key == Qt::Key_R ? 1 : 0);
    QCOMPARE(window.Statistics, key == Qt::Key_L ? 1 : 0);
    QCOMPARE(window.Window->actions().size(), listed ? 3 : 0);
}

void TestWindowKit::keysNotAskedForAreLeftAlone()
{
    TKitWindow window(false, TWindowKit::StatisticsKey);
    window.Show();
    QTest::keyClick(window.Field, Qt::Key_H, Qt::ControlModifier);
    QTest::keyClick(window.Field, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(window.Field, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(window.History, 0);
    QCOMPARE(window.Expression, 0);
    QCOMPARE(window.Statistics, 1);
}

// Escape from a control that leaves it alone closes the window, or, when
// the window says so, does that instead.
void TestWindowKit::escapeClosesOrDoesWhatTheWindowSays()
{
    TKitWindow closing(false);
    closing.Show();
    QTest::keyClick(closing.Field, Qt::Key_Escape);
    QVERIFY(!closing.Window->isVisible());

    TKitWindow staying(false);
    int escapes = 0;
    staying.Kit->SetEscape([&escapes] { ++escapes; });
    staying.Show();
    QTest::keyClick(staying.Field, Qt::Key_Escape);
    QCOMPARE(escapes, 1);
    QVERIFY(staying.Window->isVisible());
    // With a modifier it is some other key.
    QTest::keyClick(staying.Field, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(escapes, 1);
}

// A Close item declared with Escape as its key is the same command: the key
// runs it once, and so does choosing it.
void TestWindowKit::closeItemIsEscape()
{
    auto window = std::make_unique<QWidget>();
    auto *field = new QLineEdit(window.get());
    auto *close = new QAction(QStringLiteral("Close"), window.get());
    close->setObjectName(QStringLiteral("CloseMenuItem"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    window->addAction(close);
    auto *kit = new TWindowKit(window.get(), {}, {});
    int escapes = 0;
    kit->SetEscape([&escapes] { ++escapes; });
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(escapes, 1);
    close->trigger();
    QCOMPARE(escapes, 2);
}

void TestWindowKit::bringToFrontShowsAMinimisedWindow()
{
    TKitWindow window(false);
    window.Window->showMinimized();
    QVERIFY(window.Window->isMinimized());
    BringToFront(window.Window.get());
    QVERIFY(window.Window->isVisible());
    QVERIFY(!window.Window->isMinimized());

    TKitWindow hidden(false);
    BringToFront(hidden.Window.get());
    QVERIFY(hidden.Window->isVisible());
}

QTEST_MAIN(TestWindowKit)
#include "tst_windowkit.moc"
