/*
 * Tests TSoundFile, which opens the roll sound's file for the sound library and reports a
 * libcanberra error code. Open refuses a missing path, a dangling link, a directory, a link loop,
 * a FIFO, a socket and a device, accepts an empty regular file, and then offers LibraryPath and
 * SampleName. LibraryPath must still give the bytes that were checked after the file's name is
 * taken over, and SampleName follows the bytes, or for a large file its place and age; Close
 * empties both. Each test gets a fresh temporary directory from init, and opens or reads that
 * could block on a FIFO run on another thread with a time limit.
 */
#include "DesktopSound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <canberra.h>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The roll sound's file as the sound library gets it: what is refused
// before anything opens it, what the library reads, and the name of the
// sound in the server's cache. The library and a sound server are not
// needed here; the end-to-end tests play real files.
class TestDesktopSound : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void readsTheFileCheckedEvenIfItsNameIsTakenOver();
    void sampleNameFollowsTheBytes();
    void largeFileIsNamedWithoutBeingRead();
    void closeLetsGo();

private:
    QString Write(const QString &name, const QByteArray &content);
    // Opens on another thread, so that a file that blocks fails the test
    // instead of hanging it; a FIFO's reader is let go by opening its other end.
    int OpenWithin(TSoundFile &file, const QString &path, bool &blocked);

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestDesktopSound::init()
{
    // Replacing the pointer deletes the previous test's directory with everything in it.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// Returns an empty string when the file cannot be opened or fully written; parent folders are made
// first, so names such as "a/diceroll.wav" work.
QString TestDesktopSound::Write(const QString &name, const QByteArray &content)
{
    const QString path = FDir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

int TestDesktopSound::OpenWithin(TSoundFile &file, const QString &path, bool &blocked)
{
    // path is captured by reference, which holds because get() below waits for the thread before
    // the function returns.
    auto opening = std::async(std::launch::async, [&file, &path] { return file.Open(path); });
    blocked = opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (blocked) {
        // Opening the write end releases a reader blocked on the FIFO; with O_NONBLOCK this open
        // fails when no reader waits, so the descriptor is checked before closing.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return opening.get();
}

void TestDesktopSound::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("text");

    const QString notFound = QStringLiteral("File or data not found");
    const QString system = QStringLiteral("System error");
    // Only missing targets give "not found"; every other file that is no regular file gives a
    // system error, and an empty regular file is no error.
    QTest::newRow("missing") << "missing" << int(CA_ERROR_NOTFOUND) << notFound;
    QTest::newRow("dangling link") << "dangling" << int(CA_ERROR_NOTFOUND) << notFound;
    QTest::newRow("directory") << "directory" << int(CA_ERROR_SYSTEM) << system;
    QTest::newRow("link loop") << "loop" << int(CA_ERROR_SYSTEM) << system;
    QTest::newRow("FIFO") << "fifo" << int(CA_ERROR_SYSTEM) << system;
    QTest::newRow("socket") << "socket" << int(CA_ERROR_SYSTEM) << system;
    QTest::newRow("character device") << "device" << int(CA_ERROR_SYSTEM) << system;
    QTest::newRow("link to a FIFO") << "fifo link" << int(CA_ERROR_SYSTEM) << system;
    QTest::newRow("empty file") << "empty" << int(CA_SUCCESS) << QStringLiteral("Success");
}

void TestDesktopSound::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    QFETCH(QString, text);

    const QString path = FDir->filePath(QStringLiteral("diceroll.wav"));
    const QByteArray native = QFile::encodeName(path);
    int listener = -1;
    if (kind == "dangling") {
        QVERIFY(QFile::link(FDir->filePath(QStringLiteral("gone.wav")), path));
    } else if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "loop") {
        // A link naming itself, so following it ends in a loop.
        QVERIFY(QFile::link(path, path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == "fifo link") {
        const QByteArray fifo = QFile::encodeName(FDir->filePath(QStringLiteral("pipe")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::link(QFile::decodeName(fifo), path));
    } else if (kind == "socket") {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address is zero-filled and the path is shorter than sun_path, so the copied name
        // stays NUL-terminated.
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::copy(native.begin(), native.end(), address.sun_path);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 1), 0);
    } else if (kind == "device") {
        // A character device, reached through a link as the sound path would be.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    } else if (kind == "empty") {
        QVERIFY(!Write(QStringLiteral("diceroll.wav"), QByteArray()).isEmpty());
    }

    TSoundFile file;
    bool blocked = false;
    const int code = OpenWithin(file, path, blocked);
    // The socket file stays in place after the listener is closed.
    if (listener >= 0)
        ::close(listener);
    QVERIFY2(!blocked, "opening waited on the file");
    QCOMPARE(code, expected);
    // The file counts as open only when Open succeeded.
    QCOMPARE(file.IsOpen(), expected == CA_SUCCESS);
    // The texts are the sound library's own.
    QCOMPARE(MakeDesktopSoundService()->Describe(code), text);
}

void TestDesktopSound::readsTheFileCheckedEvenIfItsNameIsTakenOver()
{
    const QByteArray sound("RIFF the sound that was checked");
    const QString path = Write(QStringLiteral("diceroll.wav"), sound);
    QVERIFY(!path.isEmpty());
    TSoundFile file;
    QCOMPARE(file.Open(path), int(CA_SUCCESS));

    // A FIFO takes the file's name after the check.
    const QString pipe = FDir->filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The FIFO replaces the checked file's name after Open, so only a path that does not go
    // through that name still leads to the checked bytes.
    QCOMPARE(::rename(QFile::encodeName(pipe).constData(), QFile::encodeName(path).constData()), 0);

    QVERIFY(file.LibraryPath() != QFile::encodeName(path));
    bool blocked = false;
    // Read on another thread, since opening a FIFO to read blocks until a writer comes.
    auto reading = std::async(std::launch::async, [&file] {
        QFile library(QFile::decodeName(file.LibraryPath()));
        return library.open(QIODevice::ReadOnly) ? library.readAll() : QByteArray("unreadable");
    });
    blocked = reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (blocked) {
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    const QByteArray read = reading.get();
    QVERIFY2(!blocked, "the library's name led to the FIFO");
    QCOMPARE(read, sound);
}

void TestDesktopSound::sampleNameFollowsTheBytes()
{
    const QByteArray one("RIFF one sound");
    const QByteArray other("RIFF another sound");
    TSoundFile a, b, c;
    QCOMPARE(a.Open(Write(QStringLiteral("a/diceroll.wav"), one)), int(CA_SUCCESS));
    QCOMPARE(b.Open(Write(QStringLiteral("b/diceroll.wav"), one)), int(CA_SUCCESS));
    QCOMPARE(c.Open(Write(QStringLiteral("c/diceroll.wav"), other)), int(CA_SUCCESS));

    QVERIFY(a.SampleName().startsWith("pipscast-dice-roll-"));
    // The same sound in two places shares one sample; another gets its own.
    QCOMPARE(b.SampleName(), a.SampleName());
    QVERIFY(c.SampleName() != a.SampleName());

    // A run after a run: the same name again.
    TSoundFile again;
    QCOMPARE(again.Open(FDir->filePath(QStringLiteral("a/diceroll.wav"))), int(CA_SUCCESS));
    QCOMPARE(again.SampleName(), a.SampleName());
}

void TestDesktopSound::largeFileIsNamedWithoutBeingRead()
{
    // 200 MB with nothing stored: a name from the file's place and age.
    const QString path = Write(QStringLiteral("diceroll.wav"), QByteArray("RIFF"));
    QVERIFY(!path.isEmpty());
    // 200 * 1024 * 1024 bytes: the file is grown to this size without the test writing its
    // contents.
    QVERIFY(QFile::resize(path, 200 * 1024 * 1024));
    TSoundFile first, second;
    QCOMPARE(first.Open(path), int(CA_SUCCESS));
    QCOMPARE(second.Open(path), int(CA_SUCCESS));
    QVERIFY(first.SampleName().startsWith("pipscast-dice-roll-"));
    QCOMPARE(second.SampleName(), first.SampleName());
}

void TestDesktopSound::closeLetsGo()
{
    const QString path = Write(QStringLiteral("diceroll.wav"), QByteArray("RIFF"));
    TSoundFile file;
    QCOMPARE(file.Open(path), int(CA_SUCCESS));
    // The library's path exists while the file is open.
    const QString held = QFile::decodeName(file.LibraryPath());
    QVERIFY(QFileInfo::exists(held));
    file.Close();
    QVERIFY(!file.IsOpen());
    QVERIFY(file.LibraryPath().isEmpty());
    QVERIFY(file.SampleName().isEmpty());
    // After Close the library's path is either gone or no longer a link to the sound file.
    QVERIFY(!QFileInfo(held).exists() || QFileInfo(held).symLinkTarget() != path);

    // A failed open leaves nothing open either.
    QCOMPARE(file.Open(FDir->filePath(QStringLiteral("missing.wav"))), int(CA_ERROR_NOTFOUND));
    QVERIFY(!file.IsOpen());
}

QTEST_GUILESS_MAIN(TestDesktopSound)
#include "tst_desktopsound.moc"
