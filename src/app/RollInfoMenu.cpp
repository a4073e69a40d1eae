#include "RollInfoMenu.h"

#include "WindowOpeners.h"

#include <QAction>

void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget)
{
    // The openers are looked up as an item is chosen, so the menu works
    // whenever the entry's table was set.
    auto *history = new QAction(QStringLiteral("Roll History..."), Window);
    history->setObjectName(QStringLiteral("RollHistoryMenuItem"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(history, &QAction::triggered, Window, [] {
        if (const auto &show = WindowOpeners().ShowRollHistory)
            show();
    });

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
}

void DestroyRollInfoWindows()
{
    if (const auto &destroy = WindowOpeners().DestroyOpened)
        destroy();
}
