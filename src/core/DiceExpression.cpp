#include "DiceExpression.h"

#include "RollEngine.h"

#include <algorithm>
#include <numeric>

namespace {

// One character of the text as typed, blanks included, and where it stood.
struct TCharacter
{
    char32_t Code;
    int Position; // 1-based, in characters (a surrogate pair is one)
};

struct TParseFailure
{
    TExpressionError Error;
    std::size_t Cursor; // the character the parser stood on when it stopped
};

// Numbers stop growing here, so that no run of digits can overflow.
constexpr std::int64_t NumberCeiling = 100000000000000; // 10^14
// Digits of a number quoted in an error, before the rest is cut off.
constexpr int LongestQuotedNumber = 20;

bool IsBlank(char32_t code)
{
    return QChar::isSpace(code);
}

bool IsDigit(char32_t code)
{
    return code >= '0' && code <= '9';
}

// Characters that show nothing of their own, or only on top of another: an
// error names them by code point, since quoting them would show nothing.
bool IsInvisible(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// "'x'", or "U+200B" for a character that would not show between quotes.
QString CharacterName(char32_t code)
{
    if (IsInvisible(code))
        return QStringLiteral("U+") + QString::number(code, 16).toUpper().rightJustified(4, '0');
    return QLatin1Char('\'') + QString::fromUcs4(&code, 1) + QLatin1Char('\'');
}

// A run of digits: its value, held at NumberCeiling, and where it stood.
struct TNumber
{
    std::int64_t Value = 1;
    std::size_t From = 0;
    std::size_t To = 0; // past the last digit; From == To for a number left out
};

class TParser
{
public:
    explicit TParser(std::vector<TCharacter> characters)
        : Characters(std::move(characters))
    {
        // Blanks after the last character are as good as the end.
        ContentEnd = Characters.size();
        while (ContentEnd > 0 && IsBlank(Characters[ContentEnd - 1].Code))
            --ContentEnd;
        if (ContentEnd > 0)
            LastPosition = Characters[ContentEnd - 1].Position;
    }

    // The terms; the text is the caller's.
    TDiceExpression Parse()
    {
        TDiceExpression expression;
        SkipBlanks();
        if (AtEnd())
            Fail(1, QStringLiteral("the expression is empty"));

        bool negative = false;
        if (Peek() == '+' || Peek() == '-') {
            negative = Peek() == '-';
            const char32_t sign = Peek();
            ++Index;
            SkipBlanks();
            RequireTerm(sign);
        }
        for (;;) {
            expression.Terms.push_back(ParseTerm(negative));
            SkipBlanksBeforeSign();
            if (AtEnd())
                break;
            const char32_t next = Peek();
            if (next != '+' && next != '-')
                Unexpected();
            negative = next == '-';
            ++Index;
            SkipBlanks();
            RequireTerm(next);
        }
        return expression;
    }

private:
    bool AtEnd() const { return Index >= ContentEnd; }

    // The character at the cursor, lower-cased when ASCII; 0 at the end.
    char32_t Peek(std::size_t ahead = 0) const
    {
        if (Index + ahead >= ContentEnd)
            return 0;
        const char32_t code = Characters[Index + ahead].Code;
        return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    }

    // Where the cursor stands; at the end, the last character, the one that
    // something is missing after.
    int Position() const { return AtEnd() ? LastPosition : Characters[Index].Position; }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(Characters[Index].Code))
            ++Index;
    }

    // Blanks after a term belong to the sign that follows it, or to the end;
    // anywhere else the cursor stays on the first of them.
    void SkipBlanksBeforeSign()
    {
        std::size_t next = Index;
        while (next < ContentEnd && IsBlank(Characters[next].Code))
            ++next;
        if (next >= ContentEnd || Characters[next].Code == '+' || Characters[next].Code == '-')
            Index = next;
    }

    [[noreturn]] void Fail(int position, const QString &words) const
    {
        throw TParseFailure { { position, words }, Index };
    }

    [[noreturn]] void Unexpected() const
    {
        Fail(Position(), QStringLiteral("unexpected ") + CharacterName(Characters[Index].Code));
    }

    static QString Quoted(char32_t code)
    {
        return QLatin1Char('\'') + QString::fromUcs4(&code, 1) + QLatin1Char('\'');
    }

    void RequireTerm(char32_t sign) const
    {
        if (AtEnd())
            Fail(Position(), QStringLiteral("a term is missing after ") + Quoted(sign));
        const char32_t next = Peek();
        if (next == '+' || next == '-')
            Fail(Position(), Quoted(next) + QStringLiteral(" cannot follow ") + Quoted(sign));
    }

