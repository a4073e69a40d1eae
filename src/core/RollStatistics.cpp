/*
 * Keeps the running figures of a run of rolls: how often each face of each die kind came up,
 * tested with Pearson's chi-squared, and the luck, built from where each roll's total falls in its
 * set-up's exact distribution of totals. Each roll comes in through Add, AddExpression or a
 * CatchUp replay. It is mapped to a set-up index, its dice are counted into face tables made on
 * first use, and AddRoll and CountLuck fold its mid-percentile into running sums and chart spans.
 * Odds come either at once from a describer or later through ProvideOdds, which fills in the
 * waiting rolls and recounts the luck from the first roll. The luck scales live in a shared odds
 * cache while set-ups hold only weak pointers, so a dropped scale is rebuilt on the set-up's next
 * roll.
 */
#include "RollStatistics.h"

#include "ExpressionOdds.h"
#include "OddsCache.h"
#include "RollLine.h"
#include "RollOdds.h"
#include "RollRecordStore.h"

#include <QHashFunctions>

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>

namespace {

// Marks a roll without exact odds; CountLuck and the text output test for it with isnan.
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

std::size_t TableSlot(std::int32_t Kind)
{
    // Sided dice start at 2 sides, so slot 0 is free for Fate dice, and FaceTables then lists the
    // Fate table before every sided one.
    return Kind == FateDie ? 0 : std::size_t(Kind);
}

QString ScaleCacheKey(const TSetUpKey &Key)
{
    // SetUpKeyText differs for every key, so a scale found under this name belongs to exactly this
    // set-up.
    return QStringLiteral("luck ") + SetUpKeyText(Key);
}

std::size_t ScaleBytes(const TLuckScale &Scale)
{
    // The size given to the cache: the struct plus the percentile buffer, counted by its capacity
    // rather than its length.
    return sizeof Scale + Scale.MidPercentiles.capacity() * sizeof(double);
}

bool Tabled(std::int32_t Kind)
{
    // A die of one face cannot be unfair.
    return Kind == FateDie || (Kind >= 2 && Kind <= MaxTabledSides);
}

} // namespace

QString DieKindName(std::int32_t Kind)
{
    return Kind == FateDie ? QStringLiteral("dF") : QStringLiteral("d") + QString::number(Kind);
}

bool TSetUpKey::operator==(const TSetUpKey &other) const
{
    return Request.DiceSides == other.Request.DiceSides
        && Request.DiceCount == other.Request.DiceCount
        && Request.TotalAdjust == other.Request.TotalAdjust
        && Request.IgnoreMode == other.Request.IgnoreMode && Expression == other.Expression;
}

std::size_t TSetUpKeyHash::operator()(const TSetUpKey &Key) const
{
    // Hashes exactly the fields operator== compares, so equal keys always hash alike.
    return qHashMulti(0, Key.Request.DiceSides, Key.Request.DiceCount, Key.Request.TotalAdjust,
        int(Key.Request.IgnoreMode), Key.Expression);
}

QString SetUpKeyText(const TSetUpKey &Key)
{
    // The two prefixes keep an expression key and a request key from ever producing the same text.
    if (!Key.Expression.isEmpty())
        return QStringLiteral("expression ") + Key.Expression;
    return QStringLiteral("request %1 %2 %3 %4")
        .arg(Key.Request.DiceSides)
        .arg(Key.Request.DiceCount)
        .arg(Key.Request.TotalAdjust)
        .arg(int(Key.Request.IgnoreMode));
}

double ChiSquaredPValue(double ChiSquared, int DegreesOfFreedom)
{
    if (DegreesOfFreedom <= 0)
        return 1;
    // Written as !(x > 0) so that a NaN statistic also gives p = 1.
    if (!(ChiSquared > 0))
        return 1;
    // Upper tail of chi-squared with df degrees of freedom; for example df 5 and chi-squared 11.07
    // give about 0.05.
    return boost::math::gamma_q(DegreesOfFreedom / 2.0, ChiSquared / 2.0);
}

