#include "DiceExpression.h"

#include "RollEngine.h"

#include <algorithm>
#include <numeric>

namespace {

// One character of the text with its blanks taken out, and where it stood.
struct TCharacter
{
    char32_t Code;
    int Position; // 1-based, in characters (a surrogate pair is one)
};

struct TParseFailure
{
    TExpressionError Error;
};

// Numbers stop growing here, so that no run of digits can overflow.
constexpr std::int64_t NumberCeiling = 100000000000000; // 10^14

class TParser
{
public:
    explicit TParser(const QString &text)
    {
        int position = 0;
        const QList<uint> codes = text.toUcs4();
        Characters.reserve(std::size_t(codes.size()));
        for (const uint code : codes) {
            ++position;
            if (QChar::isSpace(char32_t(code)))
                continue;
            Characters.push_back({ char32_t(code), position });
            Written.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
            EndPosition = position + 1;
        }
    }

    TDiceExpression Parse()
    {
        TDiceExpression expression;
        expression.Text = Written;
        if (Characters.empty())
            Fail(1, QStringLiteral("the expression is empty"));

        bool negative = false;
        if (Peek() == '+' || Peek() == '-') {
            negative = Peek() == '-';
            const char32_t sign = Peek();
            ++Index;
            RequireTerm(sign);
        }
        for (;;) {
            expression.Terms.push_back(ParseTerm(negative));
            if (AtEnd())
                break;
            const char32_t next = Peek();
            if (next != '+' && next != '-')
                Unexpected();
            negative = next == '-';
            ++Index;
            RequireTerm(next);
        }
        return expression;
    }

private:
    bool AtEnd() const { return Index >= Characters.size(); }

    // The character at the cursor, lower-cased when ASCII; 0 at the end.
    char32_t Peek(std::size_t ahead = 0) const
    {
        if (Index + ahead >= Characters.size())
            return 0;
        const char32_t code = Characters[Index + ahead].Code;
        return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    }

    int Position() const { return AtEnd() ? EndPosition : Characters[Index].Position; }

    static bool IsDigit(char32_t code) { return code >= '0' && code <= '9'; }

    [[noreturn]] void Fail(int position, const QString &words) const
    {
        throw TParseFailure { { position, words } };
    }

    [[noreturn]] void Unexpected() const
    {
        const char32_t code = Characters[Index].Code;
        Fail(Position(), QStringLiteral("unexpected '%1'").arg(QString::fromUcs4(&code, 1)));
    }

    static QString Quoted(char32_t code)
    {
        return QLatin1Char('\'') + QString::fromUcs4(&code, 1) + QLatin1Char('\'');
    }

    void RequireTerm(char32_t sign) const
    {
        const char32_t next = Peek();
        if (AtEnd() || next == '+' || next == '-')
            Fail(Position(), QStringLiteral("a term is missing after ") + Quoted(sign));
    }

    std::int64_t ReadNumber()
    {
        std::int64_t value = 0;
        while (IsDigit(Peek())) {
            value = std::min(NumberCeiling, value * 10 + std::int64_t(Peek() - '0'));
            ++Index;
        }
        return value;
    }

