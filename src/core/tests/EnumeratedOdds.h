#pragma once

// A reference for the odds of small expressions: every way the dice can
// fall, each scored by the roller itself, so that the odds engine is
// checked against the roller's own rules rather than against itself.
#include "DiceExpression.h"
#include "ExpressionOdds.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

inline TDiceExpression Parsed(const QString &text)
{
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid())
        qFatal("%s does not parse: %s", qPrintable(text), qPrintable(parsed.Error.Words));
    return *parsed.Expression;
}

struct TDieWay
{
    std::vector<std::int32_t> Draws;
    long double Chance;
};

// The ways one die can roll: the values it draws and their chance, an
// exploding die's every run of highest values up to the cap.
inline std::vector<TDieWay> WaysOfOneDie(const TExpressionTerm &term)
{
    std::vector<TDieWay> ways;
    const long double face = 1.0L / term.Sides;
    if (term.Modifier != tmExplode) {
        for (std::int32_t v = term.LowestValue(); v <= term.HighestValue(); ++v)
            ways.push_back({ { v }, face });
        return ways;
    }
    // k highest values, then any other, or the highest every time up to the cap.
    std::vector<std::int32_t> run;
    long double chance = 1;
    for (std::uint32_t k = 0; k <= MaxExplosions; ++k) {
        for (std::int32_t v = term.LowestValue(); v < term.HighestValue(); ++v) {
            std::vector<std::int32_t> draws = run;
            draws.push_back(v);
            ways.push_back({ draws, chance * face });
        }
        run.push_back(term.HighestValue());
        chance *= face;
    }
    ways.push_back({ run, chance });
    return ways;
}

// Every way the dice can fall, scored by ScoreExpression.
inline std::map<std::int64_t, long double> Enumerate(const TDiceExpression &expression)
{
    std::vector<std::vector<TDieWay>> dice;
    for (const TExpressionTerm &term : expression.Terms)
        if (term.IsDice)
            for (std::uint32_t i = 0; i < term.Count; ++i)
                dice.push_back(WaysOfOneDie(term));
    std::map<std::int64_t, long double> chances;
    std::vector<std::size_t> choice(dice.size(), 0);
    for (;;) {
        std::vector<std::int32_t> draws;
        long double chance = 1;
        for (std::size_t d = 0; d < dice.size(); ++d) {
            const TDieWay &way = dice[d][choice[d]];
            draws.insert(draws.end(), way.Draws.begin(), way.Draws.end());
            chance *= way.Chance;
        }
        chances[ScoreExpression(expression, draws).Total] += chance;
        std::size_t d = 0;
        while (d < dice.size() && ++choice[d] == dice[d].size())
            choice[d++] = 0;
        if (d == dice.size())
            break;
    }
    return chances;
}

// Where Odds differ from Expected chances by total: the first total whose
// chance is more than Relative off (every total between the least and the
// most of both checked), or empty when none is.
inline QString OddsMismatch(const TRollOdds &odds,
    const std::map<std::int64_t, long double> &expected, long double relative)
{
    const auto text = [](long double value) { return ProbabilityText(value, 17); };
    if (odds.MinTotal != expected.begin()->first || odds.MaxTotal() != expected.rbegin()->first)
        return QStringLiteral("totals %1 to %2, expected %3 to %4")
            .arg(odds.MinTotal)
            .arg(odds.MaxTotal())
            .arg(expected.begin()->first)
            .arg(expected.rbegin()->first);
    for (std::int64_t total = odds.MinTotal; total <= odds.MaxTotal(); ++total) {
        const auto found = expected.find(total);
        const long double want = found == expected.end() ? 0 : found->second;
        const long double got = odds.Exactly(total);
        if (std::fabs(got - want) > relative * std::fabs(want))
            return QStringLiteral("total %1: %2, expected %3")
                .arg(total)
                .arg(text(got), text(want));
    }
    return {};
}