double TwoSidedNormalPValue(double Z)
{
    // P(|N| >= |z|) = erfc(|z| / sqrt 2), without the cancellation of
    // 1 - erf in the far tails.
    return std::erfc(std::fabs(Z) / std::sqrt(2.0));
}

TFairnessTest TFaceTable::Test() const
{
    TFairnessTest test;
    test.DegreesOfFreedom = int(Counts.size()) - 1;
    const double expected = Expected();
    // For example, a d6 with 29 dice expects 4.83 per face and is too few; at 30 dice it expects 5
    // and the test runs.
    test.TooFew = Counts.size() < 2 || expected < MinExpectedPerFace;
    if (test.TooFew)
        return test;
    double sum = 0;
    for (std::uint64_t count : Counts) {
        const double deviation = double(count) - expected;
        // For example, 60 d6 dice with counts 15, 5, 10, 10, 10, 10 give (25 + 25) / 10 = 5.
        sum += deviation * deviation / expected;
    }
    test.ChiSquared = sum;
    test.P = ChiSquaredPValue(sum, test.DegreesOfFreedom);
    return test;
}

TLuckScale::TLuckScale(const TTotalOdds &Odds)
    : MinTotal(Odds.MinTotal)
{
    MidPercentiles.reserve(Odds.Probabilities.size());
    double below = 0;
    double cubes = 0;
    // For example, odds {0.25, 0.5, 0.25} give mid-percentiles 0.125, 0.5 and 0.875; the sum of
    // cubes is 0.15625, so the variance is 0.0703125.
    for (double p : Odds.Probabilities) {
        MidPercentiles.push_back(below + p / 2);
        below += p;
        cubes += p * p * p;
    }
    // A mid-percentile takes the value P(< t) + p_t / 2 with chance p_t;
    // summed over the totals its variance comes to (1 - sum p_t^3) / 12.
    Variance = std::max(0.0, (1 - cubes) / 12);
}

double TLuckScale::MidPercentile(std::int64_t Total) const
{
    // A total below MinTotal or past the last probability gives NaN, which keeps the roll out of
    // the luck.
    if (Total < MinTotal || Total - MinTotal >= std::int64_t(MidPercentiles.size()))
        return NotANumber;
    return MidPercentiles[std::size_t(Total - MinTotal)];
}

std::optional<TTotalOdds> RequestTotalOdds(const TRollRequest &Request)
{
    if (!OddsAvailable(Request))
        return std::nullopt;
    // The request's probabilities are copied into doubles, in order, from its MinTotal up.
    const TRollOdds odds = ComputeRollOdds(Request);
    TTotalOdds total;
    total.MinTotal = odds.MinTotal;
    total.Probabilities.assign(odds.Probabilities.begin(), odds.Probabilities.end());
    return total;
}

TSetUpInfo DescribeRequest(const TRollRequest &Request)
{
    TSetUpInfo info;
    info.Caption = RollSetUpText(Request);
    info.Odds = RequestTotalOdds(Request);
    return info;
}

TRunStatistics::TRunStatistics(TOddsCache *Cache)
    : FCache(Cache ? Cache : &RunOddsCache())
{
}

std::uint32_t TRunStatistics::SetUpIndex(const TSetUpKey &Key, const TDescriber &Describe)
{
    const auto found = FSetUpIndex.find(Key);
    if (found != FSetUpIndex.end())
        return found->second;
    TSetUp setUp;
    setUp.Key = Key;
    // Set-ups are only ever appended, so an index stays valid for as long as the rolls that store
    // it.
    const auto index = std::uint32_t(FSetUps.size());
    FSetUps.push_back(std::move(setUp));
    FSetUpIndex.emplace(Key, index);
    TakeInfo(index, Describe());
    return index;
}

