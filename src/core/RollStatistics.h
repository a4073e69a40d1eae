#pragma once

#include "AppendOnlyBlocks.h"
#include "DiceExpression.h"
#include "OddsControl.h"
#include "RollEngine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TOddsCache;
class TRollRecordStore;

// Are the dice fair, or was it luck? The figures of a run of rolls, kept up
// to date one roll at a time:
// - the dice: how often each face of each kind of die came up, with
//   Pearson's chi-squared test against a fair die;
// - the luck: where each roll's total lies in its own exact distribution
//   (its mid-percentile), and how unusual the mean of those is.

// A kind of die: its sides, or FateDie for the dice that show -1, 0 or +1.
constexpr std::int32_t FateDie = -1;
// Faces are counted for dice of up to this many sides; larger dice still
// count in the luck.
constexpr std::int32_t MaxTabledSides = 100;
// Below this many dice expected per face the chi-squared distribution is too
// rough an approximation for the test to mean anything.
constexpr double MinExpectedPerFace = 5;
// Below this many rolls with exact odds the luck test gives no verdict: the
// mean of a handful of percentiles swings too widely for its p to mean
// anything to a reader, who would read "consistent" as "fair".
constexpr std::size_t MinLuckRolls = 10;
// A p below this is called unusual.
constexpr double UnusualBelow = 0.01;

// One die as drawn: its kind and the face it shows.
struct TDrawnDie
{
    std::int32_t Kind = 6;
    std::int32_t Value = 1;
};

// "d20", or "dF" for a Fate die.
QString DieKindName(std::int32_t Kind);

// The chances of every total of a set-up, from MinTotal up.
struct TTotalOdds
{
    std::int64_t MinTotal = 0;
    std::vector<double> Probabilities;
};

// Rolls with equal keys share their caption and their odds, which are worked
// out when first needed and kept in the run's odds cache while it has room. A roll of the main
// window's kind is keyed by its request; any other roll (an expression) by its text, with the
// request left empty.
struct TSetUpKey
{
    TRollRequest Request { 0, 0, 0, imNone };
    QString Expression;

    bool operator==(const TSetUpKey &other) const;
};

struct TSetUpKeyHash
{
    std::size_t operator()(const TSetUpKey &Key) const;
};

// The text of Key, different for every key.
QString SetUpKeyText(const TSetUpKey &Key);

// What is known of a set-up: the words a roll of it is shown with, and the
// exact odds of its totals, or none when they are too costly to work out.
// With OddsLater the odds are being worked out elsewhere and come to
// TRunStatistics::ProvideOdds.
struct TSetUpInfo
{
    QString Caption;
    std::optional<TTotalOdds> Odds;
    bool OddsLater = false;
};

// A set-up's odds, worked out away from the rolls; empty when they are too
// costly, or when Control was cancelled.
using TSetUpOddsWork = std::function<std::optional<TTotalOdds>(TOddsControl &Control)>;

// The chance of a chi-squared at least this large from a fair source, from
// the regularized upper incomplete gamma function Q(df / 2, x / 2).
double ChiSquaredPValue(double ChiSquared, int DegreesOfFreedom);

// The two-sided chance of a standard normal at least |Z| from 0.
double TwoSidedNormalPValue(double Z);

// Pearson's test of one kind of die.
struct TFairnessTest
{
    bool TooFew = true; // fewer than MinExpectedPerFace dice expected per face
    double ChiSquared = 0;
    int DegreesOfFreedom = 0;
    double P = 1;
};

// How often each face of one kind of die came up.
struct TFaceTable
{
    std::int32_t Kind = 6;
    std::int32_t FirstFace = 1; // -1 for a Fate die
    std::vector<std::uint64_t> Counts; // Counts[i]: face FirstFace + i
    std::uint64_t Dice = 0;

    double Expected() const { return Counts.empty() ? 0.0 : double(Dice) / double(Counts.size()); }
    TFairnessTest Test() const;
};

// The mid-percentile of every total of a set-up, P(total < t) + P(total = t)
// / 2, and the variance of a roll's mid-percentile under fair dice.
struct TLuckScale
{
    std::int64_t MinTotal = 0;
    std::vector<double> MidPercentiles;
    double Variance = 0;

    explicit TLuckScale(const TTotalOdds &Odds);
    // NaN for a total the odds do not allow.
    double MidPercentile(std::int64_t Total) const;
};