    TExpressionTerm ParseTerm(bool negative)
    {
        TExpressionTerm term;
        term.Negative = negative;
        const int start = Position();
        const char32_t first = Peek();
        if (!IsDigit(first) && first != 'd')
            Unexpected();

        std::int64_t count = 1;
        if (IsDigit(first)) {
            count = ReadNumber();
            if (Peek() != 'd') {
                if (count > MaxExpressionNumber)
                    Fail(start,
                        QStringLiteral("a number may be at most %1").arg(MaxExpressionNumber));
                term.Constant = count;
                return term;
            }
        }
        term.IsDice = true;
        if (count < 1)
            Fail(start, QStringLiteral("a term needs at least one die"));
        if (count > MaxTermDice)
            Fail(start, QStringLiteral("at most %1 dice per term").arg(MaxTermDice));
        term.Count = std::uint32_t(count);
        DiceSoFar += term.Count;
        if (DiceSoFar > MaxExpressionDice)
            Fail(start, QStringLiteral("at most %1 dice in all").arg(MaxExpressionDice));

        ++Index; // the 'd'
        const int sidesAt = Position();
        const char32_t sides = Peek();
        if (sides == '%') {
            term.Sides = 100;
            ++Index;
        } else if (sides == 'f') {
            term.Sides = 3;
            term.Fate = true;
            ++Index;
        } else if (IsDigit(sides)) {
            const std::int64_t value = ReadNumber();
            if (value < 1)
                Fail(sidesAt, QStringLiteral("a die needs at least one side"));
            if (value > MaxDieSides)
                Fail(sidesAt, QStringLiteral("at most %1 sides per die").arg(MaxDieSides));
            term.Sides = std::uint32_t(value);
        } else {
            Fail(sidesAt, QStringLiteral("the sides are missing after 'd'"));
        }

        ParseModifier(term);
        if (IsModifierStart(Peek()))
            Fail(Position(), QStringLiteral("one modifier per dice term"));
        return term;
    }

    static bool IsModifierStart(char32_t code)
    {
        return code == 'k' || code == 'd' || code == '!' || code == '>' || code == '<'
            || code == '=';
    }

    void ParseModifier(TExpressionTerm &term)
    {
        const char32_t code = Peek();
        if (code == 'k' || code == 'd') {
            const char32_t end = Peek(1);
            if (end != 'h' && end != 'l') {
                ++Index;
                Fail(Position(), QStringLiteral("'h' or 'l' must follow ") + Quoted(code));
            }
            const bool keep = code == 'k';
            term.Modifier = keep ? (end == 'h' ? tmKeepHighest : tmKeepLowest)
                                 : (end == 'h' ? tmDropHighest : tmDropLowest);
            Index += 2;
            const int amountAt = Position();
            const std::int64_t amount = IsDigit(Peek()) ? ReadNumber() : 1;
            if (keep && (amount < 1 || amount > term.Count))
                Fail(amountAt, QStringLiteral("keeps %1 of %2 dice").arg(amount).arg(term.Count));
            if (!keep && amount >= term.Count)
                Fail(amountAt, QStringLiteral("drops %1 of %2 dice").arg(amount).arg(term.Count));
            term.Amount = std::uint32_t(amount);
        } else if (code == '!') {
            term.Modifier = tmExplode;
            ++Index;
        } else if (code == '>' || code == '<' || code == '=') {
            QString sign = Quoted(code);
            ++Index;
            if (code == '=') {
                term.Comparison = cmEqual;
            } else if (Peek() == '=') {
                sign = code == '>' ? QStringLiteral("'>='") : QStringLiteral("'<='");
                term.Comparison = code == '>' ? cmAtLeast : cmAtMost;
                ++Index;
            } else {
                term.Comparison = code == '>' ? cmAbove : cmBelow;
            }
            term.Modifier = tmSuccesses;
            const int targetAt = Position();
            const bool below = Peek() == '-';
            if (below)
                ++Index;
            if (!IsDigit(Peek()))
                Fail(Position(), QStringLiteral("a number is missing after ") + sign);
            const std::int64_t target = ReadNumber();
            if (target > MaxExpressionNumber)
                Fail(targetAt,
                    QStringLiteral("a number may be at most %1").arg(MaxExpressionNumber));
            term.Target = below ? -target : target;
        }
    }

