// Figures for the statistics, not a test: 100,000 rolls of 50 different
// set-ups taken in from nothing, odds included (the figures alone, and the
// window made, shown and painted on them), the window opened on figures
// kept as the rolls came in, as the program keeps them, each interleaved
// with opening the history window on the same rolls as a yardstick; the odds of the 50
// set-ups alone; and the cost of one more roll coming into the open window,
// which must stay far below the 50 ms of 20 rolls a second. Two sets of
// set-ups: a mix drawn from the main window's range, and the 50 heaviest
// (d100, 6 to 30 dice, leaving out one die) whose odds cost the most.
// Runs on the Qt platform that the environment names; offscreen when none.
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
#include <vector>

namespace {

void Quiet(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    qt_message_output(type, context, message);
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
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

    // One more roll into the open window: taken in (by the run's follower
    // first, as in the program), shown and painted.
    auto *form = new TStatisticsForm(&model, &kept, {});
    ShowAndPaint(form);
    std::vector<double> live;
    for (int i = 0; i < 100; ++i) {
        const TRollRequest &request = setUps[std::size_t(i) % setUps.size()];
        const std::vector<std::uint32_t> values = MakeRoll(request).Values;
        QElapsedTimer timer;
        timer.start();
        model.Add(0, request, values);
        kept.CatchUp(model.History());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        form->repaint();
        live.push_back(Milliseconds(timer));
    }
    delete form;

    std::printf("%s set-ups, 100,000 rolls (medians of %d runs):\n", name, runs);
    std::printf("  odds of the 50 set-ups         %8.1f ms\n", Median(odds));
    std::printf("  figures, odds included         %8.1f ms\n", Median(figures));
    std::printf("  window opened, all from nothing %7.1f ms\n", Median(window));
    std::printf("  window opened on kept figures  %8.1f ms\n", Median(keptWindow));
    std::printf("  history window opened          %8.1f ms (yardstick)\n", Median(history));
    std::printf("  ratios to the history window   %8.2f from nothing, %.2f kept (medians of "
                "pairwise ratios)\n",
        Median(ratios), Median(keptRatios));
    std::printf("  one more roll, shown           %8.2f ms (median of 100)\n", Median(live));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Quiet);
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 11;
    Measure("Mixed", MixedSetUps(), runs);
    Measure("Heaviest", HeaviestSetUps(), runs);
    return 0;
}
