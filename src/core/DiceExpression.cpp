/*
 * Turns dice notation into terms and then rolls, re-scores or describes them. ParseDiceExpression
 * splits the text into code points with their 1-based positions, runs TParser over them, and on
 * failure lets FaultOf decide whether a blank split a term. A parse that met parentheses or braces
 * also yields a postfix list of steps; otherwise the steps are empty and the terms' own operators
 * and signs give the total. Score draws each die either from the roll engine or from saved draws,
 * records per-draw flags and counted values, and totals by one of those two routes. The text
 * functions read only those flags and values.
 */
#include "DiceExpression.h"

#include "RollEngine.h"

#include <algorithm>
#include <numeric>

namespace {

// One character of the text as typed, blanks included, and where it stood.
struct TCharacter
{
    // The code point as typed: Peek reads it through Normalized, while error messages and labels
    // use it raw.
    char32_t Code;
    int Position; // 1-based, in characters (a surrogate pair is one)
};

struct TParseFailure
{
    TExpressionError Error;
    // FaultOf reads this: only a stop on a blank makes it try the text again with the blanks taken
    // out.
    std::size_t Cursor; // the character the parser stood on when it stopped
};

// Numbers stop growing here, so that no run of digits can overflow.
constexpr std::int64_t NumberCeiling = 100000000000000; // 10^14
// Digits of a number quoted in an error, before the rest is cut off.
constexpr int LongestQuotedNumber = 20;

bool IsBlank(char32_t code)
{
    // Any Unicode space counts, not only the ASCII blank: tabs, line breaks and no-break spaces
    // are skipped alike.
    return QChar::isSpace(code);
}

bool IsDigit(char32_t code)
{
    // Only ASCII digits: digits of other scripts stop a term as unexpected characters.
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
    // Spaces are listed too, so a stray no-break space is named by its code point rather than
    // shown as empty quotes.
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
    // Padded to four hex digits, so a tab shows as U+0009; code points above FFFF keep all their
    // digits, as nothing is cut.
    if (IsInvisible(code))
        return QStringLiteral("U+") + QString::number(code, 16).toUpper().rightJustified(4, '0');
    return QLatin1Char('\'') + QString::fromUcs4(&code, 1) + QLatin1Char('\'');
}

// A run of digits: its value, held at NumberCeiling, and where it stood.
struct TNumber
{
    // One by default, so a count left out, as in "d6", reads as one die, and a keep or drop
    // without an amount, as in "kh", means one.
    std::int64_t Value = 1;
    std::size_t From = 0;
    std::size_t To = 0; // past the last digit; From == To for a number left out
};

// How a character reads: ASCII lower-cased, and the signs pasted from
// typeset text as the ones on the keyboard.
char32_t Normalized(char32_t code)
{
    // Lower-casing lets "D6", "KH3" and "dF" read as "d6", "kh3" and "df"; errors still quote the
    // character as typed.
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a';
    if (code == 0x2212) // minus sign
        return '-';
    if (code == 0x00d7) // multiplication sign
        return '*';
    return code;
}

bool IsSign(char32_t code)
{
    return code == '+' || code == '-';
}

bool IsOperator(char32_t code)
{
    return IsSign(code) || code == '*' || code == '/';
}

// Recursive-descent parser whose cursor is Index into Characters; every failure throws
// TParseFailure out of the whole parse. DiceSoFar, DrawsSoFar and Rerolls run across all terms and
// are never reset, so limits hold for the expression as a whole and each Parse call needs a new
// parser.
class TParser
{
public:
    explicit TParser(std::vector<TCharacter> characters)
        : Characters(std::move(characters))
    {
        // Blanks after the last character are as good as the end.
        ContentEnd = Characters.size();
        // ContentEnd stops before trailing blanks, so a text ending in blanks ends at its last
        // real character.
        while (ContentEnd > 0 && IsBlank(Characters[ContentEnd - 1].Code))
            --ContentEnd;
        // An empty or all-blank text keeps LastPosition at 1, which is where "the expression is
        // empty" then points.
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
        // "6x3d6" rolls 3d6 six times; ParseRepeats puts back digits that are not followed by 'x',
        // so "6d6" still reads as a term.
        expression.Repeats = ParseRepeats();

        ParseSum(expression);
        // After a complete sum only a comment may follow: any other character is unexpected, and a
        // '#' sets CommentFrom and moves the cursor to the end, so nothing after it is parsed.
        if (!AtEnd()) {
            if (Peek() != '#')
                Unexpected();
            CommentFrom = Index + 1;
            Index = ContentEnd;
        }
        // An empty Steps is the signal to Score to total by each term's Operator and Negative
        // fields; steps are kept only when parentheses or braces were met.
        if (!Nested)
            expression.Steps.clear();
        // Widened to 64 bits before multiplying: a term whose worst case is 100 draws, repeated 6
        // times, counts as 600 draws.
        if (std::uint64_t(expression.Repeats) * DrawsSoFar > MaxExpressionDraws)
            Fail(1,
                QStringLiteral("at most %1 dice rolled in all, each repeat counted")
                    .arg(MaxExpressionDraws));
        return expression;
    }

    // The least and most a part of the expression can come to.
    struct TReach
    {
        // long double, so sums and products of bounds near the limits can be compared with
        // MaxExpressionTotal without overflowing an integer.
        long double Least = 0;
        long double Most = 0;
        // The larger magnitude: a reach from -300 to 50 has size 300 and is checked against the
        // limit as such.
        long double Size() const { return std::max(std::abs(Least), std::abs(Most)); }
    };

    static TReach Combined(TReach a, TReach b, TExpressionStep::TKind kind)
    {
        switch (kind) {
        case TExpressionStep::Add:
            return { a.Least + b.Least, a.Most + b.Most };
        case TExpressionStep::Subtract:
            // A difference takes the other part's opposite ends: [1, 6] minus [1, 4] is [1 - 4, 6
            // - 1] = [-3, 5].
            return { a.Least - b.Most, a.Most - b.Least };
        case TExpressionStep::Negate:
            // Negate reads only a; ParseSum passes the same reach twice.
            return { -a.Most, -a.Least };
        default:
            break;
        }
        // Products and quotients reach furthest at the corners; a divisor
        // never takes in zero.
        const bool times = kind == TExpressionStep::Multiply;
        // Example: [-2, 3] times [1, 4] has corners -2, -8, 3 and 12, so [-8, 12]. Quotients are
        // floored and ceiled outward, so the bounds hold the floored result Score computes: 7 /
        // [2, 2] gives [3, 4].
        const long double corners[] = { times ? a.Least * b.Least : a.Least / b.Least,
            times ? a.Least * b.Most : a.Least / b.Most,
            times ? a.Most * b.Least : a.Most / b.Least,
            times ? a.Most * b.Most : a.Most / b.Most };
        return { std::floor(*std::min_element(std::begin(corners), std::end(corners))),
            std::ceil(*std::max_element(std::begin(corners), std::end(corners))) };
    }

    // sum := [sign] product {sign product}
    TReach ParseSum(TDiceExpression &expression)
    {
        // A leading sign belongs to the whole first product: "-2d6*3" is negated after the
        // product, and the flag reaches the first term as Negative for the flat total.
        bool negative = false;
        if (IsSign(Peek())) {
            negative = Peek() == '-';
            const std::size_t signAt = Index;
            ++Index;
            SkipBlanks();
            // "-" alone or "-*3" fails here, naming the sign as typed.
            RequireTerm(signAt);
        }
        TReach reach = ParseProduct(expression, negative);
        if (negative) {
            reach = Combined(reach, reach, TExpressionStep::Negate);
            expression.Steps.push_back({ TExpressionStep::Negate, 0 });
        }
        for (;;) {
            // Blanks are passed over only when an operator, closer, comment or the end follows;
            // otherwise the cursor stays on the blank, and the stop there lets FaultOf blame it.
            SkipBlanksBeforeOperator();
            if (!IsSign(Peek()))
                return reach;
            const bool minus = Peek() == '-';
            const std::size_t operatorAt = Index;
            ++Index;
            SkipBlanks();
            RequireTerm(operatorAt);
            const TExpressionStep::TKind kind
                = minus ? TExpressionStep::Subtract : TExpressionStep::Add;
            // Taken before the product is read, so the limit error points at the start of the
            // product that pushed the total over.
            const int productAt = Position();
            // The second product's first term gets Negative from minus, which is how the flat
            // total in Score subtracts it.
            reach = Combined(reach, ParseProduct(expression, minus), kind);
            expression.Steps.push_back({ kind, 0 });
            if (reach.Size() > (long double)MaxExpressionTotal)
                Fail(productAt,
                    QStringLiteral("a total may reach at most %1").arg(MaxExpressionTotal));
        }
    }

