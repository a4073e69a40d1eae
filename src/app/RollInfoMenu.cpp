#include "RollInfoMenu.h"

#include "ExpressionFormSrc.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"

#include <QAction>

void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget)
{
    auto *history = new QAction(QStringLiteral("Roll History..."), Window);
    history->setObjectName(QStringLiteral("RollHistoryMenuItem"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(history, &QAction::triggered, Window, [] { ShowRollHistory(); });

    auto *odds = new QAction(QStringLiteral("Odds..."), Window);
    odds->setObjectName(QStringLiteral("OddsMenuItem"));
    odds->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    odds->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(odds, &QAction::triggered, Window, [OddsTarget] {
        const TOddsTarget target = OddsTarget();
        ShowRollOdds(target.Request, target.Rolled);
    });

    Window->setContextMenuPolicy(Qt::ActionsContextMenu);
    Window->addAction(history);
    Window->addAction(odds);
    AddRollExpressionAction(Window);
}

void DestroyRollInfoWindows()
{
    qDeleteAll(OpenOddsWindows());
    delete ExpressionForm;
    ExpressionForm = nullptr;
    delete HistoryForm;
    HistoryForm = nullptr;
}
