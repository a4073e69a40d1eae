#pragma once

#include "OddsJob.h"
#include "RollStatistics.h"

#include <QHashFunctions>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

// The statistics of the run's history. From KeepStatisticsUpToDate on they
// take in every roll as it is recorded, so that their window opens on
// figures already made; without it they catch up when the window opens.
// The odds of a set-up are worked out on a thread of their own when it is
// first rolled (and again if the odds cache has dropped them since); its
// rolls count in the luck when they come. An emptied history empties the
// statistics; the set-ups stay for the whole run.
TRunStatistics &RunStatistics();
void KeepStatisticsUpToDate();

// Call, on Receiver's thread, each time odds come to the run's statistics,
// or to any that a TStatisticsOddsWorker serves, as long as Receiver lives.
void WhenStatisticsOddsArrive(QObject *Receiver, std::function<void()> Call);

// Works out the odds of Statistics' set-ups on threads of their own
// (TOddsJob) while it lives, and hands them to Statistics on the thread
// that made it. Destroyed, it cancels the work still running and the
// statistics work out odds at once again.
//
// Odds still not worked out after TimeLimit are given up, as the odds
// window gives them up: the set-up then has no luck, as one too large for
// odds, and is not asked for again. Without that a single expression too
// slow to work out would keep a core busy, and its counts held, for as long
// as it takes.
constexpr std::chrono::milliseconds StatisticsOddsTimeLimit { 10000 };

class TStatisticsOddsWorker
{
public:
    explicit TStatisticsOddsWorker(
        TRunStatistics &Statistics, std::chrono::milliseconds TimeLimit = StatisticsOddsTimeLimit);
    TStatisticsOddsWorker(const TStatisticsOddsWorker &) = delete;
    TStatisticsOddsWorker &operator=(const TStatisticsOddsWorker &) = delete;
    ~TStatisticsOddsWorker();

    // Jobs still working.
    std::size_t Running() const { return FJobs.size(); }

private:
    struct TKeyHash
    {
        std::size_t operator()(const QString &Key) const noexcept { return qHash(Key); }
    };

    TRunStatistics &FStatistics;
    QObject FReceiver;
    std::unordered_map<QString, std::unique_ptr<TOddsJob>, TKeyHash> FJobs;
};
