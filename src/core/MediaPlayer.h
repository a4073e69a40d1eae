#pragma once

#include "ErrorReport.h"
#include "SoundService.h"

#include <memory>

class ESoundError : public EPipscastError
{
public:
    using EPipscastError::EPipscastError;
};

// The roll sound: opened once, asked to play at every roll, closed by Exit
// or at the latest when the player is destroyed.
class TMediaPlayer
{
public:
    explicit TMediaPlayer(std::unique_ptr<TSoundService> service);
    ~TMediaPlayer();

    TMediaPlayer(const TMediaPlayer &) = delete;
    TMediaPlayer &operator=(const TMediaPlayer &) = delete;

    QString FileName;

    // Throws ESoundError with the service's description of the failure,
    // or "Unknown error code". A failed opening is not tried again by the
    // program: the player stays closed.
    void Open();

    // Throws ESoundError("No MCI device open") while not open. A sound
    // at its end is rewound first; one still playing goes on undisturbed.
    // A refused play request passes in silence.
    void Play();

    // Reports nothing: a refused close leaves the player open.
    void Close();

    bool IsOpen() const { return FOpen; }

private:
    std::unique_ptr<TSoundService> FService;
    bool FOpen = false;
};
