/*
 * Tests the dice-expression language from text to result. ParseDiceExpression turns text into a
 * TDiceExpression, or into an error with a 1-based character position and words. ScoreExpression
 * replays a given list of draws into a TExpressionRoll, while RollExpression draws from the shared
 * RandomState. ExpressionRollLine and ExpressionSpokenLine render a roll, ExpressionDice lists its
 * draws, and ComputeExpressionOdds gives its distribution. Tests that compare random rolls set
 * RandomState before each roll, because the roll depends on it. A seeded fuzz run then checks the
 * parser's limits and invariants on random and mutated text.
 */
#include "DiceExpression.h"
#include "ExpressionChecks.h"
#include "ExpressionOdds.h"
#include "RandomSource.h"
#include "RollEngine.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Indexed directly by a TComparison value, so these texts must stay in the order of that
// enumeration's values.
const char *const Comparisons[] = { ">=", "<=", ">", "<", "=" };

// Writes a comparison as it would be typed: ">=" and 8 give ">=8", and a negative target gives,
// for example, ">=-1".
QString ComparisonText(TComparison comparison, std::int64_t target)
{
    return QLatin1String(Comparisons[comparison]) + QString::number(target);
}

// A parsed expression in a few words: every term with its operator, dice
// terms as count, sides and modifiers in the order they apply ("+4d6kh3",
// "-2", "+10d10>=8", "+3dF!", "+4d6r(=1)kh3", "*2"); a modifier's own
// target in brackets, unless it is the default of '!'; repeats before,
// the comment after.
QString Describe(const TDiceExpression &expression)
{
    QStringList terms;
    for (const TExpressionTerm &term : expression.Terms) {
        // The operator wins over the sign. A multiplied or divided term shows '*' or '/'; any
        // other term shows '-' when negative and '+' otherwise.
        QString text = term.Operator == opMultiply ? QStringLiteral("*")
            : term.Operator == opDivide            ? QStringLiteral("/")
            : term.Negative                        ? QStringLiteral("-")
                                                   : QStringLiteral("+");
        // The label goes after everything else of the term, in brackets, as in "+1d6[fire]".
        const QString label
            = term.Label.isEmpty() ? QString() : QLatin1Char('[') + term.Label + QLatin1Char(']');
        // A constant carries only its sign, value and label, never dice modifiers.
        if (!term.IsDice) {
            terms.append(text + QString::number(term.Constant) + label);
            continue;
        }
        // The count is always written, so "d20" reads "1d20". A percentile die is stored with 100
        // sides, so "2d%" reads "2d100".
        text += QString::number(term.Count) + QLatin1Char('d')
            + (term.Fate ? QStringLiteral("F") : QString::number(term.Sides));
        // Modifiers are written in a fixed order whatever order they were typed in: re-roll,
        // explosion, keep, successes, failures. So "6d6kh3!r<2" reads "6d6r(<2)!kh3". The re-roll
        // target is always shown, so a bare "d6r" reads "r(=1)".
        if (term.Reroll != rrNone)
            text += (term.Reroll == rrOnce ? QStringLiteral("ro(") : QStringLiteral("r("))
                + ComparisonText(term.RerollComparison, term.RerollTarget) + QLatin1Char(')');
        if (term.Explosion != exNone) {
            text += term.Explosion == exCompound ? QStringLiteral("!!")
                : term.Explosion == exPenetrate  ? QStringLiteral("!p")
                                                 : QStringLiteral("!");
            // The explosion's target is left out only when it is "at least the highest face". So
            // "d20!" reads "!" and "d6!>=6" would too, while "d6!>4" reads "!(>4)".
            if (term.ExplodeComparison != cmAtLeast || term.ExplodeTarget != term.HighestValue())
                text += QLatin1Char('(')
                    + ComparisonText(term.ExplodeComparison, term.ExplodeTarget) + QLatin1Char(')');
        }
        // The amount is always written, so shorthands and missing amounts show what the parser
        // stored: "4d6k3" reads "kh3", "2d20kh" reads "kh1" and "4d6d1" reads "dl1".
        switch (term.Keep) {
        case tmKeepHighest:
            text += QStringLiteral("kh") + QString::number(term.Amount);
            break;
        case tmKeepLowest:
            text += QStringLiteral("kl") + QString::number(term.Amount);
            break;
        case tmDropHighest:
            text += QStringLiteral("dh") + QString::number(term.Amount);
            break;
        case tmDropLowest:
            text += QStringLiteral("dl") + QString::number(term.Amount);
            break;
        default:
            break;
        }
        // A success target follows with no brackets, as in "+10d10>=8". Failures go after it
        // inside "f(...)".
        if (term.Successes)
            text += ComparisonText(term.Comparison, term.Target);
        if (term.Failures)
            text += QStringLiteral("f(") + ComparisonText(term.FailComparison, term.FailTarget)
                + QLatin1Char(')');
        terms.append(text + label);
    }
    // Terms are joined by blanks. Repeats of 1 and an empty comment add nothing. The comment
    // follows " #" with no blank, so "d20+5 # attack " reads "+1d20 +5 #attack".
    QString description = terms.join(QLatin1Char(' '));
    if (expression.Repeats != 1)
        description.prepend(QString::number(expression.Repeats) + QStringLiteral("x "));
    if (!expression.Comment.isEmpty())
        description += QStringLiteral(" #") + expression.Comment;
    // Parentheses as the steps over the terms, in reverse Polish order.
    if (!expression.Steps.empty()) {
        // Indexed by the step kind and by the keep mode, so both lists follow those enumerations'
        // order. Push and Group steps are written by their own branches, and keeps[] is consulted
        // only when Keep is not tmNone.
        static const char *const operations[] = { "", "+", "-", "*", "/", "neg", "group" };
        static const char *const keeps[] = { "", "kh", "kl", "dh", "dl" };
        QStringList steps;
        // A Push writes its term index, an operator writes its symbol, and a group writes the
        // number held in Term with its keep. So "{3d6,3d6,3d6}kh2" reads "{0 1 2 group3kh2}". Rows
        // without parentheses or braces, such as "2d6*3+1", carry no steps.
        for (const TExpressionStep &step : expression.Steps) {
            if (step.Kind == TExpressionStep::Group)
                steps.append(QStringLiteral("group%1").arg(step.Term)
                    + (step.Keep == tmNone
                            ? QString()
                            : QLatin1String(keeps[step.Keep]) + QString::number(step.Amount)));
            else
                steps.append(step.Kind == TExpressionStep::Push
                        ? QString::number(step.Term)
                        : QLatin1String(operations[step.Kind]));
        }
        description += QStringLiteral(" {") + steps.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    return description;
}

// Aborts the whole test run through qFatal when the text does not parse. It is therefore only for
// texts a test needs as a valid starting point. The expression is returned by value.
TDiceExpression Parsed(const QString &text)
{
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid())
        qFatal("%s does not parse: %s", qPrintable(text), qPrintable(parsed.Error.Words));
    return *parsed.Expression;
}

} // namespace

// QtTest pairs each _data slot with the slot of the same name and runs that slot once per row.
class TestDiceExpression : public QObject
{
    Q_OBJECT

private slots:
    void validExpressions_data();
    void validExpressions();
    void errors_data();
    void errors();
    void drawsStayWithinTheBound_data();
    void drawsStayWithinTheBound();
    void copyLine_data();
    void copyLine();
    void spokenLine_data();
    void spokenLine();
    void successPoolMarksEachValue();
    void rollsDrawOnceForEachDieInOrder_data();
    void rollsDrawOnceForEachDieInOrder();
    void sameSeedSameRoll();
    void explosionsStopAtTheCap();
    void rerollsStopAtTheCap();
    void compoundingStopsAtTheCap();
    void diceForStatistics();
    void diceForStatisticsCountEveryDraw();
    void seededRollsOfEveryForm_data();
    void seededRollsOfEveryForm();
    void oddsOfFormsTheEngineKnows_data();
    void oddsOfFormsTheEngineKnows();
    void fuzzedTextNeverBreaksTheParser();
};

