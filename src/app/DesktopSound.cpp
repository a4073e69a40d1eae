#include "DesktopSound.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <canberra.h>

namespace {

// The sound server's cache holds the roll sound under this name, so that a
// roll sends only a play request instead of the whole file.
constexpr const char *RollSoundEventId = "pipscast-dice-roll";

// The event sound library cannot report a position inside a sound, only
// whether it still plays, so the position has two values: the start (never
// played, rewound, or playing) and the end (the last playback has finished).
constexpr std::uint64_t SoundStart = 0;
constexpr std::uint64_t SoundEnd = 1;

enum TPlayback : int { pbIdle, pbPlaying, pbFinished };

// Written by the finish callback, which runs on the library's own thread (or
// inside cancel/destroy on ours), and read on the GUI thread. One atomic
// value, so that no reader sees half of a change.
struct TPlaybackState
{
    std::atomic<std::uint32_t> CurrentId { 0 };
    std::atomic<int> Playback { pbIdle };
};

void PlaybackFinished(ca_context *, std::uint32_t id, int, void *userdata)
{
    auto *state = static_cast<TPlaybackState *>(userdata);
    // A stale report of an earlier playback must not end the current one.
    if (id == state->CurrentId.load())
        state->Playback.store(pbFinished);
}

class TCanberraSoundService : public TSoundService
{
public:
    ~TCanberraSoundService() override { Destroy(); }

    int Open(const QString &fileName) override
    {
        if (FContext)
            return CA_ERROR_STATE;
        int code = ca_context_create(&FContext);
        if (code != CA_SUCCESS) {
            FContext = nullptr;
            return code;
        }
        const QByteArray appName = QCoreApplication::applicationName().toUtf8();
        code = ca_context_change_props(FContext, CA_PROP_APPLICATION_NAME,
            appName.isEmpty() ? "Pipscast" : appName.constData(), CA_PROP_APPLICATION_ID,
            "pipscast", nullptr);
        if (code == CA_SUCCESS)
            code = ca_context_set_driver(FContext, "pulse");
        if (code == CA_SUCCESS)
            code = ca_context_open(FContext);
        // Caching reads and checks the whole file now, so a missing or
        // unplayable sound is refused here, once, and not at every roll.
        FFileName = QFile::encodeName(fileName);
        if (code == CA_SUCCESS)
            code = ca_context_cache(FContext, CA_PROP_EVENT_ID, RollSoundEventId,
                CA_PROP_MEDIA_FILENAME, FFileName.constData(), nullptr);
        if (code != CA_SUCCESS) {
            Destroy();
            return code;
        }
        FState.Playback.store(pbIdle);
        return CA_SUCCESS;
    }

    std::uint64_t Position() override
    {
        return FState.Playback.load() == pbFinished ? SoundEnd : SoundStart;
    }

    std::uint64_t Length() override { return SoundEnd; }

    int SeekToStart() override
    {
        if (!FContext)
            return CA_ERROR_STATE;
        int finished = pbFinished;
        FState.Playback.compare_exchange_strong(finished, pbIdle);
        return CA_SUCCESS;
    }

    int Play() override
    {
        if (!FContext)
            return CA_ERROR_STATE;
        // Still playing: it goes on from where it is, with no second copy.
        // The library plays only whole sounds, so any other request starts
        // it from the beginning.
        const int before = FState.Playback.load();
        if (before == pbPlaying)
            return CA_SUCCESS;

        const std::uint32_t id = FState.CurrentId.load() + 1;
        FState.CurrentId.store(id);
        FState.Playback.store(pbPlaying);
        ca_proplist *props = nullptr;
        int code = ca_proplist_create(&props);
        if (code == CA_SUCCESS) {
            ca_proplist_sets(props, CA_PROP_EVENT_ID, RollSoundEventId);
            // Lets the library upload the file again if the sound server
            // lost its cache (restarted since the sound was opened).
            ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, FFileName.constData());
            ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
            code = ca_context_play_full(FContext, id, props, PlaybackFinished, &FState);
            ca_proplist_destroy(props);
        }
        // A refused request leaves everything as it was.
        if (code != CA_SUCCESS)
            FState.Playback.store(before);
        return code;
    }

    int Close() override
    {
        if (!FContext)
            return CA_ERROR_STATE;
        if (FState.Playback.load() == pbPlaying
            && ca_context_cancel(FContext, FState.CurrentId.load()) == CA_SUCCESS) {
            // The library only queues the request to stop the sound, and
            // destroying the context at once can drop it unsent, leaving the
            // sound to play on in the server. Uploading the sound again
            // waits for the server's answer, which it gives only after it
            // has handled the stop.
            ca_context_cache(FContext, CA_PROP_EVENT_ID, RollSoundEventId, CA_PROP_MEDIA_FILENAME,
                FFileName.constData(), nullptr);
        }
        return Destroy();
    }

    QString Describe(int code) override
    {
        // Null for codes the library does not know.
        const char *text = ca_strerror(code);
        return text ? QString::fromUtf8(text) : QString();
    }

private:
    int Destroy()
    {
        if (!FContext)
            return CA_SUCCESS;
        // Destroying stops the library's thread and delivers every report
        // still owed before it returns, so no callback outlives FState.
        const int code = ca_context_destroy(FContext);
        FContext = nullptr;
        FState.Playback.store(pbIdle);
        return code;
    }

    ca_context *FContext = nullptr;
    QByteArray FFileName;
    TPlaybackState FState;
};

} // namespace

std::unique_ptr<TSoundService> MakeDesktopSoundService()
{
    return std::make_unique<TCanberraSoundService>();
}
