#include "FileReplacement.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
// newlocale and strerror_l are POSIX, declared here and not in <clocale>.
#include <locale.h> // NOLINT(modernize-deprecated-headers)
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString SystemErrorText(int Error)
{
    // The rest of the program speaks English; the C library would answer in
    // the desktop's language once Qt has set the locale from it.
    static const locale_t english = newlocale(LC_ALL_MASK, "C", nullptr);
    const char *text = english ? strerror_l(Error, english) : std::strerror(Error);
    return QString::fromLocal8Bit(text);
}

namespace {

QString NotRegularFileText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// Six letters or digits, for a temporary name nobody else has chosen.
QByteArray RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, '0');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return suffix;
}

constexpr std::size_t SuffixLength = 6;

// The file has a name whose temporary name fits the longest name a folder
// takes.
constexpr qsizetype LongestName = NAME_MAX;

} // namespace

QByteArray TFileReplacement::TemporaryPrefix(const QByteArray &Base)
{
    static const QByteArray mark = QByteArrayLiteral(".pipscast-");
    // A long name is cut short in its temporary's, which still begins as it
    // does and is still told apart by the suffix.
    const qsizetype room = LongestName - 1 - mark.size() - qsizetype(SuffixLength);
    return '.' + Base.left(room) + mark;
}

TFileReplacement::~TFileReplacement()
{
    Discard();
}

bool TFileReplacement::Fail(const QString &Reason)
{
    FError = Reason;
    Discard();
    return false;
}

bool TFileReplacement::FailWithErrno(int Error)
{
    return Fail(SystemErrorText(Error));
}

bool TFileReplacement::Open(const QString &FileName)
{
    Discard();
    FError.clear();
    FUnnamed = false;
    if (FileName.isEmpty())
        return FailWithErrno(ENOENT);

    // A name that does not come back as it went in would make a file of
    // another name than the one the user was shown.
    const QByteArray encoded = QFile::encodeName(FileName);
    if (FileName.contains(QChar::ReplacementCharacter) || QFile::decodeName(encoded) != FileName
        || encoded.contains('\0'))
        return Fail(QStringLiteral("its name is not valid UTF-8 text, so it cannot be kept as it "
                                   "is; choose another name"));
    FTarget = encoded;

    // stat follows symbolic links, so a link to a pipe or a device is seen for
    // what it names; it never opens the file, so a pipe cannot make it wait.
    struct stat target
    {
    };
    const bool exists = stat(FTarget.constData(), &target) == 0;
    if (!exists && errno != ENOENT)
        return FailWithErrno(errno);
    if (exists) {
        if (!S_ISREG(target.st_mode))
            return Fail(NotRegularFileText(target.st_mode));
        // A file that is read-only stays as it is, as it would for an editor.
        if (access(FTarget.constData(), W_OK) != 0)
            return FailWithErrno(errno);
        // Through a link, the file it names is replaced and the link stays.
        struct stat entry
        {
        };
        if (lstat(FTarget.constData(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
            char *real = realpath(FTarget.constData(), nullptr);
            if (!real)
                return FailWithErrno(errno);
            FTarget = real;
            std::free(real);
        }
    }

    // The temporary file lies beside the target, so that the rename that
    // puts it in place never crosses file systems.
    const qsizetype slash = FTarget.lastIndexOf('/');
    FFolder = slash < 0 ? QByteArray() : FTarget.left(slash + 1);
    FBase = FTarget.mid(slash + 1);
    RemoveStaleTemporaries();

    // The mode is that of a new file (the umask applies) unless an old
    // file's is kept below. A file system without unnamed files answers
    // EOPNOTSUPP (or EISDIR, on old kernels); any failure is tried again
    // with a named file, which reports its own reason.
    FHandle = open(
        FFolder.isEmpty() ? "." : FFolder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    FUnnamed = FHandle >= 0;
    if (!FUnnamed && !OpenNamed())
        return false;
    // Held until the file is in place or gone: see RemoveStaleTemporaries.
    flock(FHandle, LOCK_EX | LOCK_NB);
    if (exists && fchmod(FHandle, target.st_mode & 07777) != 0)
        return FailWithErrno(errno);
    return true;
}

bool TFileReplacement::OpenNamed()
{
    const QByteArray prefix = FFolder + TemporaryPrefix(FBase);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + RandomSuffix();
        FHandle = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FHandle >= 0) {
            FTemporary = name;
            return true;
        }
        if (errno != EEXIST)
            return FailWithErrno(errno);
    }
    return FailWithErrno(EEXIST);
}

bool TFileReplacement::LinkIntoFolder()
{
    const QByteArray prefix = FFolder + TemporaryPrefix(FBase);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FHandle);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + RandomSuffix();
        // Through /proc, any user may link the file in; without /proc only
        // a process allowed to read any folder may (AT_EMPTY_PATH).
        int linked
            = linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)
            linked = linkat(FHandle, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
        if (linked == 0) {
            FTemporary = name;
            return true;
        }
        if (errno != EEXIST)
            return FailWithErrno(errno);
    }
    return FailWithErrno(EEXIST);
}