void TestDiceExpression::validExpressions_data()
{
    // The description is Describe's text of the parsed structure. The written column is the
    // expression's Text, which drops blanks but keeps case, shorthands and typeset signs as typed.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("written");

    QTest::newRow("keep highest") << "4d6kh3"
                                  << "+4d6kh3"
                                  << "4d6kh3";
    QTest::newRow("upper case") << "4D6KH3"
                                << "+4d6kh3"
                                << "4D6KH3";
    QTest::newRow("mixed dice") << "1d8+2d6+3"
                                << "+1d8 +2d6 +3"
                                << "1d8+2d6+3";
    QTest::newRow("success pool") << "10d10>=8"
                                  << "+10d10>=8"
                                  << "10d10>=8";
    QTest::newRow("explode, count 1 by default") << "d20!"
                                                 << "+1d20!"
                                                 << "d20!";
    QTest::newRow("percentile") << "2d%"
                                << "+2d100"
                                << "2d%";
    QTest::newRow("Fate") << "4dF"
                          << "+4dF"
                          << "4dF";
    QTest::newRow("Fate, lower case") << "4df-1"
                                      << "+4dF -1"
                                      << "4df-1";
    QTest::newRow("advantage, amount 1 by default") << "2d20kh"
                                                    << "+2d20kh1"
                                                    << "2d20kh";
    QTest::newRow("drops and keep lowest") << "3d6dl+3d6dh2+3d6kl"
                                           << "+3d6dl1 +3d6dh2 +3d6kl1"
                                           << "3d6dl+3d6dh2+3d6kl";
    // A tab counts as a blank, and blanks at the ends and around signs vanish from the written
    // text.
    QTest::newRow("blanks at the ends and around signs") << " 1d20 -\t3 "
                                                         << "+1d20 -3"
                                                         << "1d20-3";
    // A no-break space is a blank too, and a blank may follow a leading sign.
    QTest::newRow("blanks after a leading sign") << "- d4 +\u00a02d6>=5 "
                                                 << "-1d4 +2d6>=5"
                                                 << "-d4+2d6>=5";
    QTest::newRow("leading minus") << "-1+d4"
                                   << "-1 +1d4"
                                   << "-1+d4";
    // -1000000000 is the lowest number accepted; "4d6>=-99999999999" is refused further down for
    // going below it.
    QTest::newRow("lowest comparison number") << "4dF>=-1000000000"
                                              << "+4dF>=-1000000000"
                                              << "4dF>=-1000000000";
    QTest::newRow("a Fate die explodes on one face of three") << "3dF!"
                                                              << "+3dF!"
                                                              << "3dF!";
    // A one-sided die parses as long as it does not explode; "d1!" is an error further down.
    QTest::newRow("a one-sided die that does not explode") << "d1+2d1kh1"
                                                           << "+1d1 +2d1kh1"
                                                           << "d1+2d1kh1";
    QTest::newRow("every comparison") << "5d10<3+5d10=10+5d10>9+5d10<=2+4dF>=-1"
                                      << "+5d10<3 +5d10=10 +5d10>9 +5d10<=2 +4dF>=-1"
                                      << "5d10<3+5d10=10+5d10>9+5d10<=2+4dF>=-1";
    // The largest count, sides and constant together. One more of any of them (1001 dice, 1000001
    // sides, 1000000001) is an error further down.
    QTest::newRow("largest numbers") << "1000d1000000+1000000000"
                                     << "+1000d1000000 +1000000000"
                                     << "1000d1000000+1000000000";
    QTest::newRow("drop all but one") << "4d6dl3"
                                      << "+4d6dl3"
                                      << "4d6dl3";
    QTest::newRow("a constant alone") << "0"
                                      << "+0"
                                      << "0";
    QTest::newRow("keep shorthand") << "4d6k3"
                                    << "+4d6kh3"
                                    << "4d6k3";
    QTest::newRow("drop shorthand") << "4d6d1"
                                    << "+4d6dl1"
                                    << "4d6d1";
    // U+2212 and U+00D7 are read as '-' and '*', but they stay as typed in the written text.
    QTest::newRow("typeset minus and times") << "2d6\u22121\u00d72"
                                             << "+2d6 -1 *2"
                                             << "2d6\u22121\u00d72";
    QTest::newRow("explode on a target") << "d6!>=5+d6!>4+d10!=1"
                                         << "+1d6!(>=5) +1d6!(>4) +1d10!(=1)"
                                         << "d6!>=5+d6!>4+d10!=1";
    QTest::newRow("compound and penetrate") << "4d6!!+2D6!P+d6!!>5"
                                            << "+4d6!! +2d6!p +1d6!!(>5)"
                                            << "4d6!!+2D6!P+d6!!>5";
    QTest::newRow("re-rolls") << "4d6r1+d6r<3+d6ro<=2+d6r+d6RO"
                              << "+4d6r(=1) +1d6r(<3) +1d6ro(<=2) +1d6r(=1) +1d6ro(=1)"
                              << "4d6r1+d6r<3+d6ro<=2+d6r+d6RO";
    // A bare 'r' on Fate dice re-rolls -1. The "-1" after it is then a separate subtracted term,
    // not a target; only '=' makes the number a target.
    QTest::newRow("a re-roll of Fate dice, then a number") << "4dFr-1+4dFr=1"
                                                           << "+4dFr(=-1) -1 +4dFr(=1)"
                                                           << "4dFr-1+4dFr=1";
    // Failures may come before the success target in the text, yet they are described after it.
    QTest::newRow("failures") << "10d10>=8f1+5d10f<3>7"
                              << "+10d10>=8f(=1) +5d10>7f(<3)"
                              << "10d10>=8f1+5d10f<3>7";
    // A '!' after a success target explodes on the highest face only. Put before the target, as in
    // the next row, the target becomes the explosion's.
    QTest::newRow("the 10-again pool") << "10d10>=8!"
                                       << "+10d10!>=8"
                                       << "10d10>=8!";
    QTest::newRow("explosions on a target that sum") << "10d10!>=8"
                                                     << "+10d10!(>=8)"
                                                     << "10d10!>=8";
    QTest::newRow("modifiers in any order") << "4d6kh3r1+5d10!kh3+6d6kh3!r<2"
                                            << "+4d6r(=1)kh3 +5d10!kh3 +6d6r(<2)!kh3"
                                            << "4d6kh3r1+5d10!kh3+6d6kh3!r<2";
    // A one-time re-roll lets faces below 6 stand, so this parses. "d6r<6!" further down leaves
    // only the exploding face and is refused.
    QTest::newRow("a re-roll leaves faces that do not explode") << "d6ro<6!"
                                                                << "+1d6ro(<6)!"
                                                                << "d6ro<6!";
    QTest::newRow("labels") << "1d6[fire]+2d8[slashing]"
                            << "+1d6[fire] +2d8[slashing]"
                            << "1d6[fire]+2d8[slashing]";
    // A blank may come before a label and inside it; the label keeps its own blanks.
    QTest::newRow("a label with blanks, a blank before it") << "d6 [fire damage] + 2[bonus]"
                                                            << "+1d6[fire damage] +2[bonus]"
                                                            << "d6[fire damage]+2[bonus]";
    QTest::newRow("comment") << "d20+5 # attack "
                             << "+1d20 +5 #attack"
                             << "d20+5 # attack";
    // The written text puts the comment after " # " however it was typed.
    QTest::newRow("comment right after a term") << "d20#to hit"
                                                << "+1d20 #to hit"
                                                << "d20 # to hit";
    QTest::newRow("an empty comment") << "d20 #"
                                      << "+1d20"
                                      << "d20";
    // Repeats come before the description as "6x ", and an upper-case 'X' is read the same way.
    QTest::newRow("repeats") << "6x4d6kh3"
                             << "6x +4d6kh3"
                             << "6x4d6kh3";
    QTest::newRow("repeats, upper case") << "2X-d4"
                                         << "2x -1d4"
                                         << "2X-d4";
    QTest::newRow("products and quotients") << "2d6*3+1-d20/2*4"
                                            << "+2d6 *3 +1 -1d20 /2 *4"
                                            << "2d6*3+1-d20/2*4";
    // Blanks around '*' and '/' are allowed and are dropped from the written text.
    QTest::newRow("blanks around times") << "2 * 3 / 4"
                                         << "+2 *3 /4"
                                         << "2*3/4";
    // Reverse Polish order: terms 0 and 1 are pushed and added, then term 2 is pushed and
    // multiplied.
    QTest::newRow("parentheses") << "(1+2)*d6"
                                 << "+1 +2 *1d6 {0 1 + 2 *}"
                                 << "(1+2)*d6";
    // Three kept dice of 4d6 come to 18 at the most: never 20.
    QTest::newRow("divides by kept dice that never reach zero") << "d20/(4d6kh3-20)"
                                                                << "+1d20 +4d6kh3 -20 {0 1 2 - /}"
                                                                << "d20/(4d6kh3-20)";
    // A leading sign before parentheses becomes a 'neg' step after the division, so the sign
    // applies to the quotient.
    QTest::newRow("parentheses within, blanks beside them") << "- ( 2 - (d4) ) / 2"
                                                            << "+2 +1d4 /2 {0 1 - 2 / neg}"
                                                            << "-(2-(d4))/2";
    // Fifty levels of nesting is accepted; fifty-one fails further down. Parentheses around a
    // single term leave a lone push.
    QTest::newRow("fifty deep") << QString(50, QLatin1Char('(')) + "d6"
            + QString(50, QLatin1Char(')'))
                                << "+1d6 {0}"
                                << QString(50, QLatin1Char('(')) + "d6"
            + QString(50, QLatin1Char(')'));
    // A braced group pushes each part, then a group step takes that many sub-totals and applies
    // the group's keep.
    QTest::newRow("the wild die") << "{1d8!, 1d6!}kh1"
                                  << "+1d8! +1d6! {0 1 group2kh1}"
                                  << "{1d8!,1d6!}kh1";
    QTest::newRow("best two of three") << "{3d6,3d6,3d6}kh2"
                                       << "+3d6 +3d6 +3d6 {0 1 2 group3kh2}"
                                       << "{3d6,3d6,3d6}kh2";
    // Each group is closed before the '+' joins it to the sum so far. A group without a keep,
    // "{d6}", reads "group1". A missing amount on a group's 'dl' or 'kl' becomes 1, as it does for
    // a term.
    QTest::newRow("group drops and shorthands") << "{d6,d8}dl+{d6,d8}dh1+{d6,d8}kl+{d4,2}k1+{d6}"
                                                << "+1d6 +1d8 +1d6 +1d8 +1d6 +1d8 +1d4 +2 +1d6 "
                                                   "{0 1 group2dl1 2 3 group2dh1 + 4 5 group2kl1 + "
                                                   "6 7 group2kh1 + 8 group1 +}"
                                                << "{d6,d8}dl+{d6,d8}dh1+{d6,d8}kl+{d4,2}k1+{d6}";
    // Exactly ten thousand dice in all parses; eleven thousand fails further down.
    QTest::newRow("ten thousand dice")
        << QStringList(10, QStringLiteral("1000d2")).join(QLatin1Char('+'))
        << QStringList(10, QStringLiteral("+1000d2")).join(QLatin1Char(' '))
        << QStringList(10, QStringLiteral("1000d2")).join(QLatin1Char('+'));
}

