#pragma once

#include "RollEngine.h"

#include <QWidget>

#include <functional>
#include <optional>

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
// their windows through the program's TProgramWindows. For the main and
// results windows; the tool windows have these from their kit.
void AddRollInfoActions(QWidget *Window, std::function<TOddsTarget()> OddsTarget);