// The run's luck: the mean mid-percentile over the rolls with exact odds,
// and the z-score of that mean under fair dice, where each roll's
// mid-percentile has mean 1/2 and variance (1 - sum of p^3) / 12.
struct TLuckTest
{
    std::size_t Rolls = 0; // with exact odds
    double Mean = 0.5;
    double Z = 0;
    double P = 1;
    bool Possible = false; // false with no roll whose total could vary
    bool TooFew = true; // fewer than MinLuckRolls rolls with exact odds
};

// Consecutive rolls taken together for a chart of the whole run: the range
// of their mid-percentiles and the run's mean as it stood after the last of
// them.
struct TRollSpan
{
    double Low = 2; // above High while no roll of the span has exact odds
    double High = -1;
    double Sum = 0; // of the mid-percentiles of every roll up to the span's end
    std::uint64_t Counted = 0; // rolls with exact odds up to the span's end

    bool HasPercentiles() const { return High >= Low; }
};

class TRunStatistics
{
public:
    struct TRoll
    {
        std::uint32_t SetUp; // index into the set-ups
        std::int64_t Total;
        double Percentile; // NaN without exact odds
    };

    enum TOddsState {
        osWaiting, // being worked out; its rolls wait to count in the luck
        osKnown, // worked out, and kept in the odds cache while it has room
        osNone // too costly: its rolls never count in the luck
    };

    struct TSetUp
    {
        TSetUpKey Key;
        QString Caption;
        TOddsState OddsState = osNone;
        // The mid-percentiles, owned by the odds cache: they go when the
        // cache needs their room, and are worked out again for the next
        // roll of the set-up.
        std::weak_ptr<const TLuckScale> Scale;
        double Variance = 0; // of a roll's mid-percentile, once known
        // The rolls, by index, that wait for the odds.
        std::vector<std::size_t> Waiting;
    };

    // Describes a set-up when a roll of it comes in and its odds are not at
    // hand: the first time, and when the cache has dropped them.
    using TDescriber = std::function<TSetUpInfo()>;

    // Runs Work away from the caller and hands its result to ProvideOdds of
    // the same statistics, on their own thread, later.
    using TOddsAsker = std::function<void(const TSetUpKey &Key, TSetUpOddsWork Work)>;

    explicit TRunStatistics(TOddsCache *Cache = nullptr);

    // From now on the odds of the set-ups added by their request or their
    // expression are asked of Asker instead of worked out at once; a roll
    // counts in the luck once its odds have come.
    void SetOddsAsker(TOddsAsker Asker) { FAsker = std::move(Asker); }
    // The odds of Key, asked for by a describer with OddsLater: every roll
    // that waits for them counts in the luck now. Nothing for a set-up that
    // does not wait for odds.
    void ProvideOdds(const TSetUpKey &Key, const std::optional<TTotalOdds> &Odds);
    // Rolls of set-ups whose odds have not come yet.
    std::size_t WaitingRolls() const;

    // Adds one roll: every die it drew (left-out dice too), its total and its
    // set-up. Describe is called only when the set-up's odds are not at hand.
    void Add(const TSetUpKey &Key, std::int64_t Total, const std::vector<TDrawnDie> &Dice,
        const TDescriber &Describe);
    // A roll of the main window's kind, described by its request.
    void Add(
        const TRollRequest &Request, const std::vector<std::uint32_t> &Values, std::uint32_t Total);
    // A roll of a dice expression, keyed by its text; Fate dice count as
    // FateDie.
    void AddExpression(const TDiceExpression &Expression, const TExpressionRoll &Roll);
    // The rolls of History from entry Size() on, of either kind.
    void CatchUp(const TRollRecordStore &History);
    void Clear();

    std::size_t Size() const { return FRolls.size(); }
    // Kept in blocks: a roll added never moves the others.
    const TAppendOnlyBlocks<TRoll> &Rolls() const { return FRolls; }
    const TSetUp &SetUp(std::size_t Index) const { return FSetUps[Index]; }
    std::size_t SetUpCount() const { return FSetUps.size(); }
    const TSetUp &SetUpOfRoll(std::size_t Roll) const { return FSetUps[FRolls[Roll].SetUp]; }

