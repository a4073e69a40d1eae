#pragma once

#include "DiceExpression.h"
#include "OddsControl.h"
#include "RollOdds.h"

#include <QString>

#include <cstdint>
#include <functional>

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
// The most bytes the counts may take while the odds are worked out: every
// count is an exact integer, as wide as the expression's outcomes need.
constexpr double MaxOddsBytes = 256.0 * 1024 * 1024;

// What the odds would cost, worked out in no time: the range of totals
// (when TotalsFit: they fit 64 bits), the operations on 64-bit words, about,
// and the bytes held at once at the most.
struct TOddsWork
{
    std::int64_t MinTotal = 0;
    std::int64_t MaxTotal = 0;
    bool TotalsFit = true;
    double Operations = 0;
    double Bytes = 0;
};
TOddsWork EstimateOddsWork(const TDiceExpression &Expression);

// Empty odds and a Reason when the expression is beyond MaxOddsTotals,
// MaxOddsBytes or totals of 64 bits; decided before any work. Otherwise the
// odds are worked out exactly, however long that takes: a caller that wants
// a bound on the time gives a Control and cancels. With a Control, the work
// stops soon after Control->Cancel(), giving empty odds with the Reason
// "cancelled", and reports its progress there.
TExpressionOdds ComputeExpressionOdds(
    const TDiceExpression &Expression, TOddsControl *Control = nullptr);

// The same, calling Step with the fraction done each time the work polls
// the control, as tests of the cancellation and the progress watch it.
TExpressionOdds ComputeExpressionOdds(const TDiceExpression &Expression, TOddsControl *Control,
    const std::function<void(double)> &Step);