// The error words serve as the failure message, so a row that stops parsing says why.
void TestDiceExpression::validExpressions()
{
    QFETCH(QString, text);
    QFETCH(QString, description);
    QFETCH(QString, written);

    const TParsedExpression parsed = ParseDiceExpression(text);
    QVERIFY2(parsed.IsValid(), qPrintable(parsed.Error.Words));
    QCOMPARE(Describe(*parsed.Expression), description);
    QCOMPARE(parsed.Expression->Text, written);
}

void TestDiceExpression::errors_data()
{
    // The position is 1-based and counts typed characters, blanks included. An empty text reports
    // 1.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("words");

    // The position points at the offending part, here the keep's amount '7' at character 6.
    QTest::newRow("keeps more than rolled") << "4d6kh7" << 6 << "keeps 7 of 4 dice";
    QTest::newRow("no sides") << "2d0" << 3 << "a die needs at least one side";
    // The second sign is the one named, at character 5.
    QTest::newRow("two signs") << "d20++3" << 5 << "'+' cannot follow '+'";
    QTest::newRow("minus after plus") << "1d20+-2" << 6 << "'-' cannot follow '+'";
    QTest::newRow("two signs apart") << "+ -3" << 3 << "'-' cannot follow '+'";
    QTest::newRow("too many dice in a term") << "1001d6" << 1 << "at most 1000 dice per term";
    QTest::newRow("empty") << "" << 1 << "the expression is empty";
    QTest::newRow("blanks only") << "  \t " << 1 << "the expression is empty";
    // A missing term after a trailing sign is placed at that sign.
    QTest::newRow("ends in a sign") << "d20+" << 4 << "a term is missing after '+'";
    QTest::newRow("ends in a sign and blanks") << "d20 - " << 5 << "a term is missing after '-'";
    QTest::newRow("a sign alone") << "-" << 1 << "a term is missing after '-'";
    QTest::newRow("positions count the blanks")
        << "  d6 + 2d0" << 10 << "a die needs at least one side";
    QTest::newRow("no dice") << "0d6" << 1 << "a term needs at least one die";
    QTest::newRow("sides missing") << "4d" << 2 << "the sides are missing after 'd'";
    QTest::newRow("sides not a number") << "4dx" << 3 << "the sides are missing after 'd'";
    QTest::newRow("too many sides") << "d1000001" << 2 << "at most 1000000 sides per die";
    // A number too long for any integer still gets the range error.
    QTest::newRow("huge sides") << "d99999999999999999999999" << 2
                                << "at most 1000000 sides per die";
    QTest::newRow("keep without side or number")
        << "4d6kx" << 5 << "'h', 'l' or a number must follow 'k'";
    QTest::newRow("drop without side or number")
        << "4d6dx" << 5 << "'h', 'l' or a number must follow 'd'";
    QTest::newRow("keep at the end") << "4d6k" << 4 << "'h', 'l' or a number must follow 'k'";
    QTest::newRow("a die after a die") << "d6d6" << 3 << "'+' or '-' is missing before 'd'";
    QTest::newRow("a die after a die, more dice")
        << "4d6d20" << 4 << "'+' or '-' is missing before 'd'";
    // The drop 'd2' is accepted; only the 'd%' after it is reported as a die without a sign.
    QTest::newRow("a die after a drop") << "4d6d2d%" << 6 << "'+' or '-' is missing before 'd'";
    QTest::newRow("keeps more, shorthand") << "2d6k3" << 5 << "keeps 3 of 2 dice";
    QTest::newRow("a die after a keep") << "4d6kh3d%" << 7 << "'+' or '-' is missing before 'd'";
    QTest::newRow("keeps none") << "4d6kh0" << 6 << "keeps 0 of 4 dice";
    QTest::newRow("keeps more, lowest") << "2d6kl3" << 6 << "keeps 3 of 2 dice";
    QTest::newRow("drops all") << "4d6dl4" << 6 << "drops 4 of 4 dice";
    QTest::newRow("drops more") << "4d6dh5" << 6 << "drops 5 of 4 dice";
    // Dropping the only die falls under the rule that at least one die stays.
    QTest::newRow("drops the only die") << "d20dl" << 4 << "drops 1 of 1 dice";
    QTest::newRow("drops the only die, with a high side") << "1d6dh" << 4 << "drops 1 of 1 dice";
    // The amount is quoted as typed, even beyond any integer range.
    QTest::newRow("keeps a number as typed")
        << "4d6kh99999999999999999" << 6 << "keeps 99999999999999999 of 4 dice";
    // A quoted amount longer than 20 digits is cut to its first 20 plus an ellipsis:
    // 1234567890123456789012345 becomes 12345678901234567890….
    QTest::newRow("keeps a long number, cut short")
        << "4d6kh1234567890123456789012345" << 6 << "keeps 12345678901234567890\u2026 of 4 dice";
    // Leading zeros are dropped from the quoted amount: 0005 reads 5.
    QTest::newRow("drops without leading zeros") << "4d6dl0005" << 6 << "drops 5 of 4 dice";
    QTest::newRow("two keeps") << "4d6kh1dl1" << 7 << "one keep or drop per dice term";
    QTest::newRow("two explosions") << "4d6!!!" << 6 << "one explosion per dice term";
    QTest::newRow("two re-rolls") << "4d6r1ro2" << 6 << "one re-roll per dice term";
    QTest::newRow("two success targets")
        << "10d10>=8>=9" << 9 << "one success target per dice term";
    QTest::newRow("two failure targets")
        << "10d10>=8f1f2" << 11 << "one failure target per dice term";
    // Failures need a success target in the term. Their order in the text does not matter, as
    // "5d10f<3>7" above shows.
    QTest::newRow("failures without successes")
        << "10d10f1" << 6 << "failures count only in a pool that counts successes";
    QTest::newRow("failures without a target")
        << "10d10>=8f" << 9 << "a number is missing after 'f'";
    QTest::newRow("failures, comparison without number")
        << "10d10>=8f<" << 10 << "a number is missing after '<'";
    QTest::newRow("explosion target without number")
        << "d6!>" << 4 << "a number is missing after '>'";
    QTest::newRow("re-roll target without number")
        << "d6ro<=" << 6 << "a number is missing after '<='";
    // A re-roll must leave at least one face. r<=6 on a d6, ro>0, r>=-1 on Fate dice and a bare
    // 'r' on a d1 each cover every face.
    QTest::newRow("re-rolls every face") << "d6r<=6" << 3 << "re-rolls every face";
    QTest::newRow("re-rolls every face once") << "d6ro>0" << 3 << "re-rolls every face";
    QTest::newRow("re-rolls every Fate face") << "4dFr>=-1" << 4 << "re-rolls every face";
    QTest::newRow("re-rolls the one face") << "3d1r" << 4 << "re-rolls every face";
    // Explosions likewise must spare a face, counted after any re-roll.
    QTest::newRow("explodes on every face") << "d6!>=1" << 3 << "explodes on every face";
    QTest::newRow("compounds on every face") << "2d20!!<21" << 5 << "explodes on every face";
    QTest::newRow("explodes on every face a re-roll leaves")
        << "d6r<6!" << 6 << "explodes on every face";
    QTest::newRow("a label not closed") << "d6[fire+2" << 3 << "the label is not closed by ']'";
    // A label of blanks only counts as empty.
    QTest::newRow("an empty label") << "d6+2[ ]" << 5 << "the label is empty";
    QTest::newRow("a label alone") << "[fire]" << 1 << "unexpected '['";
    QTest::newRow("no repeats") << "0x4d6" << 1 << "repeats at least once";
    QTest::newRow("too many repeats") << "101x4d6" << 1 << "at most 100 repeats";
    QTest::newRow("repeats of nothing") << "6x" << 2 << "a roll is missing after 'x'";
    // 500 exploding dice count 500 * 101 = 50500 draws; repeated twice that is 101000, over the
    // 100000 bound.
    QTest::newRow("repeats that draw too much")
        << "2x500d6!" << 1 << "at most 100000 dice rolled in all, each repeat counted";
    QTest::newRow("repeats twice") << "2x3x4d6" << 4 << "unexpected 'x'";
    // Division by zero is refused at the '/', both for a literal zero and for a parenthesised sum
    // that works out to zero.
    QTest::newRow("divides by zero") << "d6/0" << 4 << "divides by zero";
    // A divisor whose range includes 0 is refused: 4dF runs from -4 to 4, and a success pool can
    // count 0.
    QTest::newRow("divides by dice that can total zero")
        << "d6/4dF" << 4 << "divides by dice that can total zero";
    QTest::newRow("divides by a pool") << "20/3d6>=5" << 4 << "divides by dice that can total zero";
    QTest::newRow("ends in times") << "d6*" << 3 << "a term is missing after '*'";
    QTest::newRow("ends in a typeset minus")
        << "2d6\u2212" << 4 << "a term is missing after '\u2212'";
    QTest::newRow("a sign after times") << "d6*-2" << 4 << "'-' cannot follow '*'";
    QTest::newRow("a typeset times after a plus")
        << "d6+\u00d72" << 4 << "'\u00d7' cannot follow '+'";
    QTest::newRow("times first") << "*2" << 1 << "unexpected '*'";
    // "1000d1000000" reaches 10^9, and 10^9 * 10^9 exceeds 10^15. The error points at the second
    // factor, which starts at character 14.
    QTest::newRow("a product too large")
        << "1000d1000000*1000d1000000" << 14 << "a product may reach at most 1000000000000000";
    // A comment cannot stand in for a missing term.
    QTest::newRow("a comment where a term belongs")
        << "d6+ # x" << 5 << "a term is missing after '+'";
    QTest::newRow("comparison without number")
        << "10d10>=" << 7 << "a number is missing after '>='";
    QTest::newRow("comparison with a sign only") << "4dF<-" << 5 << "a number is missing after '<'";
    QTest::newRow("comparison target too large")
        << "2d6>1000000001" << 5 << "a number may be at most 1000000000";
    QTest::newRow("comparison target too low")
        << "4d6>=-99999999999" << 6 << "a number may be no lower than -1000000000";
    QTest::newRow("constant too large")
        << "d6+1000000001" << 4 << "a number may be at most 1000000000";
    QTest::newRow("unknown letter") << "2y6" << 2 << "unexpected 'y'";
    QTest::newRow("modifier on a constant") << "3!" << 2 << "unexpected '!'";
    QTest::newRow("operator not supported") << "2d6^2" << 4 << "unexpected '^'";
    // An unclosed brace or parenthesis is reported at the opening character itself.
    QTest::newRow("a brace not closed") << "{d6,d8" << 1 << "the '{' is not closed by '}'";
    QTest::newRow("a part missing") << "{d6,}" << 5 << "a term is missing after ','";
    QTest::newRow("an empty group") << "{}" << 2 << "a term is missing after '{'";
    // A group's keep counts sub-totals, not dice; the position is the amount at character 10.
    QTest::newRow("a group keeps too many") << "{d6,d8}kh3" << 10 << "keeps 3 of 2 sub-totals";
    QTest::newRow("a group drops every part") << "{d6,d8}dl2" << 10 << "drops 2 of 2 sub-totals";
    QTest::newRow("a group's keep without side")
        << "{d6,d8}kx" << 9 << "'h', 'l' or a number must follow 'k'";
    QTest::newRow("divides by a group that can be zero")
        << "d6/{dF,1}kl1" << 4 << "divides by dice that can total zero";
    QTest::newRow("a parenthesis not closed") << "(1+2" << 1 << "the '(' is not closed by ')'";
    QTest::newRow("a parenthesis not closed before a comment")
        << "d6*(1+2 # x" << 4 << "the '(' is not closed by ')'";
    QTest::newRow("a parenthesis too many") << "(1+2))" << 6 << "unexpected ')'";
    QTest::newRow("empty parentheses") << "d6*()" << 5 << "a term is missing after '('";
    QTest::newRow("times after a parenthesis") << "( *2)" << 3 << "'*' cannot follow '('";
    QTest::newRow("a number before a parenthesis") << "2(3)" << 2 << "unexpected '('";
    QTest::newRow("divides by a sum that is zero") << "d6/(2-2)" << 4 << "divides by zero";
    QTest::newRow("divides by dice that can cancel")
        << "d6/(d6-d6)" << 4 << "divides by dice that can total zero";
    // 4d6kh3 runs from 3 to 18, so subtracting 18 can reach zero; subtracting 20, above, never
    // does.
    QTest::newRow("divides by kept dice that can reach zero")
        << "d20/(4d6kh3-18)" << 5 << "divides by dice that can total zero";
    // Fifty-one levels fail at the fifty-first '('.
    QTest::newRow("fifty-one deep")
        << QString(51, QLatin1Char('(')) + "d6" + QString(51, QLatin1Char(')')) << 51
        << "at most 50 parentheses within each other";
    QTest::newRow("a product in parentheses too large")
        << "1000d1000000*(1000d1000000)" << 14 << "a product may reach at most 1000000000000000";
    // Each product is exactly 10^15 and allowed, but their sum is not. Position 20 is where the
    // second product starts.
    QTest::newRow("a sum too large") << "1000000*1000000000+1000000*1000000000" << 20
                                     << "a total may reach at most 1000000000000000";
    QTest::newRow("a letter, not a term") << "d6+x" << 4 << "unexpected 'x'";
    // A character outside ASCII is quoted as it stands.
    QTest::newRow("beyond the plane of ASCII") << "d6\u00e9" << 3 << "unexpected '\u00e9'";
    QTest::newRow("a surrogate pair is one character") << QString::fromUtf8(
        "\xF0\x9F\x8E\xB2 d6") << 1 << QString::fromUtf8("unexpected '\xF0\x9F\x8E\xB2'");
    // Characters that cannot be seen are named by code point instead of being quoted.
    QTest::newRow("NUL") << QStringLiteral("d6") + QChar(0) << 3 << "unexpected U+0000";
    QTest::newRow("zero width space") << "d6\u200b" << 3 << "unexpected U+200B";
    QTest::newRow("zero width space first") << "\u200bd6" << 1 << "unexpected U+200B";
    QTest::newRow("right-to-left mark") << "1d6\u200f+2" << 4 << "unexpected U+200F";
    QTest::newRow("combining accent") << "d6\u0301" << 3 << "unexpected U+0301";

    // A blank is allowed at the ends and around '+' and '-' only.
    QTest::newRow("blank joins a term and a number")
        << "2d6 3" << 4 << "a blank between two numbers";
    QTest::newRow("blank inside a number") << "1d6 + 1 0" << 8 << "a blank between two numbers";
    QTest::newRow("no-break space inside a number")
        << "2d6\u00a03" << 4 << "a blank between two numbers";
    QTest::newRow("blank before the d") << "2 d6" << 2 << "a blank inside a dice term";
    QTest::newRow("blank after the d") << "d 20" << 2 << "a blank inside a dice term";
    QTest::newRow("blank before a keep") << "4d6 kh3" << 4 << "a blank inside a dice term";
    QTest::newRow("blank inside a keep") << "4d6k h3" << 5 << "a blank inside a dice term";
    QTest::newRow("blank before a keep's amount") << "4d6kh 3" << 6 << "a blank inside a dice term";
    QTest::newRow("blank before an explosion") << "d6 !" << 3 << "a blank inside a dice term";
    QTest::newRow("blanks around a comparison")
        << "10d10 >= 8" << 6 << "a blank inside a dice term";
    QTest::newRow("blank inside a comparison") << "10d10> =8" << 7 << "a blank inside a dice term";
    QTest::newRow("blank after a comparison's minus")
        << "4dF>=- 1" << 7 << "a blank inside a dice term";
    // When a blank follows an error, the error itself is reported, not the blank.
    QTest::newRow("blank after a fault, the fault named") << "3 !" << 3 << "unexpected '!'";
    QTest::newRow("blank before a sign, the missing sides named")
        << "4d +3" << 4 << "the sides are missing after 'd'";
    QTest::newRow("blank between dice, the missing sign named")
        << "d6 d6" << 4 << "'+' or '-' is missing before 'd'";
    QTest::newRow("blank after a second modifier, the modifier named")
        << "4d6kh3 kh2" << 8 << "one keep or drop per dice term";
    QTest::newRow("blank inside a re-roll") << "4d6r <2" << 5 << "a blank inside a dice term";
    QTest::newRow("blank after repeats") << "6x 4d6" << 3 << "a blank inside a dice term";

    // A die that explodes on every face would always roll to the cap.
    QTest::newRow("certain explosion") << "d1!" << 3 << "a one-sided die explodes on every roll";
    // The position is the '!' of the first term that would always explode: character 11 here, 7 in
    // the ten-term row.
    QTest::newRow("certain explosion among others")
        << "2d6+1000d1!" << 11 << "a one-sided die explodes on every roll";
    QTest::newRow("certain explosions, ten terms")
        << QStringList(10, QStringLiteral("1000d1!")).join(QLatin1Char('+')) << 7
        << "a one-sided die explodes on every roll";

    // Each "1000d6+" takes 7 characters, so the eleventh term, which crosses 10000 dice, starts at
    // character 71.
    QTest::newRow("more than ten thousand dice in all")
        << QStringList(11, QStringLiteral("1000d6")).join(QLatin1Char('+')) << 71
        << "at most 10000 dice in all";
}

