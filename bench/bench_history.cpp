// Figures for the roll history, not a test: the heap that 100,000 rolls of
// 30 dice take in the history, per roll and beyond the values themselves,
// the same for rolls of dice expressions (30d100, and a mixed one with Fate
// dice), what an open history window adds per roll, and the time to open the
// history window holding them (made, shown and painted), interleaved with
// opening it on an empty history, with the median of the pairwise ratios.
// Runs on the Qt platform that the environment names; offscreen when none is
// named.
#include "BenchSupport.h"
#include "DiceExpression.h"
#include "HistoryFormSrc.h"
#include "RandomSource.h"
#include "RollHistoryModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using Bench::Median;

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The offscreen platform warns at every window it shows; the figures are
// easier to read without.
void Quiet(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    qt_message_output(type, context, message);
}

// Made, shown, exposed and painted once; milliseconds.
double OpenWindow(TRollHistoryModel *model)
{
    QElapsedTimer timer;
    timer.start();
    auto *form = new THistoryForm(model, {});
    form->show();
    while (!(form->windowHandle() && form->windowHandle()->isExposed()) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    form->findChild<QTableView *>()->viewport()->repaint();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    delete form;
    QCoreApplication::processEvents();
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Quiet);
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 15;
    const int rolls = 100000;
    const TRollRequest request { 100, 30, 0, imHighestLowest };

    // The rolls are made first, so that only the history's own heap counts.
    RandomState = 45907189u;
    std::vector<std::vector<std::uint32_t>> made;
    made.reserve(rolls);
    for (int i = 0; i < rolls; ++i)
        made.push_back(MakeRoll(request).Values);

    auto *full = new TRollHistoryModel(&app);
    const std::size_t before = HeapInUse();
    for (const auto &values : made)
        full->Add(0, request, values);
    const std::size_t used = HeapInUse() - before;
    made = {};
    const double perRoll = double(used) / rolls;
    const double values = double(full->History().ValueBytes()) / rolls;
    std::printf("roll history, %d rolls of 30 d100 (%s)\n", rolls,
        qPrintable(QGuiApplication::platformName()));
    std::printf("  set-up rolls, heap per roll: %.1f bytes, of which values %.1f, beyond the "
                "values %.1f (goal: at most 32; the record takes %zu)\n",
        perRoll, values, perRoll - values, TRollRecordStore::RecordBytes());

    // Expression rolls: each expression's text and terms are kept once, so
    // a roll costs its values and its record.
    for (const QString &text : { QStringLiteral("30d100"), QStringLiteral("4dF+2d6kh1+3") }) {
        const TDiceExpression expression = *ParseDiceExpression(text).Expression;
        std::vector<TExpressionRoll> rolled;
        rolled.reserve(rolls);
        for (int i = 0; i < rolls; ++i)
            rolled.push_back(RollExpression(expression));
        TRollHistoryModel model;
        const std::size_t start = HeapInUse();
        for (const TExpressionRoll &roll : rolled)
            model.AddExpression(0, expression, roll);
        const double heap = double(HeapInUse() - start) / rolls;
        const double bytes = double(model.History().ValueBytes()) / rolls;
        std::printf("  expression rolls of %s, heap per roll: %.1f bytes, of which values %.1f, "
                    "beyond the values %.1f\n",
            qPrintable(text), heap, bytes, heap - bytes);
    }

    // What a window open on the history keeps per roll (its headers' sections).
    {
        const std::size_t start = HeapInUse();
        auto *form = new THistoryForm(full, {});
        form->show();
        QCoreApplication::processEvents();
        const std::size_t withWindow = HeapInUse();
        const std::size_t beforeEmpty = HeapInUse();
        auto *emptyForm = new THistoryForm(new TRollHistoryModel(&app), {});
        emptyForm->show();
        QCoreApplication::processEvents();
        const double windowOnly = double(HeapInUse() - beforeEmpty);
        std::printf("  an open history window adds %.1f bytes per roll\n",
            (double(withWindow - start) - windowOnly) / rolls);
        delete emptyForm;
        delete form;
        QCoreApplication::processEvents();
    }

    auto *empty = new TRollHistoryModel(&app);
    OpenWindow(full); // caches warmed, fonts loaded
    OpenWindow(empty);
    std::vector<double> fullTimes, emptyTimes, ratios;
    for (int run = 0; run < runs; ++run) {
        fullTimes.push_back(OpenWindow(full));
        emptyTimes.push_back(OpenWindow(empty));
        ratios.push_back(fullTimes.back() / emptyTimes.back());
    }
    std::printf("  window opened with %d rolls: median %.2f ms (max %.2f)  empty: median %.2f ms"
                "  ratio %.2f  (goal: under 100 ms)\n",
        rolls, Median(fullTimes), *std::max_element(fullTimes.begin(), fullTimes.end()),
        Median(emptyTimes), Median(ratios));
    return 0;
}
