#pragma once

#include "RollEngine.h"

#include <QString>

#include <cstdint>
#include <vector>

// The exact chances of every total a request can give, by the engine's own
// scoring: the left-out dice are the first lowest and the first highest, so
// when all values are equal "highest + lowest roll" leaves out one die only.
struct TRollOdds
{
    // Probabilities[i] is the chance of the total MinTotal + i. The range
    // runs from the smallest to the largest possible total; totals inside
    // it that cannot come up hold 0.
    std::int64_t MinTotal = 0;
    std::vector<long double> Probabilities;
    long double Mean = 0;
    long double StandardDeviation = 0;

    bool IsEmpty() const { return Probabilities.empty(); }
    std::int64_t MaxTotal() const;
    bool Contains(std::int64_t Total) const;

    long double Exactly(std::int64_t Total) const;
    long double AtLeast(std::int64_t Total) const;
    long double AtMost(std::int64_t Total) const;

    // The most likely total; the smallest of several equally likely.
    std::int64_t MostLikely() const;
};

// The largest requests the odds are worked out for: the work grows with
// the square of count x sides, which the program's largest roll, 30 dice of
// 100 sides, sets at 3000.
constexpr std::uint32_t MaxOddsCount = 100;
constexpr std::uint64_t MaxOddsCountTimesSides = 3000;

// False for requests beyond the limits above.
bool OddsAvailable(const TRollRequest &Request);

// Counts every ordered outcome exactly in wide integers, then divides by
// sides^count: accurate to far more than 12 significant digits, even in the
// far tails. Empty when the request is not available.
TRollOdds ComputeRollOdds(const TRollRequest &Request);

// The whole table as text: the line "total<TAB>probability", then one line
// per total that can come up, ascending, the probability in decimal with 12
// significant digits and a '.' point whatever the locale. Lines end in '\n'.
QString OddsTableText(const TRollOdds &Odds);

// A probability with Digits significant digits, '.' point, no locale; also
// below the smallest double, as an exploding die's far tail can be.
QString ProbabilityText(long double Probability, int Digits = 12);

// The mean and the standard deviation of Odds.Probabilities.
void SummariseOdds(TRollOdds &Odds);
