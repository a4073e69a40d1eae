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

// Puts "Roll History..." (Ctrl+H) and "Odds..." (Ctrl+D) into Window's own
// actions, which are its context menu, with keys that work anywhere in the
// window. They open their windows through the program's window openers.
void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget);

// The end of the run: the history window and every odds window go.
void DestroyRollInfoWindows();
