// Figures for the results window, not a test: the time from a Roll click to
// its results window on the screen for 30 d100 under "highest + lowest roll",
// against creating and showing a bare window of the same size, and the
// memory that each open results window takes. Runs on the Qt platform that
// the environment names; offscreen when none is named.
#include "BenchSupport.h"
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class TSilentSound : public TSoundService
{
public:
    int Open(const QString &) override { return 0; }
    std::uint64_t Position() override { return 0; }
    std::uint64_t Length() override { return 0; }
    int SeekToStart() override { return 0; }
    int Play() override { return 0; }
    int Close() override { return 0; }
    QString Describe(int) override { return {}; }
};

long RssKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Shown: mapped, exposed and painted once.
void WaitShown(QWidget *window)
{
    QElapsedTimer limit;
    limit.start();
    while (
        !(window->windowHandle() && window->windowHandle()->isExposed()) && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The results window that is not among those already seen; it joins them.
TResultsForm *NewResultsWindow(QSet<QWidget *> &seen)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TResultsForm *>(widget); form && !seen.contains(form)) {
            seen.insert(form);
            return form;
        }
    return nullptr;
}

TResultsForm *OpenResultsWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TResultsForm *>(widget))
            return form;
    return nullptr;
}

struct TFigures
{
    double Median = 0;
    double Mean = 0;
};

TFigures Summarise(std::vector<double> samples)
{
    TFigures figures;
    figures.Median = Bench::Median(samples);
    for (double sample : samples)
        figures.Mean += sample;
    figures.Mean /= double(samples.size());
    return figures;
}

QFont PixelFont(int pixels, bool bold, const QString &family = QStringLiteral("Arial"))
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The results window's layout as plain widgets would give it: every die a
// QLabel showing a picture of its own, the face with its value drawn on it.
QWidget *NewPlainResultsWindow(const QImage &face)
{
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Rolling 30xd100"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *menuBar = new QMenuBar(window);
    QMenu *file = menuBar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Close"));
    file->addAction(QStringLiteral("Close All"));
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"));
    layout->setMenuBar(menuBar);
    auto *client = new QWidget(window);
    client->setFixedSize(369, 246);
    layout->addWidget(client);

    auto *group = new QGroupBox(QStringLiteral("Dice Rolls  "), client);
    group->setGeometry(8, 8, 353, 137);
    group->setFont(PixelFont(13, true));
    const QFont valueFont = PixelFont(9, true);
    for (int i = 0; i < 30; ++i) {
        QPixmap picture = QPixmap::fromImage(face);
        {
            QPainter painter(&picture);
            painter.setFont(valueFont);
            painter.setPen(Qt::white);
            painter.drawText(QRect(0, 14, 30, 12), Qt::AlignHCenter, QString::number(i + 1));
        }
        auto *label = new QLabel(group);
        label->setPixmap(picture);
        label->setGeometry(5 + 35 * (i % 10), 30 + 35 * (i / 10), 30, 30);
    }
    auto *ignoring = new QLabel(QStringLiteral("Ignoring - "), client);
    ignoring->setGeometry(8, 152, 70, 16);
    ignoring->setFont(PixelFont(13, true, QStringLiteral("MS Sans Serif")));
    auto *ignored = new QLabel(QStringLiteral("highest + lowest roll"), client);
    ignored->setGeometry(80, 152, 120, 16);
    auto *totalGroup = new QGroupBox(QStringLiteral("Total "), client);
    totalGroup->setGeometry(8, 175, 89, 65);
    totalGroup->setFont(PixelFont(13, true));
    auto *total = new QLabel(QStringLiteral("1234"), totalGroup);
    total->setGeometry(8, 24, 51, 26);
    total->setFont(PixelFont(19, true));
    auto *rollAgain = new QPushButton(QStringLiteral("Roll again"), client);
    rollAgain->setGeometry(112, 192, 73, 33);
    rollAgain->setFont(PixelFont(13, false));
    auto *close = new QPushButton(QStringLiteral("Close"), client);
    close->setGeometry(200, 192, 73, 33);
    close->setFont(PixelFont(13, false));
    window->move(39, 117);
    return window;
}