    TNumber ReadNumber()
    {
        TNumber number { 0, Index, Index };
        while (IsDigit(Peek())) {
            number.Value = std::min(NumberCeiling, number.Value * 10 + std::int64_t(Peek() - '0'));
            ++Index;
        }
        number.To = Index;
        return number;
    }

    // A number as typed, without its leading zeros, and cut short when long.
    QString Typed(const TNumber &number) const
    {
        if (number.From == number.To)
            return QString::number(number.Value);
        std::size_t from = number.From;
        while (from + 1 < number.To && Characters[from].Code == '0')
            ++from;
        QString text;
        for (std::size_t i = from; i < number.To && text.size() < LongestQuotedNumber; ++i)
            text += QChar(char16_t(Characters[i].Code));
        if (number.To - from > std::size_t(LongestQuotedNumber))
            text += QChar(0x2026); // an ellipsis
        return text;
    }

    static bool IsSidesStart(char32_t code) { return IsDigit(code) || code == '%' || code == 'f'; }

    // "d6d6": another die where a sign belongs, rather than a drop without
    // its side.
    void RefuseDieWithoutSign() const
    {
        if (Peek() == 'd' && IsSidesStart(Peek(1)))
            Fail(Position(), QStringLiteral("'+' or '-' is missing before 'd'"));
    }

    TExpressionTerm ParseTerm(bool negative)
    {
        TExpressionTerm term;
        term.Negative = negative;
        const int start = Position();
        const char32_t first = Peek();
        if (!IsDigit(first) && first != 'd')
            Unexpected();

        TNumber count;
        if (IsDigit(first)) {
            count = ReadNumber();
            if (Peek() != 'd') {
                if (count.Value > MaxExpressionNumber)
                    Fail(start,
                        QStringLiteral("a number may be at most %1").arg(MaxExpressionNumber));
                term.Constant = count.Value;
                return term;
            }
        }
        term.IsDice = true;
        if (count.Value < 1)
            Fail(start, QStringLiteral("a term needs at least one die"));
        if (count.Value > MaxTermDice)
            Fail(start, QStringLiteral("at most %1 dice per term").arg(MaxTermDice));
        term.Count = std::uint32_t(count.Value);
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
            const std::int64_t value = ReadNumber().Value;
            if (value < 1)
                Fail(sidesAt, QStringLiteral("a die needs at least one side"));
            if (value > MaxDieSides)
                Fail(sidesAt, QStringLiteral("at most %1 sides per die").arg(MaxDieSides));
            term.Sides = std::uint32_t(value);
        } else {
            Fail(sidesAt, QStringLiteral("the sides are missing after 'd'"));
        }

        RefuseDieWithoutSign();
        ParseModifier(term);
        RefuseDieWithoutSign();
        if (IsModifierStart(Peek()))
            Fail(Position(), QStringLiteral("one modifier per dice term"));

        // Every value a roll could draw, each explosion at its cap: the
        // expression that could draw too many is refused where it crosses.
        DrawsSoFar += std::uint64_t(term.Count) * term.MostDrawsPerDie();
        if (DrawsSoFar > MaxExpressionDraws)
            Fail(start,
                QStringLiteral("at most %1 dice rolled in all, an exploding die counted as %2")
                    .arg(MaxExpressionDraws)
                    .arg(MaxExplosions + 1));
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
            const int modifierAt = Position();
            const char32_t end = Peek(1);
            if (end != 'h' && end != 'l') {
                ++Index;
                Fail(Position(), QStringLiteral("'h' or 'l' must follow ") + Quoted(code));
            }
            const bool keep = code == 'k';
            term.Modifier = keep ? (end == 'h' ? tmKeepHighest : tmKeepLowest)
                                 : (end == 'h' ? tmDropHighest : tmDropLowest);
            Index += 2;
            // An amount left out is the modifier's own: the fault is there.
            const bool typed = IsDigit(Peek());
            const int amountAt = typed ? Position() : modifierAt;
            const TNumber amount = typed ? ReadNumber() : TNumber {};
            if (keep && (amount.Value < 1 || amount.Value > term.Count))
                Fail(amountAt,
                    QStringLiteral("keeps %1 of %2 dice").arg(Typed(amount)).arg(term.Count));
            if (!keep && amount.Value >= term.Count)
                Fail(amountAt,
                    QStringLiteral("drops %1 of %2 dice").arg(Typed(amount)).arg(term.Count));
            term.Amount = std::uint32_t(amount.Value);
        } else if (code == '!') {
            // A die whose every face is its highest would always explode
            // to the cap, a hundred rolls that say nothing.
            if (term.LowestValue() == term.HighestValue())
                Fail(Position(), QStringLiteral("a one-sided die explodes on every roll"));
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
            const std::int64_t target = ReadNumber().Value;
            if (target > MaxExpressionNumber)
                Fail(targetAt,
                    (below ? QStringLiteral("a number may be no lower than -%1")
                           : QStringLiteral("a number may be at most %1"))
                        .arg(MaxExpressionNumber));
            term.Target = below ? -target : target;
        }
    }

    std::vector<TCharacter> Characters;
    std::size_t ContentEnd = 0;
    int LastPosition = 1;
    std::size_t Index = 0;
    std::uint64_t DiceSoFar = 0;
    std::uint64_t DrawsSoFar = 0;
};

