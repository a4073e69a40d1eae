#pragma once

#include "WindowOpeners.h"

#include <QList>
#include <QPointer>

class TExpressionForm;
class THistoryForm;
class TOddsForm;
class TStatisticsForm;

// The run's tool windows, history, odds, expression and statistics: the one
// object that makes them, hands each what it opens (Openers, which lead back
// here) and ends them. A window unit needs none of the others; the main and
// results windows open these through it too.
//
// Made on first use; the run ends them with DestroyAll before the
// application object goes.
class TProgramWindows
{
public:
    // What a window made here opens: the Show... below.
    TWindowOpeners Openers();

    // The history window of the run's history, made on first use, brought
    // to the front.
    THistoryForm *ShowRollHistory();
    // The odds window of Request, one per request (modes that leave nothing
    // out count as one), made when there is none yet, brought to the
    // front; with Rolled, that total is marked and chosen.
    TOddsForm *ShowRollOdds(
        const TRollRequest &Request, std::optional<std::uint32_t> Rolled = std::nullopt);
    // The odds window of a dice expression, one per expression however it
    // is written (case and blanks aside), titled as first typed; as above.
    TOddsForm *ShowExpressionOdds(
        const TDiceExpression &Expression, std::optional<std::int64_t> Rolled = std::nullopt);
    // The expression window, made on first use, brought to the front.
    TExpressionForm *ShowExpression();
    // The same, with the keyboard in its field, its text selected.
    void ShowRollExpression();
    // Rolls Text in the expression window, brought to the front.
    void RollExpression(const QString &Text);
    // The statistics window of the run, made on first use, brought to the
    // front.
    TStatisticsForm *ShowStatistics();
    // A results window that rolls Request at once, as Roll does with the
    // main window's set-up; the main window releases it.
    static void OpenResults(const TRollRequest &Request);

    // The windows made here that are still there; null when none.
    THistoryForm *History() const;
    TExpressionForm *Expression() const;
    TStatisticsForm *Statistics() const;
    // The odds windows open now, oldest first.
    QList<TOddsForm *> OddsWindows() const;

    // The end of the run: every window made here goes.
    void DestroyAll();

private:
    QPointer<THistoryForm> FHistory;
    QPointer<TExpressionForm> FExpression;
    QPointer<TStatisticsForm> FStatistics;
    // Each goes by itself when closed.
    QList<QPointer<TOddsForm>> FOdds;
};

// The run's one owner of its tool windows.
TProgramWindows &ProgramWindows();
