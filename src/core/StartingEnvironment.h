#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

// The environment the program was started with. The program changes its own
// environment for itself (the toolkit's platform and scaling, the pinned bus
// address, the accessibility bus); programs it starts, such as the web
// browser, must not inherit any of that, so they are started from this
// record instead.
//
// Record() runs first thing in main, before anything changes a variable;
// every program the program starts goes through StartDetached() or OpenUrl().
class TStartingEnvironment
{
public:
    // Takes the record once; later calls keep the first one.
    static void Record();
    // The record; taken now if nothing has taken it yet.
    static QProcessEnvironment Get();

    // Starts a program, looked up on the starting environment's PATH, with
    // the starting environment, and does not wait for it. Returns whether it
    // started.
    static bool StartDetached(const QString &program, const QStringList &arguments = {},
        const QString &workingDirectory = {}, qint64 *pid = nullptr);

    // Hands an address to the desktop's default handler for it (xdg-open),
    // in the starting environment, without waiting. Returns whether the
    // handler started, not whether it could open the address.
    static bool OpenUrl(const QUrl &url, qint64 *pid = nullptr);
};