void TestDiceExpression::errors()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, words);

    const TParsedExpression parsed = ParseDiceExpression(text);
    QVERIFY(!parsed.IsValid());
    QCOMPARE(parsed.Error.Words, words);
    QCOMPARE(parsed.Error.Position, position);
    // Always one of the characters typed, never past the end.
    QVERIFY(position <= std::max<qsizetype>(1, text.toUcs4().size()));
}

void TestDiceExpression::drawsStayWithinTheBound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("draws"); // the most a roll could draw
    QTest::addColumn<int>("position"); // of the term that crosses, 0 when none does

    // An exploding die counts as 101 values, its cap: 990 of them are 99,990.
    QTest::newRow("exploding first, at the bound") << "990d6!+10d6" << qint64(100000) << 0;
    // One more plain die makes 100001 draws. The error goes to the term that crosses, the "11d6"
    // starting at character 8.
    QTest::newRow("exploding first, one over") << "990d6!+11d6" << qint64(100001) << 8;
    QTest::newRow("exploding last, at the bound") << "10d6+990d6!" << qint64(100000) << 0;
    // Terms are counted in order, so here the exploding term at character 6 is the one that
    // crosses.
    QTest::newRow("exploding last, one over") << "11d6+990d6!" << qint64(100001) << 6;
    // Signs do not matter for the bound: a subtracted die draws just as much.
    QTest::newRow("subtracted terms count alike") << "-990d6!-11d6" << qint64(100001) << 9;
    // A single term of 1000 exploding dice already counts 1000 * 101 = 101000.
    QTest::newRow("one full term that explodes") << "1000d6!" << qint64(101000) << 1;
    QTest::newRow("constants draw nothing") << "990d6!+10d6+1000000000" << qint64(100000) << 0;
    QTest::newRow("ten thousand dice that do not explode")
        << QStringList(10, QStringLiteral("1000d6")).join(QLatin1Char('+')) << qint64(10000) << 0;
}

