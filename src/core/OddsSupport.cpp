/*
 * Decides whether the odds engine can handle an expression and, when it cannot, bounds its total
 * by interval arithmetic instead. OddsWorkedOut asks Unknown of each term in turn and stops at the
 * first reason given. UnworkedOddsWork first bounds the flat sum of products held in Terms. When
 * Steps is present, it bounds the same expression again over those postfix steps on a stack of
 * (least, most) pairs, and that result replaces the flat one.
 */
#include "OddsSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What the odds engine does not know about a term; empty when it knows all.
QString Unknown(const TExpressionTerm &term)
{
    // Only a dice term with the combined modifier can be unknown; every other term returns empty
    // at once.
    if (!term.IsDice || term.Modifier != tmCombined)
        return {};
    const bool split = term.Explosion == exExplode || term.Explosion == exPenetrate;
    // Keeping dice together with an explosion that adds dice (explode or penetrate) is the one
    // combination reported.
    if (term.Keep != tmNone && split)
        return QStringLiteral(
            "odds of keeping dice that explode into dice of their own are not worked out yet");
    return {};
}

} // namespace

bool OddsWorkedOut(const TDiceExpression &Expression, QString *Reason)
{
    // The first term with a reason decides the answer; when every term is known, Reason is left as
    // it was.
    for (const TExpressionTerm &term : Expression.Terms) {
        const QString unknown = Unknown(term);
        if (unknown.isEmpty())
            continue;
        if (Reason)
            *Reason = unknown;
        return false;
    }
    return true;
}

TOddsWork UnworkedOddsWork(const TDiceExpression &Expression)
{
    // Bounds of each product, term by term, in long double: the parser holds
    // every product within MaxExpressionTotal.
    long double least = 0;
    long double most = 0;
    long double productLeast = 0;
    long double productMost = 0;
    // Whether the product being built is subtracted from the total.
    bool negative = false;
    // Flushes the finished product into the total; a subtracted product swaps its bounds, so [2,
    // 5] adds [-5, -2].
    const auto addProduct = [&] {
        least += negative ? -productMost : productLeast;
        most += negative ? -productLeast : productMost;
    };
    for (const TExpressionTerm &term : Expression.Terms) {
        const auto low = (long double)term.LeastValue();
        const auto high = (long double)term.MostValue();
        // An added term closes the previous product and opens a new one; for the first term the
        // flushed product is still [0, 0] and adds nothing.
        if (term.Operator == opAdd) {
            addProduct();
            productLeast = low;
            productMost = high;
            negative = term.Negative;
            continue;
        }
        // The divisor never takes in zero: the corners bound the quotient.
        const bool times = term.Operator == opMultiply;
        // A product or quotient of two ranges takes its extremes at the corners: [2, 12] times
        // [-3, 1] gives -6, 2, -36 and 12, so [-36, 12].
        const long double corners[] = { times ? productLeast * low : productLeast / low,
            times ? productLeast * high : productLeast / high,
            times ? productMost * low : productMost / low,
            times ? productMost * high : productMost / high };
        // Floor and ceil keep whole bounds for uneven quotients: [2, 12] divided by [1, 6] has
        // corners 2, 1/3, 12 and 2, which gives [0, 12].
        productLeast = std::floor(*std::min_element(std::begin(corners), std::end(corners)));
        productMost = std::ceil(*std::max_element(std::begin(corners), std::end(corners)));
    }
    addProduct();
    if (!Expression.Steps.empty()) {
        // With parentheses, the same bounds step by step.
        std::vector<std::pair<long double, long double>> stack;
        for (const TExpressionStep &step : Expression.Steps) {
            if (step.Kind == TExpressionStep::Push) {
                const TExpressionTerm &term = Expression.Terms[step.Term];
                stack.emplace_back((long double)term.LeastValue(), (long double)term.MostValue());
                continue;
            }
            if (step.Kind == TExpressionStep::Negate) {
                // Negation swaps the ends, so [1, 6] becomes [-6, -1].
                stack.back() = { -stack.back().second, -stack.back().first };
                continue;
            }
            if (step.Kind == TExpressionStep::Group) {
                // The kept parts at their least and at their most.
                const std::size_t first = stack.size() - step.Term;
                std::vector<long double> lows;
                std::vector<long double> highs;
                for (std::size_t p = first; p < stack.size(); ++p) {
                    lows.push_back(stack[p].first);
                    highs.push_back(stack[p].second);
                }
                // Ascending lows and descending highs put the smallest lows and the largest highs
                // first, so summing the first kept entries gives the group's bounds.
                std::sort(lows.begin(), lows.end());
                std::sort(highs.begin(), highs.end(), std::greater<>());
                std::size_t kept = lows.size();
                // Keep steps keep Amount parts and drop steps keep all but Amount: keeping 2 of
                // [1, 6], [2, 4] and [0, 10] gives 0 + 1 and 10 + 6, so [1, 16].
                if (step.Keep == tmKeepHighest || step.Keep == tmKeepLowest)
                    kept = step.Amount;
                else if (step.Keep != tmNone)
                    kept = lows.size() - step.Amount;
                std::pair<long double, long double> group { 0, 0 };
                for (std::size_t i = 0; i < kept; ++i) {
                    group.first += lows[i];
                    group.second += highs[i];
                }
                stack.resize(first);
                stack.push_back(group);
                continue;
            }
            // The right operand is popped and the left one is updated where it lies on the stack.
            const auto right = stack.back();
            stack.pop_back();
            auto &left = stack.back();
            if (step.Kind == TExpressionStep::Add) {
                left = { left.first + right.first, left.second + right.second };
            } else if (step.Kind == TExpressionStep::Subtract) {
                // [a, b] minus [c, d] runs from a - d to b - c.
                left = { left.first - right.second, left.second - right.first };
            } else {
                const bool times = step.Kind == TExpressionStep::Multiply;
                const long double corners[] = {
                    times ? left.first * right.first : left.first / right.first,
                    times ? left.first * right.second : left.first / right.second,
                    times ? left.second * right.first : left.second / right.first,
                    times ? left.second * right.second : left.second / right.second,
                };
                left = { std::floor(*std::min_element(std::begin(corners), std::end(corners))),
                    std::ceil(*std::max_element(std::begin(corners), std::end(corners))) };
            }
        }
        // The one pair left on the stack bounds the whole expression.
        least = stack.back().first;
        most = stack.back().second;
    }
    TOddsWork work;
    work.MinTotal = std::int64_t(least);
    work.MaxTotal = std::int64_t(most);
    return work;
}
