/*
 * Creates the run's one history model on first use, owned by the application object, and sends
 * every recorded roll to it.
 */
#include "RunHistory.h"

#include <QCoreApplication>
#include <QPointer>

TRollHistoryModel &RunHistoryModel()
{
    // Made with the application and gone with it.
    static QPointer<TRollHistoryModel> model;
    // Null on the first call, or once the application has destroyed the model.
    if (!model)
        model = new TRollHistoryModel(QCoreApplication::instance());
    return *model;
}

void RecordRoll(const TRollRequest &Request, const TRollResult &Result)
{
    RunHistoryModel().Add(Request, Result);
}

void RecordExpressionRoll(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    RunHistoryModel().AddExpression(Expression, Roll);
}
