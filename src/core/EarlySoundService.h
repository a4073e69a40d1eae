#pragma once

#include "SoundService.h"

#include <QString>

#include <memory>
#include <thread>

// A sound service whose opening starts on a thread of its own before anyone
// asks for it, so that loading the sound libraries, reaching the sound
// server and reading the file overlap the building of the windows. Open
// waits for that opening and answers with its result, so that a failure
// reaches the user at the very step where the sound is opened, once.
// Everything else passes straight to the service.
class TEarlySoundService : public TSoundService
{
public:
    // Starts opening fileName through service at once.
    TEarlySoundService(std::unique_ptr<TSoundService> service, QString fileName);
    // Waits for the opening; a sound opened but never asked for is closed.
    ~TEarlySoundService() override;

    TEarlySoundService(const TEarlySoundService &) = delete;
    TEarlySoundService &operator=(const TEarlySoundService &) = delete;

    // The first call takes the early opening's result when it opened the same
    // file; another file is opened now instead. Later calls pass through.
    int Open(const QString &fileName) override;
    std::uint64_t Position() override;
    std::uint64_t Length() override;
    int SeekToStart() override;
    int Play() override;
    int Close() override;
    QString Describe(int code) override;

private:
    void Finish();

    std::unique_ptr<TSoundService> FService;
    QString FFileName;
    std::thread FOpening;
    int FResult = 0;
    bool FTaken = false;
};
