/*
 * Gives each tool window the behaviour they share. BringToFront restores and activates a window.
 * TWindowKit becomes a child of the window and filters its events for Escape. It wires the Close
 * action and the Ctrl+H, Ctrl+R and Ctrl+L keys to its own copy of the openers, and settles
 * accessibility when asked. A shared key goes to the window's named QAction when one exists, and
 * otherwise to a QShortcut that works across the whole window.
 */
#include "WindowKit.h"

#include "AccessibleControls.h"
#include "ContextMenuKeys.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

void BringToFront(QWidget *Window)
{
    Window->show();
    // Only the minimised bit is cleared, so a maximised or full-screen state is kept.
    Window->setWindowState(Window->windowState() & ~Qt::WindowMinimized);
    Window->raise();
    Window->activateWindow();
}

TWindowKit::TWindowKit(QWidget *Window, TWindowOpeners Openers, TSharedKeys Keys)
    : QObject(Window)
    , FWindow(Window)
    , FOpeners(std::move(Openers))
{
    Window->setWindowFlag(Qt::Window);
    Window->setWindowIcon(QGuiApplication::windowIcon());
    InstallContextMenuKeys(Window);

    // Escape as the window's last resort: whatever control has the
    // keyboard and leaves the key alone hands it up to here.
    Window->installEventFilter(this);
    // Only a direct child action named CloseMenuItem counts. It then runs the SetEscape handler
    // when one is set, and closes the window otherwise.
    if (auto *close
        = Window->findChild<QAction *>(QStringLiteral("CloseMenuItem"), Qt::FindDirectChildrenOnly))
        connect(close, &QAction::triggered, this, &TWindowKit::Escape);

    // The openers are looked up as a key is pressed, through the kit's own
    // copy, so that a window made without some of them still works.
    if (Keys & RollHistoryKey)
        AddSharedKey("RollHistoryMenuItem", Qt::Key_H, [this] {
            if (FOpeners.ShowRollHistory)
                FOpeners.ShowRollHistory();
        });
    if (Keys & RollExpressionKey)
        AddSharedKey("RollExpressionMenuItem", Qt::Key_R, [this] {
            if (FOpeners.ShowRollExpression)
                FOpeners.ShowRollExpression();
        });
    if (Keys & StatisticsKey)
        AddSharedKey("StatisticsMenuItem", Qt::Key_L, [this] {
            if (FOpeners.ShowStatistics)
                FOpeners.ShowStatistics();
        });
}

void TWindowKit::AddSharedKey(const char *ItemName, int Key, const std::function<void()> &Open)
{
    if (auto *item
        = FWindow->findChild<QAction *>(QLatin1String(ItemName), Qt::FindDirectChildrenOnly)) {
        connect(item, &QAction::triggered, this, Open);
        return;
    }
    // Ctrl plus the letter, live whenever this window is active, whatever child has the keyboard.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Key), FWindow);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, Open);
}

void TWindowKit::SetEscape(std::function<void()> OnEscape)
{
    FOnEscape = std::move(OnEscape);
}

void TWindowKit::Settle()
{
    SettleAccessibility(FWindow);
}

void TWindowKit::Escape()
{
    if (FOnEscape)
        FOnEscape();
    else
        FWindow->close();
}

bool TWindowKit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FWindow && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is masked out, so Escape from either keyboard is taken. Escape with
        // Shift, Ctrl or Alt passes on.
        if (key->key() == Qt::Key_Escape
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Escape();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
