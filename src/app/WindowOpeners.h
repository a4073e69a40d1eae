#pragma once

#include "DiceExpression.h"
#include "RollEngine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// How one window opens another without knowing it: the program entry fills
// this table once, before any window exists, and the windows call through
// it. A window unit then needs only this header, not the other window's,
// and a new window is one more entry here and one more line at the entry.
// An entry left empty does nothing.
struct TWindowOpeners
{
    // Opens the run's history window, or brings it to the front.
    std::function<void()> ShowRollHistory;
    // Opens an odds window of Request; Rolled, when given, is the total to
    // mark on it.
    std::function<void(const TRollRequest &Request, std::optional<std::uint32_t> Rolled)>
        ShowRollOdds;
    // Opens a results window that rolls Request at once, as Roll does with
    // the main window's set-up.
    std::function<void(const TRollRequest &Request)> OpenResults;
    // Opens the expression window, or brings it to the front, with the
    // keyboard in its field.
    std::function<void()> ShowRollExpression;
    // Rolls Text in the expression window, brought to the front.
    std::function<void(const QString &Text)> RollExpression;
    // Opens the odds window of Expression; Rolled as for ShowRollOdds.
    std::function<void(const TDiceExpression &Expression, std::optional<std::int64_t> Rolled)>
        ShowExpressionOdds;
    // Opens the run's statistics window, or brings it to the front.
    std::function<void()> ShowStatistics;
    // The end of the run: every window opened through the entries above
    // goes, except the results windows, which the main window releases.
    std::function<void()> DestroyOpened;
};

// The table the windows use; until the entry sets one, every entry is empty.
void SetWindowOpeners(TWindowOpeners Openers);
const TWindowOpeners &WindowOpeners();
