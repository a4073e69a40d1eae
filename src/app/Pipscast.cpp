#include "DiceClos1.h"
#include "Pipscast1.h"
#include "PipscastApplication.h"
#include "PlatformChoice.h"
#include "RestoreService.h"
#include "RunStatistics.h"
#include "SessionBusProbe.h"
#include "SplashFormSrc.h"
#include "StartingEnvironment.h"

#include <QAccessible>

#include <optional>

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

    // Start-up waits for other processes until 2.5 s after the start at
    // most, so that a stalled sound server or session bus leaves the main
    // window (or the box that reports the sound) up within 3 s.
    const auto programStart = std::chrono::steady_clock::now();
    StartUpWaitsEnd = programStart + std::chrono::milliseconds(2500);

    // The toolkit's accessibility bridge asks the session bus about the
    // accessibility bus on this thread, for as long as the bus takes. The
    // bus is asked first, on a thread and within a bound, while the
    // application object is made; see below.
    std::optional<TAccessibilityBusLookUp> accessibilityLookUp;
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        accessibilityLookUp.emplace(
            TRestoreService::SessionBusAddress(), std::chrono::milliseconds(1200));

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

    // A bus that has not answered in time gets no second question from the
    // bridge: it is handed an address that fails at once, and this run goes
    // without it rather than without a window. The bridge is made, and
    // reads the variable, at the first question whether accessibility is
    // on, asked here; then the variable goes, so that programs started from
    // here look for their own. A bus that answered is left to the bridge,
    // which takes its address from the bus itself (handed one by the
    // environment, this version of the bridge never switches itself on).
    if (accessibilityLookUp && !accessibilityLookUp->Take().Answered) {
        StartUpBusSilent = true;
        qputenv("AT_SPI_BUS_ADDRESS", "disabled:");
        QAccessible::isActive();
        qunsetenv("AT_SPI_BUS_ADDRESS");
    }

    // Created first, the main window is the one whose closing ends the run.
    MainForm = new TMainForm;
    SplashForm = new TSplashForm(nullptr, true);
    DiceClose = new TDiceClose(0, nullptr, true);

    // The main window's closing ends the run, whatever else is still open;
    // the results windows left then go without being asked.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(MainForm, &TMainForm::Closed, &app, [] { QCoreApplication::exit(0); });

    // The statistics follow the rolls from the first, so that their window
    // never has a long run to take in at once.
    KeepStatisticsUpToDate();

    MainForm->show();
    app.exec();

    DestroyProgramWindows();
    return 0;
}
