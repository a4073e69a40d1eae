// libFuzzer entry for the dice-expression parser: any bytes, read as UTF-8,
// must parse to a valid expression within the limits or to an error inside
// the text; a valid one must roll and have its odds weighed at once.
#include "DiceExpression.h"
#include "ExpressionOdds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid()) {
        if (parsed.Error.Position < 1 || parsed.Error.Position > text.size() + 1
            || parsed.Error.Words.isEmpty())
            std::abort();
        return 0;
    }
    const TDiceExpression &expression = *parsed.Expression;
    if (expression.DiceCount() > MaxExpressionDice)
        std::abort();
    const TOddsWork work = EstimateOddsWork(expression);
    const TExpressionRoll roll = RollExpression(expression);
    if (roll.Total < work.MinTotal || roll.Total > work.MaxTotal)
        std::abort();
    return 0;
}