// A position of 0 marks rows that must parse with exactly the listed MostDraws. Every other row
// must exceed MaxExpressionDraws and fail at its position.
void TestDiceExpression::drawsStayWithinTheBound()
{
    QFETCH(QString, text);
    QFETCH(qint64, draws);
    QFETCH(int, position);

    const TParsedExpression parsed = ParseDiceExpression(text);
    if (position == 0) {
        QVERIFY2(parsed.IsValid(), qPrintable(parsed.Error.Words));
        QCOMPARE(qint64(parsed.Expression->MostDraws()), draws);
        QVERIFY(parsed.Expression->MostDraws() <= MaxExpressionDraws);
        return;
    }
    QVERIFY(draws > qint64(MaxExpressionDraws));
    QVERIFY(!parsed.IsValid());
    QCOMPARE(parsed.Error.Words,
        QStringLiteral("at most 100000 dice rolled in all, an exploding die counted as 101"));
    QCOMPARE(parsed.Error.Position, position);
}

// Each row lists the draws in the order the scorer consumes them. The line is the text without
// blanks, then the values with dropped ones in brackets and terms split by " | ", then " = " and
// the result.
void TestDiceExpression::copyLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("line");

    // kh3 drops the 1: 5 + 3 + 6 + 2 = 16.
    QTest::newRow("keep highest") << "4d6kh3+2" << QList<int> { 5, 3, 1, 6 }
                                  << "4d6kh3+2: 5, 3, [1], 6 = 16";
    QTest::newRow("mixed dice") << "1d8+2d6+3" << QList<int> { 7, 2, 6 }
                                << "1d8+2d6+3: 7 | 2, 6 = 18";
    // A pool alone reports successes instead of a sum: 9, 8, 10 and 8 meet >=8, so 4 successes.
    QTest::newRow("success pool") << "10d10>=8" << QList<int> { 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 }
                                  << "10d10>=8: 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 = 4 successes";
    // One success reads in the singular.
    QTest::newRow("one success") << "3d6>5" << QList<int> { 6, 2, 5 }
                                 << "3d6>5: 6, 2, 5 = 1 success";
    // The successes of both pools and the bonus add up: 2 + 2 + 1 = 5 successes.
    QTest::newRow("pools and a bonus") << "2d10>=8+3d6=6+1" << QList<int> { 9, 8, 6, 1, 6 }
                                       << "2d10>=8+3d6=6+1: 9, 8 | 6, 1, 6 = 5 successes";
    // Once a term sums, the line gives a plain total: 1 success plus 4.
    QTest::newRow("a pool beside a sum, a plain total")
        << "2d10>=8+d6" << QList<int> { 9, 3, 4 } << "2d10>=8+d6: 9, 3 | 4 = 5";
    // An exploded value is marked '!' and its extra roll follows it: 6 + 4 + 1 = 11.
    QTest::newRow("explosion") << "d6!+1" << QList<int> { 6, 4 } << "d6!+1: 6!, 4 = 11";
    QTest::newRow("explosions in a row")
        << "2d4!" << QList<int> { 4, 4, 1, 3 } << "2d4!: 4!, 4!, 1, 3 = 12";
    // Fate values above zero carry a '+'.
    QTest::newRow("Fate") << "4dF" << QList<int> { 1, 0, -1, 1 } << "4dF: +1, 0, -1, +1 = 1";
    // Among equal values the first one is dropped, whether the highest are dropped or kept.
    QTest::newRow("first of equal highest dropped")
        << "4d6dh1" << QList<int> { 6, 2, 6, 3 } << "4d6dh1: [6], 2, 6, 3 = 11";
    QTest::newRow("first of equal lowest dropped")
        << "4d6kh3" << QList<int> { 2, 5, 2, 2 } << "4d6kh3: [2], 5, 2, 2 = 9";
    // With kl2, both 3s are dropped and the two 1s kept.
    QTest::newRow("keep lowest of equals")
        << "4d6kl2" << QList<int> { 3, 1, 3, 1 } << "4d6kl2: [3], 1, [3], 1 = 2";
    // A subtracted term's values are shown as drawn; the minus applies to its sum: 7 - 2 = 5.
    QTest::newRow("subtracted term as drawn, blanks removed")
        << "2d6 - 1d4" << QList<int> { 3, 4, 2 } << "2d6-1d4: 3, 4 | 2 = 5";
    QTest::newRow("leading minus") << "-d4+10" << QList<int> { 3 } << "-d4+10: 3 = 7";
    // Without dice, the line has no colon and no values.
    QTest::newRow("no dice") << "3 + 4" << QList<int> {} << "3+4 = 7";
    QTest::newRow("Fate pool") << "3dF>=0" << QList<int> { -1, 0, 1 }
                               << "3dF>=0: -1, 0, +1 = 2 successes";
    QTest::newRow("drop shorthand")
        << "4d6d1" << QList<int> { 5, 3, 1, 6 } << "4d6d1: 5, 3, [1], 6 = 14";
    QTest::newRow("keep shorthand")
        << "4d6k3" << QList<int> { 5, 3, 1, 6 } << "4d6k3: 5, 3, [1], 6 = 14";
    QTest::newRow("typeset minus, as typed")
        << "2d6\u22121" << QList<int> { 3, 4 } << "2d6\u22121: 3, 4 = 6";
    QTest::newRow("explode on a target")
        << "d6!>=5" << QList<int> { 5, 6, 2 } << "d6!>=5: 5!, 6!, 2 = 13";
    // A compounding die adds its extra rolls into one value: 6 + 6 + 3 = 15, then 2, then 6 + 1 =
    // 7, for 24.
    QTest::newRow("compounded dice as one value")
        << "3d6!!" << QList<int> { 6, 6, 3, 2, 6, 1 } << "3d6!!: 15!!, 2, 7!! = 24";
    // Each penetrating extra roll counts one less. 6 explodes; the next 6 counts 5 and explodes;
    // the 3 counts 2; the second die shows 4. 6 + 5 + 2 + 4 = 17.
    QTest::newRow("penetrating rolls count one less")
        << "2d6!p" << QList<int> { 6, 6, 3, 4 } << "2d6!p: 6!p, 5!p, 2, 4 = 17";
    // A re-rolled value is marked 'r' and not counted. The first die ends on 5: 5 + 3 + 2 + 6 =
    // 16.
    QTest::newRow("re-rolled until missed")
        << "4d6r1" << QList<int> { 1, 1, 5, 3, 2, 6 } << "4d6r1: 1r, 1r, 5, 3, 2, 6 = 16";
    QTest::newRow("re-rolled once")
        << "2d6ro<3" << QList<int> { 1, 2, 4 } << "2d6ro<3: 1r, 2, 4 = 6";
    // Failures subtract from successes, 4 - 2 = 2, and both counts appear in brackets.
    QTest::newRow("failures subtracted")
        << "10d10>=8f1" << QList<int> { 9, 1, 8, 10, 1, 7, 2, 8, 5, 6 }
        << "10d10>=8f1: 9, 1, 8, 10, 1, 7, 2, 8, 5, 6 = 2 (4 successes, 2 failures)";
    // The 10 explodes into an 8, and those two meet >=8 for 2 successes; 3, 1 and 7 are the other
    // dice.
    QTest::newRow("10-again: the 10s explode, 8 or more counts")
        << "4d10>=8!" << QList<int> { 10, 8, 3, 1, 7 } << "4d10>=8!: 10!, 8, 3, 1, 7 = 2 successes";
    // With the target after '!', 8 or more explodes and the values sum: 10, 8, 3 for the first
    // die, then 1 and 7, then 9 and 2, making 40.
    QTest::newRow("explode on 8 or more and sum")
        << "4d10!>=8" << QList<int> { 10, 8, 3, 1, 7, 9, 2 }
        << "4d10!>=8: 10!, 8!, 3, 1, 7, 9!, 2 = 40";
    // The re-rolled 1 is neither kept nor dropped. Of 4, 2, 6 and 5, the 2 is dropped: 15.
    QTest::newRow("re-roll, then keep")
        << "4d6r1kh3" << QList<int> { 1, 4, 2, 6, 5 } << "4d6r1kh3: 1r, 4, [2], 6, 5 = 15";
    // Extra rolls compete for the keep like any die: 10, 4 and 9 are kept, making 23.
    QTest::newRow("explode, then keep among every roll")
        << "5d10!kh3" << QList<int> { 10, 4, 3, 9, 2, 1 }
        << "5d10!kh3: 10!, 4, [3], 9, [2], [1] = 23";
    // A compounded die is kept or dropped whole: 6 + 2 = 8 beats 5.
    QTest::newRow("compound, then keep the die whole")
        << "2d6!!kh1" << QList<int> { 6, 2, 5 } << "2d6!!kh1: 8!!, [5] = 8";
    // The 1 is re-rolled to 10, which explodes into 5. The kept values are 10, 8, 9 and 7, and
    // three of them reach 8.
    QTest::newRow("re-roll, explode, keep and count, written in any order")
        << "6d10kh4>=8!r1" << QList<int> { 1, 10, 5, 8, 2, 9, 3, 7 }
        << "6d10kh4>=8!r1: 1r, 10!, [5], 8, [2], 9, [3], 7 = 3 successes";
    QTest::newRow("labels kept") << "1d6[fire]+2d8[slashing]" << QList<int> { 4, 3, 7 }
                                 << "1d6[fire]+2d8[slashing]: 4 | 3, 7 = 14";
    // The comment goes after the result.
    QTest::newRow("comment at the end")
        << "d20+5 # attack" << QList<int> { 14 } << "d20+5: 14 = 19 # attack";
    // (2 + 5) * 3 + 1 = 22.
    QTest::newRow("products first") << "2d6*3+1" << QList<int> { 2, 5 } << "2d6*3+1: 2, 5 = 22";
    QTest::newRow("division rounds down") << "d20/3" << QList<int> { 7 } << "d20/3: 7 = 2";
    // The sign applies to the quotient: -(7 / 3) = -2, not -3.
    QTest::newRow("a sign before a quotient") << "-d20/3" << QList<int> { 7 } << "-d20/3: 7 = -2";
    // Division rounds down, not toward zero: -3 / 2 = -2.
    QTest::newRow("division rounds down below zero")
        << "dF*3/2" << QList<int> { -1 } << "dF*3/2: -1 = -2";
    // Products and quotients come first, left to right: 4 / 3 = 1, times 2 is 2, so 1 + 6 - 2 = 5.
    QTest::newRow("left to right") << "1+2*3-4/3*2" << QList<int> {} << "1+2*3-4/3*2 = 5";
    QTest::newRow("parentheses first") << "(1+2)*d6" << QList<int> { 4 } << "(1+2)*d6: 4 = 12";
    // 2 * (5 - 2) = 6.
    QTest::newRow("a difference in parentheses")
        << "2*(d6-d6)" << QList<int> { 5, 2 } << "2*(d6-d6): 5 | 2 = 6";
    QTest::newRow("a sign before parentheses")
        << "-(d6+1)/2" << QList<int> { 4 } << "-(d6+1)/2: 4 = -2";
    // (0 - 1) / 2 rounds down to -1.
    QTest::newRow("a quotient below zero rounds down")
        << "(dF-1)/2" << QList<int> { 0 } << "(dF-1)/2: 0 = -1";
    QTest::newRow("parentheses within") << "10-((3-1)*2)" << QList<int> {} << "10-((3-1)*2) = 6";
    // The first part's 8 explodes into 3, making 11, which is kept over the second part's
    // bracketed 4.
    QTest::newRow("the wild die") << "{1d8!, 1d6!}kh1" << QList<int> { 8, 3, 4 }
                                  << "{1d8!,1d6!}kh1: 8!, 3 | [4] = 11";
    // The parts total 6, 15 and 6. The first 6 is dropped, as among equal dice: 15 + 6 = 21.
    QTest::newRow("best two of three, the first of equals dropped")
        << "{3d6,3d6,3d6}kh2" << QList<int> { 1, 2, 3, 4, 5, 6, 2, 2, 2 }
        << "{3d6,3d6,3d6}kh2: [1], [2], [3] | 4, 5, 6 | 2, 2, 2 = 21";
    // A group without a keep adds its parts: (3 + 2) * 2 = 10.
    QTest::newRow("a group without a keep adds up")
        << "{d6,2}*2" << QList<int> { 3 } << "{d6,2}*2: 3 = 10";
    // The line shows a single roll of the repeats.
    QTest::newRow("one roll of repeats")
        << "6x4d6kh3" << QList<int> { 5, 3, 1, 6 } << "6x4d6kh3: 5, 3, [1], 6 = 14";
}