void TFileReplacement::RemoveStaleTemporaries() const
{
    // Only the names this class gives the file's temporaries, only regular
    // files of this user's, and only those no living save holds locked: a
    // save that was cut off (killed, or the machine stopped) left them,
    // where the file system has no unnamed files.
    const QByteArray prefix = TemporaryPrefix(FBase);
    DIR *folder = opendir(FFolder.isEmpty() ? "." : FFolder.constData());
    if (!folder)
        return;
    QList<QByteArray> stale;
    while (const dirent *entry = readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name.size() == prefix.size() + qsizetype(SuffixLength) && name.startsWith(prefix))
            stale.append(FFolder + name);
    }
    closedir(folder);
    for (const QByteArray &path : std::as_const(stale)) {
        const int handle = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        struct stat file
        {
        };
        if (fstat(handle, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid()
            && flock(handle, LOCK_EX | LOCK_NB) == 0)
            unlink(path.constData());
        close(handle);
    }
}

bool TFileReplacement::SyncFolder()
{
    // Without read access to the folder there is no handle to sync it by;
    // the file is in place all the same.
    const int folder
        = open(FFolder.isEmpty() ? "." : FFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return true;
    const bool synced = fsync(folder) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    close(folder);
    return synced || FailWithErrno(error);
}

bool TFileReplacement::Write(const char *Data, std::size_t Size)
{
    if (FHandle < 0)
        return false;
    while (Size > 0) {
        const ssize_t written = write(FHandle, Data, Size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return FailWithErrno(errno);
        }
        // A regular file takes at least one byte or reports why not; this
        // keeps a file system that does neither from holding the loop.
        if (written == 0)
            return FailWithErrno(ENOSPC);
        Data += written;
        Size -= std::size_t(written);
    }
    return true;
}

bool TFileReplacement::Commit()
{
    if (FHandle < 0)
        return false;
    // Some file systems cannot sync (EINVAL); the data is then as safe as
    // they make it.
    if (fdatasync(FHandle) != 0 && errno != EINVAL)
        return FailWithErrno(errno);
    if (FUnnamed && !LinkIntoFolder())
        return false;
    // The handle, and with it the lock, is kept until the rename, so that
    // no other save takes the named file for a stale one.
    if (rename(FTemporary.constData(), FTarget.constData()) != 0)
        return FailWithErrno(errno);
    FTemporary.clear();
    const int handle = FHandle;
    FHandle = -1;
    if (close(handle) != 0)
        return FailWithErrno(errno);
    return SyncFolder();
}

void TFileReplacement::Discard()
{
    if (FHandle >= 0) {
        close(FHandle);
        FHandle = -1;
    }
    if (!FTemporary.isEmpty()) {
        unlink(FTemporary.constData());
        FTemporary.clear();
    }
}
