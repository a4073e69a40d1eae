#include "DiceExpression.h"
#include "ExpressionOdds.h"
#include "RandomSource.h"
#include "RollEngine.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// A parsed expression in a few words: every term with its sign, dice terms
// as count, sides and modifier ("+4d6kh3", "-2", "+10d10>=8", "+3dF!").
QString Describe(const TDiceExpression &expression)
{
    static const char *comparisons[] = { ">=", "<=", ">", "<", "=" };
    QStringList terms;
    for (const TExpressionTerm &term : expression.Terms) {
        QString text = term.Negative ? QStringLiteral("-") : QStringLiteral("+");
        if (!term.IsDice) {
            terms.append(text + QString::number(term.Constant));
            continue;
        }
        text += QString::number(term.Count) + QLatin1Char('d')
            + (term.Fate ? QStringLiteral("F") : QString::number(term.Sides));
        switch (term.Modifier) {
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
        case tmExplode:
            text += QLatin1Char('!');
            break;
        case tmSuccesses:
            text += QLatin1String(comparisons[term.Comparison]) + QString::number(term.Target);
            break;
        default:
            break;
        }
        terms.append(text);
    }
    return terms.join(QLatin1Char(' '));
}

TDiceExpression Parsed(const QString &text)
{
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid())
        qFatal("%s does not parse: %s", qPrintable(text), qPrintable(parsed.Error.Words));
    return *parsed.Expression;
}

} // namespace

class TestDiceExpression : public QObject
{
    Q_OBJECT

private slots:
    void validExpressions_data();
    void validExpressions();
    void errors_data();
    void errors();
    void copyLine_data();
    void copyLine();
    void rollsDrawOnceForEachDieInOrder_data();
    void rollsDrawOnceForEachDieInOrder();
    void sameSeedSameRoll();
    void explosionsStopAtTheCap();
    void diceForStatistics();
    void fuzzedTextNeverBreaksTheParser();
};

void TestDiceExpression::validExpressions_data()
{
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
    QTest::newRow("blanks anywhere") << " 1 d 2 0 -\t3 "
                                     << "+1d20 -3"
                                     << "1d20-3";
    QTest::newRow("leading minus") << "-1+d4"
                                   << "-1 +1d4"
                                   << "-1+d4";
    QTest::newRow("every comparison") << "5d10<3+5d10=10+5d10>9+5d10<=2+4dF>=-1"
                                      << "+5d10<3 +5d10=10 +5d10>9 +5d10<=2 +4dF>=-1"
                                      << "5d10<3+5d10=10+5d10>9+5d10<=2+4dF>=-1";
    QTest::newRow("largest numbers") << "1000d1000000+1000000000"
                                     << "+1000d1000000 +1000000000"
                                     << "1000d1000000+1000000000";
    QTest::newRow("drop all but one") << "4d6dl3"
                                      << "+4d6dl3"
                                      << "4d6dl3";
    QTest::newRow("a constant alone") << "0"
                                      << "+0"
                                      << "0";
    QTest::newRow("ten thousand dice")
        << QStringList(10, QStringLiteral("1000d2")).join(QLatin1Char('+'))
        << QStringList(10, QStringLiteral("+1000d2")).join(QLatin1Char(' '))
        << QStringList(10, QStringLiteral("1000d2")).join(QLatin1Char('+'));
}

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
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("words");

    QTest::newRow("keeps more than rolled") << "4d6kh7" << 6 << "keeps 7 of 4 dice";
    QTest::newRow("no sides") << "2d0" << 3 << "a die needs at least one side";
    QTest::newRow("two signs") << "d20++3" << 5 << "a term is missing after '+'";
    QTest::newRow("too many dice in a term") << "1001d6" << 1 << "at most 1000 dice per term";
    QTest::newRow("empty") << "" << 1 << "the expression is empty";
    QTest::newRow("blanks only") << "  \t " << 1 << "the expression is empty";
    QTest::newRow("ends in a sign") << "d20+" << 5 << "a term is missing after '+'";
    QTest::newRow("ends in a sign and blanks") << "d20 - " << 6 << "a term is missing after '-'";
    QTest::newRow("a sign alone") << "-" << 2 << "a term is missing after '-'";
    QTest::newRow("positions count the blanks") << "2 d 0" << 5 << "a die needs at least one side";
    QTest::newRow("no dice") << "0d6" << 1 << "a term needs at least one die";
    QTest::newRow("sides missing") << "4d" << 3 << "the sides are missing after 'd'";
    QTest::newRow("sides not a number") << "4dx" << 3 << "the sides are missing after 'd'";
    QTest::newRow("too many sides") << "d1000001" << 2 << "at most 1000000 sides per die";
    QTest::newRow("huge sides") << "d99999999999999999999999" << 2
                                << "at most 1000000 sides per die";
    QTest::newRow("keep without side") << "4d6k3" << 5 << "'h' or 'l' must follow 'k'";
    QTest::newRow("drop without side") << "4d6d2" << 5 << "'h' or 'l' must follow 'd'";
    QTest::newRow("keeps none") << "4d6kh0" << 6 << "keeps 0 of 4 dice";
    QTest::newRow("keeps more, lowest") << "2d6kl3" << 6 << "keeps 3 of 2 dice";
    QTest::newRow("drops all") << "4d6dl4" << 6 << "drops 4 of 4 dice";
    QTest::newRow("drops more") << "4d6dh5" << 6 << "drops 5 of 4 dice";
    QTest::newRow("drops the only die") << "d20dl" << 6 << "drops 1 of 1 dice";
    QTest::newRow("two modifiers") << "4d6kh3!" << 7 << "one modifier per dice term";
    QTest::newRow("explode and count") << "6d6!>=5" << 5 << "one modifier per dice term";
    QTest::newRow("comparison without number")
        << "10d10>=" << 8 << "a number is missing after '>='";
    QTest::newRow("comparison with a sign only") << "4dF<-" << 6 << "a number is missing after '<'";
    QTest::newRow("comparison target too large")
        << "2d6>1000000001" << 5 << "a number may be at most 1000000000";
    QTest::newRow("constant too large")
        << "d6+1000000001" << 4 << "a number may be at most 1000000000";
    QTest::newRow("unknown letter") << "2x6" << 2 << "unexpected 'x'";
    QTest::newRow("modifier on a constant") << "3!" << 2 << "unexpected '!'";
    QTest::newRow("operator not supported") << "2d6*2" << 4 << "unexpected '*'";
    QTest::newRow("a letter, not a term") << "d6+x" << 4 << "unexpected 'x'";
    QTest::newRow("beyond the plane of ASCII") << "d6\u00e9" << 3 << "unexpected '\u00e9'";
    QTest::newRow("a surrogate pair is one character") << QString::fromUtf8(
        "\xF0\x9F\x8E\xB2 d6") << 1 << QString::fromUtf8("unexpected '\xF0\x9F\x8E\xB2'");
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
}

