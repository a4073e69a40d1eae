#include "RunHistory.h"

#include <QCoreApplication>
#include <QPointer>

TRollHistoryModel &RollHistory()
{
    // Made with the application and gone with it.
    static QPointer<TRollHistoryModel> model;
    if (!model)
        model = new TRollHistoryModel(QCoreApplication::instance());
    return *model;
}

void RecordRoll(const TRollRequest &Request, const TRollResult &Result)
{
    RollHistory().Add(Request, Result);
}

void RecordExpressionRoll(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    RollHistory().AddExpression(Expression, Roll);
}