    std::vector<TCharacter> Characters;
    QString Written;
    int EndPosition = 1;
    std::size_t Index = 0;
    std::uint64_t DiceSoFar = 0;
};

// Which dice a keep or drop leaves out: of equal values the first drawn
// goes first, as a results window leaves out the first lowest.
std::vector<bool> DroppedDice(const TExpressionTerm &term, const std::vector<std::int32_t> &values)
{
    std::vector<bool> dropped(values.size(), false);
    const std::size_t kept = term.KeptCount();
    if (term.Modifier == tmExplode || kept >= values.size())
        return dropped;
    const bool dropLowest = term.Modifier == tmKeepHighest || term.Modifier == tmDropLowest;
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return dropLowest ? values[a] < values[b] : values[a] > values[b];
    });
    for (std::size_t i = 0; i < values.size() - kept; ++i)
        dropped[order[i]] = true;
    return dropped;
}

} // namespace

std::uint32_t TExpressionTerm::KeptCount() const
{
    switch (Modifier) {
    case tmKeepHighest:
    case tmKeepLowest:
        return std::min(Amount, Count);
    case tmDropHighest:
    case tmDropLowest:
        return Amount >= Count ? 0 : Count - Amount;
    default:
        return Count;
    }
}

bool TExpressionTerm::Meets(std::int64_t Value) const
{
    switch (Comparison) {
    case cmAtLeast:
        return Value >= Target;
    case cmAtMost:
        return Value <= Target;
    case cmAbove:
        return Value > Target;
    case cmBelow:
        return Value < Target;
    case cmEqual:
        return Value == Target;
    }
    return false;
}

QString TExpressionTerm::Kind() const
{
    return Fate ? QStringLiteral("dF") : QStringLiteral("d") + QString::number(Sides);
}

std::uint32_t TDiceExpression::DiceCount() const
{
    std::uint32_t count = 0;
    for (const TExpressionTerm &term : Terms)
        if (term.IsDice)
            count += term.Count;
    return count;
}

bool TDiceExpression::Explodes() const
{
    return std::any_of(Terms.begin(), Terms.end(),
        [](const TExpressionTerm &term) { return term.IsDice && term.Modifier == tmExplode; });
}

TParsedExpression ParseDiceExpression(const QString &Text)
{
    TParsedExpression parsed;
    TParser parser(Text);
    try {
        parsed.Expression = parser.Parse();
    } catch (const TParseFailure &failure) {
        parsed.Error = failure.Error;
    }
    return parsed;
}

std::vector<std::int32_t> TExpressionRoll::Draws() const
{
    std::vector<std::int32_t> draws;
    for (const TTermRoll &term : Terms)
        draws.insert(draws.end(), term.Values.begin(), term.Values.end());
    return draws;
}

namespace {

// Where the values of a roll come from: the random source, or values
// already drawn.
template<typename TDraw> TExpressionRoll Score(const TDiceExpression &expression, TDraw draw)
{
    TExpressionRoll roll;
    roll.Terms.resize(expression.Terms.size());
    for (std::size_t t = 0; t < expression.Terms.size(); ++t) {
        const TExpressionTerm &term = expression.Terms[t];
        TTermRoll &termRoll = roll.Terms[t];
        if (!term.IsDice) {
            termRoll.Value = term.Constant;
        } else {
            for (std::uint32_t die = 0; die < term.Count; ++die) {
                std::int32_t value = draw(term);
                termRoll.Values.push_back(value);
                termRoll.Exploded.push_back(false);
                if (term.Modifier != tmExplode)
                    continue;
                for (std::uint32_t extra = 0; extra < MaxExplosions && value == term.HighestValue();
                     ++extra) {
                    termRoll.Exploded.back() = true;
                    value = draw(term);
                    termRoll.Values.push_back(value);
                    termRoll.Exploded.push_back(false);
                }
            }
            if (term.Modifier == tmSuccesses) {
                termRoll.Value = std::count_if(termRoll.Values.begin(), termRoll.Values.end(),
                    [&term](std::int32_t value) { return term.Meets(value); });
                termRoll.LeftOut.assign(termRoll.Values.size(), false);
            } else {
                termRoll.LeftOut = DroppedDice(term, termRoll.Values);
                for (std::size_t i = 0; i < termRoll.Values.size(); ++i)
                    if (!termRoll.LeftOut[i])
                        termRoll.Value += termRoll.Values[i];
            }
        }
        roll.Total += term.Negative ? -termRoll.Value : termRoll.Value;
    }
    return roll;
}

} // namespace

