#include "RollInfoMenu.h"

#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "StatisticsFormSrc.h"

#include <QAction>
#include <QShortcut>

QAction *NewStatisticsAction(QWidget *Window)
{
    auto *statistics = new QAction(QStringLiteral("Statistics..."), Window);
    statistics->setObjectName(QStringLiteral("StatisticsMenuItem"));
    statistics->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    statistics->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(statistics, &QAction::triggered, Window, [] { ShowStatistics(); });
    return statistics;
}

void AddStatisticsKey(QWidget *Window)
{
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), Window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, Window, [] { ShowStatistics(); });
}

TRunStatistics &RunStatistics()
{
    // The set-ups' odds stay for the whole run; an emptied history empties
    // the figures, however many rolls come in before they are next asked for.
    static TRunStatistics statistics;
    static bool following = false;
    if (!following) {
        following = true;
        QObject::connect(
            &RollHistory(), &QAbstractItemModel::modelReset, [] { statistics.Clear(); });
    }
    return statistics;
}

void KeepStatisticsUpToDate()
{
    TRollHistoryModel *history = &RollHistory();
    const auto catchUp = [history] { RunStatistics().CatchUp(history->History()); };
    QObject::connect(history, &QAbstractItemModel::rowsInserted, history, catchUp);
    catchUp();
}

void ShowStatistics()
{
    if (!StatisticsForm)
        StatisticsForm = new TStatisticsForm(&RollHistory(), &RunStatistics(),
            [](const TRollRequest &Request, std::uint32_t Total) { ShowRollOdds(Request, Total); });
    StatisticsForm->show();
    StatisticsForm->setWindowState(StatisticsForm->windowState() & ~Qt::WindowMinimized);
    StatisticsForm->raise();
    StatisticsForm->activateWindow();
}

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
    Window->addAction(NewStatisticsAction(Window));
}

void DestroyRollInfoWindows()
{
    qDeleteAll(OpenOddsWindows());
    delete HistoryForm;
    HistoryForm = nullptr;
    delete StatisticsForm;
    StatisticsForm = nullptr;
}
