/*
 * Each item is built by NewItem, which makes the window the action's parent and adds it to the
 * window's own actions, and is then connected to a lambda that opens its window through
 * ProgramWindows(). The odds item calls OddsTarget only when triggered, so it reads the window's
 * request and roll as they are at that moment.
 */
#include "RollInfoMenu.h"

#include "ProgramWindows.h"

#include <QAction>

namespace {

QAction *NewItem(QWidget *Window, const QString &Text, const QString &Name, int Key)
{
    auto *item = new QAction(Text, Window);
    item->setObjectName(Name);
    item->setShortcut(QKeySequence(Qt::CTRL | Key));
    // With WindowShortcut the key works only while this window is the active one, so each window
    // holding these items answers its own keys.
    item->setShortcutContext(Qt::WindowShortcut);
    Window->addAction(item);
    return item;
}

} // namespace

void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget)
{
    // This policy is what turns the actions added below into the window's context menu.
    Window->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(NewItem(Window, QStringLiteral("Roll History..."),
                         QStringLiteral("RollHistoryMenuItem"), Qt::Key_H),
        &QAction::triggered, Window, [] { ProgramWindows().ShowRollHistory(); });
    QObject::connect(
        NewItem(Window, QStringLiteral("Odds..."), QStringLiteral("OddsMenuItem"), Qt::Key_D),
        &QAction::triggered, Window, [OddsTarget = std::move(OddsTarget)] {
            const TOddsTarget target = OddsTarget();
            ProgramWindows().ShowRollOdds(target.Request, target.Rolled);
        });
    QObject::connect(NewItem(Window, QStringLiteral("Roll Expression..."),
                         QStringLiteral("RollExpressionMenuItem"), Qt::Key_R),
        &QAction::triggered, Window, [] { ProgramWindows().ShowRollExpression(); });
    QObject::connect(NewItem(Window, QStringLiteral("Statistics..."),
                         QStringLiteral("StatisticsMenuItem"), Qt::Key_L),
        &QAction::triggered, Window, [] { ProgramWindows().ShowStatistics(); });
}