void TestDiceExpression::copyLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("line");

    QTest::newRow("keep highest") << "4d6kh3+2" << QList<int> { 5, 3, 1, 6 }
                                  << "4d6kh3+2: 5, 3, [1], 6 = 16";
    QTest::newRow("mixed dice") << "1d8+2d6+3" << QList<int> { 7, 2, 6 }
                                << "1d8+2d6+3: 7 | 2, 6 = 18";
    QTest::newRow("success pool") << "10d10>=8" << QList<int> { 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 }
                                  << "10d10>=8: 9, 3, 8, 10, 1, 7, 2, 8, 5, 6 = 4";
    QTest::newRow("explosion") << "d6!+1" << QList<int> { 6, 4 } << "d6!+1: 6!, 4 = 11";
    QTest::newRow("explosions in a row")
        << "2d4!" << QList<int> { 4, 4, 1, 3 } << "2d4!: 4!, 4!, 1, 3 = 12";
    QTest::newRow("Fate") << "4dF" << QList<int> { 1, 0, -1, 1 } << "4dF: +1, 0, -1, +1 = 1";
    QTest::newRow("first of equal highest dropped")
        << "4d6dh1" << QList<int> { 6, 2, 6, 3 } << "4d6dh1: [6], 2, 6, 3 = 11";
    QTest::newRow("first of equal lowest dropped")
        << "4d6kh3" << QList<int> { 2, 5, 2, 2 } << "4d6kh3: [2], 5, 2, 2 = 9";
    QTest::newRow("keep lowest of equals")
        << "4d6kl2" << QList<int> { 3, 1, 3, 1 } << "4d6kl2: [3], 1, [3], 1 = 2";
    QTest::newRow("subtracted term as drawn, blanks removed")
        << "2d6 - 1d4" << QList<int> { 3, 4, 2 } << "2d6-1d4: 3, 4 | 2 = 5";
    QTest::newRow("leading minus") << "-d4+10" << QList<int> { 3 } << "-d4+10: 3 = 7";
    QTest::newRow("no dice") << "3 + 4" << QList<int> {} << "3+4 = 7";
    QTest::newRow("Fate pool") << "3dF>=0" << QList<int> { -1, 0, 1 } << "3dF>=0: -1, 0, +1 = 2";
}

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

