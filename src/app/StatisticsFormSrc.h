#pragma once

#include "RollHistoryModel.h"
#include "RollStatistics.h"
#include "WindowOpeners.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QTreeWidgetItem;
class TWindowKit;

namespace Ui {
class TStatisticsForm;
}

// Is it the dice or the luck? The figures of every roll of the run: each
// kind of die's faces against a fair die's, and where each roll's total lies
// in its own odds. One window per program, opened by Ctrl+L; it follows the
// history as rolls come in.
class TStatisticsForm : public QWidget
{
    Q_OBJECT

public:
    // Shows Statistics, brought up to date with Model's history whenever
    // the window is shown or the history grows; both outlive the window. A
    // roll's odds, and the run's keys, open through Openers.
    TStatisticsForm(TRollHistoryModel *Model, TRunStatistics *Statistics, TWindowOpeners Openers,
        QWidget *parent = nullptr);
    ~TStatisticsForm() override;

    const TRunStatistics &Statistics() const { return *FStatistics; }

    // Takes in the rolls the history gained since the last time and shows
    // the figures. Runs by itself while the window is shown, at most once
    // per redraw interval however fast the rolls come.
    void Refresh();
    // True while rolls wait for the next redraw.
    bool RedrawPending() const { return FRedrawTimer.isActive(); }
    // A fifth of a second unless set.
    void SetRedrawInterval(std::chrono::milliseconds Interval) { FRedrawInterval = Interval; }

    // The face table shown, by kind; false when no such kind was rolled.
    bool ChooseKind(std::int32_t Kind);
    std::int32_t ChosenKind() const;

    void CopyMenuItemClick();
    void CloseButtonClick();
    // Row 0 of the luck's list is the luckiest roll, row 1 the unluckiest.
    void ExtremesViewActivate(int Row);
    // Why the roll of that row has no odds to show; empty when it has.
    QString NoOddsReason(int Row) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void HistoryChanged();
    void KindViewCurrentChange();
    void ShowKind();
    void ShowLuck();
    std::optional<std::size_t> ExtremeRoll(int Row) const;
    void ExtremesViewCurrentChange();

    Ui::TStatisticsForm *ui;
    TRollHistoryModel *FModel;
    TWindowKit *FKit;
    TRunStatistics *FStatistics;
    // Rolls that come in while the last redraw is recent wait on this.
    QTimer FRedrawTimer;
    QElapsedTimer FSinceRedraw;
    std::chrono::milliseconds FRedrawInterval { 200 };
};