    // product := factor {('*' | '/') factor}
    TReach ParseProduct(TDiceExpression &expression, bool negative)
    {
        const int start = Position();
        // The first factor joins by opAdd, which in the flat total starts a new product; later
        // factors join by multiply or divide.
        TReach reach = ParseFactor(expression, negative, opAdd);
        for (;;) {
            SkipBlanksBeforeOperator();
            const char32_t next = Peek();
            if (next != '*' && next != '/')
                return reach;
            const std::size_t operatorAt = Index;
            ++Index;
            SkipBlanks();
            RequireTerm(operatorAt);
            const int factorAt = Position();
            const bool divide = next == '/';
            // Terms appended from here on belong to the divisor, so the message can tell a
            // constant zero from dice that can total zero.
            const std::size_t terms = expression.Terms.size();
            const TReach factor = ParseFactor(expression, false, divide ? opDivide : opMultiply);
            // Refused when zero lies anywhere in the divisor's reach, even as one possible total
            // of several: "6/(1d3-2)" reaches from -1 to 1 and fails.
            if (divide && factor.Least <= 0 && factor.Most >= 0) {
                const bool constant = std::none_of(expression.Terms.begin() + std::ptrdiff_t(terms),
                    expression.Terms.end(), [](const TExpressionTerm &t) { return t.IsDice; });
                Fail(factorAt,
                    constant ? QStringLiteral("divides by zero")
                             : QStringLiteral("divides by dice that can total zero"));
            }
            const TExpressionStep::TKind kind
                = divide ? TExpressionStep::Divide : TExpressionStep::Multiply;
            reach = Combined(reach, factor, kind);
            expression.Steps.push_back({ kind, 0 });
            if (reach.Size() > (long double)MaxExpressionTotal)
                Fail(start == factorAt ? start : factorAt,
                    QStringLiteral("a product may reach at most %1").arg(MaxExpressionTotal));
        }
    }

    // The keep or drop after a group's '}', if any, of Parts parts.
    void ParseGroupKeep(TExpressionStep &step, std::uint32_t parts)
    {
        const char32_t code = Peek();
        if (code != 'k' && code != 'd')
            return;
        const int modifierAt = Position();
        const char32_t end = Peek(1);
        // A digit straight after 'k' or 'd' is shorthand: "k2" keeps the highest two, "d1" drops
        // the lowest one.
        const bool shorthand = IsDigit(end);
        if (end != 'h' && end != 'l' && !shorthand) {
            ++Index;
            Fail(Position(), QStringLiteral("'h', 'l' or a number must follow ") + Quoted(code));
        }
        const bool keep = code == 'k';
        const bool high = shorthand ? keep : end == 'h';
        step.Keep
            = keep ? (high ? tmKeepHighest : tmKeepLowest) : (high ? tmDropHighest : tmDropLowest);
        Index += shorthand ? 1 : 2;
        const bool typed = IsDigit(Peek());
        const int amountAt = typed ? Position() : modifierAt;
        const TNumber amount = typed ? ReadNumber() : TNumber {};
        // Of parts sub-totals a keep must keep 1 to parts of them and a drop must leave at least
        // one: with three parts, "k4" and "d3" both fail.
        if (keep && (amount.Value < 1 || amount.Value > parts))
            Fail(amountAt,
                QStringLiteral("keeps %1 of %2 sub-totals").arg(Typed(amount)).arg(parts));
        if (!keep && amount.Value >= parts)
            Fail(amountAt,
                QStringLiteral("drops %1 of %2 sub-totals").arg(Typed(amount)).arg(parts));
        // The amount already fits, having passed the checks against the part count.
        step.Amount = std::uint32_t(amount.Value);
    }

    // "{3d6, 3d6, 3d6}kh2": its parts' totals, some kept or dropped.
    TReach ParseGroup(TDiceExpression &expression)
    {
        const int openAt = Position();
        std::vector<TReach> parts;
        for (;;) {
            const std::size_t before = Index; // the '{' or ','
            ++Index;
            SkipBlanks();
            // Each part starts after the '{' or a ','; an empty part, as in "{3d6,}" or "{}",
            // fails naming the character before it.
            if (AtEnd() || Peek() == '}' || Peek() == ',' || Peek() == '#')
                Fail(Position(),
                    QStringLiteral("a term is missing after ") + Quoted(Characters[before].Code));
            // A part may begin with a sign but not with '*' or '/', which RequireTerm then names
            // against the '{' or ','.
            if (IsOperator(Peek()) && !IsSign(Peek()))
                RequireTerm(before);
            // Each part is a whole sum, so parts may hold parentheses and groups of their own.
            parts.push_back(ParseSum(expression));
            SkipBlanksBeforeOperator();
            if (Peek() == ',')
                continue;
            if (Peek() == '}')
                break;
            // An end or comment before the '}' blames the '{' left open; any other character is
            // unexpected.
            if (AtEnd() || Peek() == '#')
                Fail(openAt, QStringLiteral("the '{' is not closed by '}'"));
            Unexpected();
        }
        ++Index; // the '}'
        // For a Group step the Term field carries the number of parts, which Score pops from its
        // stack, not a term index.
        TExpressionStep step { TExpressionStep::Group, std::uint32_t(parts.size()) };
        ParseGroupKeep(step, std::uint32_t(parts.size()));
        expression.Steps.push_back(step);
        // The kept parts are the fewest or most of them at their least or
        // most: the bounds take the smallest and the largest.
        std::size_t kept = parts.size();
        if (step.Keep == tmKeepHighest || step.Keep == tmKeepLowest)
            kept = step.Amount;
        else if (step.Keep != tmNone)
            kept = parts.size() - step.Amount;
        // The least adds the smallest least values of as many parts as are kept, the most the
        // largest most values: parts [1, 6], [2, 12] and [3, 18] with kh2 give 1 + 2 = 3 and 18 +
        // 12 = 30, bounds that hold whichever parts the keep picks.
        std::vector<long double> least;
        std::vector<long double> most;
        for (const TReach &part : parts) {
            least.push_back(part.Least);
            most.push_back(part.Most);
        }
        std::sort(least.begin(), least.end());
        std::sort(most.begin(), most.end(), std::greater<>());
        TReach reach;
        for (std::size_t i = 0; i < kept; ++i) {
            reach.Least += least[i];
            reach.Most += most[i];
        }
        if (reach.Size() > (long double)MaxExpressionTotal)
            Fail(openAt, QStringLiteral("a total may reach at most %1").arg(MaxExpressionTotal));
        return reach;
    }

    // A '(' or '{' at the cursor opens one more level.
    void Open()
    {
        // Parentheses and braces share one depth count; ParseFactor lowers it once the level
        // closes. Setting Nested makes Parse keep the steps.
        if (++Depth > MaxExpressionDepth)
            Fail(Position(),
                QStringLiteral("at most %1 parentheses within each other").arg(MaxExpressionDepth));
        Nested = true;
    }