// Draws() must give back the given list unchanged, so every draw is used and recorded in order.
void TestDiceExpression::copyLine()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, draws);
    QFETCH(QString, line);

    const TDiceExpression expression = Parsed(text);
    const std::vector<std::int32_t> values(draws.begin(), draws.end());
    const TExpressionRoll roll = ScoreExpression(expression, values);
    QCOMPARE(ExpressionRollLine(expression, roll), line);
    QCOMPARE(roll.Draws(), values);
}

// The spoken line uses words for the marks, commas between values and semicolons between terms,
// with "total" before the sum. A pool alone ends in its count of successes.
void TestDiceExpression::spokenLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("spoken");

    // kh3 leaves out the 1, giving 14, and the d4's 4 explodes into 2, giving 6: 20.
    QTest::newRow("keep and explode") << "4d6kh3+d4!" << QList<int> { 5, 3, 1, 6, 4, 2 }
                                      << "4d6kh3+d4!: 5, 3, 1 left out, 6; 4 exploded, 2, total 20";
    QTest::newRow("success pool") << "10d10>=8" << QList<int> { 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 }
                                  << "10d10>=8: 9, 3, 8, 10, 1, 7, 2, 8, 5, 6, 4 successes";
    QTest::newRow("no success") << "2d6=6" << QList<int> { 1, 2 } << "2d6=6: 1, 2, 0 successes";
    QTest::newRow("a pool beside a sum")
        << "2d10>=8+d6" << QList<int> { 9, 3, 4 } << "2d10>=8+d6: 9, 3; 4, total 5";
    QTest::newRow("re-rolled and left out")
        << "4d6r1kh3" << QList<int> { 1, 4, 2, 6, 5 }
        << "4d6r1kh3: 1 re-rolled, 4, 2 left out, 6, 5, total 15";
    QTest::newRow("compounded") << "3d6!!" << QList<int> { 6, 6, 3, 2, 6, 1 }
                                << "3d6!!: 15 compounded, 2, 7 compounded, total 24";
    QTest::newRow("penetrated") << "2d6!p" << QList<int> { 6, 6, 3, 4 }
                                << "2d6!p: 6 penetrated, 5 penetrated, 2, 4, total 17";
    QTest::newRow("successes and failures")
        << "10d10>=8f1" << QList<int> { 9, 1, 8, 10, 1, 7, 2, 8, 5, 6 }
        << "10d10>=8f1: 9, 1, 8, 10, 1, 7, 2, 8, 5, 6, 4 successes, 2 failures, total 2";
    // A label comes before its term's values, and the comment after the total.
    QTest::newRow("labels") << "1d6[fire]+2d8[slashing]" << QList<int> { 4, 3, 7 }
                            << "1d6[fire]+2d8[slashing]: fire 4; slashing 3, 7, total 14";
    QTest::newRow("comment") << "d20+5 # attack" << QList<int> { 14 }
                             << "d20+5: 14, total 19, attack";
}

void TestDiceExpression::spokenLine()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, draws);
    QFETCH(QString, spoken);

    const TDiceExpression expression = Parsed(text);
    const TExpressionRoll roll
        = ScoreExpression(expression, std::vector<std::int32_t>(draws.begin(), draws.end()));
    QCOMPARE(ExpressionSpokenLine(expression, roll), spoken);
}

void TestDiceExpression::successPoolMarksEachValue()
{
    // Per value, for a window to mark: the pool's dice that met the
    // comparison, none in a term that sums.
    const TDiceExpression expression = Parsed(QStringLiteral("5d10>=8+2d6+4dF<0"));
    const TExpressionRoll roll
        = ScoreExpression(expression, { 9, 3, 8, 10, 7, 6, 6, -1, 0, 1, -1 });
    QCOMPARE(roll.Terms[0].Succeeded, (std::vector<bool> { true, false, true, true, false }));
    QCOMPARE(roll.Terms[1].Succeeded, (std::vector<bool> { false, false }));
    // -1 meets <0 twice: 3 successes, plus 6 + 6 summed, plus 2 successes make 17.
    QCOMPARE(roll.Terms[2].Succeeded, (std::vector<bool> { true, false, false, true }));
    QCOMPARE(roll.Total, 3 + 12 + 2);

    // A random roll marks every value too.
    const TExpressionRoll rolled = RollExpression(expression);
    // A random roll must fill Succeeded for each value, just as scoring does.
    for (const TTermRoll &term : rolled.Terms)
        QCOMPARE(term.Succeeded.size(), term.Values.size());
}

void TestDiceExpression::rollsDrawOnceForEachDieInOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sides");

    QTest::newRow("terms in order") << "2d6+d20-3d4" << QList<int> { 6, 6, 20, 4, 4, 4 };
    QTest::newRow("keep draws every die") << "4d6kh3" << QList<int> { 6, 6, 6, 6 };
    // A percentile die draws with 100 sides.
    QTest::newRow("percentile") << "d%+d10" << QList<int> { 100, 10 };
    QTest::newRow("large dice") << "2d1000000" << QList<int> { 1000000, 1000000 };
}

