// Figures for the odds windows' waiting, not a test: how late a 10 ms
// timer of the GUI thread runs while an odds window works out the odds of
// each expression below, from the window made to its odds shown. Each run
// is paired with a yardstick run of the same length in which nothing is
// worked out, so a busy machine shows in both; printed are the median and
// the largest lateness of every tick, both ways, and the medians of the
// runs' largest lateness and of their pairwise ratios. Beside them, for
// contrast, how long working out the same odds on the GUI thread would have
// held it. Goal: no tick later than 50 ms. The first tick of a run also
// carries the making and showing of the window, on the GUI thread.
#include "DiceExpression.h"
#include "ExpressionOdds.h"
#include "OddsCache.h"
#include "OddsFormSrc.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto Tick = std::chrono::milliseconds(10);

double Median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double Max(const std::vector<double> &samples)
{
    return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

// Runs the event loop with a 10 ms timer until Done says so (checked at
// every tick), and gives the lateness of every tick in milliseconds, and
// the time it ran.
std::vector<double> Lateness(const std::function<bool()> &Done, double &Ran)
{
    std::vector<double> late;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(Tick);
    auto last = TClock::now();
    const auto start = last;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = TClock::now();
        late.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(now - last - Tick).count()));
        last = now;
        if (Done())
            loop.quit();
    });
    timer.start();
    loop.exec();
    Ran = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    return late;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every window would bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication application(argc, argv);
    const char *runsText = std::getenv("RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 7;

    {
        // The program's first window loads fonts and styles once: a window
        // first, so that the runs measure what every window costs.
        double ran = 0;
        TOddsForm *first = ProgramWindows().ShowExpressionOdds(
            *ParseDiceExpression(QStringLiteral("d6")).Expression);
        (void)Lateness([first] { return !first->WaitingForOdds(); }, ran);
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("timer lateness on the GUI thread while an odds window works out its odds "
                "(%d runs each, each against an idle yardstick of the same length; a 10 ms "
                "timer; goal: no tick later than 50 ms)\n",
        runs);
    // Among the largest the odds take on: 1000d100 and 1000d6kh500 take
    // the longest.
    for (const char *text : { "1000d6", "100d20kh50", "105d20kh52", "500d6", "20d20kh10", "8d6!",
             "1000d10>=8", "1000d100", "1000d6kh500" }) {
        const TDiceExpression expression
            = *ParseDiceExpression(QString::fromLatin1(text)).Expression;
        std::vector<double> ticks, idleTicks, runMax, idleMax, ratios, waits, held;
        for (int run = 0; run < runs; ++run) {
            RunOddsCache().Clear();
            double ran = 0;
            TOddsForm *window = nullptr;
            bool made = false;
            const std::vector<double> late = Lateness(
                [&] {
                    // Made at the first tick, so its making counts too.
                    if (!made) {
                        made = true;
                        window = ProgramWindows().ShowExpressionOdds(expression);
                    }
                    return !window->WaitingForOdds();
                },
                ran);
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            waits.push_back(ran);
            ticks.insert(ticks.end(), late.begin(), late.end());
            runMax.push_back(Max(late));

            // The yardstick: the same time with nothing to do.
            QElapsedTimer idle;
            idle.start();
            double idleRan = 0;
            const std::vector<double> idleLate
                = Lateness([&] { return double(idle.elapsed()) >= ran; }, idleRan);
            idleTicks.insert(idleTicks.end(), idleLate.begin(), idleLate.end());
            idleMax.push_back(Max(idleLate));
            ratios.push_back((Max(late) + 1) / (Max(idleLate) + 1));

            // What the GUI thread would have been held for.
            const auto start = TClock::now();
            (void)ComputeExpressionOdds(expression);
            held.push_back(
                std::chrono::duration<double, std::milli>(TClock::now() - start).count());
        }
        std::printf("  %-12s odds in %8.1f ms  lateness median %5.2f max %6.2f ms  "
                    "(idle: median %5.2f max %6.2f)  median run max %6.2f / idle %6.2f, "
                    "ratio (max+1)/(idle max+1) %.2f  on the GUI thread it would hold it "
                    "%8.1f ms\n",
            text, Median(waits), Median(ticks), Max(ticks), Median(idleTicks), Max(idleTicks),
            Median(runMax), Median(idleMax), Median(ratios), Median(held));
    }
    return 0;
}