// The parser stops at a blank inside a term as at any character it cannot
// take. Whether the blank is the fault shows by taking it out: when the text
// then reads on past it, the blank split a term ("2 d6", "d6 kh3", "2d6 3");
// when it stops right there, what follows is wrong in itself ("3 !", "4d +3").
TExpressionError FaultOf(const std::vector<TCharacter> &characters, const TParseFailure &failure)
{
    const std::size_t first = failure.Cursor;
    if (first >= characters.size() || !IsBlank(characters[first].Code))
        return failure.Error;
    std::size_t after = first;
    while (after < characters.size() && IsBlank(characters[after].Code))
        ++after;
    if (after == characters.size())
        return failure.Error;

    std::vector<TCharacter> joined = characters;
    joined.erase(joined.begin() + std::ptrdiff_t(first), joined.begin() + std::ptrdiff_t(after));
    try {
        TParser(std::move(joined)).Parse();
    } catch (const TParseFailure &later) {
        if (later.Cursor <= first)
            return later.Error;
    }
    const bool digits
        = first > 0 && IsDigit(characters[first - 1].Code) && IsDigit(characters[after].Code);
    return { characters[first].Position,
        digits ? QStringLiteral("a blank between two numbers")
               : QStringLiteral("a blank inside a dice term") };
}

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

std::uint64_t TDiceExpression::MostDraws() const
{
    std::uint64_t draws = 0;
    for (const TExpressionTerm &term : Terms)
        if (term.IsDice)
            draws += std::uint64_t(term.Count) * term.MostDrawsPerDie();
    return draws;
}

bool TDiceExpression::CountsSuccesses() const
{
    bool pools = false;
    for (const TExpressionTerm &term : Terms) {
        if (!term.IsDice)
            continue;
        if (term.Modifier != tmSuccesses)
            return false;
        pools = true;
    }
    return pools;
}

TParsedExpression ParseDiceExpression(const QString &Text)
{
    std::vector<TCharacter> characters;
    QString written;
    const QList<uint> codes = Text.toUcs4();
    characters.reserve(std::size_t(codes.size()));
    int position = 0;
    for (const uint code : codes) {
        characters.push_back({ char32_t(code), ++position });
        if (!IsBlank(char32_t(code)))
            written.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
    }

    TParsedExpression parsed;
    try {
        parsed.Expression = TParser(characters).Parse();
        parsed.Expression->Text = written;
    } catch (const TParseFailure &failure) {
        parsed.Error = FaultOf(characters, failure);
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
            termRoll.Succeeded.assign(termRoll.Values.size(), false);
            if (term.Modifier == tmSuccesses) {
                for (std::size_t i = 0; i < termRoll.Values.size(); ++i) {
                    termRoll.Succeeded[i] = term.Meets(termRoll.Values[i]);
                    termRoll.Value += termRoll.Succeeded[i] ? 1 : 0;
                }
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

QString ExpressionTotalText(const TDiceExpression &Expression, std::int64_t Total)
{
    if (!Expression.CountsSuccesses())
        return QString::number(Total);
    return QString::number(Total)
        + (Total == 1 || Total == -1 ? QStringLiteral(" success") : QStringLiteral(" successes"));
}

QString ExpressionRollLine(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    const QString total = ExpressionTotalText(Expression, Roll.Total);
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
    if (Expression.CountsSuccesses())
        return line + QStringLiteral(", ") + ExpressionTotalText(Expression, Roll.Total);
    return line + QStringLiteral(", total ") + QString::number(Roll.Total);
}