    // factor := term | '(' sum ')' | group
    TReach ParseFactor(TDiceExpression &expression, bool negative, TOperator joining)
    {
        if (Peek() == '{') {
            Open();
            const TReach reach = ParseGroup(expression);
            --Depth;
            return reach;
        }
        if (Peek() == '(') {
            const int openAt = Position();
            Open();
            const std::size_t openIndex = Index;
            ++Index;
            SkipBlanks();
            // An empty "()" or "( #" fails at once, pointing at what follows the '('.
            if (AtEnd() || Peek() == ')' || Peek() == '#')
                Fail(Position(), QStringLiteral("a term is missing after '('"));
            // A '*' or '/' right after '(' is named against the '('; a sign is let through as the
            // start of the inner sum.
            if (IsOperator(Peek()) && !IsSign(Peek()))
                RequireTerm(openIndex);
            const TReach reach = ParseSum(expression);
            SkipBlanksBeforeOperator();
            // Anything but ')' after the inner sum is either an unclosed '(' when the end or a
            // comment follows, blamed on the '(' itself, or an unexpected character.
            if (Peek() != ')') {
                if (AtEnd() || Peek() == '#')
                    Fail(openAt, QStringLiteral("the '(' is not closed by ')'"));
                Unexpected();
            }
            ++Index;
            --Depth;
            return reach;
        }
        TExpressionTerm term = ParseTerm(negative);
        term.Operator = joining;
        // A lone term's reach is its own least and most value, which its modifiers have already
        // set.
        const TReach reach { (long double)term.LeastValue(), (long double)term.MostValue() };
        // The Push step takes the index before the term is appended, so it is that term's place in
        // Terms.
        expression.Steps.push_back(
            { TExpressionStep::Push, std::uint32_t(expression.Terms.size()) });
        expression.Terms.push_back(std::move(term));
        return reach;
    }

    // Where a comment begins, past the '#'; the size of the text without one.
    std::size_t CommentFrom = std::size_t(-1);
    // Characters of labels, whose blanks the expression's text keeps.
    std::vector<std::pair<std::size_t, std::size_t>> Labels;

private:
    // The end is ContentEnd, so trailing blanks are never read as characters.
    bool AtEnd() const { return Index >= ContentEnd; }

    // The character at the cursor as it reads (see Normalized); 0 at the end.
    char32_t Peek(std::size_t ahead = 0) const
    {
        // Zero is neither digit, letter nor operator, so every loop that tests Peek stops at the
        // end without a check of its own.
        if (Index + ahead >= ContentEnd)
            return 0;
        return Normalized(Characters[Index + ahead].Code);
    }