void TestDiceExpression::rollsDrawOnceForEachDieInOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sides");

    QTest::newRow("terms in order") << "2d6+d20-3d4" << QList<int> { 6, 6, 20, 4, 4, 4 };
    QTest::newRow("keep draws every die") << "4d6kh3" << QList<int> { 6, 6, 6, 6 };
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
    RandomState = 20260815u;
    const TExpressionRoll roll = RollExpression(expression);
    const std::uint32_t after = RandomState;

    RandomState = 20260815u;
    std::vector<std::int32_t> expected;
    for (int side : sides)
        expected.push_back(std::int32_t(RollDie(std::uint32_t(side))));
    QCOMPARE(roll.Draws(), expected);
    QCOMPARE(after, RandomState);
    QCOMPARE(roll.Total, ScoreExpression(expression, expected).Total);
}

void TestDiceExpression::sameSeedSameRoll()
{
    const TDiceExpression expression = Parsed(QStringLiteral("3d6!+4dF+2d20kh1+10d10>=8"));
    RandomState = 7u;
    const TExpressionRoll first = RollExpression(expression);
    RandomState = 7u;
    const TExpressionRoll second = RollExpression(expression);
    QCOMPARE(ExpressionRollLine(expression, first), ExpressionRollLine(expression, second));
    for (std::int32_t value : first.Terms[1].Values)
        QVERIFY(value >= -1 && value <= 1);
}

void TestDiceExpression::explosionsStopAtTheCap()
{
    // A one-sided die always shows its highest: the die and its 100 extra
    // rolls, then the next term takes the next draw.
    const TDiceExpression expression = Parsed(QStringLiteral("d1!+d6"));
    RandomState = 99u;
    const TExpressionRoll roll = RollExpression(expression);
    QCOMPARE(roll.Terms[0].Values.size(), std::size_t(MaxExplosions + 1));
    QCOMPARE(std::count(roll.Terms[0].Exploded.begin(), roll.Terms[0].Exploded.end(), true),
        std::ptrdiff_t(MaxExplosions));
    QVERIFY(!roll.Terms[0].Exploded.back());

    RandomState = 99u;
    for (std::uint32_t i = 0; i <= MaxExplosions; ++i)
        RollDie(1);
    QCOMPARE(roll.Terms[1].Values, std::vector<std::int32_t> { std::int32_t(RollDie(6)) });
    QCOMPARE(roll.Total, 101 + roll.Terms[1].Values[0]);
}

void TestDiceExpression::diceForStatistics()
{
    const TDiceExpression expression = Parsed(QStringLiteral("2d6kh1+dF+d%!-3"));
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
    const QString alphabet = QStringLiteral("0123456789dDkKhHlLfF%!<>=+- \t0019xé\u00a0");
    const QStringList seeds { QStringLiteral("4d6kh3+2"), QStringLiteral("10d10>=8"),
        QStringLiteral("d20!-1d4"), QStringLiteral("1000d6+1000d6"), QStringLiteral("4dF<=-1") };
    QRandomGenerator random(20261214u);
    int valid = 0;
    for (int round = 0; round < 40000; ++round) {
        QString text;
        if (round % 2 == 0) {
            const int length = int(random.bounded(24));
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(alphabet.size())));
        } else {
            text = seeds.at(int(random.bounded(seeds.size())));
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = int(random.bounded(text.size() + 1));
                const QChar c = round % 7 == 0 ? QChar(char16_t(random.bounded(0x20, 0xd7ff)))
                                               : alphabet.at(int(random.bounded(alphabet.size())));
                if (random.bounded(2) && at < text.size())
                    text.remove(at, 1);
                else
                    text.insert(at, c);
            }
        }

        const TParsedExpression parsed = ParseDiceExpression(text);
        if (!parsed.IsValid()) {
            QVERIFY2(parsed.Error.Position >= 1 && parsed.Error.Position <= text.size() + 1,
                qPrintable(text));
            QVERIFY2(!parsed.Error.Words.isEmpty(), qPrintable(text));
            continue;
        }
        ++valid;
        const TDiceExpression &expression = *parsed.Expression;
        QVERIFY2(expression.DiceCount() <= MaxExpressionDice, qPrintable(text));
        for (const TExpressionTerm &term : expression.Terms) {
            QVERIFY(!term.IsDice || (term.Count >= 1 && term.Count <= MaxTermDice));
            QVERIFY(!term.IsDice || (term.Sides >= 1 && term.Sides <= MaxDieSides));
            QVERIFY(term.IsDice || term.Constant <= MaxExpressionNumber);
            QVERIFY(term.KeptCount() >= 1);
        }
        const TExpressionRoll roll = RollExpression(expression);
        QVERIFY(ExpressionRollLine(expression, roll).startsWith(expression.Text));
        const TOddsWork work = EstimateOddsWork(expression);
        QVERIFY(work.MinTotal <= roll.Total && roll.Total <= work.MaxTotal);
    }
    // The texts reach the valid part of the language often enough to count.
    QVERIFY2(valid > 4000, qPrintable(QString::number(valid)));
}

QTEST_GUILESS_MAIN(TestDiceExpression)
#include "tst_diceexpression.moc"
