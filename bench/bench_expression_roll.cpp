// Figures for the expression window's largest roll, not a test: the time
// from the values drawn to the roll drawn in the list, on the GUI thread, for
// the most values a roll may draw: 990 d2 that explode, every die to the cap
// of 100 explosions (99,990 values). No random source comes up with that in
// a lifetime, so the values are given and scored as the roller scores its
// draws. The yardstick, interleaved, is the core scoring the same values
// alone; medians and the median of the pairwise ratios. Goal: 50 ms.
#include "DiceExpression.h"
#include "ExpressionFormSrc.h"
#include "ProgramWindows.h"
#include "RandomSource.h"
#include "RunHistory.h"

#include <QApplication>
#include <QListWidget>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const char *runsText = std::getenv("RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 21;
    const char *textArgument = std::getenv("EXPRESSION");
    const QString text = QString::fromLatin1(textArgument ? textArgument : "990d2!");
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(text), qPrintable(parsed.Error.Words));
        return 1;
    }
    RandomState = 45907189u;

    TExpressionForm *form = ProgramWindows().ShowExpression();
    form->resize(520, 360);
    QCoreApplication::processEvents();
    auto *list = form->findChild<QListWidget *>(QStringLiteral("RollList"));
    // Every die shows its highest value on every roll, to the cap.
    std::vector<std::int32_t> draws;
    for (const TExpressionTerm &term : parsed.Expression->Terms) {
        if (term.IsDice)
            draws.insert(draws.end(),
                std::size_t(term.Count) * (term.Modifier == tmExplode ? MaxExplosions + 1 : 1),
                term.HighestValue());
    }
    std::size_t values = 0;
    std::vector<double> window, yardstick, ratios;
    for (int run = 0; run < runs; ++run) {
        TClock::time_point start = TClock::now();
        const TExpressionRoll capped = ScoreExpression(*parsed.Expression, draws);
        form->AddRoll(*parsed.Expression, capped);
        list->viewport()->repaint();
        window.push_back(Milliseconds(start));
        values = capped.Draws().size();

        start = TClock::now();
        const TExpressionRoll roll = ScoreExpression(*parsed.Expression, draws);
        Sink = Sink + roll.Total;
        yardstick.push_back(Milliseconds(start));
        ratios.push_back(window.back() / yardstick.back());
        // Each run from the same list and history as the first.
        list->clear();
        RunHistoryModel().Clear();
    }
    std::printf("the expression window's largest roll, %s: %zu values (%d runs, interleaved)\n",
        qPrintable(text), values, runs);
    std::printf("  score and display median %8.3f ms  (min %8.3f, max %8.3f)  goal 50 ms: %s\n",
        Median(window), *std::min_element(window.begin(), window.end()),
        *std::max_element(window.begin(), window.end()), Median(window) <= 50 ? "met" : "MISSED");
    std::printf("  core score alone  median %8.3f ms  ratio (window / core) median %.2f\n",
        Median(yardstick), Median(ratios));
    return 0;
}
