#include "DesktopSound.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <canberra.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sound server's cache holds the roll sound, so that a roll sends only a
// play request instead of the whole file. The cache is shared by every
// program of the user and outlives them, so the name tells sounds apart by
// their bytes: two copies beside two different files each play their own,
// and a run leaves nothing new behind when the same sound is already there.
constexpr const char *SampleNamePrefix = "pipscast-dice-roll-";
// A file larger than this is no short sound, and the library hardly takes
// one (it refuses sounds of 64 MB and more); such a file is named by where it
// lies and when it last changed instead of being read whole for its name.
constexpr qint64 MostBytesNamedByContent = 16LL * 1024 * 1024;

// The library's own reading of a failed open: only a missing file is "not
// found", whatever else went wrong is a system error.
int CodeForOpenError(int error)
{
    return error == ENOENT ? CA_ERROR_NOTFOUND : CA_ERROR_SYSTEM;
}

bool IsRegularFile(int descriptor, struct stat &info)
{
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

// False when the file could not be read to its end.
bool AddContent(QCryptographicHash &hash, int descriptor)
{
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        hash.addData(QByteArrayView(buffer, got));
        offset += got;
    }
}

} // namespace

int TSoundFile::Open(const QString &fileName)
{
    Close();
    const QByteArray path = QFile::encodeName(fileName);
    // A descriptor that only names the file: getting it neither waits for a
    // FIFO's writer nor wakes a device, and it tells what the file is.
    const int named = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (named < 0)
        return CodeForOpenError(errno);
    struct stat info = {};
    if (!IsRegularFile(named, info)) {
        // A directory, a FIFO, a device or a socket: as the library says of
        // a directory, which it fails to read.
        ::close(named);
        return CA_ERROR_SYSTEM;
    }

    // Opened through that descriptor, it is the very file just checked,
    // whatever has become of its name since.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const QByteArray viaProc = "/proc/self/fd/" + QByteArray::number(named);
    int descriptor = ::open(viaProc.constData(), flags);
    const int procError = errno;
    ::close(named);
    bool byName = false;
    if (descriptor < 0) {
        if (procError != ENOENT)
            return CodeForOpenError(procError);
        // No /proc: opened by name, which may by now be another file, so it
        // is checked again. The library then opens the name once more; a
        // file put in its place just between the two would be read instead,
        // and a FIFO would keep the library waiting. Only without /proc.
        descriptor = ::open(path.constData(), flags);
        if (descriptor < 0)
            return CodeForOpenError(errno);
        byName = true;
    }
    if (!IsRegularFile(descriptor, info)) {
        ::close(descriptor);
        return CA_ERROR_SYSTEM;
    }

    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    if (info.st_size <= MostBytesNamedByContent) {
        if (!AddContent(hash, descriptor)) {
            ::close(descriptor);
            return CA_ERROR_SYSTEM;
        }
    } else {
        const qint64 identity[] = { qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec) };
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(identity), sizeof identity));
    }

    FDescriptor = descriptor;
    // The library reads the descriptor's own file through /proc.
    FLibraryPath = byName ? path : "/proc/self/fd/" + QByteArray::number(descriptor);
    FSampleName = SampleNamePrefix + hash.result().toHex().left(32);
    return CA_SUCCESS;
}

void TSoundFile::Close()
{
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
    FLibraryPath.clear();
    FSampleName.clear();
}

namespace {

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
        // Nothing but a regular file is handed to the library, which would
        // wait for ever on a FIFO with nothing writing into it.
        if (code == CA_SUCCESS)
            code = FFile.Open(fileName);
        // Caching reads and checks the whole file now, so a missing or
        // unplayable sound is refused here, once, and not at every roll.
        if (code == CA_SUCCESS)
            code = ca_context_cache(FContext, CA_PROP_EVENT_ID, FFile.SampleName().constData(),
                CA_PROP_MEDIA_FILENAME, FFile.LibraryPath().constData(), nullptr);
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
            ca_proplist_sets(props, CA_PROP_EVENT_ID, FFile.SampleName().constData());
            // Lets the library upload the file again if the sound server
            // lost its cache (restarted since the sound was opened).
            ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, FFile.LibraryPath().constData());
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
            ca_context_cache(FContext, CA_PROP_EVENT_ID, FFile.SampleName().constData(),
                CA_PROP_MEDIA_FILENAME, FFile.LibraryPath().constData(), nullptr);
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
        FFile.Close();
        FState.Playback.store(pbIdle);
        return code;
    }

    ca_context *FContext = nullptr;
    TSoundFile FFile;
    TPlaybackState FState;
};

} // namespace

std::unique_ptr<TSoundService> MakeDesktopSoundService()
{
    return std::make_unique<TCanberraSoundService>();
}
