/*
 * Works out the exact count of every total of a dice expression that has products, quotients,
 * signs or groups. StepsOf gives the expression's reverse Polish steps, either its own or built
 * from its flat terms. PlanOf runs those steps over value ranges only, to estimate the operations,
 * the memory and the count width before any counting. ComputeTreeOdds refuses work that
 * BeyondTheBounds rejects, then runs the same steps over a stack of counts, combining them through
 * OddsMath while reporting progress, and turns the last counts into odds. A cancellation thrown
 * anywhere on the way leaves a result that holds only the reason "cancelled".
 */
#include "ExpressionTreeOdds.h"

#include "WideCount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

// The expression is worked as the roller scores it: in reverse Polish order
// over the terms' values, a stack of exact counts in place of a stack of
// numbers. Every term's dice are independent of every other's, and each
// term's value enters the steps once, so each step combines independent
// distributions: a sum by SumOfTwo, a product or a quotient pair by pair,
// a group by keeping the highest or lowest of unlike distributions.

namespace {

using OddsMath::TCounts;
using OddsMath::TProgress;
using WideCount::TLimb;

// A GNU extension type; __extension__ keeps pedantic builds quiet about it. Range ends are kept in
// 128 bits so that sums and corner products of clamped 62-bit ends cannot overflow.
__extension__ typedef __int128 TInt128; // NOLINT(modernize-use-using)

// An expression without parentheses scores its products term by term, a
// sign being its product's: the same as these steps.
std::vector<TExpressionStep> StepsOf(const TDiceExpression &expression)
{
    // Explicit steps are used as they stand; only a flat term list is turned into steps here.
    if (!expression.Steps.empty())
        return expression.Steps;
    std::vector<TExpressionStep> steps;
    bool first = true;
    bool negative = false;
    // Closes a product: the first one is only negated if its sign is minus, and each later one is
    // added to or subtracted from what came before. Trace "2d6 - 3 * d4": Push 0, Push 1, Push 2,
    // Multiply, Subtract.
    const auto endProduct = [&] {
        if (first) {
            if (negative)
                steps.push_back({ TExpressionStep::Negate, 0 });
            first = false;
            return;
        }
        steps.push_back({ negative ? TExpressionStep::Subtract : TExpressionStep::Add, 0 });
    };
    // Only an opAdd term sets the sign; a '*' or '/' term joins the running product and leaves its
    // sign unchanged.
    for (std::size_t t = 0; t < expression.Terms.size(); ++t) {
        const TExpressionTerm &term = expression.Terms[t];
        // Each opAdd term after the first starts a new product, so the product before it is closed
        // first.
        if (term.Operator == opAdd && t > 0)
            endProduct();
        steps.push_back({ TExpressionStep::Push, std::uint32_t(t) });
        if (term.Operator == opMultiply)
            steps.push_back({ TExpressionStep::Multiply, 0 });
        else if (term.Operator == opDivide)
            steps.push_back({ TExpressionStep::Divide, 0 });
        else
            negative = term.Negative;
    }
    // With no terms there are no steps at all, not even a lone Add.
    if (!expression.Terms.empty())
        endProduct();
    return steps;
}

// C++ division truncates toward zero; this rounds toward minus infinity instead. For -7 / 2 the
// quotient is -3 and the remainder -1, the signs differ, so the result is -4.
TInt128 FloorDivide(TInt128 a, TInt128 b)
{
    const TInt128 quotient = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

// How many parts of Parts a group's keep or drop keeps, and whether the
// highest.
std::pair<std::uint32_t, bool> Kept(const TExpressionStep &step)
{
    const std::uint32_t parts = step.Term;
    switch (step.Keep) {
    case tmKeepHighest:
        return { std::min(step.Amount, parts), true };
    case tmKeepLowest:
        return { std::min(step.Amount, parts), false };
    case tmDropHighest:
        return { parts - std::min(step.Amount, parts), false };
    case tmDropLowest:
        return { parts - std::min(step.Amount, parts), true };
    default:
        return { parts, true };
    }
}

struct TRange
{
    TInt128 Min = 0;
    TInt128 Max = 0;
    // Counts the whole-number totals in the range, as a double so that products of lengths cannot
    // overflow: [2, 12] has 11.
    double Length() const { return double(Max - Min) + 1; }
};

// Values past this many bits are clamped: they are refused as too wide
// anyway, and the clamp keeps products inside 128 bits.
constexpr TInt128 RangeLimit = TInt128(1) << 62;

// Fits is only ever cleared, never set back, so one end outside 64 bits anywhere on the way marks
// the whole plan.
TRange Clamped(TRange range, bool &fits)
{
    const auto clamp = [&](TInt128 v) {
        if (v > std::numeric_limits<std::int64_t>::max()
            || v < std::numeric_limits<std::int64_t>::min())
            fits = false;
        return std::clamp(v, -RangeLimit, RangeLimit);
    };
    return { clamp(range.Min), clamp(range.Max) };
}

struct TTreePlan
{
    TOddsWork Work;
    std::size_t Width = 1;
    double LongestPart = 1; // the most totals a part on the way can have
};

// Mirrors ComputeTreeOdds step by step over ranges. Operations are counted in limbs and then
// scaled by the width. Limbs tracks the peak of the counts held on the stack plus the current
// step's working space.
TTreePlan PlanOf(const TDiceExpression &expression, const std::vector<TExpressionStep> &steps)
{
    TTreePlan plan;
    double bits = 0;
    std::vector<TLeafShape> shapes(expression.Terms.size());
    for (std::size_t t = 0; t < expression.Terms.size(); ++t) {
        const TExpressionTerm &term = expression.Terms[t];
        if (term.IsDice) {
            shapes[t] = DiceTermShape(term);
            bits += shapes[t].OutcomeBits;
        } else {
            shapes[t].Min = shapes[t].Max = term.Constant;
        }
    }
    plan.Width = OddsMath::WidthForBits(bits);
    const auto width = double(plan.Width);
    bool fits = true;
    double operations = 0;
    double limbs = 0;
    double heldBelow = 0; // limbs of the parts on the stack
    std::vector<TRange> stack;
    const auto hold = [&](double more) { limbs = std::max(limbs, heldBelow + more); };
    for (const TExpressionStep &step : steps) {
        if (step.Kind == TExpressionStep::Push) {
            const TLeafShape &shape = shapes[step.Term];
            const TRange range { shape.Min, shape.Max };
            if (expression.Terms[step.Term].IsDice) {
                operations += shape.Operations;
                hold(shape.Limbs);
            }
            stack.push_back(range);
            // Every part on the stack counts toward what is held, a constant included (length 1).
            heldBelow += range.Length();
            plan.LongestPart = std::max(plan.LongestPart, range.Length());
            continue;
        }
        if (step.Kind == TExpressionStep::Negate) {
            // Negating swaps the ends: [2, 12] becomes [-12, -2].
            stack.back() = { -stack.back().Max, -stack.back().Min };
            operations += stack.back().Length();
            continue;
        }
        if (step.Kind == TExpressionStep::Group) {
            // Term is how many parts the group takes from the top of the stack.
            const std::size_t first = stack.size() - step.Term;
            const auto [keep, highest] = Kept(step);
            std::vector<TInt128> lows;
            std::vector<TInt128> highs;
            double sumLengths = 0;
            double longest = 0;
            TInt128 lowestPart = stack[first].Min;
            TInt128 highestPart = stack[first].Max;
            for (std::size_t p = first; p < stack.size(); ++p) {
                lowestPart = std::min(lowestPart, stack[p].Min);
                highestPart = std::max(highestPart, stack[p].Max);
                lows.push_back(stack[p].Min);
                highs.push_back(stack[p].Max);
                sumLengths += stack[p].Length();
                longest = std::max(longest, stack[p].Length());
            }
            // The kept sum's bounds are the sum of the keep most extreme minimums and the sum of
            // the keep most extreme maximums. Keeping the highest 2 of [1,6], [1,6] and [3,8]
            // gives lows 3+1 and highs 8+6, so [4, 14].
            std::sort(lows.begin(), lows.end());
            std::sort(highs.begin(), highs.end());
            if (highest) {
                std::reverse(lows.begin(), lows.end());
                std::reverse(highs.begin(), highs.end());
            }
            TRange group;
            for (std::size_t i = 0; i < keep; ++i) {
                group.Min += lows[i];
                group.Max += highs[i];
            }
            if (group.Min > group.Max)
                std::swap(group.Min, group.Max);
            group = Clamped(group, fits);
            const double k = keep;
            const double parts = step.Term;
            // Keeping all parts or none needs no thresholds, so the cost is each part's totals
            // against the group's totals.
            if (keep >= step.Term || keep == 0) {
                operations += sumLengths * group.Length();
                hold(group.Length() * 2);
            } else {
                // For every threshold, every part read twice and the states
                // of the parts kept above and equal to it, the a-th a sum of
                // a parts; a sum with the part for each state below Keep.
                const double states = k * (k + 1);
                const double stateLengths = (k + 1) * (k * (k - 1) / 2 * longest + k);
                const double sums
                    = (k + 1) * ((k - 1) * (k - 2) / 2 * longest * longest + (k - 1) * longest);
                // The thresholds: the values any part can show.
                const double thresholds
                    = std::min(sumLengths, double(highestPart - lowestPart) + 1);
                operations
                    += thresholds * (sumLengths * 2 + parts * (states + stateLengths * 3 + sums));
                hold(k * (k + 1) * k * longest * 2 + group.Length());
            }
            // The parts are replaced by the group's one range, and the count of what is held is
            // adjusted to match.
            stack.resize(first);
            heldBelow -= sumLengths;
            stack.push_back(group);
            heldBelow += group.Length();
            plan.LongestPart = std::max(plan.LongestPart, group.Length());
            continue;
        }
        // Right is popped first, and left's slot becomes the result's, as in the evaluation loop.
        const TRange right = stack.back();
        stack.pop_back();
        const TRange left = stack.back();
        TRange result;
        double pairs = left.Length() * right.Length();
        switch (step.Kind) {
        case TExpressionStep::Add:
            result = { left.Min + right.Min, left.Max + right.Max };
            break;
        case TExpressionStep::Subtract:
            result = { left.Min - right.Max, left.Max - right.Min };
            break;
        default: {
            // Both reach furthest at the corners; a divisor never takes in 0.
            const bool times = step.Kind == TExpressionStep::Multiply;
            const auto corner
                = [&](TInt128 a, TInt128 b) { return times ? a * b : FloorDivide(a, b); };
            // For [1,6] * [-2,3] the corners are -2, 3, -12 and 18, giving [-12, 18].
            const TInt128 corners[] = { corner(left.Min, right.Min), corner(left.Min, right.Max),
                corner(left.Max, right.Min), corner(left.Max, right.Max) };
            result = { *std::min_element(std::begin(corners), std::end(corners)),
                *std::max_element(std::begin(corners), std::end(corners)) };
            // One pass for the range, one for the counts.
            pairs *= 2;
            break;
        }
        }
        result = Clamped(result, fits);
        operations += pairs + result.Length();
        hold(result.Length());
        heldBelow -= left.Length() + right.Length();
        stack.back() = result;
        heldBelow += result.Length();
        plan.LongestPart = std::max(plan.LongestPart, result.Length());
    }
    // An expression with no steps is planned as the single total 0.
    const TRange total = stack.empty() ? TRange {} : stack.back();
    // The chances and the mean, from the counts.
    operations += total.Length() * 4;
    limbs = std::max(limbs, total.Length() + 4);
    plan.Work.TotalsFit = fits;
    plan.Work.MinTotal = std::int64_t(total.Min);
    plan.Work.MaxTotal = std::int64_t(total.Max);
    plan.Work.Operations = operations * width;
    // The final odds need one long double per total on top of the limbs.
    plan.Work.Bytes = limbs * width * sizeof(TLimb) + total.Length() * sizeof(long double);
    return plan;
}

TCounts Constant(std::int64_t value, std::size_t width)
{
    // Unit's counts are shifted so that their one total sits at Value.
    TCounts counts = OddsMath::Unit(width);
    counts.Min = value;
    return counts;
}

// The kept parts' sum, as the roller keeps them.
TCounts GroupOf(const std::vector<TCounts> &parts, const TExpressionStep &step, TProgress &progress)
{
    const auto [keep, highest] = Kept(step);
    return highest ? OddsMath::KeepHighestOfUnlike(parts, keep, &progress)
                   : OddsMath::KeepLowestOfUnlike(parts, keep, &progress);
}

} // namespace

bool HasStructure(const TDiceExpression &Expression)
{
    // Explicit steps always mean structure; otherwise any term joined by something other than '+'
    // does.
    return !Expression.Steps.empty()
        || std::any_of(Expression.Terms.begin(), Expression.Terms.end(),
            [](const TExpressionTerm &term) { return term.Operator != opAdd; });
}

TOddsWork EstimateTreeOddsWork(const TDiceExpression &Expression)
{
    return PlanOf(Expression, StepsOf(Expression)).Work;
}

TExpressionOdds ComputeTreeOdds(const TDiceExpression &Expression, TOddsControl *Control,
    const std::function<void(double)> &Step)
{
    TExpressionOdds result;
    const std::vector<TExpressionStep> steps = StepsOf(Expression);
    const TTreePlan plan = PlanOf(Expression, steps);
    // The refusal comes before any counts are made, and the result returned then carries only the
    // reason.
    result.Reason = BeyondTheBounds(plan.Work, plan.LongestPart);
    if (!result.Reason.isEmpty())
        return result;

    const std::size_t width = plan.Width;
    // Progress is measured against the operation count the plan estimated, so the two walks must
    // stay in step.
    TProgress progress(Control, plan.Work.Operations, Step);
    try {
        progress.Add(0);
        // The chance that no exploding die reaches the cap, as its logarithm.
        long double logNoCap = 0;
        std::vector<TCounts> stack;
        for (const TExpressionStep &step : steps) {
            switch (step.Kind) {
            case TExpressionStep::Push: {
                const TExpressionTerm &term = Expression.Terms[step.Term];
                if (!term.IsDice) {
                    stack.push_back(Constant(term.Constant, width));
                    break;
                }
                stack.push_back(DiceTermCounts(term, width, progress));
                // One exploding die goes past the cap with chance Sides^-(MaxExplosions+1). The
                // Count dice are independent, so their log chances of staying under it add up;
                // log1p keeps precision when that chance is tiny.
                if (term.Modifier == tmExplode) {
                    const long double reaches
                        = std::pow((long double)term.Sides, -(long double)(MaxExplosions + 1));
                    logNoCap += (long double)term.Count * std::log1p(-reaches);
                }
                break;
            }
            case TExpressionStep::Negate:
                stack.back() = OddsMath::Negated(std::move(stack.back()));
                progress.Add(double(stack.back().Length * width));
                break;
            case TExpressionStep::Group: {
                // The group's parts are moved off the top of the stack in order and combined into
                // one entry.
                const std::size_t first = stack.size() - step.Term;
                std::vector<TCounts> parts;
                for (std::size_t p = first; p < stack.size(); ++p)
                    parts.push_back(OddsMath::Trimmed(std::move(stack[p])));
                stack.resize(first);
                stack.push_back(GroupOf(parts, step, progress));
                break;
            }
            default: {
                TCounts right = OddsMath::Trimmed(std::move(stack.back()));
                stack.pop_back();
                const TCounts left = OddsMath::Trimmed(std::move(stack.back()));
                switch (step.Kind) {
                case TExpressionStep::Add:
                    stack.back() = OddsMath::SumOfTwo(left, right, &progress);
                    break;
                case TExpressionStep::Subtract:
                    stack.back()
                        = OddsMath::SumOfTwo(left, OddsMath::Negated(std::move(right)), &progress);
                    break;
                case TExpressionStep::Multiply:
                    stack.back() = OddsMath::ProductOf(left, right, &progress);
                    break;
                default:
                    // Any other binary step here is a division, worked out as a floor quotient, as
                    // FloorDivide does in the plan.
                    stack.back() = OddsMath::FloorQuotientOf(left, right, &progress);
                    break;
                }
                break;
            }
            }
        }
        result.Odds = OddsOfCounts(
            stack.empty() ? OddsMath::Unit(width) : std::move(stack.back()), progress);
        // The chance that some exploding die reached the cap is 1 - exp(logNoCap); expm1 keeps it
        // exact when it is near zero.
        result.ChanceOfCap = -std::expm1(logNoCap);
        progress.Add(0);
    } catch (const OddsMath::TCancelled &) {
        TExpressionOdds cancelled;
        cancelled.Reason = QStringLiteral("cancelled");
        return cancelled;
    }
    result.Available = true;
    // Done is reported only after a full, uncancelled computation.
    if (Control)
        Control->SetDone(1);
    return result;
}
