// libFuzzer entry for the dice-expression parser: any bytes, read as UTF-8,
// must parse to a valid expression within the limits or to an error at one
// of the text's characters, in words that show every character they hold;
// a valid one must roll within its bound of draws and have its odds weighed
// at once.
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
    for (const TExpressionTerm &term : expression.Terms)
        if (term.Modifier == tmExplode && term.LowestValue() == term.HighestValue())
            std::abort();
    const TOddsWork work = EstimateOddsWork(expression);
    const TExpressionRoll roll = RollExpression(expression);
    if (roll.Total < work.MinTotal || roll.Total > work.MaxTotal
        || roll.Draws().size() > expression.MostDraws())
        std::abort();
    return 0;
}
