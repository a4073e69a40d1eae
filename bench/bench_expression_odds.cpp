// Figures for the exact odds of dice expressions, not a test: the time to
// work out the odds of each expression below, runs interleaved with a
// yardstick of fixed work (1,000 rolls of 30 d100 through the engine), with
// medians and the median of the pairwise ratios; and how long an expression
// too large for exact odds takes to be turned down.
#include "DiceExpression.h"
#include "ExpressionOdds.h"
#include "RandomSource.h"
#include "RollEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

volatile std::int64_t Sink = 0;

double Yardstick()
{
    const TClock::time_point start = TClock::now();
    const TRollRequest request { 100, 30, 0, imHighestLowest };
    for (int i = 0; i < 1000; ++i)
        Sink = Sink + MakeRoll(request).Total;
    return Milliseconds(start);
}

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
        { "3d6!+3d6!", 0 }, { "700d6", 0 }, { "1000d1000 (turned down)", 1 },
        { "1000d6kh500 (turned down)", 1 } };
    std::printf(
        "exact odds of dice expressions (%d runs each, interleaved with the yardstick)\n", runs);
    for (const TCase &one : cases) {
        QString text = QString::fromLatin1(one.Text);
        text = text.section(QLatin1Char(' '), 0, 0);
        const TDiceExpression expression = *ParseDiceExpression(text).Expression;
        std::vector<double> odds, yardstick, ratios;
        std::size_t totals = 0;
        for (int run = 0; run < runs; ++run) {
            const TClock::time_point start = TClock::now();
            const TExpressionOdds result = ComputeExpressionOdds(expression);
            odds.push_back(Milliseconds(start));
            totals = result.Odds.Probabilities.size();
            Sink = Sink + std::int64_t(totals);
            yardstick.push_back(Yardstick());
            ratios.push_back(odds.back() / yardstick.back());
        }
        std::printf("  %-26s %7zu totals  median %9.4f ms  (min %9.4f, max %9.4f)  "
                    "yardstick %6.2f ms  ratio %.4f",
            one.Text, totals, Median(odds), *std::min_element(odds.begin(), odds.end()),
            *std::max_element(odds.begin(), odds.end()), Median(yardstick), Median(ratios));
        if (one.GoalMs > 0)
            std::printf("  goal under %g ms", one.GoalMs);
        std::printf("\n");
    }
    return 0;
}
