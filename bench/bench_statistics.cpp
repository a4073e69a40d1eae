// Figures for the statistics, not a test.
// - 100,000 rolls of 50 different set-ups taken in from nothing, odds
//   included (the figures alone, and the window made, shown and painted on
//   them), and the window opened on figures kept as the rolls came in, as
//   the program keeps them, each interleaved with opening the history window
//   on the same rolls as a yardstick; and the odds of the 50 set-ups alone.
//   Two sets of set-ups: a mix drawn from the main window's range, and the
//   50 heaviest (d100, 6 to 30 dice, leaving out one die) whose odds cost
//   the most.
// - The cost of one more roll into runs of 10,000, 1,000,000 and 10,000,000
//   rolls (SIZES, comma-separated, names others), which must not grow with
//   the run: the roll recorded and taken into the statistics that follow the
//   history, with the statistics window closed; and with it open, the roll
//   taken in and the window redrawn on it, the most one roll can cost, since
//   the window redraws at most five times a second. The sizes are taken in
//   turns, round by round, and each is given as a ratio to the smallest,
//   the median of the round-by-round ratios. Then the heap the statistics
//   take per roll.
// Runs on the Qt platform that the environment names; offscreen when none.
#include "BenchSupport.h"
#include "HistoryFormSrc.h"
#include "RandomSource.h"
#include "RollHistoryModel.h"
#include "RollStatistics.h"
#include "StatisticsFormSrc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using Bench::Median;

void Quiet(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    qt_message_output(type, context, message);
}

double Milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Shown, exposed and painted once.
void ShowAndPaint(QWidget *form)
{
    QElapsedTimer timer;
    timer.start();
    form->show();
    while (!(form->windowHandle() && form->windowHandle()->isExposed()) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    form->repaint();
}

// With statistics made from nothing, or with those the run has kept.
double OpenStatistics(TRollHistoryModel *model, TRunStatistics *kept = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    TRunStatistics fresh;
    auto *form = new TStatisticsForm(model, kept ? kept : &fresh, {});
    ShowAndPaint(form);
    const double elapsed = Milliseconds(timer);
    delete form;
    QCoreApplication::processEvents();
    return elapsed;
}

double OpenHistory(TRollHistoryModel *model)
{
    QElapsedTimer timer;
    timer.start();
    auto *form = new THistoryForm(model, {});
    ShowAndPaint(form);
    const double elapsed = Milliseconds(timer);
    delete form;
    QCoreApplication::processEvents();
    return elapsed;
}

std::vector<TRollRequest> MixedSetUps()
{
    const std::uint32_t sides[] = { 4, 6, 8, 10, 12, 20, 100 };
    std::vector<TRollRequest> setUps;
    RandomState = 20261214u;
    while (setUps.size() < 50) {
        TRollRequest request;
        request.DiceSides = sides[RandomBelow(7)];
        request.DiceCount = 1 + RandomBelow(30);
        request.TotalAdjust = request.DiceSides == 100 ? 0 : RandomBelow(request.DiceSides);
        request.IgnoreMode = request.DiceCount >= 2 ? TIgnoreMode(RandomBelow(4)) : imNone;
        const bool known = std::any_of(setUps.begin(), setUps.end(), [&](const TRollRequest &r) {
            return r.DiceSides == request.DiceSides && r.DiceCount == request.DiceCount
                && r.TotalAdjust == request.TotalAdjust && r.IgnoreMode == request.IgnoreMode;
        });
        if (!known)
            setUps.push_back(request);
    }
    return setUps;
}

std::vector<TRollRequest> HeaviestSetUps()
{
    std::vector<TRollRequest> setUps;
    for (std::uint32_t count = 30; setUps.size() < 50; --count)
        for (TIgnoreMode mode : { imHighestLowest, imLowest })
            setUps.push_back({ 100, count, 0, mode });
    return setUps;
}

void Measure(const char *name, const std::vector<TRollRequest> &setUps, int runs)
{
    TRollHistoryModel model;
    RandomState = 45907189u;
    for (int i = 0; i < 100000; ++i) {
        const TRollRequest &request = setUps[RandomBelow(std::uint32_t(setUps.size()))];
        model.Add(0, request, MakeRoll(request).Values);
    }

    TRunStatistics kept;
    kept.CatchUp(model.History());
    std::vector<double> odds, figures, window, keptWindow, history, ratios, keptRatios;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const TRollRequest &request : setUps)
            (void)DescribeRequest(request);
        odds.push_back(Milliseconds(timer));

        timer.restart();
        TRunStatistics statistics;
        statistics.CatchUp(model.History());
        figures.push_back(Milliseconds(timer));

        const double h = OpenHistory(&model);
        const double w = OpenStatistics(&model);
        const double k = OpenStatistics(&model, &kept);
        history.push_back(h);
        window.push_back(w);
        keptWindow.push_back(k);
        ratios.push_back(w / h);
        keptRatios.push_back(k / h);
    }

    std::printf("%s set-ups, 100,000 rolls (medians of %d runs):\n", name, runs);
    std::printf("  odds of the 50 set-ups         %8.1f ms\n", Median(odds));
    std::printf("  figures, odds included         %8.1f ms\n", Median(figures));
    std::printf("  window opened, all from nothing %7.1f ms\n", Median(window));
    std::printf("  window opened on kept figures  %8.1f ms\n", Median(keptWindow));
    std::printf("  history window opened          %8.1f ms (yardstick)\n", Median(history));
    std::printf("  ratios to the history window   %8.2f from nothing, %.2f kept (medians of "
                "pairwise ratios)\n",
        Median(ratios), Median(keptRatios));
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A run of rolls, its statistics following its history roll by roll as the
// program's do, and a statistics window on it while one is wanted.
struct TRun
{
    std::size_t Rolls = 0;
    TRollHistoryModel Model;
    TRunStatistics Statistics;
    std::unique_ptr<TStatisticsForm> Form;

