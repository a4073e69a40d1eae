#pragma once

#include <QString>

#include <cstdint>

// What the roll sound needs from the system's sound service. Everything but
// Play waits until it is done.
class TSoundService
{
public:
    virtual ~TSoundService() = default;

    // Opens the file for this program alone; 0 on success.
    virtual int Open(const QString &fileName) = 0;
    // Playback position and length in one unit of the service's choosing;
    // at the end of a playback they are equal.
    virtual std::uint64_t Position() = 0;
    virtual std::uint64_t Length() = 0;
    virtual int SeekToStart() = 0;
    // Plays from the current position without waiting. A request while the
    // sound plays lets it go on, with no second copy.
    virtual int Play() = 0;
    // Stops a playback under way and releases the file; 0 on success.
    virtual int Close() = 0;
    // Describes a failure code, or is empty when the service has no words for it.
    virtual QString Describe(int code) = 0;
};