void TRunStatistics::TakeInfo(std::uint32_t SetUp, TSetUpInfo Info)
{
    TSetUp &setUp = FSetUps[SetUp];
    setUp.Caption = std::move(Info.Caption);
    // OddsLater takes precedence over any Odds. Odds at hand make the set-up osKnown through
    // KeepScale; with neither, the set-up is osNone and its rolls never count in the luck.
    if (Info.OddsLater)
        setUp.OddsState = osWaiting;
    else if (Info.Odds)
        KeepScale(SetUp, *Info.Odds);
    else
        setUp.OddsState = osNone;
}

void TRunStatistics::KeepScale(std::uint32_t SetUp, const TTotalOdds &Odds)
{
    TSetUp &setUp = FSetUps[SetUp];
    // The set-up keeps only a weak pointer to the scale and the cache owns it; its Variance is
    // copied out so the luck sums need no scale after eviction.
    auto scale = std::make_shared<const TLuckScale>(Odds);
    setUp.OddsState = osKnown;
    setUp.Variance = scale->Variance;
    setUp.Scale = scale;
    // Rolls that waited for these odds take them now, even when they are
    // too large for the cache to keep.
    for (std::size_t roll : setUp.Waiting) {
        TRoll late = FRolls[roll];
        late.Percentile = scale->MidPercentile(late.Total);
        FRolls.Set(roll, late);
    }
    setUp.Waiting.clear();
    // Keeps the scale alive until AddRoll or ProvideOdds has used it, even if the cache declines
    // to hold it.
    FHeldScale = scale;
    FCache->Insert(
        ScaleCacheKey(setUp.Key), std::shared_ptr<const TLuckScale>(scale), ScaleBytes(*scale));
}

std::shared_ptr<const TLuckScale> TRunStatistics::ScaleOf(
    std::uint32_t SetUp, const TDescriber &Describe)
{
    TSetUp &setUp = FSetUps[SetUp];
    // With odds waiting or unavailable there is no scale, and the roll gets NaN.
    if (setUp.OddsState != osKnown)
        return nullptr;
    if (auto scale = setUp.Scale.lock())
        return scale;
    if (auto scale = FCache->Find<TLuckScale>(ScaleCacheKey(setUp.Key))) {
        setUp.Scale = scale;
        return scale;
    }
    // Dropped from the cache: worked out again, at once or later.
    const QString caption = setUp.Caption;
    TakeInfo(SetUp, Describe());
    setUp.Caption = caption;
    return setUp.Scale.lock();
}

void TRunStatistics::ProvideOdds(const TSetUpKey &Key, const std::optional<TTotalOdds> &Odds)
{
    const auto found = FSetUpIndex.find(Key);
    // A key that was never seen, or a set-up that is not waiting (for example on a second answer),
    // is ignored.
    if (found == FSetUpIndex.end() || FSetUps[found->second].OddsState != osWaiting)
        return;
    TSetUp &setUp = FSetUps[found->second];
    if (Odds) {
        KeepScale(found->second, *Odds);
    } else {
        // Without odds the waiting rolls keep their NaN percentiles.
        setUp.OddsState = osNone;
        setUp.Waiting.clear();
    }
    FHeldScale.reset();
    // Rolls already counted have just gained percentiles, so the sums, the spans and the luckiest
    // and unluckiest rolls are all rebuilt from the first roll.
    Recount();
}

std::size_t TRunStatistics::WaitingRolls() const
{
    std::size_t waiting = 0;
    for (const TSetUp &setUp : FSetUps)
        waiting += setUp.Waiting.size();
    return waiting;
}

TFaceTable *TRunStatistics::Table(std::int32_t Kind)
{
    if (!Tabled(Kind))
        return nullptr;
    const std::size_t slot = TableSlot(Kind);
    // New slots start as empty optionals; the first d20, for example, grows the vector to 21
    // slots.
    if (FTables.size() <= slot)
        FTables.resize(slot + 1);
    if (!FTables[slot]) {
        TFaceTable table;
        table.Kind = Kind;
        // A Fate die shows -1, 0 or +1: three counts, starting at face -1.
        table.FirstFace = Kind == FateDie ? -1 : 1;
        table.Counts.assign(Kind == FateDie ? 3 : std::size_t(Kind), 0);
        FTables[slot] = std::move(table);
    }
    return &*FTables[slot];
}