    explicit TRun(std::size_t rolls)
        : Rolls(rolls)
    {
        QObject::connect(&Model, &QAbstractItemModel::rowsInserted, &Model,
            [this] { Statistics.CatchUp(Model.History()); });
    }
};

void AddRoll(TRun &run, const std::vector<TRollRequest> &setUps)
{
    const TRollRequest &request = setUps[RandomBelow(std::uint32_t(setUps.size()))];
    run.Model.Add(0, request, MakeRoll(request).Values);
}

// The cost of the roll of every run, window closed or open, ROUNDS (default
// 101) rounds; printed with each run's ratio to the first.
void PrintOneMoreRoll(const char *what, std::vector<std::unique_ptr<TRun>> &runs,
    const std::vector<TRollRequest> &setUps, int rounds, bool open)
{
    std::vector<std::vector<double>> times(runs.size()), ratios(runs.size());
    for (int round = 0; round < rounds; ++round) {
        // Each run goes first in turn, so that none always follows another.
        for (std::size_t turn = 0; turn < runs.size(); ++turn) {
            const std::size_t i = (turn + std::size_t(round)) % runs.size();
            TRun &run = *runs[i];
            const Bench::TClock::time_point start = Bench::TClock::now();
            AddRoll(run, setUps);
            if (open) {
                run.Form->Refresh();
                run.Form->repaint();
            }
            times[i].push_back(Bench::Milliseconds(start) * 1000);
        }
        for (std::size_t i = 0; i < runs.size(); ++i)
            ratios[i].push_back(times[i].back() / times[0].back());
        // Whatever the rolls left for the event loop, outside the timing.
        QCoreApplication::processEvents();
    }
    std::printf("  %s\n", what);
    for (std::size_t i = 0; i < runs.size(); ++i)
        std::printf("    at %10zu rolls: median %8.1f us (min %7.1f, max %8.1f)   ratio to %zu "
                    "rolls %.2f\n",
            runs[i]->Rolls, Median(times[i]), *std::min_element(times[i].begin(), times[i].end()),
            *std::max_element(times[i].begin(), times[i].end()), runs[0]->Rolls, Median(ratios[i]));
}

void OneMoreRoll(std::vector<std::size_t> sizes, int rounds)
{
    const std::vector<TRollRequest> setUps = MixedSetUps();
    std::sort(sizes.begin(), sizes.end());
    std::vector<std::unique_ptr<TRun>> runs;
    RandomState = 20261215u;
    QElapsedTimer made;
    made.start();
    for (std::size_t size : sizes) {
        runs.push_back(std::make_unique<TRun>(size));
        while (runs.back()->Statistics.Size() < size)
            AddRoll(*runs.back(), setUps);
    }
    std::printf("One more roll, the mixed set-ups (%d rounds, the runs in turns; runs made in "
                "%.0f s):\n",
        rounds, double(made.elapsed()) / 1000);
    PrintOneMoreRoll("statistics window closed: recorded and taken into the statistics", runs,
        setUps, rounds, false);
    for (auto &run : runs) {
        run->Form
            = std::make_unique<TStatisticsForm>(&run->Model, &run->Statistics, TWindowOpeners());
        ShowAndPaint(run->Form.get());
    }
    PrintOneMoreRoll("statistics window open (offscreen): taken in and the window redrawn", runs,
        setUps, rounds, true);
    for (auto &run : runs)
        run->Form.reset();

    // The statistics of the longest run made again from its history: what
    // the heap grows by is what the statistics keep.
    const TRun &longest = *runs.back();
    const std::size_t before = HeapInUse();
    {
        auto again = std::make_unique<TRunStatistics>();
        again->CatchUp(longest.Model.History());
        const std::size_t after = HeapInUse();
        std::printf("  statistics' heap per roll: %.1f bytes over %zu rolls (%zu bytes a roll "
                    "kept, %zu spans for the chart)\n",
            double(after - before) / double(again->Size()), again->Size(),
            sizeof(TRunStatistics::TRoll), again->Spans().size());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Quiet);
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 11;
    if (runs > 0) {
        Measure("Mixed", MixedSetUps(), runs);
        Measure("Heaviest", HeaviestSetUps(), runs);
    }
    std::vector<std::size_t> sizes;
    const QString sizesText = qEnvironmentVariableIsSet("SIZES")
        ? qEnvironmentVariable("SIZES")
        : QStringLiteral("10000,1000000,10000000");
    for (const QString &size : sizesText.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes.push_back(size.toULongLong());
    const int rounds
        = qEnvironmentVariableIsSet("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 101;
    OneMoreRoll(sizes, std::max(1, rounds));
    return 0;
}