    // Where the cursor stands; at the end, the last character, the one that
    // something is missing after.
    int Position() const { return AtEnd() ? LastPosition : Characters[Index].Position; }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(Characters[Index].Code))
            ++Index;
    }

    // Blanks after a term belong to the operator, comment or label that
    // follows it, or to the end; anywhere else the cursor stays on the first
    // of them.
    void SkipBlanksBeforeOperator(bool label = false)
    {
        // With label set, blanks are passed over only before '[': "d6 [fire]" takes its label,
        // while "d6 kh3" leaves the cursor on the blank.
        std::size_t next = Index;
        while (next < ContentEnd && IsBlank(Characters[next].Code))
            ++next;
        const char32_t code = next < ContentEnd ? Normalized(Characters[next].Code) : 0;
        if (next >= ContentEnd
            || (label
                    ? code == '['
                    : IsOperator(code) || code == '#' || code == ')' || code == ',' || code == '}'))
            Index = next;
    }

    [[noreturn]] void Fail(int position, const QString &words) const
    {
        // The cursor at the moment of failure travels with the error, since FaultOf compares it.
        throw TParseFailure { { position, words }, Index };
    }

    [[noreturn]] void Unexpected() const
    {
        // Reads Characters[Index], so the cursor must stand on a character; each caller has ruled
        // out the end first.
        Fail(Position(), QStringLiteral("unexpected ") + CharacterName(Characters[Index].Code));
    }

    static QString Quoted(char32_t code)
    {
        // Unlike CharacterName it always quotes, even a character that shows nothing.
        return QLatin1Char('\'') + QString::fromUcs4(&code, 1) + QLatin1Char('\'');
    }

    // The operator as typed: a pasted minus sign is named as it shows.
    QString TypedOperator(std::size_t at) const { return Quoted(Characters[at].Code); }

    // A term after the operator typed at OperatorAt.
    void RequireTerm(std::size_t operatorAt) const
    {
        const QString typed = Quoted(Characters[operatorAt].Code);
        if (AtEnd() || Peek() == '#')
            Fail(Position(), QStringLiteral("a term is missing after ") + typed);
        if (IsOperator(Peek()))
            Fail(Position(),
                Quoted(Characters[Index].Code) + QStringLiteral(" cannot follow ") + typed);
    }

    TNumber ReadNumber()
    {
        // The value is held at NumberCeiling while the remaining digits are still consumed, so To
        // marks the end of the whole run and ten times the value plus a digit stays within 64
        // bits.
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
        // A number left out has no digits to quote, so its default value is shown.
        if (number.From == number.To)
            return QString::number(number.Value);
        std::size_t from = number.From;
        // Leading zeros are passed over but the last digit is kept, so "000" shows as "0".
        while (from + 1 < number.To && Characters[from].Code == '0')
            ++from;
        QString text;
        // The digits are ASCII, so each fits one QChar; past LongestQuotedNumber digits the rest
        // is cut and an ellipsis added.
        for (std::size_t i = from; i < number.To && text.size() < LongestQuotedNumber; ++i)
            text += QChar(char16_t(Characters[i].Code));
        if (number.To - from > std::size_t(LongestQuotedNumber))
            text += QChar(0x2026); // an ellipsis
        return text;
    }

    // "6x" before the roll: how many times it is rolled.
    std::uint32_t ParseRepeats()
    {
        if (!IsDigit(Peek()))
            return 1;
        const std::size_t from = Index;
        const int start = Position();
        const TNumber number = ReadNumber();
        // Without an 'x' the digits belong to the first term, so the cursor goes back to them.
        if (Peek() != 'x') {
            Index = from;
            return 1;
        }
        // "0x" fails; a count at or above NumberCeiling is caught by the upper limit.
        if (number.Value < 1)
            Fail(start, QStringLiteral("repeats at least once"));
        if (number.Value > MaxRepeats)
            Fail(start, QStringLiteral("at most %1 repeats").arg(MaxRepeats));
        ++Index; // the 'x'
        // "6x" with nothing after it fails, pointing at the 'x'.
        if (AtEnd())
            Fail(Position(), QStringLiteral("a roll is missing after 'x'"));
        return std::uint32_t(number.Value);
    }

    // "d6d%": another die where a sign belongs, rather than a drop.
    void RefuseDieWithoutSign() const
    {
        // After a term's sides, "d%" or "df" can only be a second die, so it is refused as a
        // missing sign rather than read as a drop; "d6d6" is caught in ParseModifier.
        if (Peek() == 'd' && (Peek(1) == '%' || Peek(1) == 'f'))
            Fail(Position(), QStringLiteral("'+' or '-' is missing before 'd'"));
    }

    TExpressionTerm ParseTerm(bool negative)
    {
        TExpressionTerm term;
        term.Negative = negative;
        const int start = Position();
        const char32_t first = Peek();
        // A term begins with a digit or 'd'; the cursor is never at the end here, so Unexpected
        // names a real character.
        if (!IsDigit(first) && first != 'd')
            Unexpected();

        TNumber count;
        if (IsDigit(first)) {
            count = ReadNumber();
            // Digits without a 'd' are a constant, whose own limit is checked only in this branch;
            // labels may follow constants too.
            if (Peek() != 'd') {
                if (count.Value > MaxExpressionNumber)
                    Fail(start,
                        QStringLiteral("a number may be at most %1").arg(MaxExpressionNumber));
                term.Constant = count.Value;
                ParseLabel(term);
                return term;
            }
        }
        term.IsDice = true;
        // "0d6" fails here; a count left out keeps TNumber's default of one.
        if (count.Value < 1)
            Fail(start, QStringLiteral("a term needs at least one die"));
        if (count.Value > MaxTermDice)
            Fail(start, QStringLiteral("at most %1 dice per term").arg(MaxTermDice));
        term.Count = std::uint32_t(count.Value);
        // Summed over every term, so "60d6+60d6" can fail at the second term when the two together
        // pass the limit.
        DiceSoFar += term.Count;
        if (DiceSoFar > MaxExpressionDice)
            Fail(start, QStringLiteral("at most %1 dice in all").arg(MaxExpressionDice));

        ++Index; // the 'd'
        const int sidesAt = Position();
        const char32_t sides = Peek();
        // "d%" is a d100; "df" is a Fate die, stored as three sides and shifted to -1, 0 or +1
        // when drawn.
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

        // Modifiers follow in any order, each kind at most once; the loop ends at the first
        // character that starts none.
        for (;;) {
            RefuseDieWithoutSign();
            if (!ParseModifier(term))
                break;
        }
        // FailuresAt points the error at the 'f' even though every modifier has been read by now.
        if (term.Failures && !term.Successes)
            Fail(FailuresAt, QStringLiteral("failures count only in a pool that counts successes"));
        CheckExplosion(term);
        // Modifier is set only after all modifiers are in, since it depends on their combination.
        term.Modifier = SingleModifier(term);

        // Every value a roll could draw, explosions and re-rolls at their
        // cap: the expression that could draw too many is refused where it
        // crosses.
        DrawsSoFar += std::uint64_t(term.Count) * term.MostDrawsPerDie();
        // Stays set once any term re-rolls, so the message explains re-rolls even when a later
        // term without them crosses the limit.
        Rerolls = Rerolls || term.Reroll != rrNone;
        if (DrawsSoFar > MaxExpressionDraws)
            Fail(start,
                Rerolls ? QStringLiteral("at most %1 dice rolled in all, a die counted with its "
                                         "%2 explosions and %3 re-rolls")
                              .arg(MaxExpressionDraws)
                              .arg(MaxExplosions)
                              .arg(MaxRerolls)
                        : QStringLiteral(
                            "at most %1 dice rolled in all, an exploding die counted as %2")
                              .arg(MaxExpressionDraws)
                              .arg(MaxExplosions + 1));
        // Read after the modifiers, so a label closes a dice term: "4d6kh3 [str]".
        ParseLabel(term);
        return term;
    }

    // "[fire]" after a term, a blank or more before it allowed.
    void ParseLabel(TExpressionTerm &term)
    {
        SkipBlanksBeforeOperator(true);
        if (Peek() != '[')
            return;
        const int openAt = Position();
        const std::size_t from = Index;
        ++Index;
        // Raw characters are compared, so everything up to ']' belongs to the label, blanks, '#'
        // and '[' included.
        while (!AtEnd() && Characters[Index].Code != ']')
            ++Index;
        if (AtEnd())
            Fail(openAt, QStringLiteral("the label is not closed by ']'"));
        QList<uint> codes;
        for (std::size_t i = from + 1; i < Index; ++i)
            codes.append(uint(Characters[i].Code));
        // Built from the raw code points and trimmed: "[ fire ]" is "fire", and a label of blanks
        // alone is empty and fails.
        term.Label = QString::fromUcs4(
            reinterpret_cast<const char32_t *>(codes.constData()), qsizetype(codes.size()))
                         .trimmed();
        if (term.Label.isEmpty())
            Fail(openAt, QStringLiteral("the label is empty"));
        ++Index; // the ']'
        // From the '[' to past the ']': ParseDiceExpression keeps the blanks within this span when
        // it rebuilds the notation.
        Labels.emplace_back(from, Index);
    }

    // The one modifier the odds know, when the term has no more than that.
    static TTermModifier SingleModifier(const TExpressionTerm &term)
    {
        // Plain means exploding on the highest face and not on the one below, as the default "!"
        // does; "!>=5" on a d6 explodes on 5 as well and makes the term combined.
        const bool plainExplosion = term.Explosion == exExplode
            && term.ExplodesOn(term.HighestValue()) && !term.ExplodesOn(term.HighestValue() - 1);
        if (term.Reroll != rrNone || term.Failures || (term.Explosion != exNone && !plainExplosion))
            return tmCombined;
        // Keep, explosion and success target each count as one kind; two of them together make the
        // term combined, as do any re-roll, failure target or non-plain explosion.
        const int kinds = (term.Keep != tmNone ? 1 : 0) + (term.Explosion != exNone ? 1 : 0)
            + (term.Successes ? 1 : 0);
        if (kinds > 1)
            return tmCombined;
        if (term.Keep != tmNone)
            return term.Keep;
        if (term.Explosion != exNone)
            return tmExplode;
        return term.Successes ? tmSuccesses : tmNone;
    }

    static bool IsComparisonStart(char32_t code)
    {
        return code == '>' || code == '<' || code == '=';
    }

    // A comparison at the cursor, its sign and target.
    void ReadComparison(TComparison &comparison, std::int64_t &target)
    {
        const char32_t code = Peek();
        QString sign = Quoted(code);
        ++Index;
        // '=' alone is equality; '>' or '<' followed by '=' means at least or at most, and without
        // it the comparison is strict.
        if (code == '=') {
            comparison = cmEqual;
        } else if (Peek() == '=') {
            sign = code == '>' ? QStringLiteral("'>='") : QStringLiteral("'<='");
            comparison = code == '>' ? cmAtLeast : cmAtMost;
            ++Index;
        } else {
            comparison = code == '>' ? cmAbove : cmBelow;
        }
        const int targetAt = Position();
        // A target may be negative, as Fate dice need: ">-1". The limit is checked on the digits
        // alone, so it binds both ways.
        const bool below = Peek() == '-';
        if (below)
            ++Index;
        if (!IsDigit(Peek()))
            Fail(Position(), QStringLiteral("a number is missing after ") + sign);
        const std::int64_t value = ReadNumber().Value;
        if (value > MaxExpressionNumber)
            Fail(targetAt,
                (below ? QStringLiteral("a number may be no lower than -%1")
                       : QStringLiteral("a number may be at most %1"))
                    .arg(MaxExpressionNumber));
        target = below ? -value : value;
    }

    // Whether some face of the term passes Test. The faces that a term's
    // comparisons set apart are runs that end beside a target or at the
    // die's ends, so those faces alone are tried: in no time for any die.
    template<typename TTest> static bool AnyFace(const TExpressionTerm &term, TTest test)
    {
        // A comparison can only change its answer between a target and its neighbour, so the ends
        // and each target with its neighbours, clamped to the die, stand for every run of faces: a
        // d20 with "r<3" tries 1, 20, 2, 3 and 4.
        const std::int64_t low = term.LowestValue();
        const std::int64_t high = term.HighestValue();
        std::vector<std::int64_t> faces { low, high };
        for (const std::int64_t target : { term.RerollTarget, term.ExplodeTarget })
            for (std::int64_t near = target - 1; near <= target + 1; ++near)
                faces.push_back(std::clamp(near, low, high));
        return std::any_of(faces.begin(), faces.end(), test);
    }

    // A die that explodes on every face it can stand on would always
    // explode to the cap, a hundred rolls that say nothing.
    void CheckExplosion(const TExpressionTerm &term) const
    {
        if (term.Explosion == exNone)
            return;
        // A face that ends the chain must not explode and, under an until-missed re-roll, must not
        // be re-rolled into another draw; a re-roll once still lets the face stand.
        if (AnyFace(term, [&](std::int64_t value) {
                return !term.ExplodesOn(value)
                    && (term.Reroll != rrUntilMissed || !term.RerollsOn(value));
            }))
            return;
        // "d6!>=1" has no such face and fails; "1d1!" fails with the one-sided message, its only
        // face being its highest.
        Fail(ExplosionAt,
            term.LowestValue() == term.HighestValue()
                ? QStringLiteral("a one-sided die explodes on every roll")
                : QStringLiteral("explodes on every face"));
    }

    [[noreturn]] void Twice(int at, const QString &kind) const
    {
        // Each modifier kind passes its own name, as in "one re-roll per dice term".
        Fail(at, QStringLiteral("one %1 per dice term").arg(kind));
    }

    // One modifier at the cursor; false when there is none.
    bool ParseModifier(TExpressionTerm &term)
    {
        const char32_t code = Peek();
        const int modifierAt = Position();
        if (code == 'k' || code == 'd') {
            const char32_t end = Peek(1);
            const bool shorthand = IsDigit(end);
            if (end != 'h' && end != 'l' && !shorthand) {
                ++Index;
                Fail(
                    Position(), QStringLiteral("'h', 'l' or a number must follow ") + Quoted(code));
            }
            // "4d6d4" reads as dropping four of four dice, which can only be a second die missing
            // its sign; "4d6d2" drops two. The number is read ahead and the cursor put back so the
            // error points at the 'd'.
            if (code == 'd' && shorthand) {
                // "d6d6": a drop of every die is another die without its sign.
                const std::size_t at = Index;
                ++Index;
                const bool all = ReadNumber().Value >= term.Count;
                Index = at;
                if (all)
                    Fail(Position(), QStringLiteral("'+' or '-' is missing before 'd'"));
            }
            // Keep and drop share one slot, so "4d6kh3dl1" fails on the second.
            if (term.Keep != tmNone)
                Twice(modifierAt, QStringLiteral("keep or drop"));
            const bool keep = code == 'k';
            // "k3" keeps the highest three, "d1" drops the lowest one.
            const bool high = shorthand ? keep : end == 'h';
            term.Keep = keep ? (high ? tmKeepHighest : tmKeepLowest)
                             : (high ? tmDropHighest : tmDropLowest);
            Index += shorthand ? 1 : 2;
            // An amount left out is the modifier's own: the fault is there.
            const bool typed = IsDigit(Peek());
            const int amountAt = typed ? Position() : modifierAt;
            const TNumber amount = typed ? ReadNumber() : TNumber {};
            // A keep must keep 1 to Count dice; "kh" alone keeps one.
            if (keep && (amount.Value < 1 || amount.Value > term.Count))
                Fail(amountAt,
                    QStringLiteral("keeps %1 of %2 dice").arg(Typed(amount)).arg(term.Count));
            // A drop must leave at least one die: "3d6dl3" fails.
            if (!keep && amount.Value >= term.Count)
                Fail(amountAt,
                    QStringLiteral("drops %1 of %2 dice").arg(Typed(amount)).arg(term.Count));
            term.Amount = std::uint32_t(amount.Value);
            return true;
        }
        if (code == '!') {
            if (term.Explosion != exNone)
                Twice(modifierAt, QStringLiteral("explosion"));
            ExplosionAt = modifierAt;
            ++Index;
            term.Explosion = exExplode;
            // "!!" compounds, "!p" penetrates and a lone "!" explodes; the die explodes on its
            // highest face unless a comparison follows.
            if (Peek() == '!') {
                term.Explosion = exCompound;
                ++Index;
            } else if (Peek() == 'p') {
                term.Explosion = exPenetrate;
                ++Index;
            }
            term.ExplodeComparison = cmAtLeast;
            // Sides and Fate are set before any modifier, so the highest face is known here.
            term.ExplodeTarget = term.HighestValue();
            if (IsComparisonStart(Peek()))
                ReadComparison(term.ExplodeComparison, term.ExplodeTarget);
            return true;
        }
        if (code == 'r') {
            if (term.Reroll != rrNone)
                Twice(modifierAt, QStringLiteral("re-roll"));
            ++Index;
            // "r" re-rolls until the face is missed, "ro" only once; the default target is the
            // lowest face.
            term.Reroll = rrUntilMissed;
            if (Peek() == 'o') {
                term.Reroll = rrOnce;
                ++Index;
            }
            term.RerollComparison = cmEqual;
            term.RerollTarget = term.LowestValue();
            if (IsComparisonStart(Peek())) {
                ReadComparison(term.RerollComparison, term.RerollTarget);
            } else if (IsDigit(Peek())) {
                // "r1": the face itself.
                const int targetAt = Position();
                term.RerollTarget = ReadNumber().Value;
                if (term.RerollTarget > MaxExpressionNumber)
                    Fail(targetAt,
                        QStringLiteral("a number may be at most %1").arg(MaxExpressionNumber));
            }
            // A re-roll of every face would roll to its cap every time.
            if (!AnyFace(term, [&](std::int64_t value) { return !term.RerollsOn(value); }))
                Fail(modifierAt, QStringLiteral("re-rolls every face"));
            return true;
        }
        if (IsComparisonStart(code)) {
            if (term.Successes)
                Twice(modifierAt, QStringLiteral("success target"));
            term.Successes = true;
            // A comparison straight after the sides counts successes: "6d10>=7".
            ReadComparison(term.Comparison, term.Target);
            return true;
        }
        // Reached only after the sides, so 'f' here is a failure target, "f1" or "f<2", never a
        // Fate die.
        if (code == 'f') {
            if (term.Failures)
                Twice(modifierAt, QStringLiteral("failure target"));
            FailuresAt = modifierAt;
            ++Index;
            term.Failures = true;
            if (IsComparisonStart(Peek())) {
                ReadComparison(term.FailComparison, term.FailTarget);
            } else if (IsDigit(Peek())) {
                const int targetAt = Position();
                term.FailComparison = cmEqual;
                term.FailTarget = ReadNumber().Value;
                if (term.FailTarget > MaxExpressionNumber)
                    Fail(targetAt,
                        QStringLiteral("a number may be at most %1").arg(MaxExpressionNumber));
            } else {
                Fail(Position(), QStringLiteral("a number is missing after 'f'"));
            }
            return true;
        }
        // Any other character ends the term; the caller then decides whether an operator, label,
        // comment or the end may follow.
        return false;
    }

    std::vector<TCharacter> Characters;
    std::size_t ContentEnd = 0;
    // Where errors about something missing at the end point: the last character that is not a
    // blank.
    int LastPosition = 1;
    std::size_t Index = 0;
    std::uint64_t DiceSoFar = 0;
    std::uint64_t DrawsSoFar = 0;
    bool Rerolls = false;
    bool Nested = false; // parentheses were met
    int Depth = 0;
    // Where the explosion and failure modifiers stood, for checks made once every modifier has
    // been read; 1 until one is read.
    int ExplosionAt = 1;
    int FailuresAt = 1;
};

