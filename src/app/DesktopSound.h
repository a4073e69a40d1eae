#pragma once

#include "SoundService.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The desktop's sound service for short event sounds.
std::unique_ptr<TSoundService> MakeDesktopSoundService();

// The roll sound's file, held open for the whole run.
class TSoundFile
{
public:
    TSoundFile() = default;
    ~TSoundFile() { Close(); }
    TSoundFile(const TSoundFile &) = delete;
    TSoundFile &operator=(const TSoundFile &) = delete;

    // Opens fileName for reading, never waiting on it: anything but a
    // regular file (a directory, a FIFO, a device, a socket) is refused
    // without being opened. Returns the sound library's code: 0, or what the
    // library itself says of a file it cannot open (missing: not found;
    // everything else: a system error).
    int Open(const QString &fileName);
    void Close();
    bool IsOpen() const { return FDescriptor >= 0; }

    // The name under which the sound library reads the file: the file just
    // checked, even if its name has since been given to another.
    QByteArray LibraryPath() const { return FLibraryPath; }
    // The name of the sound in the sound server's cache: the same for the
    // same sound, different for another, whichever copy of the program
    // loads it.
    QByteArray SampleName() const { return FSampleName; }

private:
    int FDescriptor = -1;
    QByteArray FLibraryPath;
    QByteArray FSampleName;
};
