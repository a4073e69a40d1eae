#pragma once

#include "AppendOnlyBlocks.h"
#include "DiceExpression.h"
#include "RollEngine.h"

#include <QHash>
#include <QString>

#include <climits>
#include <cstdint>
#include <vector>

// Every roll of a run, oldest first, in little memory: the request, the
// time and the values, packed into one byte each while the die has at most
// 255 sides. The marks and the total are scored again when asked for, by
// the engine's own rules, so they cannot differ from the roll's. A dice
// expression's roll keeps its expression (each one held once) and the
// values it drew, scored again by the expression's rules.
//
// A copy is cheap (a pointer per 64 kB held, and the run's expressions) and
// may be read on another thread while this history goes on growing: it is
// how a save takes the history as it stood when the save was chosen.
class TRollRecordStore
{
public:
    void Add(qint64 MSecsSinceEpoch, const TRollRequest &Request,
        const std::vector<std::uint32_t> &Values);
    void AddExpression(
        qint64 MSecsSinceEpoch, const TDiceExpression &Expression, const TExpressionRoll &Roll);
    void Clear();

    std::size_t Size() const { return FRecords.size(); }
    bool IsExpression(std::size_t Index) const { return FRecords[Index].Kind == ExpressionKind; }
    // Of an expression roll: the expression and the roll, as rolled.
    const TDiceExpression &Expression(std::size_t Index) const;
    TExpressionRoll ExpressionResult(std::size_t Index) const;
    // The roll's line, of either kind.
    QString Line(std::size_t Index) const;
    bool IsEmpty() const { return FRecords.empty(); }

    qint64 Time(std::size_t Index) const { return FRecords[Index].Time; }
    // Of a set-up roll: the set-up, with the number of dice rolled.
    TRollRequest Request(std::size_t Index) const;
    std::vector<std::uint32_t> Values(std::size_t Index) const;
    TRollResult Result(std::size_t Index) const;
    // Result() into storage of the caller's, kept from roll to roll.
    void ReadResult(std::size_t Index, TRollResult &Result) const;
    // Values() into storage of the caller's, not scored: for a reader that
    // needs only the marks' places and the total, worked out as it goes.
    void ReadValues(std::size_t Index, std::vector<std::uint32_t> &Values) const;
    // The values as stored, one byte each, where the die has at most 255
    // sides and they lie together in one block (all but a roll a block);
    // null otherwise.
    const std::uint8_t *NarrowValues(std::size_t Index) const
    {
        const TRecord &record = FRecords[Index];
        if (record.Sides > 255 || record.Count == 0)
            return nullptr;
        std::size_t length = 0;
        const std::uint8_t *run = FValues.Run(record.Offset, record.Count, &length);
        return length == record.Count ? run : nullptr;
    }

    // The bytes that hold the values themselves.
    std::size_t ValueBytes() const { return FValues.size(); }

    // The bytes of the records, one a roll, for measuring the history.
    static constexpr std::size_t RecordBytes() { return sizeof(TRecord); }

private:
    // The kind of a dice expression's record; a set-up roll's kind is its
    // ignoring mode, which never takes this value.
    static constexpr std::int32_t ExpressionKind = INT32_MIN;

    // 32 bytes a roll beside its values.
    struct TRecord
    {
        qint64 Time;
        std::uint64_t Offset; // of the first value in FValues
        // Decides how wide each value is stored.
        std::uint32_t Sides;
        std::uint32_t Count; // how many values were stored
        // A set-up's adjustment; for an expression, its index in FExpressions.
        std::uint32_t AdjustOrExpression;
        std::int32_t Kind; // a set-up's ignoring mode, or ExpressionKind
    };
    static_assert(sizeof(TRecord) == 32, "a roll's record takes 32 bytes");

    void AddRecord(qint64 MSecsSinceEpoch, std::uint32_t Sides,
        const std::vector<std::uint32_t> &Values, std::uint32_t AdjustOrExpression,
        std::int32_t Kind);

    // Blocks, so that a long run never holds twice what it needs the way a
    // doubling vector would, and so that a copy shares what is written.
    TAppendOnlyBlocks<TRecord> FRecords;
    TAppendOnlyBlocks<std::uint8_t> FValues;
    // Each expression once, however often it is rolled, found by its text.
    std::vector<TDiceExpression> FExpressions;
    QHash<QString, std::uint32_t> FExpressionIndex;
};