void TRunStatistics::Count(TFaceTable &Table, std::int32_t Value)
{
    // Worked out in 64 bits so the subtraction cannot overflow. A face outside the table, such as
    // 7 on a d6, is dropped and left out of Dice, so Expected stays at Dice divided by the number
    // of faces.
    const std::int64_t face = std::int64_t(Value) - Table.FirstFace;
    if (face < 0 || face >= std::int64_t(Table.Counts.size()))
        return;
    ++Table.Counts[std::size_t(face)];
    ++Table.Dice;
}

void TRunStatistics::AddRoll(std::uint32_t SetUp, std::int64_t Total, const TDescriber &Describe)
{
    const std::shared_ptr<const TLuckScale> scale = ScaleOf(SetUp, Describe);
    // The local pointer now holds the scale, so the temporary hold can end.
    FHeldScale.reset();
    const double percentile = scale ? scale->MidPercentile(Total) : NotANumber;
    const std::size_t index = FRolls.size();
    FRolls.push_back({ SetUp, Total, percentile });
    // Remembered so that KeepScale can fill in the percentile once the odds arrive.
    if (FSetUps[SetUp].OddsState == osWaiting)
        FSetUps[SetUp].Waiting.push_back(index);
    CountLuck(index);
}

void TRunStatistics::CountLuck(std::size_t Index)
{
    // A new span starts at every multiple of FSpanRolls. For example, with spans of 1 roll, roll
    // 4096 finds 4096 spans; they are joined into 2048 spans of 2 rolls, and roll 4096 opens span
    // 2049.
    if (Index % FSpanRolls == 0) {
        if (FSpans.size() == MaxSpans)
            JoinSpans();
        if (Index % FSpanRolls == 0)
            FSpans.emplace_back();
    }
    // Sum and Counted are cumulative, so Sum / Counted is the run's mean as it stood at the end of
    // the span, however often spans were joined.
    TRollSpan &span = FSpans.back();
    const TRoll &roll = FRolls[Index];
    const double percentile = roll.Percentile;
    if (!std::isnan(percentile)) {
        FPercentileSum += percentile;
        FVarianceSum += FSetUps[roll.SetUp].Variance;
        ++FLuckRolls;
        span.Low = std::min(span.Low, percentile);
        span.High = std::max(span.High, percentile);
        // The strict comparisons keep the earliest of equal percentiles.
        if (!FLuckiest || percentile > FRolls[*FLuckiest].Percentile)
            FLuckiest = Index;
        if (!FUnluckiest || percentile < FRolls[*FUnluckiest].Percentile)
            FUnluckiest = Index;
    }
    // Updated even for a roll without odds, so the span's cumulative figures are current to its
    // last roll.
    span.Sum = FPercentileSum;
    span.Counted = FLuckRolls;
}

void TRunStatistics::Recount()
{
    // Rare, once per set-up whose odds come late, and linear in the rolls.
    ResetLuck();
    for (std::size_t i = 0; i < FRolls.size(); ++i)
        CountLuck(i);
}

void TRunStatistics::ResetLuck()
{
    FSpans.clear();
    // Back to spans of one roll, so the replay builds and joins them exactly as the first pass
    // did.
    FSpanRolls = 1;
    FPercentileSum = 0;
    FVarianceSum = 0;
    FLuckRolls = 0;
    FLuckiest.reset();
    FUnluckiest.reset();
}

