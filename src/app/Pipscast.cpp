#include "DiceClos1.h"
#include "EarlySound.h"
#include "Pipscast1.h"
#include "PipscastApplication.h"
#include "SplashFormSrc.h"

int main(int argc, char *argv[])
{
    // The windows keep their pixel layouts on every screen; only the closing
    // window follows the density, by its own rule. Qt's own scaling would
    // enlarge them all, so it is switched off before the application exists;
    // Qt then reports the screen's real density at a pixel ratio of 1.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // The menu bars belong to their windows, whose layouts count them, on
    // every desktop; a desktop-wide menu would take them out. It also spares
    // start-up the blocking bus query for such a menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

    TPipscastApplication app(argc, argv);

    // The roll sound opens on a thread of its own while the main window is
    // built; the window's creation takes the result at its step for it.
    std::unique_ptr<TSoundService> rollSound = StartOpeningRollSound();

    // Created first, the main window is the one whose closing ends the run.
    MainForm = new TMainForm(std::move(rollSound));
    SplashForm = new TSplashForm;
    DiceClose = new TDiceClose;

    // The main window's closing ends the run, whatever else is still open;
    // the results windows left then go without being asked.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(MainForm, &TMainForm::Closed, &app, [] { QCoreApplication::exit(0); });

    MainForm->show();
    app.exec();

    DestroyProgramWindows();
    return 0;
}
