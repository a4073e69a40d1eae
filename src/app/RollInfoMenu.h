#pragma once

#include "RollEngine.h"
#include "RollStatistics.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAction;

// What "Odds..." shows from a window: the request, and the total to mark
// when the window shows a roll.
struct TOddsTarget
{
    TRollRequest Request;
    std::optional<std::uint32_t> Rolled;
};

// Puts "Roll History..." (Ctrl+H), "Odds..." (Ctrl+D) and "Statistics..."
// (Ctrl+L) into Window's own actions, which are its context menu, with keys
// that work anywhere in the window.
void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget);

// "Statistics..." with its key Ctrl+L, for windows that list it themselves.
QAction *NewStatisticsAction(QWidget *Window);
// Ctrl+L alone, for windows whose context menu does not list it.
void AddStatisticsKey(QWidget *Window);

// Opens the statistics window, made on first use, or brings it to the front.
void ShowStatistics();

// The statistics of the run's history. From KeepStatisticsUpToDate on they
// take in every roll as it is recorded, the odds of a set-up worked out when
// it is first rolled, so that the window opens on figures already made;
// without it they catch up when the window opens.
TRunStatistics &RunStatistics();
void KeepStatisticsUpToDate();

// The end of the run: the history window, the statistics window and every
// odds window go.
void DestroyRollInfoWindows();
