/*
 * One function-local object owns the tool windows, making each single window on first use and
 * reusing it while its guarded pointer is live. Odds windows are first looked up by request or
 * expression, and a new one is made only when none matches. Every window gets the opener set,
 * whose lambdas capture this object's address, so windows reach one another only through it.
 * DestroyAll deletes whatever is still alive; fields whose window has already gone are null and
 * are skipped.
 */
#include "ProgramWindows.h"

#include "ExpressionFormSrc.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "ResultsFormSrc.h"
#include "RunHistory.h"
#include "RunStatistics.h"
#include "StatisticsFormSrc.h"
#include "WindowKit.h"

TProgramWindows &ProgramWindows()
{
    // Made on the first call and kept until the program ends, so the address captured by the
    // openers stays valid.
    static TProgramWindows windows;
    return windows;
}

TWindowOpeners TProgramWindows::Openers()
{
    TWindowOpeners openers;
    openers.ShowRollHistory = [this] { ShowRollHistory(); };
    openers.ShowRollOdds
        = [this](const TRollRequest &Request, std::optional<std::uint32_t> Rolled) {
              ShowRollOdds(Request, Rolled);
          };
    // A static member, so it needs no captured object.
    openers.OpenResults = &TProgramWindows::OpenResults;
    openers.ShowRollExpression = [this] { ShowRollExpression(); };
    openers.RollExpression = [this](const QString &Text) { RollExpression(Text); };
    openers.ShowExpressionOdds
        = [this](const TDiceExpression &Expression, std::optional<std::int64_t> Rolled) {
              ShowExpressionOdds(Expression, Rolled);
          };
    openers.ShowStatistics = [this] { ShowStatistics(); };
    return openers;
}

THistoryForm *TProgramWindows::ShowRollHistory()
{
    if (!FHistory)
        FHistory = new THistoryForm(&RunHistoryModel(), Openers());
    BringToFront(FHistory);
    return FHistory;
}

TOddsForm *TProgramWindows::ShowRollOdds(
    const TRollRequest &Request, std::optional<std::uint32_t> Rolled)
{
    TOddsForm *form = nullptr;
    // No break: with several matches the last one, the newest, wins, since the list is oldest
    // first.
    for (TOddsForm *window : OddsWindows())
        if (window->ShowsRequest(Request))
            form = window;
    if (!form) {
        form = new TOddsForm(Request, Openers());
        // A closed window leaves a null entry here, which OddsWindows skips.
        FOdds.append(form);
    }
    // An existing window is marked too, so a repeated roll moves the mark.
    if (Rolled)
        form->MarkRolled(*Rolled);
    BringToFront(form);
    return form;
}

TOddsForm *TProgramWindows::ShowExpressionOdds(
    const TDiceExpression &Expression, std::optional<std::int64_t> Rolled)
{
    TOddsForm *form = nullptr;
    for (TOddsForm *window : OddsWindows())
        if (window->ShowsExpression(Expression))
            form = window;
    if (!form) {
        form = NewExpressionOddsForm(Expression, Openers());
        FOdds.append(form);
    }
    if (Rolled)
        form->MarkRolled(*Rolled);
    BringToFront(form);
    return form;
}

THistoryForm *TProgramWindows::History() const
{
    return FHistory;
}

TExpressionForm *TProgramWindows::Expression() const
{
    return FExpression;
}

TStatisticsForm *TProgramWindows::Statistics() const
{
    return FStatistics;
}

QList<TOddsForm *> TProgramWindows::OddsWindows() const
{
    QList<TOddsForm *> windows;
    for (const QPointer<TOddsForm> &window : FOdds)
        if (window)
            windows.append(window.data());
    return windows;
}

TExpressionForm *TProgramWindows::ShowExpression()
{
    if (!FExpression)
        FExpression = new TExpressionForm(Openers());
    BringToFront(FExpression);
    return FExpression;
}

void TProgramWindows::ShowRollExpression()
{
    ShowExpression()->FocusField();
}

void TProgramWindows::RollExpression(const QString &Text)
{
    ShowExpression()->RollText(Text);
}

TStatisticsForm *TProgramWindows::ShowStatistics()
{
    if (!FStatistics)
        FStatistics = new TStatisticsForm(&RunHistoryModel(), &RunStatistics(), Openers());
    BringToFront(FStatistics);
    return FStatistics;
}

void TProgramWindows::OpenResults(const TRollRequest &Request)
{
    // Like a window that Roll opens: it plays the sound and takes the next
    // draws of the one generator.
    auto *form = new TResultsForm(Request);
    // Not kept here, so DestroyAll does not end it.
    form->show();
}

void TProgramWindows::DestroyAll()
{
    // Only live odds windows are deleted; deleting through a null pointer below does nothing.
    qDeleteAll(OddsWindows());
    FOdds.clear();
    delete FExpression.data();
    delete FHistory.data();
    delete FStatistics.data();
}
