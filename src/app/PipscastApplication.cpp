#include "PipscastApplication.h"

#include "ErrorReport.h"
#include "ProgramStyle.h"

#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStyleFactory>
#include <QToolTip>

void InitPipscastResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Outside any namespace, as the resource system requires.
    Q_INIT_RESOURCE(pipscast);
    Q_INIT_RESOURCE(faces);
}

QImage ReadProgramPicture(const QString &fileName, const char *format)
{
    QImageReader reader(fileName, format);
    // Detection would ask every plugin before the built-in readers.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage ReadProgramPicture(const QString &fileName, const char *format, qreal devicePixelRatio)
{
    qreal sourceRatio = 1;
    const QString source = qt_findAtNxFile(fileName, devicePixelRatio, &sourceRatio);
    QImage picture = ReadProgramPicture(source, format);
    picture.setDevicePixelRatio(sourceRatio);
    return picture;
}

namespace {

// The 32-pixel icon, and for screens scaled by 2 and 3 the same design drawn
// at 64 and 96 pixels, so that no size is an enlarged copy of another.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const char *name :
        { ":/pipscast/pipscast.png", ":/pipscast/pipscast@2x.png", ":/pipscast/pipscast@3x.png" }) {
        QImage picture = ReadProgramPicture(QString::fromLatin1(name), "png");
        // One icon of three sizes, each chosen by its pixels: the window
        // system and the icon pick the size a screen needs.
        picture.setDevicePixelRatio(1);
        icon.addPixmap(QPixmap::fromImage(std::move(picture)));
    }
    return icon;
}

const QString ApplicationTitle = QStringLiteral("Pipscast");

bool HintsShown = false;

// Swallows every tooltip request while hints are off. Installed on the
// application so that it also covers windows made later and windows of
// other classes, whatever QApplication they run under.
class THintSwitch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && !HintsShown)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

QPointer<THintSwitch> HintSwitch;

void EnsureHintSwitch()
{
    if (HintSwitch || !QCoreApplication::instance())
        return;
    HintSwitch = new THintSwitch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(HintSwitch);
}

} // namespace

TPipscastApplication::TPipscastApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The application title. Only the name is set: a display name would be
    // appended to every window title by the platform.
    setApplicationName(ApplicationTitle);
    setApplicationVersion(QStringLiteral("1.0.1.0"));
    setOrganizationDomain(QStringLiteral("pipscast.example"));
    setDesktopFileName(QStringLiteral("org.pipscast.Pipscast"));

    // Arial is served by Liberation Sans through fontconfig's metric aliases;
    // the old bitmap sans gets the same face, close in shape and width.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    InitPipscastResources();
    // The style and the icon load no image-format plugin at start-up.
    setStyle(new TProgramStyle(QStyleFactory::create(style()->name())));
    setWindowIcon(ProgramIcon());

    EnsureHintSwitch();
}

bool TPipscastApplication::notify(QObject *receiver, QEvent *event)
{
    // The box is shown inside the handler: deferring it past a failed close
    // event has been seen to leave the program unable to quit.
    try {
        return QApplication::notify(receiver, event);
    } catch (const EPipscastError &error) {
        ReportFailure(error);
    } catch (const std::exception &error) {
        ShowErrorMessage(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void TPipscastApplication::ReportFailure(const EPipscastError &error)
{
    if (dynamic_cast<const ESilentAbort *>(&error))
        return;
    ShowErrorMessage(error.Message());
}

void TPipscastApplication::ShowErrorMessage(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, ErrorReportText(message),
        QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TPipscastApplication::SetTooltipsEnabled(bool on)
{
    HintsShown = on;
    EnsureHintSwitch();
    if (!on)
        QToolTip::hideText();
}

bool TPipscastApplication::TooltipsEnabled()
{
    return HintsShown;
}
