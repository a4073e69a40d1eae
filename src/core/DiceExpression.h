#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Dice expressions such as "4d6kh3+2", "1d8+2d6+3", "10d10>=8", "d20!",
// "4d6r1kh3", "10d10>=8!f1", "2d6*3", "6x4d6kh3" or "d20+5 # attack": what
// they may say, how they roll and how a roll reads as one line.
//
// The language, case-insensitive; blanks may stand at the ends, around the
// signs between terms, before a label and in a label or the comment, never
// inside a number or a term ("2d6 3", "2 d6", "4d6 kh3"); U+2212 (minus)
// reads as '-', U+00D7 (multiplication sign) as '*':
//   expression := [repeats 'x'] sum ['#' comment]
//   sum        := [sign] product {sign product}        sign := '+' | '-'
//   product    := factor {('*' | '/') factor}
//   factor     := term | '(' sum ')' | '{' sum {',' sum} '}' [keep]   at most 50 deep
//   keep       := ('kh' | 'kl' | 'dh' | 'dl') [number] | ('k' | 'd') number
//                 a group keeps or drops whole parts by their totals, and adds
//                 up the rest
//   term       := (number | [count] 'd' sides {modifier}) ['[' label ']']
//   sides      := number | '%' (100) | 'F' (Fate: -1, 0, +1)
//   modifier   := 'r' ['o'] [comparison]    re-roll (once), on the lowest face by default
//               | ('!' | '!!' | '!p') [comparison]  explode, compound, penetrate; on
//                                                    the highest face by default
//               | ('kh' | 'kl' | 'dh' | 'dl') [number]   keep / drop, 1 when left out
//               | ('k' | 'd') number                 the same as 'kh' and 'dl'
//               | comparison                         count the dice that meet it
//               | 'f' (comparison | number)          subtract the dice that meet it
//   comparison := ('>=' | '<=' | '>' | '<' | '=') ['-'] number
// Each kind of modifier at most once a term, written in any order; they
// apply in one order: re-roll, explode, keep or drop, count successes and
// failures. A comparison right after 'r', 'ro', '!', '!!' or '!p' is that
// modifier's; any other counts successes. '/' rounds down and never divides
// by a factor that can be zero; a sign is its product's.

// Limits that keep every roll and every parse small.
constexpr std::uint32_t MaxTermDice = 1000;
constexpr std::uint32_t MaxExpressionDice = 10000; // counted before explosions
constexpr std::uint32_t MaxDieSides = 1000000;
constexpr std::uint32_t MaxExplosions = 100; // extra rolls per die
constexpr std::uint32_t MaxRerolls = 100; // re-rolls per value drawn
constexpr std::uint32_t MaxRepeats = 100; // "100x4d6"
// Values one roll may draw, each die counted with its explosions and
// re-rolls at their caps, and a repeated roll counted as often as it repeats.
constexpr std::uint32_t MaxExpressionDraws = 100000;
constexpr std::int64_t MaxExpressionNumber = 1000000000; // a constant or a comparison's target
// The largest total a product or a sum may reach, either side of zero.
constexpr std::int64_t MaxExpressionTotal = 1000000000000000; // 10^15
constexpr int MaxExpressionDepth = 50; // parentheses within parentheses

enum TTermModifier : std::int32_t {
    tmNone = 0,
    tmKeepHighest,
    tmKeepLowest,
    tmDropHighest,
    tmDropLowest,
    tmExplode,
    tmSuccesses,
    // Modifiers beyond the single ones above, or several on one term: the
    // term's own fields say which.
    tmCombined,
};

enum TComparison : std::int32_t {
    cmAtLeast = 0, // >=
    cmAtMost, // <=
    cmAbove, // >
    cmBelow, // <
    cmEqual, // =
};

enum TExplosion : std::int32_t {
    exNone = 0,
    exExplode, // '!': each extra roll a die of its own
    exCompound, // '!!': the extra rolls add into the die
    exPenetrate, // '!p': each extra roll counts one less
};

enum TReroll : std::int32_t {
    rrNone = 0,
    rrUntilMissed, // 'r': again until the value misses, at most MaxRerolls times
    rrOnce, // 'ro'
};

// How a term joins the ones before it.
enum TOperator : std::int32_t {
    opAdd = 0, // '+' or '-', Negative telling which
    opMultiply,
    opDivide, // rounding down
};

