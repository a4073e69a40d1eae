#include "FileReplacement.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
// newlocale and strerror_l are POSIX, declared here and not in <clocale>.
#include <locale.h> // NOLINT(modernize-deprecated-headers)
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

} // namespace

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
    const QByteArray folder = slash < 0 ? QByteArray() : FTarget.left(slash + 1);
    const QByteArray base = FTarget.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + '.' + base + '.' + RandomSuffix();
        // The mode is that of a new file (the umask applies) unless an old
        // file's is kept below.
        FHandle = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FHandle >= 0) {
            FTemporary = name;
            break;
        }
        if (errno != EEXIST)
            return FailWithErrno(errno);
    }
    if (FHandle < 0)
        return FailWithErrno(EEXIST);
    if (exists && fchmod(FHandle, target.st_mode & 07777) != 0)
        return FailWithErrno(errno);
    return true;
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
    const int handle = FHandle;
    FHandle = -1;
    if (close(handle) != 0)
        return FailWithErrno(errno);
    if (rename(FTemporary.constData(), FTarget.constData()) != 0)
        return FailWithErrno(errno);
    FTemporary.clear();
    return true;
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