    // The face tables by kind: the Fate dice first, then by sides.
    std::vector<const TFaceTable *> FaceTables() const;
    const TFaceTable *FaceTable(std::int32_t Kind) const;

    TLuckTest Luck() const;
    // Rolls of the highest and the lowest mid-percentile, the earliest of
    // equals; nullopt while no roll has exact odds.
    std::optional<std::size_t> Luckiest() const { return FLuckiest; }
    std::optional<std::size_t> Unluckiest() const { return FUnluckiest; }

    // The rolls in spans of SpanRolls() each, oldest first, the last one
    // perhaps shorter; never more than MaxSpans of them, so that a chart of
    // any number of rolls is drawn from a bounded number of spans. Whenever
    // one more would be needed, neighbours are joined in pairs and the spans
    // grow twice as long.
    static constexpr std::size_t MaxSpans = 4096;
    const std::vector<TRollSpan> &Spans() const { return FSpans; }
    std::size_t SpanRolls() const { return FSpanRolls; }

private:
    std::uint32_t SetUpIndex(const TSetUpKey &Key, const TDescriber &Describe);
    // The set-up's odds when they are at hand, asked for again when the
    // cache has dropped them.
    std::shared_ptr<const TLuckScale> ScaleOf(std::uint32_t SetUp, const TDescriber &Describe);
    void TakeInfo(std::uint32_t SetUp, TSetUpInfo Info);
    // Makes the set-up's scale, keeps it in the cache and gives it to the
    // rolls that waited for it.
    void KeepScale(std::uint32_t SetUp, const TTotalOdds &Odds);
    TFaceTable *Table(std::int32_t Kind);
    void Count(TFaceTable &Table, std::int32_t Value);
    void AddRoll(std::uint32_t SetUp, std::int64_t Total, const TDescriber &Describe);
    // Takes roll Index into the luck and the spans, rolls before it taken.
    void CountLuck(std::size_t Index);
    // The luck and the spans again from the rolls, after odds came late.
    void Recount();
    void ResetLuck();
    void JoinSpans();

    TOddsCache *FCache;
    TOddsAsker FAsker;
    // The odds just worked out, held until the roll that needed them has
    // them, should they be too large for the cache to keep.
    std::shared_ptr<const TLuckScale> FHeldScale;
    std::vector<TSetUp> FSetUps;
    std::unordered_map<TSetUpKey, std::uint32_t, TSetUpKeyHash> FSetUpIndex;
    // Slot 0 for the Fate dice, slot s for dice of s sides; made on first use.
    std::vector<std::optional<TFaceTable>> FTables;
    TAppendOnlyBlocks<TRoll> FRolls;
    std::vector<TRollSpan> FSpans;
    std::size_t FSpanRolls = 1;
    double FPercentileSum = 0;
    double FVarianceSum = 0;
    std::size_t FLuckRolls = 0;
    std::optional<std::size_t> FLuckiest;
    std::optional<std::size_t> FUnluckiest;
};

// The odds of a request in the statistics' terms, and its caption.
TSetUpInfo DescribeRequest(const TRollRequest &Request);
// The same of an expression: its text and its exact odds, when they can be
// worked out.
TSetUpInfo DescribeExpression(const TDiceExpression &Expression);
// The odds alone, for a thread of their own; stopped by Control.
std::optional<TTotalOdds> RequestTotalOdds(const TRollRequest &Request);
std::optional<TTotalOdds> ExpressionTotalOdds(
    const TDiceExpression &Expression, TOddsControl *Control);

// p with two significant digits: "0.41", "0.0033", "0.050", "1.0"; below
// 0.0001 in exponent form, "1.2e-07".
QString PValueText(double P);

// The plain words for a test's p: "Consistent with fair dice (p = 0.41)",
// or below 0.01 "Unusual: with fair dice, about 1 run in 303 looks like this
// (p = 0.0033)".
QString FairnessWords(double P);

// A number for the copied text: '.' point, whole numbers without one, others
// with up to six decimals ("2.5", "22.625", "16.666667").
QString StatisticsNumberText(double Value);

// The figures as tab-separated text: the line "die<TAB>face<TAB>count<TAB>
// expected" and one line per face of every face table; the line "roll<TAB>
// total<TAB>percentile" and one line per roll, oldest first, the percentile
// in percent; then summary lines, each starting with a word. Lines end in
// '\n'.
QString StatisticsText(const TRunStatistics &Statistics);
