#include "RollInfoMenu.h"

#include "WindowOpeners.h"

#include <QAction>
#include <QShortcut>

namespace {

void ShowStatisticsWindow()
{
    if (const auto &show = WindowOpeners().ShowStatistics)
        show();
}

void ShowHistoryWindow()
{
    if (const auto &show = WindowOpeners().ShowRollHistory)
        show();
}

} // namespace

QAction *NewStatisticsAction(QWidget *Window, std::function<void()> Show)
{
    auto *statistics = new QAction(QStringLiteral("Statistics..."), Window);
    statistics->setObjectName(QStringLiteral("StatisticsMenuItem"));
    statistics->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    statistics->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(statistics, &QAction::triggered, Window, std::move(Show));
    return statistics;
}

void AddStatisticsKey(QWidget *Window)
{
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), Window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, Window, &ShowStatisticsWindow);
}

void AddRollHistoryKey(QWidget *Window)
{
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), Window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, Window, &ShowHistoryWindow);
}

void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget)
{
    // The openers are looked up as an item is chosen, so the menu works
    // whenever the entry's table was set.
    auto *history = new QAction(QStringLiteral("Roll History..."), Window);
    history->setObjectName(QStringLiteral("RollHistoryMenuItem"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(history, &QAction::triggered, Window, &ShowHistoryWindow);

    auto *odds = new QAction(QStringLiteral("Odds..."), Window);
    odds->setObjectName(QStringLiteral("OddsMenuItem"));
    odds->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    odds->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(odds, &QAction::triggered, Window, [OddsTarget = std::move(OddsTarget)] {
        if (const auto &show = WindowOpeners().ShowRollOdds) {
            const TOddsTarget target = OddsTarget();
            show(target.Request, target.Rolled);
        }
    });

    Window->setContextMenuPolicy(Qt::ActionsContextMenu);
    Window->addAction(history);
    Window->addAction(odds);
    AddRollExpressionAction(Window);
    Window->addAction(NewStatisticsAction(Window, &ShowStatisticsWindow));
}

QAction *AddRollExpressionAction(QWidget *Window)
{
    auto *action = new QAction(QStringLiteral("Roll Expression..."), Window);
    action->setObjectName(QStringLiteral("RollExpressionMenuItem"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, Window, [] {
        if (const auto &show = WindowOpeners().ShowRollExpression)
            show();
    });
    Window->addAction(action);
    return action;
}

void DestroyRollInfoWindows()
{
    if (const auto &destroy = WindowOpeners().DestroyOpened)
        destroy();
}
