#include "DiceClos1.h"
#include "Pipscast1.h"
#include "PipscastApplication.h"
#include "PlatformChoice.h"
#include "RestoreService.h"
#include "SessionBusProbe.h"
#include "SplashFormSrc.h"

#include <QAccessible>

#include <optional>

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

    // The program never launches a session bus: where to find one is
    // settled before anything, the toolkit included, looks for it.
    TRestoreService::PinSessionBusAddress();

    // The toolkit's accessibility bridge asks the session bus where the
    // accessibility bus is, on this thread and for as long as the bus takes.
    // Asked here instead, on a thread and within a bound, while the
    // application object is made; the answer goes to the bridge below.
    std::optional<TAccessibilityBusLookUp> accessibilityLookUp;
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        accessibilityLookUp.emplace(
            TRestoreService::SessionBusAddress(), std::chrono::milliseconds(700));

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
    // The bridge takes the address from AT_SPI_BUS_ADDRESS, read when it is
    // made: at the first question whether accessibility is on, asked here.
    // A bus that has not answered in time leaves this run without the
    // bridge rather than without a window. Where no assistive technology is
    // on, the bridge asks the bus, which has just answered, for itself, and
    // finds nothing to connect to. Programs started from here look for
    // their own.
    if (accessibilityLookUp) {
        const TAccessibilityBus accessibility = accessibilityLookUp->Take();
        if (!accessibility.Answered)
            qputenv("AT_SPI_BUS_ADDRESS", "disabled:");
        else if (accessibility.Enabled && !accessibility.Address.isEmpty())
            qputenv("AT_SPI_BUS_ADDRESS", accessibility.Address);
        if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
            QAccessible::isActive();
            qunsetenv("AT_SPI_BUS_ADDRESS");
        }
    }

    // Created first, the main window is the one whose closing ends the run.
    MainForm = new TMainForm;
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
