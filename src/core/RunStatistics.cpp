#include "RunStatistics.h"

#include "RunHistory.h"

TRunStatistics &RunStatistics()
{
    static TRunStatistics statistics;
    static bool following = false;
    if (!following) {
        following = true;
        // However many rolls come in before the figures are next asked for.
        QObject::connect(
            &RunHistoryModel(), &QAbstractItemModel::modelReset, [] { statistics.Clear(); });
    }
    return statistics;
}

void KeepStatisticsUpToDate()
{
    TRollHistoryModel *history = &RunHistoryModel();
    const auto catchUp = [history] { RunStatistics().CatchUp(history->History()); };
    QObject::connect(history, &QAbstractItemModel::rowsInserted, history, catchUp);
    catchUp();
}
