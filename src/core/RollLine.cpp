/*
 * Builds a set-up roll's text in two forms: a shown line "set-up: values = total" with left-out
 * values in square brackets, and a spoken line that says "left out" after such values and ends
 * with ", total". BoundedRollLine looks for the shown line's ": " and " = ".
 */
#include "RollLine.h"

#include "ResultsLayout.h"
#include "RollSetup.h"

bool LeavesDiceOut(TIgnoreMode Mode)
{
    // Only these three modes add " ignoring …" to the set-up text; any other mode leaves the
    // caption alone.
    return Mode == imLowest || Mode == imHighest || Mode == imHighestLowest;
}

QString RollSetUpText(const TRollRequest &Request)
{
    QString text = RollCaption(Request);
    if (LeavesDiceOut(Request.IgnoreMode))
        text += QStringLiteral(" ignoring ") + TRollSetup::IgnoreModeText(Request.IgnoreMode);
    return text;
}

QString RollValuesText(const TRollResult &Result, const QString &Separator)
{
    // QString::number never uses the locale, so the digits stay ASCII.
    QString text;
    for (std::size_t i = 0; i < Result.Values.size(); ++i) {
        if (i > 0)
            text += Separator;
        const QString value = QString::number(Result.Values[i]);
        // LeftOut may be shorter than Values, and a value past its end counts as kept. Values 14,
        // 3, 19 with the last two left out give "14, [3], [19]" with ", " as the separator.
        const bool leftOut = i < Result.LeftOut.size() && Result.LeftOut[i];
        text += leftOut ? QLatin1Char('[') + value + QLatin1Char(']') : value;
    }
    return text;
}

QString RollLine(const TRollRequest &Request, const TRollResult &Result)
{
    return RollSetUpText(Request) + QStringLiteral(": ")
        + RollValuesText(Result, QStringLiteral(", ")) + QStringLiteral(" = ")
        + QString::number(Result.Total);
}

QString RollSpokenValues(const TRollResult &Result)
{
    QString text;
    for (std::size_t i = 0; i < Result.Values.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += QString::number(Result.Values[i]);
        if (i < Result.LeftOut.size() && Result.LeftOut[i])
            text += QStringLiteral(" left out");
    }
    return text;
}

QString RollSpokenLine(const TRollRequest &Request, const TRollResult &Result)
{
    return RollSetUpText(Request) + QStringLiteral(": ") + RollSpokenValues(Result)
        + QStringLiteral(", total ") + QString::number(Result.Total);
}