TExpressionRoll RollExpression(const TDiceExpression &Expression)
{
    return Score(Expression, [](const TExpressionTerm &term) {
        // The engine's own die: one draw; a Fate die is a d3 shown as -1, 0, +1.
        return std::int32_t(RollDie(term.Sides)) + (term.Fate ? -2 : 0);
    });
}

TExpressionRoll ScoreExpression(
    const TDiceExpression &Expression, const std::vector<std::int32_t> &Draws)
{
    std::size_t next = 0;
    return Score(Expression, [&](const TExpressionTerm &term) {
        return next < Draws.size() ? Draws[next++] : term.LowestValue();
    });
}

QString ExpressionValueText(const TExpressionTerm &Term, std::int32_t Value, bool Exploded)
{
    QString text = QString::number(Value);
    if (Term.Fate && Value > 0)
        text.prepend(QLatin1Char('+'));
    if (Exploded)
        text += QLatin1Char('!');
    return text;
}

QString ExpressionValuesText(
    const TDiceExpression &Expression, const TExpressionRoll &Roll, const QString &Separator)
{
    QStringList terms;
    for (std::size_t t = 0; t < Expression.Terms.size() && t < Roll.Terms.size(); ++t) {
        const TExpressionTerm &term = Expression.Terms[t];
        if (!term.IsDice)
            continue;
        const TTermRoll &roll = Roll.Terms[t];
        QStringList values;
        for (std::size_t i = 0; i < roll.Values.size(); ++i) {
            QString value = ExpressionValueText(term, roll.Values[i], roll.Exploded[i]);
            if (roll.LeftOut[i])
                value = QLatin1Char('[') + value + QLatin1Char(']');
            values.append(value);
        }
        terms.append(values.join(Separator));
    }
    return terms.join(QStringLiteral(" | "));
}

QString ExpressionRollLine(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    const QString total = QString::number(Roll.Total);
    if (Expression.DiceCount() == 0)
        return Expression.Text + QStringLiteral(" = ") + total;
    return Expression.Text + QStringLiteral(": ")
        + ExpressionValuesText(Expression, Roll, QStringLiteral(", ")) + QStringLiteral(" = ")
        + total;
}

std::vector<TExpressionDie> ExpressionDice(
    const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    std::vector<TExpressionDie> dice;
    for (std::size_t t = 0; t < Expression.Terms.size() && t < Roll.Terms.size(); ++t) {
        const TExpressionTerm &term = Expression.Terms[t];
        if (!term.IsDice)
            continue;
        const QString kind = term.Kind();
        for (const std::int32_t value : Roll.Terms[t].Values)
            dice.push_back({ kind, value });
    }
    return dice;
}

QString ExpressionSpokenLine(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    QStringList terms;
    for (std::size_t t = 0; t < Expression.Terms.size(); ++t) {
        if (!Expression.Terms[t].IsDice)
            continue;
        const TTermRoll &term = Roll.Terms[t];
        QStringList values;
        for (std::size_t i = 0; i < term.Values.size(); ++i) {
            QString value = QString::number(term.Values[i]);
            if (term.Exploded[i])
                value += QStringLiteral(" exploded");
            if (term.LeftOut[i])
                value += QStringLiteral(" left out");
            values.append(value);
        }
        terms.append(values.join(QStringLiteral(", ")));
    }
    QString line = Expression.Text;
    if (!terms.isEmpty())
        line += QStringLiteral(": ") + terms.join(QStringLiteral("; "));
    return line + QStringLiteral(", total ") + QString::number(Roll.Total);
}