void TRunStatistics::JoinSpans()
{
    // Only when the run has doubled since the last time, so a roll pays for
    // this a bounded amount on average.
    const std::size_t half = FSpans.size() / 2;
    // Span i is written only after spans 2i and 2i + 1 have been read, and i is never above 2i, so
    // no span is overwritten before it is used. MaxSpans is even, so no span is left unpaired.
    for (std::size_t i = 0; i < half; ++i) {
        const TRollSpan &first = FSpans[2 * i];
        const TRollSpan &second = FSpans[2 * i + 1];
        TRollSpan joined;
        joined.Low = std::min(first.Low, second.Low);
        joined.High = std::max(first.High, second.High);
        // The pair ends with the second span, so the joined span takes its cumulative figures.
        joined.Sum = second.Sum;
        joined.Counted = second.Counted;
        FSpans[i] = joined;
    }
    FSpans.resize(half);
    FSpanRolls *= 2;
}

void TRunStatistics::Add(const TSetUpKey &Key, std::int64_t Total,
    const std::vector<TDrawnDie> &Dice, const TDescriber &Describe)
{
    const std::uint32_t setUp = SetUpIndex(Key, Describe);
    for (const TDrawnDie &die : Dice)
        if (TFaceTable *table = Table(die.Kind))
            Count(*table, die.Value);
    AddRoll(setUp, Total, Describe);
}

void TRunStatistics::Add(
    const TRollRequest &Request, const std::vector<std::uint32_t> &Values, std::uint32_t Total)
{
    TSetUpKey key;
    key.Request = Request;
    // When LeavesDiceOut is false for the mode, the key uses imNone, so requests differing only in
    // such a mode share one set-up and its odds.
    if (!LeavesDiceOut(key.Request.IgnoreMode))
        key.Request.IgnoreMode = imNone;
    // The describer holds key by reference and is called only inside this Add; the work handed to
    // FAsker copies the request, because it runs later.
    const TDescriber describe = [this, &key] {
        if (!FAsker || !OddsAvailable(key.Request))
            return DescribeRequest(key.Request);
        TSetUpInfo info;
        info.Caption = RollSetUpText(key.Request);
        info.OddsLater = true;
        FAsker(key, [request = key.Request](TOddsControl &) { return RequestTotalOdds(request); });
        return info;
    };
    const std::uint32_t setUp = SetUpIndex(key, describe);
    // Checked while DiceSides is still unsigned, before the cast; 0 or 1 side pass here, but Table
    // rejects them.
    const bool tabled = Request.DiceSides <= std::uint32_t(MaxTabledSides);
    if (TFaceTable *table = tabled ? Table(std::int32_t(Request.DiceSides)) : nullptr)
        for (std::uint32_t value : Values)
            Count(*table, std::int32_t(value));
    AddRoll(setUp, Total, describe);
}

void TRunStatistics::CatchUp(const TRollRecordStore &History)
{
    // A history that was emptied starts the figures again.
    if (History.Size() < Size())
        Clear();
    for (std::size_t i = Size(); i < History.Size(); ++i) {
        if (History.IsExpression(i)) {
            AddExpression(History.Expression(i), History.ExpressionResult(i));
            continue;
        }
        const TRollRequest &request = History.Request(i);
        // The total and the kept values are worked out again from the stored draw.
        TRollResult result = ScoreRoll(request, History.Values(i));
        Add(request, result.Values, result.Total);
    }
}

std::optional<TTotalOdds> ExpressionTotalOdds(
    const TDiceExpression &Expression, TOddsControl *Control)
{
    // Control may be null, as it is from DescribeExpression.
    const TExpressionOdds odds = ComputeExpressionOdds(Expression, Control);
    if (!odds.Available)
        return std::nullopt;
    TTotalOdds total;
    total.MinTotal = odds.Odds.MinTotal;
    total.Probabilities.assign(odds.Odds.Probabilities.begin(), odds.Odds.Probabilities.end());
    return total;
}

TSetUpInfo DescribeExpression(const TDiceExpression &Expression)
{
    TSetUpInfo info;
    info.Caption = Expression.Text;
    info.Odds = ExpressionTotalOdds(Expression, nullptr);
    return info;
}

