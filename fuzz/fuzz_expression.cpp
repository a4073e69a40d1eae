// libFuzzer entry for the dice-expression parser: any bytes, read as UTF-8,
// must parse to a valid expression within the limits or to an error at one
// of the text's characters, in words that show every character they hold;
// a valid one must roll within its bound of draws, each term within its
// bounds, read the same when scored again from its draws, and have its odds
// weighed at once.
#include "DiceExpression.h"
#include "ExpressionChecks.h"
#include "ExpressionOdds.h"

#include <QChar>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<uint> codes = text.toUcs4();
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid()) {
        const QString &words = parsed.Error.Words;
        if (parsed.Error.Position < 1
            || parsed.Error.Position > std::max<qsizetype>(1, codes.size()) || words.isEmpty())
            std::abort();
        if (!ShowsEveryCharacter(words))
            std::abort();
        return 0;
    }
    const TDiceExpression &expression = *parsed.Expression;
    if (expression.DiceCount() > MaxExpressionDice || expression.MostDraws() > MaxExpressionDraws
        || !BlanksOnlyBesideSigns(codes))
        std::abort();
    if (expression.Repeats < 1 || expression.Repeats > MaxRepeats
        || expression.Repeats * expression.MostDraws() > MaxExpressionDraws)
        std::abort();
    for (const TExpressionTerm &term : expression.Terms) {
        if (term.Modifier == tmExplode && term.LowestValue() == term.HighestValue())
            std::abort();
        // A divisor never takes in zero.
        if (term.Operator == opDivide && term.LeastValue() <= 0 && term.MostValue() >= 0)
            std::abort();
    }
    const TOddsWork work = EstimateOddsWork(expression);
    const TExpressionRoll roll = RollExpression(expression);
    if (roll.Total < work.MinTotal || roll.Total > work.MaxTotal
        || roll.Draws().size() > expression.MostDraws())
        std::abort();
    for (std::size_t t = 0; t < expression.Terms.size(); ++t)
        if (roll.Terms[t].Value < expression.Terms[t].LeastValue()
            || roll.Terms[t].Value > expression.Terms[t].MostValue())
            std::abort();
    // The history scores a roll again from its draws: the same line.
    if (ExpressionRollLine(expression, ScoreExpression(expression, roll.Draws()))
        != ExpressionRollLine(expression, roll))
        std::abort();
    return 0;
}