bool Compares(TComparison Comparison, std::int64_t Target, std::int64_t Value);

struct TExpressionTerm
{
    bool Negative = false; // subtracted from the total
    TOperator Operator = opAdd;
    bool IsDice = false;
    std::int64_t Constant = 0; // a term without dice

    std::uint32_t Count = 1;
    std::uint32_t Sides = 6; // 3 for Fate dice
    bool Fate = false;
    // The term's one modifier when it has at most one of the kinds that the
    // odds are worked out for; tmCombined otherwise.
    TTermModifier Modifier = tmNone;

    TTermModifier Keep = tmNone; // keep or drop, whatever else the term has
    std::uint32_t Amount = 1; // how many a keep or drop keeps or drops
    bool Successes = false; // counts the dice that meet Comparison and Target
    TComparison Comparison = cmAtLeast;
    std::int64_t Target = 0;
    bool Failures = false; // subtracts the dice that meet FailComparison and FailTarget
    TComparison FailComparison = cmEqual;
    std::int64_t FailTarget = 0;
    TExplosion Explosion = exNone;
    TComparison ExplodeComparison = cmAtLeast;
    std::int64_t ExplodeTarget = 0;
    TReroll Reroll = rrNone;
    TComparison RerollComparison = cmEqual;
    std::int64_t RerollTarget = 0;
    QString Label; // "fire" of "1d6[fire]", as typed

    std::int32_t LowestValue() const { return Fate ? -1 : 1; }
    std::int32_t HighestValue() const { return Fate ? 1 : std::int32_t(Sides); }
    // The values one die of the term may draw, explosions and re-rolls at
    // their caps.
    std::uint32_t MostDrawsPerDie() const;
    // Dice that count toward the term after a keep or drop; all without one.
    std::uint32_t KeptCount() const;
    // For a success pool: whether a die showing Value is a success.
    bool Meets(std::int64_t Value) const;
    bool FailsOn(std::int64_t Value) const;
    bool ExplodesOn(std::int64_t Value) const;
    bool RerollsOn(std::int64_t Value) const;
    bool CountsSuccesses() const { return Successes; }
    // The least and the most the term can add, before its sign, with its
    // explosions at their cap; not always reached.
    std::int64_t LeastValue() const;
    std::int64_t MostValue() const;
    // The die's name for statistics: "d6", "d100" (also for "d%"), "dF".
    QString Kind() const;
};

// One step of an expression with parentheses, worked in reverse Polish
// order over the terms' parts (before their signs).
struct TExpressionStep
{
    enum TKind : std::int32_t { Push, Add, Subtract, Multiply, Divide, Negate, Group };
    TKind Kind = Push;
    std::uint32_t Term = 0; // the term a Push takes; a Group's parts
    TTermModifier Keep = tmNone; // a Group's keep or drop of its parts' totals
    std::uint32_t Amount = 0;
};

struct TDiceExpression
{
    // As typed without the blanks outside its labels, and its comment after
    // " # ": what the history keeps.
    QString Text;
    QString Notation; // Text without the comment: the head of a roll's line
    QString Comment; // "attack" of "d20+5 # attack"
    std::uint32_t Repeats = 1; // rolls of the terms one roll of "6x4d6" makes
    std::vector<TExpressionTerm> Terms; // one roll's
    // With parentheses, how the terms' parts make the total; empty for an
    // expression without, whose terms' Negative and Operator say it all.
    std::vector<TExpressionStep> Steps;

    std::uint32_t DiceCount() const; // before explosions
    bool Explodes() const;
    // The most values a roll of the terms can draw, explosions and re-rolls
    // at their caps; a parsed expression's, times Repeats, is at most
    // MaxExpressionDraws.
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

// One dice term's roll. Values in draw order, every value drawn: a value
// re-rolled comes before the roll that replaced it, an exploding die's
// extra rolls follow it, Exploded marking each roll that brought another.
// The flags are per value; a compounded die's values share its LeftOut,
// Succeeded and Failed.
struct TTermRoll
{
    std::vector<std::int32_t> Values;
    std::vector<bool> LeftOut; // dropped by a keep or drop
    std::vector<bool> Exploded;
    std::vector<bool> Succeeded; // met a success pool's comparison; all false elsewhere
    std::vector<bool> Failed; // met the pool's failure comparison
    std::vector<bool> Rerolled; // replaced by the next roll, out of the total
    std::vector<bool> Compounded; // added into the die before it ('!!')
    std::vector<bool> Penetrated; // an extra roll counted one less ('!p')
    std::int64_t Value = 0; // the term's part of the total, before its sign
    std::int64_t SuccessCount = 0;
    std::int64_t FailureCount = 0;

