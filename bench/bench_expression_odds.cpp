// Figures for the exact odds of dice expressions, not a test: the time to
// work out the odds of each expression below, runs interleaved with a
// yardstick of fixed work (1,000 rolls of 30 d100 through the engine), with
// medians and the median of the pairwise ratios; how long an expression
// too large for exact odds takes to be turned down; and the longest stretch
// of work between two polls of the cancel, and how soon long work returns
// once cancelled. CASES="1000d100 8d6!" measures only those expressions,
// whether listed below or not, CASES=cancel only the cancelling.
#include "BenchSupport.h"
#include "DiceExpression.h"
#include "ExpressionOdds.h"
#include "RandomSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct TCase
{
    const char *Text;
    double GoalMs; // 0: no goal
};

} // namespace

int main()
{
    const char *runsText = std::getenv("RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 21;
    RandomState = 45907189u;

    const TCase cases[] = { { "4d6kh3", 1 }, { "2d20kh1+5", 1 }, { "10d10>=8", 1 }, { "3d6!", 10 },
        { "100d6", 10 }, { "20d20kh10", 10 }, { "100d6kh50", 10 }, { "8d6!", 50 },
        { "100d20kh50", 50 }, { "500d6", 50 }, { "1000d6", 50 }, { "1000d10>=8", 50 },
        { "1000d100", 1000 }, { "1d8+2d6+3", 0 }, { "4dF", 0 }, { "d6!", 0 }, { "6d6!", 0 },
        { "3d6!+3d6!", 0 }, { "700d6", 0 }, { "1000d6kh500", 0 }, { "200d20kh100", 0 },
        { "300d6+200d8", 0 }, { "1000d1000", 0 }, { "1000d1000+d6 (turned down)", 1 },
        { "1000d1002 (turned down)", 1 }, { "4d6r1kh3", 0 }, { "10d10>=8!f1", 0 }, { "2d6!>=5", 0 },
        { "3d6!!", 0 }, { "3d6!p", 0 }, { "d6r1!", 0 }, { "5d10!kh3", 0 }, { "2d20!kh1", 0 },
        { "4d6!dl1", 0 }, { "10d10>=8!kh5", 0 } };
    std::printf(
        "exact odds of dice expressions (%d runs each, interleaved with the yardstick)\n", runs);
    const QStringList only
        = QString::fromLocal8Bit(std::getenv("CASES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The cases asked for, in the order of the list; any other expression
    // asked for after them, with no goal.
    std::vector<TCase> chosen;
    std::vector<QByteArray> asked;
    for (const TCase &one : cases) {
        const QString text = QString::fromLatin1(one.Text).section(QLatin1Char(' '), 0, 0);
        if (only.isEmpty() || only.contains(text))
            chosen.push_back(one);
    }
    for (const QString &text : only) {
        const bool listed = std::any_of(std::begin(cases), std::end(cases), [&](const TCase &one) {
            return QString::fromLatin1(one.Text).section(QLatin1Char(' '), 0, 0) == text;
        });
        if (!listed && text != QStringLiteral("cancel"))
            asked.push_back(text.toLatin1());
    }
    for (const QByteArray &text : asked)
        chosen.push_back(TCase { text.constData(), 0 });
    for (const TCase &one : chosen) {
        const QString text = QString::fromLatin1(one.Text).section(QLatin1Char(' '), 0, 0);
        const TDiceExpression expression = *ParseDiceExpression(text).Expression;
        std::size_t totals = 0;
        const Bench::TInterleaved figures = Bench::Interleave(
            runs, [&] { totals = ComputeExpressionOdds(expression).Odds.Probabilities.size(); },
            Bench::RollYardstick);
        std::printf("  %-26s %7zu totals  median %9.4f ms  (min %9.4f, max %9.4f)  "
                    "yardstick %6.2f ms  ratio %.4f",
            one.Text, totals, Bench::Median(figures.Work), figures.Min(), figures.Max(),
            Bench::Median(figures.Yardstick), Bench::Median(figures.Ratios));
        if (one.GoalMs > 0)
            std::printf("  goal under %g ms", one.GoalMs);
        std::printf("\n");
        // One more run, watched: the longest stretch of work between two
        // polls of the control, which bounds how late a cancel takes effect.
        TOddsControl control;
        double longest = 0;
        Bench::TClock::time_point last = Bench::TClock::now();
        ComputeExpressionOdds(expression, &control, [&](double) {
            longest = std::max(longest, Bench::Milliseconds(last));
            last = Bench::TClock::now();
        });
        longest = std::max(longest, Bench::Milliseconds(last));
        std::printf("  %-26s longest stretch between polls %.3f ms\n", "", longest);
    }
    // Cancelling long work: the odds worked out on a thread of their own,
    // cancelled 50 ms in, and the time from the cancel to their return.
    if (only.isEmpty() || only.contains(QStringLiteral("cancel"))) {
        std::printf("cancelled 50 ms in (%d runs each)\n", std::max(1, runs / 4));
        for (const char *text : { "1000d1000", "500d100+500d99", "1000d6kh500" }) {
            const TDiceExpression expression
                = *ParseDiceExpression(QString::fromLatin1(text)).Expression;
            std::vector<double> lags;
            for (int run = 0; run < std::max(1, runs / 4); ++run) {
                TOddsControl control;
                Bench::TClock::time_point cancelled;
                std::thread worker([&] { ComputeExpressionOdds(expression, &control); });
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                cancelled = Bench::TClock::now();
                control.Cancel();
                worker.join();
                lags.push_back(Bench::Milliseconds(cancelled));
            }
            std::printf("  %-26s returned %.3f ms after the cancel (median; the most %.3f ms)\n",
                text, Bench::Median(lags), *std::max_element(lags.begin(), lags.end()));
        }
    }
    return 0;
}
