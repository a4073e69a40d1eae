/*
 * Keeps a copy of the environment the process started with and starts other programs in it. Record
 * stores the first snapshot, and Get takes it on demand. StartDetached looks up a bare program
 * name on that snapshot's PATH and launches it detached. OpenUrl passes a fully encoded address to
 * xdg-open through StartDetached.
 */
#include "StartingEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace {

std::optional<QProcessEnvironment> &Recorded()
{
    static std::optional<QProcessEnvironment> environment;
    return environment;
}

} // namespace

void TStartingEnvironment::Record()
{
    if (!Recorded())
        Recorded() = QProcessEnvironment::systemEnvironment();
}

QProcessEnvironment TStartingEnvironment::Get()
{
    Record();
    return *Recorded();
}

bool TStartingEnvironment::StartDetached(const QString &program, const QStringList &arguments,
    const QString &workingDirectory, qint64 *pid)
{
    const QProcessEnvironment environment = Get();
    // The user's PATH, not one the program may have changed, finds it.
    QString executable = program;
    // A name containing a slash is used as given, whether relative or absolute.
    if (!program.contains(QLatin1Char('/'))) {
        executable = QStandardPaths::findExecutable(program,
            environment.value(QStringLiteral("PATH"))
                .split(QDir::listSeparator(), Qt::SkipEmptyParts));
        // No match on the recorded PATH, so nothing is started.
        if (executable.isEmpty())
            return false;
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    return process.startDetached(pid);
}

bool TStartingEnvironment::OpenUrl(const QUrl &url, qint64 *pid)
{
    return StartDetached(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) }, {}, pid);
}
