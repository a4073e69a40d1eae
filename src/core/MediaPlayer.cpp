#include "MediaPlayer.h"

TMediaPlayer::TMediaPlayer(std::unique_ptr<TSoundService> service)
    : FService(std::move(service))
{
}

TMediaPlayer::~TMediaPlayer()
{
    if (FOpen)
        FService->Close();
}

void TMediaPlayer::Open()
{
    const int code = FService->Open(FileName);
    if (code == 0) {
        FOpen = true;
        return;
    }
    QString text = FService->Describe(code);
    if (text.isEmpty())
        text = QStringLiteral("Unknown error code");
    throw ESoundError(text);
}

void TMediaPlayer::Play()
{
    if (!FOpen)
        throw ESoundError(QStringLiteral("No MCI device open"));
    if (FService->Position() == FService->Length())
        FService->SeekToStart();
    FService->Play();
}

void TMediaPlayer::Close()
{
    if (FOpen && FService->Close() == 0)
        FOpen = false;
}