void TestDiceExpression::rollsDrawOnceForEachDieInOrder()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sides);

    // The same dice as the engine's own die rolled one by one from the same
    // state, and the state left where those draws leave it.
    const TDiceExpression expression = Parsed(text);
    // RollExpression advances the shared RandomState, so the same seed is set before the roll and
    // again before the expected draws.
    RandomState = 20260815u;
    const TExpressionRoll roll = RollExpression(expression);
    const std::uint32_t after = RandomState;

    RandomState = 20260815u;
    std::vector<std::int32_t> expected;
    for (int side : sides)
        expected.push_back(std::int32_t(RollDie(std::uint32_t(side))));
    QCOMPARE(roll.Draws(), expected);
    // An equal state afterwards shows the roll drew nothing beyond its dice.
    QCOMPARE(after, RandomState);
    QCOMPARE(roll.Total, ScoreExpression(expression, expected).Total);
}

void TestDiceExpression::sameSeedSameRoll()
{
    const TDiceExpression expression = Parsed(QStringLiteral("3d6!+4dF+2d20kh1+10d10>=8"));
    // Reset before each roll, so both rolls read alike.
    RandomState = 7u;
    const TExpressionRoll first = RollExpression(expression);
    RandomState = 7u;
    const TExpressionRoll second = RollExpression(expression);
    QCOMPARE(ExpressionRollLine(expression, first), ExpressionRollLine(expression, second));
    // Terms[1] is the 4dF term, so its values lie from -1 to 1.
    for (std::int32_t value : first.Terms[1].Values)
        QVERIFY(value >= -1 && value <= 1);
}

void TestDiceExpression::explosionsStopAtTheCap()
{
    // A d2 showing its highest every time: the die and its 100 extra rolls,
    // then the next term takes the next draw.
    const TDiceExpression expression = Parsed(QStringLiteral("d2!+d6"));
    // MaxExplosions + 1 draws go to the d2 and one more to the d6; that last draw is set to 5.
    std::vector<std::int32_t> draws(MaxExplosions + 2, 2);
    draws.back() = 5;
    const TExpressionRoll roll = ScoreExpression(expression, draws);
    QCOMPARE(roll.Terms[0].Values.size(), std::size_t(MaxExplosions + 1));
    QCOMPARE(std::count(roll.Terms[0].Exploded.begin(), roll.Terms[0].Exploded.end(), true),
        std::ptrdiff_t(MaxExplosions));
    // The value at the cap is not marked exploded, even though it shows the highest face.
    QVERIFY(!roll.Terms[0].Exploded.back());
    QCOMPARE(roll.Terms[1].Values, std::vector<std::int32_t> { 5 });
    // 101 twos make 202, plus 5.
    QCOMPARE(roll.Total, 202 + 5);
    QCOMPARE(roll.Draws(), draws);
}

void TestDiceExpression::rerollsStopAtTheCap()
{
    // A d6 re-rolled on 1 that shows 1 every time: the value and its 100
    // re-rolls, the last of them standing.
    const TDiceExpression expression = Parsed(QStringLiteral("d6r1+d4"));
    // MaxRerolls + 1 ones for the d6, then a 3 for the d4.
    std::vector<std::int32_t> draws(MaxRerolls + 2, 1);
    draws.back() = 3;
    const TExpressionRoll roll = ScoreExpression(expression, draws);
    QCOMPARE(roll.Terms[0].Values.size(), std::size_t(MaxRerolls + 1));
    QCOMPARE(std::count(roll.Terms[0].Rerolled.begin(), roll.Terms[0].Rerolled.end(), true),
        std::ptrdiff_t(MaxRerolls));
    QVERIFY(!roll.Terms[0].Rerolled.back());
    QCOMPARE(roll.Total, 1 + 3);
    QCOMPARE(roll.Draws(), draws);
    // Each value drawn is re-rolled on its own cap, an explosion's too: the
    // bound counts them all.
    QCOMPARE(Parsed(QStringLiteral("2d6r1!")).MostDraws(), std::uint64_t(2 * 101 * 101));
    // A once-only re-roll adds a single draw per die: 2 * 2 = 4.
    QCOMPARE(Parsed(QStringLiteral("2d6ro1")).MostDraws(), std::uint64_t(2 * 2));
    // 990 re-rolling dice count 101 each, 99990 in all, so the 11 plain dice before them cross
    // 100000. The error points at the term starting at character 6.
    const TParsedExpression over = ParseDiceExpression(QStringLiteral("11d6+990d6r1"));
    QVERIFY(!over.IsValid());
    QCOMPARE(over.Error.Position, 6);
    QCOMPARE(over.Error.Words,
        QStringLiteral("at most 100000 dice rolled in all, a die counted with its 100 "
                       "explosions and 100 re-rolls"));
}

void TestDiceExpression::compoundingStopsAtTheCap()
{
    // 101 draws of 2 compound into one value, 202, marked '!!'.
    const TDiceExpression expression = Parsed(QStringLiteral("d2!!"));
    const std::vector<std::int32_t> draws(MaxExplosions + 1, 2);
    const TExpressionRoll roll = ScoreExpression(expression, draws);
    QCOMPARE(roll.Total, 2 * std::int64_t(MaxExplosions + 1));
    QCOMPARE(ExpressionRollLine(expression, roll), QStringLiteral("d2!!: 202!! = 202"));
}

void TestDiceExpression::diceForStatisticsCountEveryDraw()
{
    // Re-rolled values and a compounded die's rolls are dice drawn too.
    const TDiceExpression expression = Parsed(QStringLiteral("2d6r1+d4!!"));
    // The first d6 draws 1, 1 and 5, the second 3. The d4 compounds 4 + 4 + 2 = 10, and every draw
    // is listed on its own.
    const TExpressionRoll roll = ScoreExpression(expression, { 1, 1, 5, 3, 4, 4, 2 });
    QStringList pairs;
    for (const TExpressionDie &die : ExpressionDice(expression, roll))
        pairs.append(die.Kind + QLatin1Char(':') + QString::number(die.Value));
    QCOMPARE(pairs.join(QLatin1Char(' ')), QStringLiteral("d6:1 d6:1 d6:5 d6:3 d4:4 d4:4 d4:2"));
    QCOMPARE(ExpressionRollLine(expression, roll),
        QStringLiteral("2d6r1+d4!!: 1r, 1r, 5, 3 | 10!! = 18"));
}

void TestDiceExpression::seededRollsOfEveryForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spoken");

    // The program's random source from one seed: the lines a roll reads as.
    QTest::newRow("drop shorthand") << "4d6d1"
                                    << "4d6d1: 5, 3, [2], 2 = 10"
                                    << "4d6d1: 5, 3, 2 left out, 2, total 10";
    QTest::newRow("re-roll, explode, keep")
        << "4d3r1!kh3"
        << "4d3r1!kh3: 3!, [2], 1r, 1r, [2], 2, 2 = 7"
        << "4d3r1!kh3: 3 exploded, 2 left out, 1 re-rolled, 1 re-rolled, 2 left out, 2, 2, total 7";
    QTest::newRow("compound") << "4d3!!"
                              << "4d3!!: 5!!, 1, 1, 2 = 9"
                              << "4d3!!: 5 compounded, 1, 1, 2, total 9";
    QTest::newRow("penetrate") << "4d3!p"
                               << "4d3!p: 3!p, 1, 1, 1, 2 = 8"
                               << "4d3!p: 3 penetrated, 1, 1, 1, 2, total 8";
    // 3, 3 and 4 meet >=3 and the two 1s fail: 3 - 2 = 1.
    QTest::newRow("successes and failures")
        << "8d4>=3f1"
        << "8d4>=3f1: 3, 2, 1, 1, 2, 2, 3, 4 = 1 (3 successes, 2 failures)"
        << "8d4>=3f1: 3, 2, 1, 1, 2, 2, 3, 4, 3 successes, 2 failures, total 1";
    QTest::newRow("labels and comment") << "d6[fire]+d8[cold] # breath"
                                        << "d6[fire]+d8[cold]: 5 | 4 = 9 # breath"
                                        << "d6[fire]+d8[cold]: fire 5; cold 4, total 9, breath";
    // (5 + 3) * 2 - 1 / 2, and the quotient rounds down to 0, so 16.
    QTest::newRow("arithmetic") << "2d6*2-d4/2"
                                << "2d6*2-d4/2: 5, 3 | 1 = 16"
                                << "2d6*2-d4/2: 5, 3; 1, total 16";
}

void TestDiceExpression::seededRollsOfEveryForm()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, spoken);

    const TDiceExpression expression = Parsed(text);
    // The expected lines hold only for this seed together with the current random source and draw
    // order.
    RandomState = 20261215u;
    const TExpressionRoll roll = RollExpression(expression);
    QCOMPARE(ExpressionRollLine(expression, roll), line);
    QCOMPARE(ExpressionSpokenLine(expression, roll), spoken);
    // Scored again from its draws, as the history keeps it, the roll reads
    // the same.
    QCOMPARE(ExpressionRollLine(expression, ScoreExpression(expression, roll.Draws())), line);
}

