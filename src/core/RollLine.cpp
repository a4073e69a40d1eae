#include "RollLine.h"

#include "ResultsLayout.h"
#include "RollSetup.h"

bool LeavesDiceOut(TIgnoreMode Mode)
{
    return Mode == imLowest || Mode == imHighest || Mode == imHighestLowest;
}

QString RollLine(const TRollRequest &Request, const TRollResult &Result)
{
    // QString::number never uses the locale, so the digits stay ASCII.
    QString line = RollCaption(Request);
    if (LeavesDiceOut(Request.IgnoreMode))
        line += QStringLiteral(" ignoring ") + TRollSetup::IgnoreModeText(Request.IgnoreMode);
    line += QStringLiteral(": ");
    for (std::size_t i = 0; i < Result.Values.size(); ++i) {
        if (i > 0)
            line += QStringLiteral(", ");
        const QString value = QString::number(Result.Values[i]);
        const bool leftOut = i < Result.LeftOut.size() && Result.LeftOut[i];
        line += leftOut ? QLatin1Char('[') + value + QLatin1Char(']') : value;
    }
    line += QStringLiteral(" = ") + QString::number(Result.Total);
    return line;
}
