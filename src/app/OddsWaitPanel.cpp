/*
 * Shows the wait for one job's odds, from Wait until Finish or a stop. Wait resets the panel and
 * starts two single-shot timers: the progress delay and the time limit. When the delay fires, the
 * progress bar and Cancel appear, and a 100 ms timer copies the job's progress into the bar.
 * Cancel and the time limit both go through Stop, which cancels the job, ends the timers through
 * Finish, shows the reason and emits Stopped. Finish alone is the quiet end, for when the odds
 * arrive.
 */
#include "OddsWaitPanel.h"

#include "OddsJob.h"
#include "ui_OddsWaitPanel.h"

#include <QAccessible>
#include <QAccessibleEvent>

// One set of times for every panel; Wait reads it at each start, so a change affects only waits
// started after it.
TOddsWaitTimes &OddsWaitTimes()
{
    static TOddsWaitTimes times;
    return times;
}

TOddsWaitPanel::TOddsWaitPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TOddsWaitPanel)
{
    ui->setupUi(this);
    ui->ProgressBar->hide();
    ui->CancelButton->hide();
    ui->CancelButton->setAutoDefault(true);
    ui->StatusText->setAccessibleName(ui->StatusText->text());
    setAccessibleName(ui->StatusText->text());
    FProgressDelay.setSingleShot(true);
    FTimeLimit.setSingleShot(true);
    // Often enough to look smooth, seldom enough to cost nothing.
    FProgressTimer.setInterval(100);
    connect(&FProgressDelay, &QTimer::timeout, this, &TOddsWaitPanel::ShowProgress);
    connect(&FProgressTimer, &QTimer::timeout, this, &TOddsWaitPanel::FollowProgress);
    connect(&FTimeLimit, &QTimer::timeout, this, [this] {
        // For example, 10000 ms reads as "10 seconds", and exactly 1000 ms takes the singular.
        const double seconds = double(OddsWaitTimes().TimeLimit.count()) / 1000;
        Stop(QStringLiteral("The odds are not worked out: they took longer than %1 %2.")
                 .arg(seconds)
                 .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds")));
    });
    connect(ui->CancelButton, &QPushButton::clicked, this, &TOddsWaitPanel::CancelButtonClick);
}

TOddsWaitPanel::~TOddsWaitPanel()
{
    delete ui;
}

void TOddsWaitPanel::Wait(TOddsJob *Job)
{
    FJob = Job;
    SetStatus(QStringLiteral("Working out the odds…"));
    ui->ProgressBar->setValue(0);
    ui->ProgressBar->hide();
    ui->CancelButton->hide();
    FProgressDelay.start(OddsWaitTimes().ProgressDelay);
    FTimeLimit.start(OddsWaitTimes().TimeLimit);
}

void TOddsWaitPanel::Finish()
{
    // With the job cleared first, a timer slot that still runs, or a second Stop, finds no job and
    // does nothing.
    FJob = nullptr;
    FProgressDelay.stop();
    FTimeLimit.stop();
    FProgressTimer.stop();
}

bool TOddsWaitPanel::ProgressShown() const
{
    return !ui->CancelButton->isHidden();
}

void TOddsWaitPanel::ShowProgress()
{
    if (!FJob)
        return;
    ui->ProgressBar->show();
    ui->CancelButton->show();
    // The keyboard goes to Cancel when the window had it elsewhere.
    if (window()->isActiveWindow())
        ui->CancelButton->setFocus();
    FollowProgress();
    FProgressTimer.start();
}

void TOddsWaitPanel::FollowProgress()
{
    if (FJob)
        ui->ProgressBar->setValue(int(FJob->Done() * ui->ProgressBar->maximum()));
}

void TOddsWaitPanel::CancelButtonClick()
{
    Stop(QStringLiteral("The odds are not worked out: they were cancelled."));
}

void TOddsWaitPanel::Stop(const QString &Reason)
{
    // With no job, a late Cancel or a repeated stop emits nothing.
    if (!FJob)
        return;
    FJob->Cancel();
    Finish();
    ui->ProgressBar->hide();
    ui->CancelButton->hide();
    SetStatus(Reason);
    emit Stopped(Reason);
}

void TOddsWaitPanel::SetStatus(const QString &Text)
{
    ui->StatusText->setText(Text);
    // The panel as a whole reads as what it says.
    setAccessibleName(Text);
    // The name-change event is sent only when the label's name really differs, so repeating a
    // status raises no new announcement.
    if (ui->StatusText->accessibleName() != Text) {
        ui->StatusText->setAccessibleName(Text);
        QAccessibleEvent event(ui->StatusText, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}