void TestDiceExpression::oddsOfFormsTheEngineKnows_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("keep shorthand") << "4d6k3";
    QTest::newRow("drop shorthand") << "4d6d1";
    // Three ways of writing an explosion on a d6's highest face; the rewrite below turns each into
    // a bare '!'.
    QTest::newRow("explosion on the highest face, written") << "d6!>=6+d6!=6+d6!>5";
    QTest::newRow("labels and comment") << "d6[fire]+3 # hit";
    // Repeats are compared with the odds of a single roll.
    QTest::newRow("repeats: one roll's odds") << "6x4d6kh3";
    QTest::newRow("re-roll") << "4d6r1";
    QTest::newRow("compound") << "2d6!!";
    QTest::newRow("penetrate") << "2d6!p";
    QTest::newRow("failures") << "6d6>=5f1";
    QTest::newRow("an exploding pool") << "6d6>=5!";
    QTest::newRow("re-roll and keep") << "4d6r1kh3";
    QTest::newRow("explode and keep") << "5d8!kh3";
    QTest::newRow("keep in a pool") << "6d6kh3>=5";
    QTest::newRow("times") << "2d6*2";
    QTest::newRow("parentheses") << "(d6+1)*2";
    QTest::newRow("groups") << "{d6,d8}kh1";
    QTest::newRow("parentheses around a sum") << "(d6+1)";
    QTest::newRow("divided") << "d6+d20/2";
    QTest::newRow("explode and keep, in parentheses") << "(5d8!k3)*2";
}

void TestDiceExpression::oddsOfFormsTheEngineKnows()
{
    QFETCH(QString, text);

    const TDiceExpression expression = Parsed(text);
    const TExpressionOdds odds = ComputeExpressionOdds(expression);
    QVERIFY2(odds.Available, qPrintable(odds.Reason));
    // Written another way, the same odds as the plain form.
    QString plain = text;
    // Plain-text rewrites. They assume no row holds 'k3' or 'd1' in another sense, such as inside
    // a d10 or d12.
    plain.replace(QStringLiteral("k3"), QStringLiteral("kh3"))
        .replace(QStringLiteral("d1"), QStringLiteral("dl1"));
    // Turns an explosion target of 5 or 6, written with '>' or '=', into a bare '!'.
    plain.replace(QRegularExpression(QStringLiteral("![>=]+[56]")), QStringLiteral("!"));
    // Removes lower-case labels, a " # " comment and a leading "6x".
    plain.replace(QRegularExpression(QStringLiteral("\\[[a-z]+\\]| # .*|^6x")), QString());
    const TExpressionOdds plainOdds = ComputeExpressionOdds(Parsed(plain));
    QVERIFY2(plainOdds.Available, qPrintable(plain));
    QCOMPARE(odds.Odds.MinTotal, plainOdds.Odds.MinTotal);
    QCOMPARE(odds.Odds.Probabilities, plainOdds.Odds.Probabilities);
}

void TestDiceExpression::diceForStatistics()
{
    const TDiceExpression expression = Parsed(QStringLiteral("2d6kh1+dF+d%!-3"));
    // Every draw is listed with its die kind: the 1 that kh1 drops, the Fate die as "dF", and the
    // percentile die as "d100" along with its explosion's 7. The constant draws nothing.
    const TExpressionRoll roll = ScoreExpression(expression, { 4, 1, -1, 100, 7 });
    const std::vector<TExpressionDie> dice = ExpressionDice(expression, roll);
    QStringList pairs;
    for (const TExpressionDie &die : dice)
        pairs.append(die.Kind + QLatin1Char(':') + QString::number(die.Value));
    QCOMPARE(pairs.join(QLatin1Char(' ')), QStringLiteral("d6:4 d6:1 dF:-1 d100:100 d100:7"));
}

void TestDiceExpression::fuzzedTextNeverBreaksTheParser()
{
    // Random texts, mostly of the language's own characters so that many get
    // deep into it, and mutations of valid ones. Every answer is either a
    // valid expression within the limits or an error inside the text.
    // Digits, 'd' and '+' twice over: the more operators and brackets the
    // language has, the more a text needs of what makes terms.
    const QString alphabet
        = QStringLiteral("0123456789dDkKhHlLfF%!<>=+- \t0019xé\u00a0\u200b\u0301rRoOpP*/[]#xX"
                         "\u2212\u00d7{},()0123456789dd+")
        + QChar(0);
    // The seeds include texts at a bound, such as "990d6!+10d6" at exactly 100000 draws, so small
    // edits land on both sides of a limit.
    const QStringList seeds { QStringLiteral("4d6kh3+2"), QStringLiteral("10d10>=8"),
        QStringLiteral("d20!-1d4"), QStringLiteral("1000d6+1000d6"), QStringLiteral("4dF<=-1"),
        QStringLiteral("990d6!+10d6"), QStringLiteral(" d6 + 2d6 - 1 "),
        QStringLiteral("4d6r1!kh3"), QStringLiteral("10d10>=8!f1"), QStringLiteral("3d6!!+2d6!p"),
        QStringLiteral("d6ro<3*2/d4"), QStringLiteral("6x4d6k3"),
        QStringLiteral("1d6[fire]+2d8[cold] # hit"), QStringLiteral("-(d6+2)*(3-dF)/(d4)"),
        QStringLiteral("{1d8!, 1d6!}kh1+{3d6,3d6,3d6}dl1"), QStringLiteral("4dF!>=0r-1\u22122") };
    // The fixed seed makes every run try the same 40000 texts, so a failure repeats.
    QRandomGenerator random(20261214u);
    int valid = 0;
    for (int round = 0; round < 40000; ++round) {
        QString text;
        // Even rounds build a text of up to 23 alphabet characters. Odd rounds make one to four
        // edits to a seed.
        if (round % 2 == 0) {
            const int length = int(random.bounded(24));
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(alphabet.size())));
        } else {
            text = seeds.at(int(random.bounded(seeds.size())));
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = int(random.bounded(text.size() + 1));
                // Odd rounds that are multiples of 7 draw a character from U+0020 up to below
                // U+D7FF, which keeps clear of surrogates.
                const QChar c = round % 7 == 0 ? QChar(char16_t(random.bounded(0x20, 0xd7ff)))
                                               : alphabet.at(int(random.bounded(alphabet.size())));
                // A character is removed only where one exists; otherwise, including at the end,
                // one is inserted.
                if (random.bounded(2) && at < text.size())
                    text.remove(at, 1);
                else
                    text.insert(at, c);
            }
        }

        const TParsedExpression parsed = ParseDiceExpression(text);
        if (!parsed.IsValid()) {
            const qsizetype characters = text.toUcs4().size();
            // An error must point inside the text (at 1 for an empty one) and carry words.
            QVERIFY2(parsed.Error.Position >= 1
                    && parsed.Error.Position <= std::max<qsizetype>(1, characters),
                qPrintable(text));
            QVERIFY2(!parsed.Error.Words.isEmpty(), qPrintable(text));
            QVERIFY2(ShowsEveryCharacter(parsed.Error.Words), qPrintable(parsed.Error.Words));
            continue;
        }
        ++valid;
        const TDiceExpression &expression = *parsed.Expression;
        QVERIFY2(expression.DiceCount() <= MaxExpressionDice, qPrintable(text));
        QVERIFY2(expression.MostDraws() <= MaxExpressionDraws, qPrintable(text));
        QVERIFY2(BlanksOnlyBesideSigns(text), qPrintable(text));
        for (const TExpressionTerm &term : expression.Terms) {
            QVERIFY(!term.IsDice || (term.Count >= 1 && term.Count <= MaxTermDice));
            QVERIFY(!term.IsDice || (term.Sides >= 1 && term.Sides <= MaxDieSides));
            QVERIFY(term.IsDice || term.Constant <= MaxExpressionNumber);
            // Every term keeps at least one die.
            QVERIFY(term.KeptCount() >= 1);
            // An explosion needs at least one face that does not explode.
            QVERIFY(term.Modifier != tmExplode || term.LowestValue() < term.HighestValue());
            // A divisor's range must not include zero.
            QVERIFY(term.Operator != opDivide || term.LeastValue() > 0 || term.MostValue() < 0);
        }
        QVERIFY(expression.Repeats >= 1 && expression.Repeats <= MaxRepeats);
        // The bound covers every repeat: "2x500d6!" is refused at 101000.
        QVERIFY(expression.Repeats * expression.MostDraws() <= MaxExpressionDraws);
        const TExpressionRoll roll = RollExpression(expression);
        // A roll never draws more than MostDraws.
        QVERIFY(roll.Draws().size() <= expression.MostDraws());
        const QString line = ExpressionRollLine(expression, roll);
        // The line starts with the notation and ends with the comment when there is one.
        QVERIFY(line.startsWith(expression.Notation));
        QVERIFY(expression.Comment.isEmpty() || line.endsWith(expression.Comment));
        // Scored again from its draws, as the history does, the same roll.
        QCOMPARE(ExpressionRollLine(expression, ScoreExpression(expression, roll.Draws())), line);
        // Each term's part within its bounds.
        for (std::size_t t = 0; t < expression.Terms.size(); ++t)
            QVERIFY2(expression.Terms[t].LeastValue() <= roll.Terms[t].Value
                    && roll.Terms[t].Value <= expression.Terms[t].MostValue(),
                qPrintable(text));
        const TOddsWork work = EstimateOddsWork(expression);
        // The estimated total range must contain every actual total.
        QVERIFY(work.MinTotal <= roll.Total && roll.Total <= work.MaxTotal);
    }
    // The texts reach the valid part of the language often enough to count.
    QVERIFY2(valid > 4000, qPrintable(QString::number(valid)));
}

// Creates a QCoreApplication, with no GUI, before running the slots.
QTEST_GUILESS_MAIN(TestDiceExpression)
#include "tst_diceexpression.moc"
