#include "ProgramWindows.h"

#include "ExpressionFormSrc.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "ResultsFormSrc.h"
#include "StatisticsFormSrc.h"

TWindowOpeners ProgramWindowOpeners()
{
    TWindowOpeners openers;
    openers.ShowRollHistory = [] { ShowRollHistory(); };
    openers.ShowRollOdds = [](const TRollRequest &Request, std::optional<std::uint32_t> Rolled) {
        ShowRollOdds(Request, Rolled);
    };
    // Like a window that Roll opens: it plays the sound and takes the next
    // draws of the one generator.
    openers.OpenResults = [](const TRollRequest &Request) {
        auto *form = new TResultsForm(Request);
        form->show();
    };
    openers.ShowRollExpression = [] { ShowExpressionForm()->FocusField(); };
    openers.RollExpression = [](const QString &Text) { ShowExpressionForm()->RollText(Text); };
    openers.ShowExpressionOdds
        = [](const TDiceExpression &Expression, std::optional<std::int64_t> Rolled) {
              ShowExpressionOdds(Expression, Rolled);
          };
    openers.ShowStatistics = [] { ShowStatistics(); };
    openers.DestroyOpened = [] {
        qDeleteAll(OpenOddsWindows());
        delete ExpressionForm;
        ExpressionForm = nullptr;
        delete HistoryForm;
        HistoryForm = nullptr;
        delete StatisticsForm;
        StatisticsForm = nullptr;
    };
    return openers;
}
