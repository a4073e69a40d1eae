#pragma once

#include <QApplication>
#include <QImage>

class EPipscastError;

// The application object: the one place where a failure that no handler
// caught reaches the user, and the program-wide tooltip switch.
class TPipscastApplication : public QApplication
{
    Q_OBJECT

public:
    TPipscastApplication(int &argc, char **argv);

    // A failure escaping any event handler is reported and the event loop
    // goes on.
    bool notify(QObject *receiver, QEvent *event) override;

    // The default error report for a failure caught on purpose: the error
    // box captioned with the application title; silent for an abort.
    static void ReportFailure(const EPipscastError &error);
    static void ShowErrorMessage(const QString &message);

    // Off until the main window's creation switches it on; off means no
    // window of the program shows a tooltip.
    static void SetTooltipsEnabled(bool on);
    static bool TooltipsEnabled();
};

// Makes the program's pictures reachable through the resource system. Safe
// to call more than once.
void InitPipscastResources();

// Reads one of the program's pictures, whose format is known, straight
// through Qt's built-in reader for it: no image-format plugin is loaded.
QImage ReadProgramPicture(const QString &fileName, const char *format);

// The same for a screen of the given device pixel ratio: of the picture and
// its sources of two and three times the resolution beside it (name@2x.bmp,
// name@3x.bmp), the one made for the ratio rounded up, or the largest there
// is; its device pixel ratio says which it is.
QImage ReadProgramPicture(const QString &fileName, const char *format, qreal devicePixelRatio);
