// Figures for the results window, not a test: the time from a Roll click to
// its results window on the screen for 30 d100 under "highest + lowest roll",
// against creating and showing a bare window of the same size, and the
// memory that each open results window takes. Runs on the Qt platform that
// the environment names; offscreen when none is named.
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSpinBox>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class TSilentSound : public TSoundService
{
public:
    int Open(const QString &) override { return 0; }
    std::uint64_t Position() override { return 0; }
    std::uint64_t Length() override { return 0; }
    int SeekToStart() override { return 0; }
    int Play() override { return 0; }
    int Close() override { return 0; }
    QString Describe(int) override { return {}; }
};

long RssKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Shown: mapped, exposed and painted once.
void WaitShown(QWidget *window)
{
    QElapsedTimer limit;
    limit.start();
    while (
        !(window->windowHandle() && window->windowHandle()->isExposed()) && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The results window that is not among those already seen; it joins them.
TResultsForm *NewResultsWindow(QSet<QWidget *> &seen)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TResultsForm *>(widget); form && !seen.contains(form)) {
            seen.insert(form);
            return form;
        }
    return nullptr;
}

TResultsForm *OpenResultsWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TResultsForm *>(widget))
            return form;
    return nullptr;
}

struct TFigures
{
    double Median = 0;
    double Mean = 0;
};

TFigures Summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    TFigures figures;
    figures.Median = samples[samples.size() / 2];
    for (double sample : samples)
        figures.Mean += sample;
    figures.Mean /= double(samples.size());
    return figures;
}

bool SetUp30d100HighestLowest()
{
    auto *die = MainForm->findChild<QAbstractButton *>(QStringLiteral("D100Button"));
    auto *count = MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"));
    auto *ignoring = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"));
    if (!die || !count || !ignoring)
        return false;
    die->click();
    count->setValue(30);
    ignoring->setCurrentIndex(3);
    const TRollRequest request = MainForm->ReadRollRequest();
    return request.DiceSides == 100 && request.DiceCount == 30
        && request.IgnoreMode == imHighestLowest;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 200;

    MainForm = new TMainForm(std::make_unique<TSilentSound>());
    MainForm->show();
    WaitShown(MainForm);
    if (!SetUp30d100HighestLowest()) {
        std::fprintf(stderr, "bench_results: cannot set up 30 d100 in the main window\n");
        return 1;
    }
    auto *rollButton = MainForm->findChild<QAbstractButton *>(QStringLiteral("RollButton"));
    if (!rollButton) {
        std::fprintf(stderr, "bench_results: no RollButton\n");
        return 1;
    }
    RandomState = 20240601;

    // A results window once, to size the bare one and warm the caches.
    rollButton->click();
    TResultsForm *first = OpenResultsWindow();
    if (!first) {
        std::fprintf(stderr, "bench_results: Roll opened no results window\n");
        return 1;
    }
    WaitShown(first);
    const QSize size = first->size();
    delete first;

    std::vector<double> bareTimes, rollTimes;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        auto *bare = new QWidget;
        bare->resize(size);
        bare->show();
        WaitShown(bare);
        bareTimes.push_back(double(timer.nsecsElapsed()) / 1000.0);
        delete bare;

        timer.start();
        rollButton->click();
        TResultsForm *form = OpenResultsWindow();
        WaitShown(form);
        rollTimes.push_back(double(timer.nsecsElapsed()) / 1000.0);
        delete form;
    }
    const TFigures bare = Summarise(bareTimes);
    const TFigures roll = Summarise(rollTimes);
    std::printf("results window, 30 d100, highest + lowest roll (%s, %d runs, window %dx%d)\n",
        qPrintable(QGuiApplication::platformName()), runs, size.width(), size.height());
    std::printf(
        "  Roll click to window shown: median %8.1f us  mean %8.1f us\n", roll.Median, roll.Mean);
    std::printf(
        "  bare window created, shown: median %8.1f us  mean %8.1f us\n", bare.Median, bare.Mean);
    std::printf("  ratio results / bare: %.2f (median), %.2f (mean)\n", roll.Median / bare.Median,
        roll.Mean / bare.Mean);

    // Memory: many windows open at once. The results windows come first and
    // stay open while the bare ones open, so that neither reuses memory the
    // other freed.
    const int open = 100;
    QSet<QWidget *> seen;
    long before = RssKilobytes();
    for (int i = 0; i < open; ++i) {
        rollButton->click();
        WaitShown(NewResultsWindow(seen));
    }
    const long rollKb = RssKilobytes() - before;
    before = RssKilobytes();
    std::vector<std::unique_ptr<QWidget>> bares;
    for (int i = 0; i < open; ++i) {
        bares.push_back(std::make_unique<QWidget>());
        bares.back()->resize(size);
        bares.back()->show();
        WaitShown(bares.back().get());
    }
    const long bareKb = RssKilobytes() - before;
    bares.clear();
    std::printf(
        "  memory per open window (%d open): results %.1f kB, bare %.1f kB, difference %.1f kB\n",
        open, double(rollKb) / open, double(bareKb) / open, double(rollKb - bareKb) / open);

    // Each window takes its menus along, which are top-level widgets too:
    // collect the windows first.
    std::vector<QWidget *> forms;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<TResultsForm *>(widget))
            forms.push_back(widget);
    for (QWidget *form : forms)
        delete form;
    delete MainForm;
    MainForm = nullptr;
    return 0;
}