// The parser stops at a blank inside a term as at any character it cannot
// take. Whether the blank is the fault shows by taking it out: when the text
// then reads on past it, the blank split a term ("2 d6", "d6 kh3", "2d6 3");
// when it stops right there, what follows is wrong in itself ("3 !", "4d +3").
TExpressionError FaultOf(const std::vector<TCharacter> &characters, const TParseFailure &failure)
{
    const std::size_t first = failure.Cursor;
    // Only a stop on a blank is examined; any other failure is reported as the parser gave it.
    if (first >= characters.size() || !IsBlank(characters[first].Code))
        return failure.Error;
    std::size_t after = first;
    while (after < characters.size() && IsBlank(characters[after].Code))
        ++after;
    // Blanks that run to the end are not the fault, and the failure stands.
    if (after == characters.size())
        return failure.Error;

    std::vector<TCharacter> joined = characters;
    joined.erase(joined.begin() + std::ptrdiff_t(first), joined.begin() + std::ptrdiff_t(after));
    // The first failure stands when the joined text stops at or before where the blank was, since
    // what followed is wrong in itself; a stop further on, or a clean parse, shows the blank split
    // a term.
    try {
        TParser(std::move(joined)).Parse();
    } catch (const TParseFailure &later) {
        if (later.Cursor <= first)
            return later.Error;
    }
    // "2 3" has digits on both sides and is named as a blank between two numbers; the error points
    // at the first blank.
    const bool digits
        = first > 0 && IsDigit(characters[first - 1].Code) && IsDigit(characters[after].Code);
    return { characters[first].Position,
        digits ? QStringLiteral("a blank between two numbers")
               : QStringLiteral("a blank inside a dice term") };
}

// Which of a term's shown values a keep or drop leaves out, by their
// counted values: of equal values the first drawn goes first, as a results
// window leaves out the first lowest.
std::vector<bool> DroppedValues(
    const TExpressionTerm &term, const std::vector<std::int64_t> &values)
{
    // Nothing is dropped without a keep or drop, or when the amount leaves every value in.
    std::vector<bool> dropped(values.size(), false);
    if (term.Keep == tmNone)
        return dropped;
    const bool keep = term.Keep == tmKeepHighest || term.Keep == tmKeepLowest;
    // Amounts are clamped to the number of values, which exploding dice can make larger than
    // Count; a drop beyond them drops all.
    const std::size_t kept = keep
        ? std::min<std::size_t>(term.Amount, values.size())
        : values.size() - std::min<std::size_t>(term.Amount, values.size());
    if (kept >= values.size())
        return dropped;
    const bool dropLowest = term.Keep == tmKeepHighest || term.Keep == tmDropLowest;
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal values in drawn order: values 3, 1, 4, 1 with kh3 sort as
    // indices 1, 3, 0, 2 and only index 1, the first 1, is dropped.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return dropLowest ? values[a] < values[b] : values[a] > values[b];
    });
    for (std::size_t i = 0; i < values.size() - kept; ++i)
        dropped[order[i]] = true;
    return dropped;
}

} // namespace

