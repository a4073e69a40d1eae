#pragma once

#include "DiceExpression.h"
#include "RollEngine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// How one window opens another without knowing it: each window is handed
// this table when it is made (by the program's TProgramWindows, or by a
// test) and calls through it. A window unit then needs only this header,
// not the other window's. An entry left empty does nothing.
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
};
