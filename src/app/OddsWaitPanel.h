#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>

class TOddsJob;

namespace Ui {
class TOddsWaitPanel;
}

// How long a window waits for its odds before it shows their progress and
// Cancel, and before it stops them itself.
constexpr std::chrono::milliseconds OddsProgressDelay { 300 };
constexpr std::chrono::milliseconds OddsTimeLimit { 10000 };

struct TOddsWaitTimes
{
    std::chrono::milliseconds ProgressDelay = OddsProgressDelay;
    std::chrono::milliseconds TimeLimit = OddsTimeLimit;
};
// The times of the panels that start waiting from now on; tests shorten
// them instead of waiting.
TOddsWaitTimes &OddsWaitTimes();

// What a window shows while its odds are worked out elsewhere: "Working out
// the odds…", then, if they take a while, their progress and a Cancel
// button. The window hands it the job and hears how the wait ended.
class TOddsWaitPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TOddsWaitPanel(QWidget *parent = nullptr);
    ~TOddsWaitPanel() override;

    // Follows Job, which the window owns, until Finish or a stop.
    void Wait(TOddsJob *Job);
    // The odds came: the panel is done.
    void Finish();
    // Cancel, or Escape in the window: stops the job and says why.
    void CancelButtonClick();
    bool Waiting() const { return FJob != nullptr; }
    // Shown after the delay: the progress bar and Cancel.
    bool ProgressShown() const;

signals:
    // The job was stopped, by the user or by the time limit: Reason says so
    // in a sentence.
    void Stopped(const QString &Reason);

private:
    void ShowProgress();
    void FollowProgress();
    void Stop(const QString &Reason);
    // Says Text, and tells a screen reader it changed.
    void SetStatus(const QString &Text);

    Ui::TOddsWaitPanel *ui;
    TOddsJob *FJob = nullptr;
    QTimer FProgressDelay;
    QTimer FTimeLimit;
    QTimer FProgressTimer;
};