std::uint32_t TExpressionTerm::MostDrawsPerDie() const
{
    const std::uint32_t rerolls = Reroll == rrUntilMissed ? MaxRerolls : Reroll == rrOnce ? 1 : 0;
    const std::uint32_t explosions = Explosion == exNone ? 0 : MaxExplosions;
    // Each of the 1 + explosions rolls may itself be re-rolled, so the two multiply: one re-roll
    // and one explosion make (1 + 1) * (1 + 1) = 4 draws.
    return (1 + rerolls) * (1 + explosions);
}

namespace {

// The values that count as one each toward a keep or a pool, at most: an
// exploding or penetrating die's extra rolls count as dice of their own.
std::int64_t MostEntries(const TExpressionTerm &term)
{
    const bool split = term.Explosion == exExplode || term.Explosion == exPenetrate;
    // A compounding die's rolls add up to one value, so only exploding and penetrating dice can
    // add entries.
    return std::int64_t(term.Count) * (split ? MaxExplosions + 1 : 1);
}

// How many of those values are kept at the most.
std::int64_t MostKept(const TExpressionTerm &term)
{
    const std::int64_t entries = MostEntries(term);
    // An explicit keep or drop is used first; otherwise the single modifier stands in.
    switch (term.Keep != tmNone ? term.Keep : term.Modifier) {
    case tmKeepHighest:
    case tmKeepLowest:
        return std::min<std::int64_t>(entries, term.Amount);
    case tmDropHighest:
    case tmDropLowest:
        return std::max<std::int64_t>(entries - term.Amount, 0);
    default:
        return entries;
    }
}

// The least and most one of those values can be.
std::pair<std::int64_t, std::int64_t> EntryRange(const TExpressionTerm &term)
{
    const std::int64_t low = term.LowestValue();
    const std::int64_t high = term.HighestValue();
    switch (term.Explosion) {
    case exPenetrate: // an extra roll counts one less
        // A penetrating extra roll of the lowest face counts one less than that face.
        return { low - 1, high };
    case exCompound:
        // Up to MaxExplosions extra rolls add to one value: the most grows by the highest face
        // each time, and the least falls only when the lowest face is negative, as on a Fate die.
        return { low + std::int64_t(MaxExplosions) * std::min<std::int64_t>(low, 0),
            high + std::int64_t(MaxExplosions) * std::max<std::int64_t>(high, 0) };
    default:
        return { low, high };
    }
}

} // namespace

std::int64_t TExpressionTerm::LeastValue() const
{
    if (!IsDice)
        return Constant;
    // A pool counts at least zero, or minus one for every value that can be kept when each may
    // fail.
    if (Successes)
        return Failures ? -MostKept(*this) : 0;
    const std::int64_t least = EntryRange(*this).first;
    // A non-negative least is reached with the fewest values, KeptCount, since extra rolls only
    // add; a negative least with the most, MostKept. Example: "4d6kh3" reaches at least 3 * 1 = 3.
    return least >= 0 ? std::int64_t(KeptCount()) * least : MostKept(*this) * least;
}

std::int64_t TExpressionTerm::MostValue() const
{
    if (!IsDice)
        return Constant;
    // A pool counts at most one success for each value that can be kept.
    if (Successes)
        return MostKept(*this);
    const std::int64_t most = EntryRange(*this).second;
    // The mirror of LeastValue: a non-negative most takes the most values, a negative one the
    // fewest.
    return most >= 0 ? MostKept(*this) * most : std::int64_t(KeptCount()) * most;
}

