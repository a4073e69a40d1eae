#pragma once

#include "DiceExpression.h"
#include "ExpressionOdds.h"
#include "OddsMath.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The odds of expressions with structure: products and quotients of terms,
// parentheses and groups. Each term's exact counts come from the per-term
// engine (ExpressionOdds.cpp); they are then combined step by step as the
// roller scores the expression, so that every total is still an exact count.

// Whether the expression needs more than a sum of terms: '*', '/',
// parentheses or groups.
bool HasStructure(const TDiceExpression &Expression);

TOddsWork EstimateTreeOddsWork(const TDiceExpression &Expression);

// The odds of an expression with structure, under the same bounds and the
// same control as ComputeExpressionOdds.
TExpressionOdds ComputeTreeOdds(const TDiceExpression &Expression, TOddsControl *Control,
    const std::function<void(double)> &Step);

// What the per-term engine offers (defined in ExpressionOdds.cpp).
struct TLeafShape
{
    std::int64_t Min = 0; // of the term's value, before any sign
    std::int64_t Max = 0;
    double OutcomeBits = 0;
    double Operations = 0; // in limbs, to be multiplied by the width
    double Limbs = 0; // counts held at once while the term is worked out
};
// A dice term's shape and counts, before its sign.
TLeafShape DiceTermShape(const TExpressionTerm &Term);
OddsMath::TCounts DiceTermCounts(
    const TExpressionTerm &Term, std::size_t Width, OddsMath::TProgress &Progress);
// Why odds of Work are refused, or empty when they are within the bounds;
// LongestPart is the most totals any part on the way can come to.
QString BeyondTheBounds(const TOddsWork &Work, double LongestPart = 0);
// From the chances and the mean.
long double StandardDeviationOf(const TRollOdds &Odds);
// The odds of the counts of every total: the chances, the mean and the
// standard deviation.
TRollOdds OddsOfCounts(OddsMath::TCounts Counts, OddsMath::TProgress &Progress);
