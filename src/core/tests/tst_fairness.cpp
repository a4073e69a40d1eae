// Is it fair? A million dice of every kind through the engine, from a fixed
// seed so that the figures are the same on every run and the test cannot
// flake, with Pearson's chi-squared test against the odds they should have.
#include "RandomSource.h"
#include "RollEngine.h"
#include "RollOdds.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr std::uint32_t Seed = 45907189u; // the worked seed of the generator's checks
constexpr int Dice = 1000000;
// A test at this level fails a fair die once in a thousand seeds.
constexpr double Significance = 0.001;

// The regularized upper incomplete gamma function Q(a, x), by its series
// below a + 1 and its continued fraction above.
double UpperGamma(double a, double x)
{
    if (x <= 0)
        return 1;
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 1000 && std::fabs(term) > std::fabs(sum) * 1e-16; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return 1 - sum * std::exp(logPrefix);
    }
    const double tiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < 1000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        d = std::fabs(d) < tiny ? tiny : d;
        c = b + an / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < 1e-16)
            break;
    }
    return std::exp(logPrefix) * h;
}

// The chance of a chi-squared at least this large from a fair source.
double PValue(double chiSquared, int degreesOfFreedom)
{
    return UpperGamma(degreesOfFreedom / 2.0, chiSquared / 2.0);
}

double ChiSquared(const std::vector<double> &observed, const std::vector<double> &expected)
{
    double sum = 0;
    for (std::size_t i = 0; i < observed.size(); ++i)
        sum += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
    return sum;
}

} // namespace

class TestFairness : public QObject
{
    Q_OBJECT

private slots:
    void pValueOfKnownFigures();
    void everyFaceAsOftenAsTheOthers_data();
    void everyFaceAsOftenAsTheOthers();
    void fourD6LeavingOutTheLowestAsTheOddsSay();
};

void TestFairness::pValueOfKnownFigures()
{
    // Table values of the chi-squared distribution's upper tail.
    QVERIFY(std::fabs(PValue(3.841459, 1) - 0.05) < 1e-6);
    QVERIFY(std::fabs(PValue(16.2662, 3) - 0.001) < 1e-6);
    QVERIFY(std::fabs(PValue(148.2304, 99) - 0.001) < 1e-6);
    QVERIFY(std::fabs(PValue(14.3389, 15) - 0.5) < 1e-4);
    QCOMPARE(PValue(0, 5), 1.0);
}

void TestFairness::everyFaceAsOftenAsTheOthers_data()
{
    QTest::addColumn<std::uint32_t>("sides");
    for (std::uint32_t sides : { 4u, 6u, 8u, 10u, 12u, 20u, 100u })
        QTest::newRow(qPrintable(QStringLiteral("d%1").arg(sides))) << sides;
}

void TestFairness::everyFaceAsOftenAsTheOthers()
{
    QFETCH(std::uint32_t, sides);

    // Ten dice a roll, as a player rolls them.
    RandomState = Seed;
    const TRollRequest request { sides, 10, 0, imNone };
    std::vector<double> observed(sides, 0);
    for (int roll = 0; roll < Dice / 10; ++roll)
        for (std::uint32_t value : MakeRoll(request).Values)
            observed[value - 1] += 1;

    const std::vector<double> expected(sides, double(Dice) / sides);
    const double chiSquared = ChiSquared(observed, expected);
    const int freedom = int(sides) - 1;
    const double p = PValue(chiSquared, freedom);
    qInfo("d%u: %d dice, chi-squared %.2f with %d degrees of freedom, p = %.3f", sides, Dice,
        chiSquared, freedom, p);
    QVERIFY2(p > Significance, qPrintable(QStringLiteral("p = %1").arg(p)));
}

void TestFairness::fourD6LeavingOutTheLowestAsTheOddsSay()
{
    RandomState = Seed;
    const TRollRequest request { 6, 4, 0, imLowest };
    const TRollOdds odds = ComputeRollOdds(request);
    const int rolls = Dice / 4;
    std::vector<double> observed(odds.Probabilities.size(), 0);
    for (int roll = 0; roll < rolls; ++roll)
        observed[MakeRoll(request).Total - odds.MinTotal] += 1;

    std::vector<double> expected;
    for (long double p : odds.Probabilities)
        expected.push_back(double(p) * rolls);
    const double chiSquared = ChiSquared(observed, expected);
    const int freedom = int(expected.size()) - 1;
    const double p = PValue(chiSquared, freedom);
    qInfo("4d6 leaving out the lowest: %d rolls, chi-squared %.2f with %d degrees of freedom, "
          "p = %.3f",
        rolls, chiSquared, freedom, p);
    QVERIFY2(p > Significance, qPrintable(QStringLiteral("p = %1").arg(p)));
}

QTEST_GUILESS_MAIN(TestFairness)
#include "tst_fairness.moc"
