// Figures of the roll sound on the desktop's sound service: opening (which
// checks and caches the file), a play request that starts the sound, one that
// finds it still playing, and closing. Then what naming the sample by its
// bytes costs, and how the first play of a sound cached under that name
// compares with playing the file straight from disk without the cache, the
// other way for each copy to hear its own sound: the two play requests
// interleaved, A B A B, with the median of the pairwise ratios. Given a file
// name after the runs, the times of those play requests go there, one
// "cached|streamed NANOSECONDS" a line, for bench/sound.sh to find the
// sounds' starts in a recording. Needs a running sound server; run by
// bench/sound.sh, which starts one.
//
// usage: bench_sound path/to/diceroll.wav [runs [times-file]]

#include "BenchSupport.h"
#include "DesktopSound.h"
#include "MediaPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <canberra.h>
#include <cstdio>
#include <vector>

namespace {

using Bench::Median;

void Print(const char *label, const std::vector<double> &micros)
{
    std::printf("%-34s median %9.1f us   min %9.1f us   max %9.1f us   (%zu runs)\n", label,
        Median(micros), *std::min_element(micros.begin(), micros.end()),
        *std::max_element(micros.begin(), micros.end()), micros.size());
}

double MicrosSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1000.0;
}

// Plays the sound once, from the server's cache under its name, or streamed
// from the file without the cache; returns how long the request held the
// caller.
double PlayOnce(ca_context *context, const TSoundFile &file, bool cached, std::uint32_t id)
{
    ca_proplist *props = nullptr;
    ca_proplist_create(&props);
    if (cached) {
        ca_proplist_sets(props, CA_PROP_EVENT_ID, file.SampleName().constData());
        ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
    } else {
        ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    }
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, file.LibraryPath().constData());
    QElapsedTimer timer;
    timer.start();
    const int code = ca_context_play_full(context, id, props, nullptr, nullptr);
    const double micros = MicrosSince(timer);
    ca_proplist_destroy(props);
    if (code != CA_SUCCESS)
        std::fprintf(stderr, "play failed: %s\n", ca_strerror(code));
    return micros;
}

void Ratios(const char *label, const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i] / b[i]);
    std::printf("%-34s median of the pairwise ratios %.2f\n", label, Median(ratios));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s path/to/diceroll.wav [runs]\n", argv[0]);
        return 2;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    std::vector<double> opening, closing, starting, stillPlaying;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        TMediaPlayer player(MakeDesktopSoundService());
        player.FileName = fileName;
        timer.start();
        try {
            player.Open();
        } catch (const ESoundError &error) {
            std::fprintf(stderr, "cannot open the sound: %s\n", qPrintable(error.Message()));
            return 1;
        }
        opening.push_back(MicrosSince(timer));

        timer.start();
        player.Play();
        starting.push_back(MicrosSince(timer));

        timer.start();
        player.Play();
        stillPlaying.push_back(MicrosSince(timer));

        // Closed while it plays: the stop has to reach the server.
        timer.start();
        player.Close();
        closing.push_back(MicrosSince(timer));
    }

    Print("open (connect, check and cache)", opening);
    Print("play request that starts it", starting);
    Print("play request while it plays", stillPlaying);
    Print("close while it plays", closing);

    // The sample's name from the file's bytes: the whole of opening the
    // file, against a file of the largest size still named by its bytes.
    std::vector<double> naming, namingLargest;
    QTemporaryFile largest;
    if (!largest.open() || !largest.resize(16 * 1024 * 1024))
        return 1;
    for (int run = 0; run < runs; ++run) {
        TSoundFile file;
        timer.start();
        file.Open(fileName);
        naming.push_back(MicrosSince(timer));
        timer.start();
        file.Open(largest.fileName());
        namingLargest.push_back(MicrosSince(timer));
    }
    Print("open the file, name it by its bytes", naming);
    Print("the same for 16 MB (the most read)", namingLargest);

    // The first play of the sound: cached under its name (the program's
    // way) against streamed from the file each time (no cache). A sound
    // plays to its end before the next request.
    ca_context *context = nullptr;
    TSoundFile file;
    if (ca_context_create(&context) != CA_SUCCESS || ca_context_set_driver(context, "pulse")
        || ca_context_open(context) != CA_SUCCESS || file.Open(fileName) != CA_SUCCESS
        || ca_context_cache(context, CA_PROP_EVENT_ID, file.SampleName().constData(),
               CA_PROP_MEDIA_FILENAME, file.LibraryPath().constData(), nullptr)
            != CA_SUCCESS) {
        std::fprintf(stderr, "cannot set up the comparison\n");
        return 1;
    }
    QFile times(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (argc > 3 && !times.open(QIODevice::WriteOnly))
        return 1;
    QElapsedTimer clock;
    clock.start();
    std::vector<double> cached, streamed;
    std::uint32_t id = 1;
    for (int run = 0; run < runs; ++run) {
        for (const bool fromCache : { true, false }) {
            const qint64 at = clock.nsecsElapsed();
            (fromCache ? cached : streamed).push_back(PlayOnce(context, file, fromCache, id++));
            if (times.isOpen())
                times.write(QByteArray(fromCache ? "cached " : "streamed ") + QByteArray::number(at)
                    + '\n');
            QThread::msleep(1500);
        }
    }
    ca_context_destroy(context);
    Print("play, cached under its name", cached);
    Print("play, streamed from the file", streamed);
    Ratios("streamed / cached, request time", streamed, cached);
    return 0;
}
