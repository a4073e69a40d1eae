#pragma once

// The sound a dice roller must have ready before its window shows, for the
// start-up yardsticks: an event sound context opened on the pulse driver
// with the roll sound cached, on a thread of its own that starts at once,
// so that the window is built meanwhile. The sound is the file ROLL_SOUND
// names (bench/startup.sh sets it to the one beside the pipscast it
// measures).

#include <QByteArray>
#include <QtGlobal>

#include <canberra.h>
#include <thread>

class TRollSoundThread
{
public:
    TRollSoundThread()
        : FThread([this] {
            if (ca_context_create(&FContext) != CA_SUCCESS)
                return;
            ca_context_set_driver(FContext, "pulse");
            ca_context_open(FContext);
            const QByteArray file = qgetenv("ROLL_SOUND");
            ca_context_cache(FContext, CA_PROP_EVENT_ID, "bench-dice-roll", CA_PROP_MEDIA_FILENAME,
                file.constData(), nullptr);
        })
    {
    }
    TRollSoundThread(const TRollSoundThread &) = delete;
    TRollSoundThread &operator=(const TRollSoundThread &) = delete;
    ~TRollSoundThread()
    {
        Join();
        if (FContext)
            ca_context_destroy(FContext);
    }

    // Waits until the sound is ready.
    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }

private:
    ca_context *FContext = nullptr;
    std::thread FThread;
};
