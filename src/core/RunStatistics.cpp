/*
 * Ties the run's statistics to the run's history and works out the odds of set-ups away from the
 * calling thread. RunStatistics makes the statistics once, together with a worker that serves
 * their odds requests and a connection that clears them when the history is reset.
 * KeepStatisticsUpToDate then feeds them each inserted row. Odds that arrive, or that are given up
 * after the time limit, go to the statistics and are then announced to every listener whose
 * receiver still lives.
 */
#include "RunStatistics.h"

#include "RunHistory.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<QPointer<QObject>, std::function<void()>>> &OddsListeners()
{
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
    return listeners;
}

void TellOddsArrived()
{
    auto &listeners = OddsListeners();
    // Drops listeners whose receiver has been destroyed, since their QPointer has turned null.
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                        [](const auto &listener) { return !listener.first; }),
        listeners.end());
    // A call may add listeners.
    const auto calls = listeners;
    for (const auto &listener : calls)
        if (listener.first)
            listener.second();
}

} // namespace

void WhenStatisticsOddsArrive(QObject *Receiver, std::function<void()> Call)
{
    OddsListeners().emplace_back(Receiver, std::move(Call));
}

TStatisticsOddsWorker::TStatisticsOddsWorker(
    TRunStatistics &Statistics, std::chrono::milliseconds TimeLimit)
    : FStatistics(Statistics)
{
    FStatistics.SetOddsAsker([this, TimeLimit](const TSetUpKey &Key, TSetUpOddsWork Work) {
        const QString name = SetUpKeyText(Key);
        auto job = std::make_unique<TOddsJob>();
        // Kept as a raw pointer so the timer can tell this job from a later job of the same
        // set-up.
        const TOddsJob *started = job.get();
        job->Start<std::optional<TTotalOdds>>(
            std::move(Work), &FReceiver, [this, Key, name](const std::optional<TTotalOdds> &Odds) {
                FStatistics.ProvideOdds(Key, Odds);
                FJobs.erase(name);
                TellOddsArrived();
            });
        // Replaces any earlier job held under the same name.
        FJobs[name] = std::move(job);
        QTimer::singleShot(TimeLimit, &FReceiver, [this, Key, name, started] {
            const auto found = FJobs.find(name);
            // Finished in time, or a later job of the same set-up.
            if (found == FJobs.end() || found->second.get() != started)
                return;
            found->second->Cancel();
            FJobs.erase(found);
            FStatistics.ProvideOdds(Key, std::nullopt);
            TellOddsArrived();
        });
    });
}

TStatisticsOddsWorker::~TStatisticsOddsWorker()
{
    // Clears the asker so that no further request reaches this worker once it is gone.
    FStatistics.SetOddsAsker({});
}

TRunStatistics &RunStatistics()
{
    static TRunStatistics statistics;
    static bool following = false;
    if (!following) {
        following = true;
        static TStatisticsOddsWorker worker(statistics);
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
    // Takes in the rows recorded before the connection was made.
    catchUp();
}