bool SetUp30d100HighestLowest()
{
    auto *die = MainForm->findChild<QAbstractButton *>(QStringLiteral("D100Button"));
    auto *count = MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"));
    auto *ignoring = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"));
    if (!die || !count || !ignoring)
        return false;
    die->click();
    count->setValue(30);
    ignoring->setCurrentIndex(3);
    const TRollRequest request = MainForm->ReadRollRequest();
    return request.DiceSides == 100 && request.DiceCount == 30
        && request.IgnoreMode == imHighestLowest;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 200;

    MainForm = new TMainForm(std::make_unique<TSilentSound>());
    MainForm->show();
    WaitShown(MainForm);
    if (!SetUp30d100HighestLowest()) {
        std::fprintf(stderr, "bench_results: cannot set up 30 d100 in the main window\n");
        return 1;
    }
    auto *rollButton = MainForm->findChild<QAbstractButton *>(QStringLiteral("RollButton"));
    if (!rollButton) {
        std::fprintf(stderr, "bench_results: no RollButton\n");
        return 1;
    }
    RandomState = 20240601;

    // A results window once, to size the bare one and warm the caches.
    rollButton->click();
    TResultsForm *first = OpenResultsWindow();
    if (!first) {
        std::fprintf(stderr, "bench_results: Roll opened no results window\n");
        return 1;
    }
    WaitShown(first);
    const QSize size = first->size();
    delete first;

    std::vector<double> bareTimes, rollTimes;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        auto *bare = new QWidget;
        bare->resize(size);
        bare->show();
        WaitShown(bare);
        bareTimes.push_back(double(timer.nsecsElapsed()) / 1000.0);
        delete bare;

        timer.start();
        rollButton->click();
        TResultsForm *form = OpenResultsWindow();
        WaitShown(form);
        rollTimes.push_back(double(timer.nsecsElapsed()) / 1000.0);
        delete form;
    }
    const TFigures bare = Summarise(bareTimes);
    const TFigures roll = Summarise(rollTimes);
    std::printf("results window, 30 d100, highest + lowest roll (%s, %d runs, window %dx%d)\n",
        qPrintable(QGuiApplication::platformName()), runs, size.width(), size.height());
    std::printf(
        "  Roll click to window shown: median %8.1f us  mean %8.1f us\n", roll.Median, roll.Mean);
    std::printf(
        "  bare window created, shown: median %8.1f us  mean %8.1f us\n", bare.Median, bare.Mean);
    std::printf("  ratio results / bare: %.2f (median), %.2f (mean)\n", roll.Median / bare.Median,
        roll.Mean / bare.Mean);

    // Memory: many windows open at once, in batches taken in turn (results,
    // plain, empty, results, ...) so that the heap's growth meets all three
    // alike; nothing is closed until the end, so none reuses memory that
    // another freed.
    const int batches = 10, batch = 10;
    QSet<QWidget *> seen;
    const QImage face(QStringLiteral(":/faces/d4.bmp"));
    std::vector<std::unique_ptr<QWidget>> others;
    long rollKb = 0, plainKb = 0, bareKb = 0;
    for (int b = 0; b < batches; ++b) {
        long before = RssKilobytes();
        for (int i = 0; i < batch; ++i) {
            rollButton->click();
            WaitShown(NewResultsWindow(seen));
        }
        rollKb += RssKilobytes() - before;

        before = RssKilobytes();
        for (int i = 0; i < batch; ++i) {
            others.emplace_back(NewPlainResultsWindow(face));
            others.back()->show();
            WaitShown(others.back().get());
        }
        plainKb += RssKilobytes() - before;

        before = RssKilobytes();
        for (int i = 0; i < batch; ++i) {
            others.push_back(std::make_unique<QWidget>());
            others.back()->resize(size);
            others.back()->show();
            WaitShown(others.back().get());
        }
        bareKb += RssKilobytes() - before;
    }
    const int open = batches * batch;
    others.clear();
    std::printf("  memory per open window (%d of each open, in turns of %d):\n", open, batch);
    std::printf("    results %.1f kB, plain widgets of the same layout %.1f kB, empty %.1f kB\n",
        double(rollKb) / open, double(plainKb) / open, double(bareKb) / open);
    std::printf("    ratio results / plain widgets: %.2f\n", double(rollKb) / double(plainKb));

    // Memory stays flat over many Roll agains of one window: every face is
    // replaced, none stays behind.
    {
        const int rolls = qEnvironmentVariableIsSet("ROLL_AGAINS")
            ? qEnvironmentVariableIntValue("ROLL_AGAINS")
            : 10000;
        rollButton->click();
        TResultsForm *form = NewResultsWindow(seen);
        WaitShown(form);
        for (int i = 0; i < 200; ++i) // settles the heap first
            form->RollAgainButtonClick();
        QCoreApplication::processEvents();
        const long before = RssKilobytes();
        for (int i = 1; i <= rolls; ++i) {
            form->RollAgainButtonClick();
            if (i % 100 == 0) // painted now and then, as a user would see it
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        std::printf("  %d Roll agains of one window: memory %+ld kB (%ld kB before)\n", rolls,
            RssKilobytes() - before, before);
    }

    // Many windows open at once, then Close All, three times: the heap keeps
    // what the first round freed, and the later rounds reuse it.
    {
        const auto closeAll = [&seen] {
            MainForm->CloseAllMenuItemClick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            seen.clear(); // a new window may take the place of a gone one
        };
        closeAll();
        const int many = 500;
        const long before = RssKilobytes();
        for (int round = 1; round <= 3; ++round) {
            for (int i = 0; i < many; ++i) {
                rollButton->click();
                WaitShown(NewResultsWindow(seen));
            }
            const long opened = RssKilobytes();
            closeAll();
            int left = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                left += qobject_cast<TResultsForm *>(widget) ? 1 : 0;
            std::printf("  %d windows, round %d: memory %+ld kB open; Close All leaves %d "
                        "windows, memory %+ld kB\n",
                many, round, opened - before, left, RssKilobytes() - before);
        }
    }

    // Each window takes its menus along, which are top-level widgets too:
    // collect the windows first.
    std::vector<QWidget *> forms;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<TResultsForm *>(widget))
            forms.push_back(widget);
    for (QWidget *form : forms)
        delete form;
    delete MainForm;
    MainForm = nullptr;
    return 0;
}
