#pragma once

// Shared pieces of the widget tests: the program's own application object,
// a sound service that plays nothing, a way to answer modal boxes without
// blocking the test, and the main window driven as a user drives it.

#include "Pipscast1.h"
#include "PipscastApplication.h"
#include "ProgramWindows.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RollEngine.h"
#include "SoundService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

// Records what the roll sound asked for; Open and Play fail on request.
struct TSoundLog
{
    int Opens = 0;
    int Plays = 0;
    int Closes = 0;
    int OpenResult = 0;
};

class TFakeSound : public TSoundService
{
public:
    explicit TFakeSound(std::shared_ptr<TSoundLog> log)
        : FLog(std::move(log))
    {
    }

    int Open(const QString &) override
    {
        ++FLog->Opens;
        return FLog->OpenResult;
    }
    std::uint64_t Position() override { return 0; }
    std::uint64_t Length() override { return 1; }
    int SeekToStart() override { return 0; }
    int Play() override
    {
        ++FLog->Plays;
        return 0;
    }
    int Close() override
    {
        ++FLog->Closes;
        return 0;
    }
    QString Describe(int) override { return QStringLiteral("The sound is not there"); }

private:
    std::shared_ptr<TSoundLog> FLog;
};

// What the roll sound has played so far. A roll only posts its request to
// the sound thread, which is first let through everything asked before.
inline int SoundPlays(const TSoundLog &log)
{
    if (MainForm && !MainForm->SettleSound(std::chrono::seconds(10)))
        return -1;
    return log.Plays;
}

// Everything a user could see of a window and its controls, once shown:
// names, places, sizes, texts, fonts, palettes and the focus.
inline QStringList ShownLayout(QWidget *window)
{
    QStringList seen { window->windowTitle(), QString::number(window->width()),
        QString::number(window->height()), window->font().toString() };
    for (QWidget *child : window->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(child))
            text = label->text()
                + (label->pixmap().isNull() ? QString() : QStringLiteral("+picture"));
        else if (auto *button = qobject_cast<QAbstractButton *>(child))
            text = button->text();
        QStringList parts { child->objectName(),
            QString::fromLatin1(child->metaObject()->className()), text,
            QString::number(child->geometry().x()), QString::number(child->geometry().y()),
            QString::number(child->width()), QString::number(child->height()),
            child->font().toString(), child->palette().color(QPalette::WindowText).name(),
            child->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
            window->focusWidget() == child ? QStringLiteral("focus") : QString() };
        seen << parts.join(QLatin1Char('|'));
    }
    return seen;
}

// Closes every modal window that comes up while it lives, noting what it saw.
// Runs from a timer, so the modal loop that shows the window keeps going.
class TModalAnswerer : public QObject
{
public:
    struct TSeen
    {
        QString ClassName;
        QString Title;
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QString FocusName;
    };

    // inspect runs while the modal window is up, before it is closed.
    explicit TModalAnswerer(std::function<void(QWidget *)> inspect = {})
        : FInspect(std::move(inspect))
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Answer(); });
        FTimer.start();
    }

    QList<TSeen> Seen;

private:
    void Answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        TSeen seen;
        seen.ClassName = QString::fromLatin1(modal->metaObject()->className());
        seen.Title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen.Text = box->text();
            seen.Icon = box->icon();
        }
        if (QWidget *focus = modal->focusWidget())
            seen.FocusName = focus->objectName();
        Seen.append(seen);
        if (FInspect)
            FInspect(modal);
        modal->close();
    }

    std::function<void(QWidget *)> FInspect;
    QTimer FTimer;
};

// Shows Window in front with the keyboard, as a click on it would.
inline void Activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The control of Window by its object name; a name that is not there ends
// the test run, as the test was written for a control that is.
template<typename T> T *Child(QWidget *window, const char *name)
{
    T *child = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!child)
        qFatal("no %s", name);
    return child;
}

// Sets the program up as its entry does and makes the main window,
// MainForm, with a stand-in sound; the sound's log is returned. A session
// bus that does not exist keeps the restore message off the user's own: it
// is named before the first window, which is the first to ask for the bus.
inline std::shared_ptr<TSoundLog> StartTestProgram()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pipscast-test-bus");
    auto sound = std::make_shared<TSoundLog>();
    MainForm = new TMainForm(std::make_unique<TFakeSound>(sound));
    return sound;
}

// One wheel event over the widget's middle: 120 is one notch.
inline void Wheel(QWidget *widget, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF middle = QRectF(widget->rect()).center();
    QWheelEvent event(middle, widget->mapToGlobal(middle), QPoint(), QPoint(0, angle), Qt::NoButton,
        modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A set-up of the main window as the tables write it.
struct TSetUp
{
    std::uint32_t Sides = 6;
    int Count = 1;
    int Adjust = 0;
    int Ignoring = 0;

    // What a results window of this set-up rolls: one die leaves none out.
    TRollRequest Request() const
    {
        return TRollRequest { Sides, std::uint32_t(Count), std::uint32_t(Adjust),
            TIgnoreMode(Count >= 2 ? Ignoring : 0) };
    }
};

// Sets the main window up as the user would: the die button first, since it
// resets everything else, and the ignoring choice only where it is offered.
inline void SetUpMainWindow(std::uint32_t sides, int count, int adjust, int ignoring)
{
    auto *die = MainForm->findChild<QAbstractButton *>(QStringLiteral("D%1Button").arg(sides));
    auto *countSpin = MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"));
    auto *adjustSpin = MainForm->findChild<QSpinBox *>(QStringLiteral("AdjustTotalSpin"));
    auto *ignoringCombo = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"));
    QVERIFY(die && countSpin && adjustSpin && ignoringCombo);
    die->click();
    countSpin->setValue(count);
    adjustSpin->setValue(adjust);
    if (count >= 2)
        ignoringCombo->setCurrentIndex(ignoring);
}

inline void SetUpMainWindow(const TSetUp &setUp)
{
    SetUpMainWindow(setUp.Sides, setUp.Count, setUp.Adjust, setUp.Ignoring);
}

inline QList<TResultsForm *> OpenResultsWindows()
{
    QList<TResultsForm *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TResultsForm *>(widget))
            windows << form;
    return windows;
}

// The roll the next window or Roll again will draw, leaving the random state
// as it was so that the window draws the very same values.
inline TRollResult NextRoll(const TRollRequest &request)
{
    const std::uint32_t state = RandomState;
    TRollResult roll = MakeRoll(request);
    RandomState = state;
    return roll;
}

// Presses Roll in the main window; the results window it opened.
inline TResultsForm *RollFromMainWindow()
{
    const QList<TResultsForm *> before = OpenResultsWindows();
    MainForm->findChild<QPushButton *>(QStringLiteral("RollButton"))->click();
    for (TResultsForm *form : OpenResultsWindows())
        if (!before.contains(form))
            return form;
    return nullptr;
}

// The program's own application object, scaled as the program scales, so
// that fonts, tooltips and the error report behave as they do in the
// program; a QT_SCALE_FACTOR given to a test runs it at that pixel ratio.
#define PIPSCAST_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(                                      \
            Qt::HighDpiScaleFactorRoundingPolicy::Floor);                                          \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        TPipscastApplication app(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
