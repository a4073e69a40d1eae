#include "DiceClos1.h"
#include "EarlySound.h"
#include "Pipscast1.h"
#include "PipscastApplication.h"
#include "PlatformChoice.h"
#include "ProgramWindows.h"
#include "RestoreService.h"
#include "SplashFormSrc.h"
#include "StartingEnvironment.h"

int main(int argc, char *argv[])
{
    // Before anything below changes a variable: the programs the program
    // starts (the web browser) get the environment the user gave it.
    TStartingEnvironment::Record();

    // The windows' layouts are in device-independent pixels, scaled by a
    // whole factor: up to 191 dots per inch they keep their pixel sizes and
    // the point sizes follow the density, as designed; from 192 on every
    // window is its design doubled (tripled from 288), which a fractional
    // factor would blur. The user's own QT_SCALE_FACTOR_ROUNDING_POLICY, and
    // Qt's other scaling variables, still win.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);

    // The menu bars belong to their windows, whose layouts count them, on
    // every desktop; a desktop-wide menu would take them out. It also spares
    // start-up the blocking bus query for such a menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

    // The program never launches a session bus: where to find one is
    // settled before anything, the toolkit included, looks for it.
    TRestoreService::PinSessionBusAddress();

    // On X11 (XWayland too) the windows open at their designed places; a
    // Wayland compositor would place them itself. Once Qt has read the choice
    // it is taken back, so that programs started from here choose their own.
    const bool platformChosen = ApplyQtPlatformChoice();

    // The program takes no command line: the toolkit would act on its own
    // options (-qwindowtitle, -reverse, -style, ...), so it sees only the
    // program's name. Its environment variables work as usual.
    static char fallbackName[] = "pipscast";
    char *toolkitArgv[] = { argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr };
    int toolkitArgc = 1;
    TPipscastApplication app(toolkitArgc, toolkitArgv);
    if (platformChosen)
        qunsetenv("QT_QPA_PLATFORM");

    // The roll sound opens on a thread of its own while the main window is
    // built; the window's creation takes the result at its step for it.
    std::unique_ptr<TSoundService> rollSound = StartOpeningRollSound();

    // Windows open one another through the program's table of openers,
    // handed to them before the first of them exists.
    SetWindowOpeners(ProgramWindowOpeners());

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
