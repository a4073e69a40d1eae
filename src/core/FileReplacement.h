#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Writes a file through a temporary one beside it that takes the file's
// place only at Commit, so that the path holds either the old file or the
// whole new one, never a part.
//
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows it: a save cut off, even by kill -9 or a crash, leaves
// nothing behind. At Commit it is linked in under a temporary name that is
// renamed over the path at once, and the folder is synced, so that the new
// name also survives a power cut. Where the file system has no unnamed
// files, the temporary is named ".NAME.pipscast-XXXXXX" from the start; one
// left by a save that was cut off is removed by the next save of NAME. A
// temporary is locked (flock) while its save lives, so that a save never
// removes another one's.
//
// The path is refused before anything is written when it names something
// other than a regular file (a folder, a named pipe, a device, a socket,
// also behind a symbolic link; the check opens nothing, so a pipe cannot
// hold it), and when the name is not one the file system can be given back
// exactly (a name read from a folder whose bytes were not UTF-8 arrives with
// replacement characters, and writing it would make a file of another name).
// Every failure is described by the system's own reason, in English.
//
// Not thread-affine: it may be made, used and destroyed on any one thread.
class TFileReplacement
{
public:
    TFileReplacement() = default;
    ~TFileReplacement(); // removes the temporary file unless committed
    TFileReplacement(const TFileReplacement &) = delete;
    TFileReplacement &operator=(const TFileReplacement &) = delete;

    // Checks the path and makes the temporary file; false and ErrorText()
    // when the path is refused or the file cannot be made.
    bool Open(const QString &FileName);
    bool Write(const char *Data, std::size_t Size);
    // Makes the written bytes durable and puts the file in its place.
    bool Commit();
    // Removes the temporary file; the old file, if any, stays untouched.
    void Discard();

    QString ErrorText() const { return FError; }
    // Whether the temporary file has no name (until Commit).
    bool IsUnnamed() const { return FUnnamed; }

    // The start of the names of the temporary files of a file named Base.
    static QByteArray TemporaryPrefix(const QByteArray &Base);

private:
    bool Fail(const QString &Reason);
    bool FailWithErrno(int Error);
    bool OpenNamed();
    // Gives the unnamed file a temporary name beside the target.
    bool LinkIntoFolder();
    void RemoveStaleTemporaries() const;
    bool SyncFolder();

    QByteArray FTarget; // the path that the file takes at Commit
    QByteArray FFolder; // the target's folder, with its slash; empty for "."
    QByteArray FBase; // the target's name in its folder
    QByteArray FTemporary; // empty while the file has no name
    int FHandle = -1;
    bool FUnnamed = false;
    QString FError;
};

// The C library's text for an error number, in English whatever the
// locale: "No space left on device".
QString SystemErrorText(int Error);