    // Position of the values a window shows as one: a compounded die's
    // values add up to one.
    bool StartsShownValue(std::size_t Index) const
    {
        return Index >= Compounded.size() || !Compounded[Index] || Rerolled[Index];
    }
};

struct TExpressionRoll
{
    std::vector<TTermRoll> Terms; // one per term; a constant's holds no values
    std::int64_t Total = 0;

    // Every value drawn, in draw order: what ScoreExpression takes back.
    std::vector<std::int32_t> Draws() const;
};

// One draw of the program's random source per die, terms in order, a
// re-roll right after the value it replaces and an explosion's extra roll
// right after the die it explodes. One roll of the terms: a window rolls
// Repeats of them, each a roll of its own.
TExpressionRoll RollExpression(const TDiceExpression &Expression);

// The marks and the total of values already drawn, in Draws() order; draws
// nothing. Values missing at the end count as each die's lowest.
TExpressionRoll ScoreExpression(
    const TDiceExpression &Expression, const std::vector<std::int32_t> &Draws);

// "4d6kh3+2: 5, 3, [1], 6 = 16": the notation, the values of each dice term
// in draw order with dropped values in brackets, Fate values signed, each
// roll that exploded followed by '!' ("!p" when it penetrates), a re-rolled
// value followed by 'r', a compounded die as one value followed by "!!",
// terms apart by " | ", and the total, which a success pool names: "10d10>=8:
// 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 = 4 successes", and with failures "= 3 (4
// successes, 1 failure)". An expression without dice reads "7 = 7"; a
// comment follows at the end: "d20+5: 14 = 19 # attack".
QString ExpressionRollLine(const TDiceExpression &Expression, const TExpressionRoll &Roll);

// What the roll's line says to a screen reader, in words rather than marks:
// "4d6kh3+2: 5, 3, 1 left out, 6, total 16"; a success pool's ends in
// "4 successes" rather than "total 4", and with failures in "4 successes,
// 1 failure, total 3". A labelled term's values follow its label.
QString ExpressionSpokenLine(const TDiceExpression &Expression, const TExpressionRoll &Roll);

// The total as both lines give it: "16", or "4 successes" ("1 success") when
// the expression counts successes.
QString ExpressionTotalText(const TDiceExpression &Expression, std::int64_t Total);
// The total of Roll as the copy line gives it: ExpressionTotalText's, or
// "3 (4 successes, 1 failure)" when a pool subtracts failures.
QString ExpressionRollTotalText(const TDiceExpression &Expression, const TExpressionRoll &Roll);

// One value as the roll line writes it, without brackets: "+1" for a Fate
// die's plus, "6!" for a roll that exploded.
QString ExpressionValueText(const TExpressionTerm &Term, std::int32_t Value, bool Exploded);

// One shown value of a term's roll, the one starting at Index (see
// TTermRoll::StartsShownValue), without brackets: "6!", "5!p", "1r", "9!!".
QString ExpressionShownValueText(
    const TExpressionTerm &Term, const TTermRoll &Roll, std::size_t Index);
// The same in words: "6 exploded", "1 re-rolled", "9 compounded"; with
// "left out" for a dropped value.
QString ExpressionSpokenValue(
    const TExpressionTerm &Term, const TTermRoll &Roll, std::size_t Index);

// The values part alone, values apart by Separator: "5 3 [1] 6 | 2 4".
QString ExpressionValuesText(
    const TDiceExpression &Expression, const TExpressionRoll &Roll, const QString &Separator);

// A roll's dice as its statistics count them: every value drawn, dropped,
// re-rolled and exploding ones included, in draw order, with the kind of its die.
struct TExpressionDie
{
    QString Kind; // "d6", "d100", "dF"
    std::int32_t Value = 0; // -1, 0 or +1 for "dF"
};
std::vector<TExpressionDie> ExpressionDice(
    const TDiceExpression &Expression, const TExpressionRoll &Roll);
