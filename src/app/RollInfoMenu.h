#pragma once

#include "RollEngine.h"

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

// Puts "Roll History..." (Ctrl+H), "Odds..." (Ctrl+D), "Roll Expression..."
// (Ctrl+R) and "Statistics..." (Ctrl+L) into Window's own actions, which are
// its context menu, with keys that work anywhere in the window. They open
// their windows through the program's window openers.
void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget);

// Ctrl+R in Window, wherever its focus is, opens the expression window; in
// a context menu made of Window's own actions it is "Roll Expression...".
QAction *AddRollExpressionAction(QWidget *Window);

// "Statistics..." with its key Ctrl+L, for windows that list it themselves;
// Show opens the window.
QAction *NewStatisticsAction(QWidget *Window, std::function<void()> Show);
// Ctrl+L alone, for windows whose context menu does not list it.
void AddStatisticsKey(QWidget *Window);
// Ctrl+H alone, which opens the history window, likewise.
void AddRollHistoryKey(QWidget *Window);

// The end of the run: every window opened through the window openers goes
// (the history, statistics and expression windows and every odds window).
void DestroyRollInfoWindows();