std::uint32_t TExpressionTerm::KeptCount() const
{
    // Counts dice, not entries, and clamps the amount: a drop of all dice leaves zero, never
    // wraps.
    switch (Keep != tmNone ? Keep : Modifier) {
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

bool Compares(TComparison Comparison, std::int64_t Target, std::int64_t Value)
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
    // Reached only for a value outside the five comparisons.
    return false;
}

bool TExpressionTerm::Meets(std::int64_t Value) const
{
    return Compares(Comparison, Target, Value);
}

bool TExpressionTerm::FailsOn(std::int64_t Value) const
{
    // The flag is tested first, so a target left at its default never counts as a failure.
    return Failures && Compares(FailComparison, FailTarget, Value);
}

bool TExpressionTerm::ExplodesOn(std::int64_t Value) const
{
    // Without an explosion the target is never compared.
    return Explosion != exNone && Compares(ExplodeComparison, ExplodeTarget, Value);
}

bool TExpressionTerm::RerollsOn(std::int64_t Value) const
{
    return Reroll != rrNone && Compares(RerollComparison, RerollTarget, Value);
}

QString TExpressionTerm::Kind() const
{
    // A "d%" die shows as "d100", its stored sides.
    return Fate ? QStringLiteral("dF") : QStringLiteral("d") + QString::number(Sides);
}

std::uint32_t TDiceExpression::DiceCount() const
{
    std::uint32_t count = 0;
    // Constants are skipped, so an expression of numbers alone counts zero dice.
    for (const TExpressionTerm &term : Terms)
        if (term.IsDice)
            count += term.Count;
    return count;
}

bool TDiceExpression::Explodes() const
{
    return std::any_of(Terms.begin(), Terms.end(),
        [](const TExpressionTerm &term) { return term.IsDice && term.Explosion != exNone; });
}

std::uint64_t TDiceExpression::MostDraws() const
{
    std::uint64_t draws = 0;
    // The same worst case that DrawsSoFar sums in the parser, without the repeats.
    for (const TExpressionTerm &term : Terms)
        if (term.IsDice)
            draws += std::uint64_t(term.Count) * term.MostDrawsPerDie();
    return draws;
}

bool TDiceExpression::CountsSuccesses() const
{
    // Every dice term must count successes and there must be at least one: "3d10>7+2" counts
    // successes, the constant aside, while "3d10>7+1d6" and "2+3" do not.
    bool pools = false;
    for (const TExpressionTerm &term : Terms) {
        if (!term.IsDice)
            continue;
        if (!term.Successes)
            return false;
        pools = true;
    }
    return pools;
}

TParsedExpression ParseDiceExpression(const QString &Text)
{
    std::vector<TCharacter> characters;
    const QList<uint> codes = Text.toUcs4();
    characters.reserve(std::size_t(codes.size()));
    // Positions count code points from 1, so a character outside the Basic Multilingual Plane
    // takes one position, not two.
    int position = 0;
    for (const uint code : codes)
        characters.push_back({ char32_t(code), ++position });

    TParsedExpression parsed;
    try {
        TParser parser(characters);
        TDiceExpression expression = parser.Parse();
        // The text as typed, its blanks left out but those of its labels,
        // and its comment apart.
        const std::size_t end = std::min(parser.CommentFrom - 1, characters.size());
        // Labels are in text order, so one index walks them alongside i: "2d6 [fire] + 3" becomes
        // "2d6[fire]+3", the blank before '[' lying outside the label.
        std::size_t label = 0;
        for (std::size_t i = 0; i < end; ++i) {
            while (label < parser.Labels.size() && parser.Labels[label].second <= i)
                ++label;
            const bool inLabel = label < parser.Labels.size() && parser.Labels[label].first <= i;
            const char32_t code = characters[i].Code;
            if (inLabel || !IsBlank(code))
                expression.Notation.append(QString::fromUcs4(&code, 1));
        }
        // A '#' as the last character gives an empty comment, and Text then carries no " # ".
        if (parser.CommentFrom <= characters.size()) {
            QString comment;
            for (std::size_t i = parser.CommentFrom; i < characters.size(); ++i)
                comment.append(QString::fromUcs4(&characters[i].Code, 1));
            expression.Comment = comment.trimmed();
        }
        // Text is rebuilt with exactly one " # " between notation and comment, however the '#' was
        // spaced.
        expression.Text = expression.Comment.isEmpty()
            ? expression.Notation
            : expression.Notation + QStringLiteral(" # ") + expression.Comment;
        parsed.Expression = std::move(expression);
    } catch (const TParseFailure &failure) {
        // On failure only Error is set, with FaultOf choosing between the parser's message and a
        // blank's.
        parsed.Error = FaultOf(characters, failure);
    }
    return parsed;
}

std::vector<std::int32_t> TExpressionRoll::Draws() const
{
    std::vector<std::int32_t> draws;
    // Every draw in term order, re-rolled and exploded ones included, as ScoreExpression takes
    // them back.
    for (const TTermRoll &term : Terms)
        draws.insert(draws.end(), term.Values.begin(), term.Values.end());
    return draws;
}

namespace {

std::int64_t FloorDivide(std::int64_t a, std::int64_t b)
{
    const std::int64_t quotient = a / b;
    // Rounds toward negative infinity: -7 / 2 is -4, 7 / -2 is -4, and 7 / 2 is 3.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

// One die's values: each drawn value re-rolled while the re-roll meets it,
// then the explosion's extra rolls while the explosion meets them.
template<typename TDraw> void RollDie(const TExpressionTerm &term, TTermRoll &roll, TDraw &draw)
{
    const std::uint32_t mostRerolls = term.Reroll == rrUntilMissed ? MaxRerolls
        : term.Reroll == rrOnce                                    ? 1
                                                                   : 0;
    // Each draw pushes one entry onto all five flag lists, so a single index reads every flag of
    // one draw.
    const auto drawStanding = [&](bool extra) {
        std::int32_t value = 0;
        for (std::uint32_t rerolls = 0;; ++rerolls) {
            value = draw(term);
            roll.Values.push_back(value);
            roll.Exploded.push_back(false);
            roll.Rerolled.push_back(false);
            // Only explosion rolls are marked compounded or penetrating, and a re-roll of such a
            // roll is marked too.
            roll.Compounded.push_back(extra && term.Explosion == exCompound);
            roll.Penetrated.push_back(extra && term.Explosion == exPenetrate);
            // The last draw stands: after mostRerolls re-rolls it stands even if it still meets
            // the re-roll target.
            if (rerolls >= mostRerolls || !term.RerollsOn(value))
                return value;
            roll.Rerolled.back() = true;
        }
    };
    std::int32_t value = drawStanding(false);
    // The exploding value is the last one standing before the next roll: a d6! drawing 6, 6, 2
    // marks both sixes exploded, and MaxExplosions caps the chain.
    for (std::uint32_t extra = 0; extra < MaxExplosions && term.ExplodesOn(value); ++extra) {
        roll.Exploded.back() = true;
        value = drawStanding(true);
    }
}

// Where the values of a roll come from: the random source, or values
// already drawn.
template<typename TDraw> TExpressionRoll Score(const TDiceExpression &expression, TDraw draw)
{
    TExpressionRoll roll;
    roll.Terms.resize(expression.Terms.size());
    // The flat total's state: the product being built and whether it is to be subtracted. With
    // steps it stays zero.
    std::int64_t product = 0;
    bool negative = false;
    for (std::size_t t = 0; t < expression.Terms.size(); ++t) {
        const TExpressionTerm &term = expression.Terms[t];
        TTermRoll &termRoll = roll.Terms[t];
        if (!term.IsDice) {
            termRoll.Value = term.Constant;
        } else {
            for (std::uint32_t die = 0; die < term.Count; ++die)
                RollDie(term, termRoll, draw);
            const std::size_t size = termRoll.Values.size();
            // The values that count: a compounded die's add up to one, a
            // penetrating roll counts one less, re-rolled ones not at all.
            std::vector<std::size_t> starts;
            std::vector<std::int64_t> counted;
            for (std::size_t i = 0; i < size; ++i) {
                if (termRoll.Rerolled[i])
                    continue;
                const std::int64_t value = termRoll.Values[i] - (termRoll.Penetrated[i] ? 1 : 0);
                if (termRoll.Compounded[i] && !counted.empty()) {
                    counted.back() += value;
                    continue;
                }
                starts.push_back(i);
                counted.push_back(value);
            }
            // A keep or drop works on counted values, so an exploding die's extra rolls are kept
            // or dropped as dice of their own.
            const std::vector<bool> dropped = DroppedValues(term, counted);
            termRoll.LeftOut.assign(size, false);
            termRoll.Succeeded.assign(size, false);
            termRoll.Failed.assign(size, false);
            for (std::size_t v = 0; v < counted.size(); ++v) {
                // The draws of value v run from its start to the next value's start; re-rolled
                // draws inside that run keep every flag false.
                const std::size_t end = v + 1 < starts.size() ? starts[v + 1] : size;
                // Only kept values can succeed or fail.
                const bool succeeded = !dropped[v] && term.Successes && term.Meets(counted[v]);
                const bool failed = !dropped[v] && term.FailsOn(counted[v]);
                for (std::size_t i = starts[v]; i < end; ++i) {
                    if (termRoll.Rerolled[i])
                        continue;
                    termRoll.LeftOut[i] = dropped[v];
                    termRoll.Succeeded[i] = succeeded;
                    termRoll.Failed[i] = failed;
                }
                termRoll.SuccessCount += succeeded ? 1 : 0;
                termRoll.FailureCount += failed ? 1 : 0;
                if (!term.Successes && !dropped[v])
                    termRoll.Value += counted[v];
            }
            // A pool's value is its successes less its failures, and its dice's faces are not
            // added.
            if (term.Successes)
                termRoll.Value = termRoll.SuccessCount - termRoll.FailureCount;
        }
        // '*' and '/' bind first, left to right; a sign is the product's.
        // With parentheses the steps make the total instead.
        const std::int64_t value = termRoll.Value;
        if (!expression.Steps.empty())
            continue;
        // Example "2+3*4-6/4": 2 starts a product; at 3 the total takes 2; 4 makes the product 12;
        // 6, marked negative, adds 12 and starts a subtracted product; /4 floors it to 1; the last
        // line gives 14 - 1 = 13.
        switch (term.Operator) {
        case opAdd:
            roll.Total += negative ? -product : product;
            product = value;
            negative = term.Negative;
            break;
        case opMultiply:
            product *= value;
            break;
        case opDivide:
            // Never zero: the parser refuses a divisor that can be.
            product = value == 0 ? 0 : FloorDivide(product, value);
            break;
        }
    }
    roll.Total += negative ? -product : product;
    if (!expression.Steps.empty()) {
        // Never divides by zero: the parser refuses a divisor that can be.
        // Each part knows its terms, for a group to mark the dice of the
        // parts it leaves out.
        std::vector<std::int64_t> stack;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        // Postfix steps on a value stack; spans holds, beside each value, the range of term
        // indices it came from, which stays contiguous because terms are pushed in order.
        for (const TExpressionStep &step : expression.Steps) {
            if (step.Kind == TExpressionStep::Push) {
                stack.push_back(roll.Terms[step.Term].Value);
                spans.emplace_back(step.Term, step.Term + 1);
                continue;
            }
            if (step.Kind == TExpressionStep::Negate) {
                stack.back() = -stack.back();
                continue;
            }
            if (step.Kind == TExpressionStep::Group) {
                // The group's parts are its last step.Term values on the stack, in the order
                // typed.
                const std::size_t first = stack.size() - step.Term;
                const std::vector<std::int64_t> parts(
                    stack.begin() + std::ptrdiff_t(first), stack.end());
                // A term carrying only the group's keep lets DroppedValues choose the parts, ties
                // going to the first part.
                TExpressionTerm keep;
                keep.Keep = step.Keep;
                keep.Amount = step.Amount;
                const std::vector<bool> dropped = DroppedValues(keep, parts);
                std::int64_t sum = 0;
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    if (!dropped[p]) {
                        sum += parts[p];
                        continue;
                    }
                    // Every draw of a left-out part's terms is marked left out, re-rolled draws
                    // aside, so the shown values bracket them.
                    for (std::size_t t = spans[first + p].first; t < spans[first + p].second; ++t) {
                        TTermRoll &part = roll.Terms[t];
                        for (std::size_t i = 0; i < part.Values.size(); ++i)
                            part.LeftOut[i] = !part.Rerolled[i];
                    }
                }
                // The group's single value spans from its first part's terms to its last.
                const std::pair<std::size_t, std::size_t> span { spans[first].first,
                    spans.back().second };
                stack.resize(first);
                spans.resize(first);
                stack.push_back(sum);
                spans.push_back(span);
                continue;
            }
            const std::int64_t right = stack.back();
            stack.pop_back();
            // A binary step merges its operands' spans, so a group further out can still mark all
            // dice of a left-out part.
            spans[spans.size() - 2].second = spans.back().second;
            spans.pop_back();
            std::int64_t &left = stack.back();
            switch (step.Kind) {
            case TExpressionStep::Add:
                left += right;
                break;
            case TExpressionStep::Subtract:
                left -= right;
                break;
            case TExpressionStep::Multiply:
                left *= right;
                break;
            default:
                // Divide is the only kind left here.
                left = right == 0 ? 0 : FloorDivide(left, right);
                break;
            }
        }
        roll.Total = stack.empty() ? 0 : stack.back();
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
        // Saved draws are used in order; once they run out each further draw is the term's lowest
        // face, so a short list still scores.
        return next < Draws.size() ? Draws[next++] : term.LowestValue();
    });
}

QString ExpressionValueText(const TExpressionTerm &Term, std::int32_t Value, bool Exploded)
{
    QString text = QString::number(Value);
    // A positive Fate value shows with '+', as in "+1".
    if (Term.Fate && Value > 0)
        text.prepend(QLatin1Char('+'));
    if (Exploded)
        text += QLatin1Char('!');
    return text;
}

namespace {

// One shown value: its counted value, whether it exploded, compounded or
// penetrated.
struct TShownValue
{
    std::int64_t Value = 0;
    bool Rerolled = false;
    bool Exploded = false;
    bool Compounded = false; // more than one roll added up
};

TShownValue ShownValue(const TTermRoll &roll, std::size_t index)
{
    TShownValue shown;
    shown.Rerolled = roll.Rerolled[index];
    // A re-rolled draw shows as drawn; a penetrating one that stands shows one less.
    shown.Value = roll.Values[index] - (roll.Penetrated[index] && !shown.Rerolled ? 1 : 0);
    shown.Exploded = roll.Exploded[index];
    if (shown.Rerolled)
        return shown;
    // The value at a compounding die's start takes in the compounded draws that follow it, passing
    // over their re-rolled draws, up to the first that is not compounded.
    for (std::size_t i = index + 1; i < roll.Values.size() && roll.Compounded[i]; ++i) {
        if (roll.Rerolled[i])
            continue;
        shown.Value += roll.Values[i];
        shown.Compounded = true;
    }
    return shown;
}

} // namespace

QString ExpressionShownValueText(
    const TExpressionTerm &Term, const TTermRoll &Roll, std::size_t Index)
{
    const TShownValue shown = ShownValue(Roll, Index);
    QString text = QString::number(shown.Value);
    if (Term.Fate && shown.Value > 0)
        text.prepend(QLatin1Char('+'));
    // The marks exclude each other: 'r' first, then "!!", then '!' or "!p"; a compounding die
    // shows "!!" only on its added-up value.
    if (shown.Rerolled)
        return text + QLatin1Char('r');
    if (shown.Compounded)
        return text + QStringLiteral("!!");
    if (shown.Exploded && Term.Explosion != exCompound)
        text += Term.Explosion == exPenetrate ? QStringLiteral("!p") : QStringLiteral("!");
    return text;
}

QString ExpressionSpokenValue(const TExpressionTerm &Term, const TTermRoll &Roll, std::size_t Index)
{
    const TShownValue shown = ShownValue(Roll, Index);
    QString words = QString::number(shown.Value);
    // Spoken in the same order as the marks, with "left out" added to any kept-or-dropped value
    // except a re-rolled one.
    if (shown.Rerolled)
        return words + QStringLiteral(" re-rolled");
    if (shown.Compounded)
        words += QStringLiteral(" compounded");
    else if (shown.Exploded && Term.Explosion == exPenetrate)
        words += QStringLiteral(" penetrated");
    else if (shown.Exploded && Term.Explosion != exCompound)
        words += QStringLiteral(" exploded");
    if (Roll.LeftOut[Index])
        words += QStringLiteral(" left out");
    return words;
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
            // Only values that start a shown value are listed, so a compounded die appears once
            // with its sum.
            if (!roll.StartsShownValue(i))
                continue;
            QString value = ExpressionShownValueText(term, roll, i);
            // Left-out values are bracketed, as in "[1], 3, 5, 6" for "4d6kh3".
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
    // Plus or minus one takes the singular, so a pool that nets -1 reads "-1 success".
    return QString::number(Total)
        + (Total == 1 || Total == -1 ? QStringLiteral(" success") : QStringLiteral(" successes"));
}

namespace {

bool CountsFailures(const TDiceExpression &expression)
{
    return std::any_of(expression.Terms.begin(), expression.Terms.end(),
        [](const TExpressionTerm &term) { return term.IsDice && term.Failures; });
}

QString Counted(std::int64_t count, const char *one, const char *many)
{
    // As in ExpressionTotalText, plus or minus one takes the singular.
    return QString::number(count) + QLatin1Char(' ')
        + QLatin1String(count == 1 || count == -1 ? one : many);
}

// "4 successes, 1 failure" of a roll's pools together.
QString PoolCounts(const TDiceExpression &expression, const TExpressionRoll &roll)
{
    std::int64_t successes = 0;
    std::int64_t failures = 0;
    // Counts are added over every term's roll, so several pools report together.
    for (const TTermRoll &term : roll.Terms) {
        successes += term.SuccessCount;
        failures += term.FailureCount;
    }
    Q_UNUSED(expression);
    return Counted(successes, "success", "successes") + QStringLiteral(", ")
        + Counted(failures, "failure", "failures");
}

} // namespace

QString ExpressionRollTotalText(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    if (!CountsFailures(Expression))
        return ExpressionTotalText(Expression, Roll.Total);
    // With failures the net total comes first, then both counts: "2 (3 successes, 1 failure)".
    return QString::number(Roll.Total) + QStringLiteral(" (") + PoolCounts(Expression, Roll)
        + QLatin1Char(')');
}

QString ExpressionRollLine(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    const QString total = ExpressionRollTotalText(Expression, Roll);
    const QString comment
        = Expression.Comment.isEmpty() ? QString() : QStringLiteral(" # ") + Expression.Comment;
    // Without dice there are no values to list: "3+4 = 7".
    if (Expression.DiceCount() == 0)
        return Expression.Notation + QStringLiteral(" = ") + total + comment;
    // "2d6: 3, 5 = 8 # note", the comment only when there is one.
    return Expression.Notation + QStringLiteral(": ")
        + ExpressionValuesText(Expression, Roll, QStringLiteral(", ")) + QStringLiteral(" = ")
        + total + comment;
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
        // Every draw is listed, re-rolled and exploded ones included, each with its term's kind.
        for (const std::int32_t value : Roll.Terms[t].Values)
            dice.push_back({ kind, value });
    }
    return dice;
}

