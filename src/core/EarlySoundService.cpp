/*
 * Opens a file on a background thread from construction on; the first Open waits for that thread,
 * then returns its result when the names match, or closes it and opens the file asked for. Every
 * other call passes straight to the wrapped service.
 */
#include "EarlySoundService.h"

TEarlySoundService::TEarlySoundService(std::unique_ptr<TSoundService> service, QString fileName)
    : FService(std::move(service))
    , FFileName(std::move(fileName))
{
    // The thread alone touches the service until Finish joins it.
    FOpening = std::thread([this, name = FFileName] { FResult = FService->Open(name); });
}

TEarlySoundService::~TEarlySoundService()
{
    // Joins the thread before FResult is read, since the thread writes it.
    Finish();
    if (!FTaken && FResult == 0)
        FService->Close();
}

void TEarlySoundService::Finish()
{
    if (FOpening.joinable())
        FOpening.join();
}

int TEarlySoundService::Open(const QString &fileName)
{
    Finish();
    if (FTaken)
        return FService->Open(fileName);
    FTaken = true;
    if (fileName == FFileName)
        return FResult;
    // An early opening of another file that succeeded is closed first.
    if (FResult == 0)
        FService->Close();
    return FService->Open(fileName);
}

std::uint64_t TEarlySoundService::Position()
{
    return FService->Position();
}

std::uint64_t TEarlySoundService::Length()
{
    return FService->Length();
}

int TEarlySoundService::SeekToStart()
{
    return FService->SeekToStart();
}

int TEarlySoundService::Play()
{
    return FService->Play();
}

int TEarlySoundService::Close()
{
    return FService->Close();
}

QString TEarlySoundService::Describe(int code)
{
    return FService->Describe(code);
}