void TRunStatistics::AddExpression(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    TSetUpKey key;
    key.Expression = Expression.Text;
    std::vector<TDrawnDie> dice;
    for (const TExpressionDie &die : ExpressionDice(Expression, Roll)) {
        // "dF", or "d" and the sides; kinds too large for a table count in
        // the luck only, which the tables sort out by themselves.
        const std::int32_t kind = die.Kind == QLatin1String("dF")
            ? FateDie
            : std::int32_t(QStringView(die.Kind).mid(1).toInt());
        dice.push_back(TDrawnDie { kind, die.Value });
    }
    // Unlike the request path, there is no availability check first, so a costly expression is
    // always asked for, and an empty answer from ProvideOdds makes it osNone.
    Add(key, Roll.Total, dice, [this, &key, &Expression] {
        if (!FAsker)
            return DescribeExpression(Expression);
        TSetUpInfo info;
        info.Caption = Expression.Text;
        info.OddsLater = true;
        FAsker(key, [Expression](TOddsControl &control) {
            return ExpressionTotalOdds(Expression, &control);
        });
        return info;
    });
}

void TRunStatistics::Clear()
{
    // The set-ups and their odds stay: they hold for the whole run.
    FTables.clear();
    // Set-ups keep their OddsState, so one still waiting accepts its odds later, but with no rolls
    // to fill in.
    FRolls = {};
    for (TSetUp &setUp : FSetUps)
        setUp.Waiting.clear();
    ResetLuck();
}

std::vector<const TFaceTable *> TRunStatistics::FaceTables() const
{
    std::vector<const TFaceTable *> tables;
    for (const auto &table : FTables)
        if (table)
            tables.push_back(&*table);
    return tables;
}

const TFaceTable *TRunStatistics::FaceTable(std::int32_t Kind) const
{
    const std::size_t slot = TableSlot(Kind);
    // Tabled is checked before the slot is used, so kinds such as 1 or 0, which TableSlot would
    // map to real slots, get nullptr.
    return Tabled(Kind) && slot < FTables.size() && FTables[slot] ? &*FTables[slot] : nullptr;
}

TLuckTest TRunStatistics::Luck() const
{
    TLuckTest test;
    test.Rolls = FLuckRolls;
    // The mean is still worked out when there are too few rolls; StatisticsText decides what to
    // show.
    test.TooFew = FLuckRolls < MinLuckRolls;
    if (FLuckRolls == 0)
        return test;
    test.Mean = FPercentileSum / double(FLuckRolls);
    test.Possible = FVarianceSum > 0;
    if (!test.Possible)
        return test;
    // The mean's variance is the sum of the rolls' variances over n^2, so
    // z = (sum - n / 2) / sqrt(sum of variances).
    test.Z = (FPercentileSum - double(FLuckRolls) / 2) / std::sqrt(FVarianceSum);
    test.P = TwoSidedNormalPValue(test.Z);
    return test;
}

QString PValueText(double P)
{
    // Zero, negative and NaN values all read "0".
    if (!(P > 0))
        return QStringLiteral("0");
    if (P < 0.0001)
        return QString::number(P, 'e', 1);
    // Two significant digits, trailing zeros kept: 0.050, not 0.05.
    int decimals = 1 - int(std::floor(std::log10(P)));
    QString text = QString::number(P, 'f', std::max(decimals, 1));
    // Rounding can carry into one more digit (0.0996 to 0.100).
    const double rounded = text.toDouble();
    // For example, 0.0996 at 3 decimals prints "0.100"; its leading digit has moved up one place,
    // so it is printed again with 2 decimals as "0.10".
    if (rounded > 0 && int(std::floor(std::log10(rounded))) > int(std::floor(std::log10(P))))
        text = QString::number(rounded, 'f', std::max(decimals - 1, 1));
    return text;
}