QString ExpressionSpokenLine(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    QStringList terms;
    for (std::size_t t = 0; t < Expression.Terms.size() && t < Roll.Terms.size(); ++t) {
        const TExpressionTerm &term = Expression.Terms[t];
        if (!term.IsDice)
            continue;
        const TTermRoll &roll = Roll.Terms[t];
        QStringList values;
        for (std::size_t i = 0; i < roll.Values.size(); ++i)
            if (roll.StartsShownValue(i))
                values.append(ExpressionSpokenValue(term, roll, i));
        const QString joined = values.join(QStringLiteral(", "));
        // A term's label leads its values: "fire 3, 5".
        terms.append(term.Label.isEmpty() ? joined : term.Label + QLatin1Char(' ') + joined);
    }
    QString line = Expression.Notation;
    if (!terms.isEmpty())
        line += QStringLiteral(": ") + terms.join(QStringLiteral("; "));
    // The ending follows the same choice as the total text: both counts and the total with
    // failures, successes alone for a pool, otherwise the total.
    if (CountsFailures(Expression))
        line += QStringLiteral(", ") + PoolCounts(Expression, Roll) + QStringLiteral(", total ")
            + QString::number(Roll.Total);
    else if (Expression.CountsSuccesses())
        line += QStringLiteral(", ") + ExpressionTotalText(Expression, Roll.Total);
    else
        line += QStringLiteral(", total ") + QString::number(Roll.Total);
    if (!Expression.Comment.isEmpty())
        line += QStringLiteral(", ") + Expression.Comment;
    return line;
}
