// Figures for saving the roll history, not a test: 1,000,000 rolls of 30
// d100 written as CSV, against the floor of copying a file of the same size
// in the same folder the same safe way (through a temporary file, synced,
// then renamed), interleaved save, copy, save, copy, with the median of the
// pairwise ratios. Also what the save costs the thread that starts it: the
// copy of the history it writes from.
//
// usage: bench_save [folder]   (default: the current folder; ROUNDS=n)
#include "BenchSupport.h"
#include "FileReplacement.h"
#include "HistorySave.h"
#include "RandomSource.h"
#include "RollHistoryModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using Bench::Median;

// Processor time of this thread, in seconds: what the save itself costs,
// whatever else the machine runs.
double ThreadCpu()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The floor: the saved file's bytes into a new file beside it, in blocks of
// a megabyte, with the save's own safety. Seconds.
double CopySafely(const QString &from, const QString &to, std::vector<double> *cpu = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const double before = ThreadCpu();
    QFile source(from);
    TFileReplacement target;
    if (!source.open(QIODevice::ReadOnly) || !target.Open(to)) {
        std::fprintf(stderr, "bench_save: cannot copy: %s\n", qPrintable(target.ErrorText()));
        std::exit(1);
    }
    std::vector<char> block(1 << 20);
    qint64 got = 0;
    while ((got = source.read(block.data(), qint64(block.size()))) > 0)
        target.Write(block.data(), std::size_t(got));
    if (!target.Commit()) {
        std::fprintf(stderr, "bench_save: cannot copy: %s\n", qPrintable(target.ErrorText()));
        std::exit(1);
    }
    if (cpu)
        cpu->push_back(ThreadCpu() - before);
    return double(timer.nsecsElapsed()) / 1e9;
}

double Save(const TRollRecordStore &history, const QString &to, std::vector<double> *cpu = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const double before = ThreadCpu();
    QString error;
    if (!SaveRollHistory(history, to, &error)) {
        std::fprintf(stderr, "bench_save: cannot save: %s\n", qPrintable(error));
        std::exit(1);
    }
    if (cpu)
        cpu->push_back(ThreadCpu() - before);
    return double(timer.nsecsElapsed()) / 1e9;
}

QString LoadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readLine())
                                          : QStringLiteral("?\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const int rounds
        = qEnvironmentVariableIsSet("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 9;
    const int rolls = 1000000;
    const TRollRequest request { 100, 30, 0, imHighestLowest };

    std::printf("load average at the start: %s", qPrintable(LoadAverage()));
    // A roll every 50 ms, as if made over 14 hours, so that the time text
    // changes as in a real run.
    RandomState = 45907189u;
    TRollRecordStore history;
    const qint64 start = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < rolls; ++i)
        history.Add(start + 50 * qint64(i), request, MakeRoll(request).Values);

    const QString saved = folder.filePath(QStringLiteral("pipscast-bench-save.csv"));
    const QString copied = folder.filePath(QStringLiteral("pipscast-bench-copy.csv"));
    Save(history, saved); // caches warmed, file system settled
    CopySafely(saved, copied);
    const double megabytes = double(QFile(saved).size()) / 1e6;

    std::vector<double> saves, copies, ratios, cpu, copyCpu, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        saves.push_back(Save(history, saved, &cpu));
        copies.push_back(CopySafely(saved, copied, &copyCpu));
        ratios.push_back(saves.back() / copies.back());
        cpuRatios.push_back(cpu.back() / copyCpu.back());
    }

    // The part the thread that chooses Save pays: copying the history.
    std::vector<double> snapshots;
    for (int i = 0; i < 101; ++i) {
        QElapsedTimer timer;
        timer.start();
        const TRollRecordStore copy = history;
        snapshots.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (copy.Size() != history.Size())
            return 1;
    }

    std::printf("roll history save, %d rolls of 30 d100 (%.1f MB) in %s, %d rounds\n", rolls,
        megabytes, qPrintable(QDir::toNativeSeparators(folder.absolutePath())), rounds);
    std::printf("  save:  median %.3f s, %.0f MB/s (processor time %.3f s)\n", Median(saves),
        megabytes / Median(saves), Median(cpu));
    std::printf("  copy of the same size (floor): median %.3f s, %.0f MB/s (processor time "
                "%.3f s)\n",
        Median(copies), megabytes / Median(copies), Median(copyCpu));
    std::printf(
        "  save / copy, median of pairwise ratios: %.2f  (goal: within 2)\n", Median(ratios));
    // On a busy machine the threads wait for a processor: their own time is
    // what each costs.
    std::printf(
        "  save / copy in processor time, median of pairwise ratios: %.2f\n", Median(cpuRatios));
    std::printf("  history copied for the save, on the caller's thread: median %.1f us\n",
        Median(snapshots));
    QFile::remove(saved);
    QFile::remove(copied);
    return 0;
}
