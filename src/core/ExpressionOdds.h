#pragma once

#include "DiceExpression.h"
#include "OddsControl.h"
#include "RollOdds.h"

#include <QString>

#include <cstdint>

// The exact chances of every total of a dice expression, by the roller's own
// scoring, counted in integers as wide as the expression's outcomes need.
struct TExpressionOdds
{
    bool Available = false;
    // Why the odds are not worked out, when they are not.
    QString Reason;
    TRollOdds Odds;
    // With exploding dice: the chance that some die reaches the limit of
    // MaxExplosions extra rolls, where the roller stops it. The odds count
    // that stop exactly; this says how much it weighs.
    long double ChanceOfCap = 0;
};

// The most totals an expression's odds are worked out for.
constexpr std::int64_t MaxOddsTotals = 1000000;

// What the odds would cost, worked out in no time: the operations on
// 64-bit words, and the words held at once.
struct TOddsWork
{
    std::int64_t MinTotal = 0;
    std::int64_t MaxTotal = 0;
    double Operations = 0;
    double Words = 0;
};
TOddsWork EstimateOddsWork(const TDiceExpression &Expression);

// Beyond these the odds window says the expression is too large. The
// operations stand for about a second of work on the development machine
// when it is busy. The odds are still worked out on the window's own thread,
// where filling more than 32 MB of counts (4 M words) holds the window for
// longer than a fifth of a second, so the words stop there for now.
constexpr double MaxOddsOperations = 1e9;
constexpr double MaxOddsWords = 4 * 1024 * 1024;

// Empty odds and a Reason when the expression is beyond MaxOddsTotals, the
// bounds above, or totals outside a 32-bit int; decided before any work.
// With a Control, the work stops soon after Control->Cancel(), giving empty
// odds with the Reason "cancelled", and reports its progress there.
TExpressionOdds ComputeExpressionOdds(
    const TDiceExpression &Expression, TOddsControl *Control = nullptr);