QString FairnessWords(double P)
{
    const QString p = QStringLiteral("(p = ") + PValueText(P) + QLatin1Char(')');
    // p at or above UnusualBelow counts as consistent.
    if (P >= UnusualBelow)
        return QStringLiteral("Consistent with fair dice ") + p;
    // Past a million billion the count of runs says nothing a reader can
    // picture, and 1 / p would soon run out of digits.
    constexpr double MostRuns = 1e15;
    // The negated test also sends 0 and NaN to this wording.
    if (!(P * MostRuns > 1))
        return QStringLiteral("Unusual: with fair dice, fewer than 1 run in ")
            + QString::number(MostRuns, 'f', 0) + QStringLiteral(" looks like this ") + p;
    // For example, p 0.0033 gives 1 / p ≈ 303.
    return QStringLiteral("Unusual: with fair dice, about 1 run in ")
        + QString::number(std::round(1 / P), 'f', 0) + QStringLiteral(" looks like this ") + p;
}

QString StatisticsNumberText(double Value)
{
    // For example, 16.66666666 gives "16.666667", 2.5 gives "2.5", and -0.0000001 becomes
    // "-0.000000", then "-0", then "0".
    QString text = QString::number(Value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString StatisticsText(const TRunStatistics &Statistics)
{
    const QLatin1Char tab('\t');
    const QLatin1Char newLine('\n');
    QString text = QStringLiteral("die\tface\tcount\texpected\n");
    const std::vector<const TFaceTable *> tables = Statistics.FaceTables();
    for (const TFaceTable *table : tables) {
        const QString name = DieKindName(table->Kind);
        const QString expected = StatisticsNumberText(table->Expected());
        for (std::size_t i = 0; i < table->Counts.size(); ++i)
            text += name + tab + QString::number(table->FirstFace + std::int64_t(i)) + tab
                + QString::number(table->Counts[i]) + tab + expected + newLine;
    }

    text += QStringLiteral("roll\ttotal\tpercentile\n");
    const auto percentText = [](double percentile) {
        // A roll without exact odds leaves its percentile field empty; the others are in percent.
        return std::isnan(percentile) ? QString() : StatisticsNumberText(percentile * 100);
    };
    for (std::size_t i = 0; i < Statistics.Size(); ++i) {
        const TRunStatistics::TRoll &roll = Statistics.Rolls()[i];
        text += Statistics.SetUp(roll.SetUp).Caption + tab + QString::number(roll.Total) + tab
            + percentText(roll.Percentile) + newLine;
    }

    for (const TFaceTable *table : tables) {
        const TFairnessTest test = table->Test();
        text += QStringLiteral("fairness\t") + DieKindName(table->Kind) + tab;
        if (test.TooFew)
            text += QStringLiteral("too few dice for the test") + newLine;
        else
            text += QStringLiteral("chi-squared\t") + StatisticsNumberText(test.ChiSquared)
                + QStringLiteral("\tdegrees of freedom\t") + QString::number(test.DegreesOfFreedom)
                + QStringLiteral("\tp\t") + PValueText(test.P) + tab + FairnessWords(test.P)
                + newLine;
    }
    const TLuckTest luck = Statistics.Luck();
    // With no roll whose total could vary, no luck line is written at all.
    if (luck.Possible && luck.TooFew)
        text += QStringLiteral("luck\ttoo few rolls for the test\n");
    else if (luck.Possible)
        text += QStringLiteral("luck\tmean percentile\t") + StatisticsNumberText(luck.Mean * 100)
            + QStringLiteral("\tz\t") + StatisticsNumberText(luck.Z) + QStringLiteral("\tp\t")
            + PValueText(luck.P) + tab + FairnessWords(luck.P) + newLine;
    const auto rollLine = [&](const QString &word, std::size_t index) {
        const TRunStatistics::TRoll &roll = Statistics.Rolls()[index];
        return word + tab + Statistics.SetUp(roll.SetUp).Caption + tab + QString::number(roll.Total)
            + tab + percentText(roll.Percentile) + newLine;
    };
    // Both lines appear only once some roll has had exact odds.
    if (const auto luckiest = Statistics.Luckiest())
        text += rollLine(QStringLiteral("luckiest"), *luckiest);
    if (const auto unluckiest = Statistics.Unluckiest())
        text += rollLine(QStringLiteral("unluckiest"), *unluckiest);
    return text;
}
