// Figures of the roll sound on the desktop's sound service: opening (which
// checks and caches the file), a play request that starts the sound, one that
// finds it still playing, and closing. Needs a running sound server; run by
// bench/sound.sh, which starts one.
//
// usage: bench_sound path/to/diceroll.wav [runs]

#include "DesktopSound.h"
#include "MediaPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
    return 0;
}
