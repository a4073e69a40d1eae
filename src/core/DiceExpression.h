#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Dice expressions such as "4d6kh3+2", "1d8+2d6+3", "10d10>=8" or "d20!":
// what they may say, how they roll and how a roll reads as one line.
//
// The language, case-insensitive; blanks may stand at the ends and around
// the signs between terms, never inside a number or a term ("2d6 3", "2 d6",
// "4d6 kh3"):
//   expression := [sign] term {sign term}       sign := '+' | '-'
//   term       := number | [count] 'd' sides [modifier]
//   sides      := number | '%' (100) | 'F' (Fate: -1, 0, +1)
//   modifier   := ('kh' | 'kl' | 'dh' | 'dl') [number]   keep / drop, 1 when left out
//               | '!'                                    explode (not a one-sided die)
//               | ('>=' | '<=' | '>' | '<' | '=') ['-'] number   count the dice that meet it

// Limits that keep every roll and every parse small.
constexpr std::uint32_t MaxTermDice = 1000;
constexpr std::uint32_t MaxExpressionDice = 10000; // counted before explosions
constexpr std::uint32_t MaxDieSides = 1000000;
constexpr std::uint32_t MaxExplosions = 100; // extra rolls per die
// Values one roll may draw, each exploding die counted as 1 + MaxExplosions.
constexpr std::uint32_t MaxExpressionDraws = 100000;
constexpr std::int64_t MaxExpressionNumber = 1000000000; // a constant or a comparison's target

enum TTermModifier : std::int32_t {
    tmNone = 0,
    tmKeepHighest,
    tmKeepLowest,
    tmDropHighest,
    tmDropLowest,
    tmExplode,
    tmSuccesses,
};

enum TComparison : std::int32_t {
    cmAtLeast = 0, // >=
    cmAtMost, // <=
    cmAbove, // >
    cmBelow, // <
    cmEqual, // =
};

struct TExpressionTerm
{
    bool Negative = false; // subtracted from the total
    bool IsDice = false;
    std::int64_t Constant = 0; // a term without dice

    std::uint32_t Count = 1;
    std::uint32_t Sides = 6; // 3 for Fate dice
    bool Fate = false;
    TTermModifier Modifier = tmNone;
    std::uint32_t Amount = 1; // how many a keep or drop keeps or drops
    TComparison Comparison = cmAtLeast;
    std::int64_t Target = 0;

    std::int32_t LowestValue() const { return Fate ? -1 : 1; }
    std::int32_t HighestValue() const { return Fate ? 1 : std::int32_t(Sides); }
    // The values one die of the term may draw: 1 + MaxExplosions if it explodes.
    std::uint32_t MostDrawsPerDie() const { return Modifier == tmExplode ? MaxExplosions + 1 : 1; }
    // Dice that count toward the term after a keep or drop; all without one.
    std::uint32_t KeptCount() const;
    // For a success pool: whether a die showing Value is a success.
    bool Meets(std::int64_t Value) const;
    // The die's name for statistics: "d6", "d100" (also for "d%"), "dF".
    QString Kind() const;
};

struct TDiceExpression
{
    QString Text; // as typed, without its blanks
    std::vector<TExpressionTerm> Terms;

    std::uint32_t DiceCount() const; // before explosions
    bool Explodes() const;
    // The most values a roll can draw, explosions at their cap; a parsed
    // expression's is at most MaxExpressionDraws.
    std::uint64_t MostDraws() const;
    // Whether the total counts successes: every dice term is a success pool.
    bool CountsSuccesses() const;
};

struct TExpressionError
{
    int Position = 1; // 1-based character of the text as typed, blanks counted;
                      // always one of its characters (1 for an empty text)
    QString Words; // "keeps 7 of 4 dice"
};

struct TParsedExpression
{
    std::optional<TDiceExpression> Expression; // set when the text is valid
    TExpressionError Error; // otherwise the first thing wrong

    bool IsValid() const { return Expression.has_value(); }
};

// Never fails to return, in time and memory linear in the text's length.
TParsedExpression ParseDiceExpression(const QString &Text);

// One dice term's roll. Values in draw order; an exploding die's extra
// rolls follow it, Exploded marking each roll that brought another.
struct TTermRoll
{
    std::vector<std::int32_t> Values;
    std::vector<bool> LeftOut; // dropped by a keep or drop
    std::vector<bool> Exploded;
    std::vector<bool> Succeeded; // met a success pool's comparison; all false elsewhere
    std::int64_t Value = 0; // the term's part of the total, before its sign
};

struct TExpressionRoll
{
    std::vector<TTermRoll> Terms; // one per term; a constant's holds no values
    std::int64_t Total = 0;

    // Every value drawn, in draw order: what ScoreExpression takes back.
    std::vector<std::int32_t> Draws() const;
};

// One draw of the program's random source per die, terms in order, and an
// explosion's extra roll right after the die it explodes.
TExpressionRoll RollExpression(const TDiceExpression &Expression);

// The marks and the total of values already drawn, in Draws() order; draws
// nothing. Values missing at the end count as each die's lowest.
TExpressionRoll ScoreExpression(
    const TDiceExpression &Expression, const std::vector<std::int32_t> &Draws);

// "4d6kh3+2: 5, 3, [1], 6 = 16": the text, the values of each dice term in
// draw order with dropped values in brackets, Fate values signed, each roll
// that exploded followed by '!', terms apart by " | ", and the total, which
// a success pool names: "10d10>=8: 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 = 4 successes".
// An expression without dice reads "7 = 7".
QString ExpressionRollLine(const TDiceExpression &Expression, const TExpressionRoll &Roll);

// What the roll's line says to a screen reader, in words rather than marks:
// "4d6kh3+2: 5, 3, 1 left out, 6, total 16"; a success pool's ends in
// "4 successes" rather than "total 4".
QString ExpressionSpokenLine(const TDiceExpression &Expression, const TExpressionRoll &Roll);

// The total as both lines give it: "16", or "4 successes" ("1 success") when
// the expression counts successes.
QString ExpressionTotalText(const TDiceExpression &Expression, std::int64_t Total);

// One value as the roll line writes it, without brackets: "+1" for a Fate
// die's plus, "6!" for a roll that exploded.
QString ExpressionValueText(const TExpressionTerm &Term, std::int32_t Value, bool Exploded);

// The values part alone, values apart by Separator: "5 3 [1] 6 | 2 4".
QString ExpressionValuesText(
    const TDiceExpression &Expression, const TExpressionRoll &Roll, const QString &Separator);

// A roll's dice as its statistics count them: every value drawn, dropped
// and exploding ones included, in draw order, with the kind of its die.
struct TExpressionDie
{
    QString Kind; // "d6", "d100", "dF"
    std::int32_t Value = 0; // -1, 0 or +1 for "dF"
};
std::vector<TExpressionDie> ExpressionDice(
    const TDiceExpression &Expression, const TExpressionRoll &Roll);
