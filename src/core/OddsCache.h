#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The odds the run keeps for reuse, within a budget of bytes: when a new
// entry would go beyond it, the least recently used entries are dropped and
// worked out again when next asked for. An entry larger than the whole
// budget is handed back to its owner but not kept. Entries are shared and
// never changed, so whoever holds one keeps it alive after it is dropped
// here. Safe to use from any thread.
class TOddsCache
{
public:
    explicit TOddsCache(std::size_t Budget);

    // The entry under Key, made the most recently used; nothing when there
    // is none, or when it holds another type than T.
    template<class T> std::shared_ptr<const T> Find(const QString &Key)
    {
        return std::static_pointer_cast<const T>(FindAny(Key, typeid(T)));
    }
    // Keeps Value under Key, counted as Bytes, as the most recently used;
    // replaces what was there.
    template<class T>
    void Insert(const QString &Key, std::shared_ptr<const T> Value, std::size_t Bytes)
    {
        InsertAny(Key, std::move(Value), typeid(T), Bytes);
    }
    void Remove(const QString &Key);
    void Clear();

    std::size_t Budget() const { return FBudget; }
    std::size_t Bytes() const;
    // The keys, the most recently used first.
    std::vector<QString> Keys() const;

private:
    struct TEntry
    {
        QString Key;
        std::shared_ptr<const void> Value;
        std::type_index Type;
        std::size_t Bytes;
    };

    std::shared_ptr<const void> FindAny(const QString &Key, std::type_index Type);
    void InsertAny(const QString &Key, std::shared_ptr<const void> Value, std::type_index Type,
        std::size_t Bytes);
    void Erase(std::list<TEntry>::iterator Entry);

    struct TKeyHash
    {
        std::size_t operator()(const QString &Key) const noexcept { return qHash(Key); }
    };

    mutable std::mutex FMutex;
    const std::size_t FBudget;
    std::size_t FBytes = 0;
    std::list<TEntry> FEntries; // the most recently used first
    std::unordered_map<QString, std::list<TEntry>::iterator, TKeyHash> FIndex;
};

// What the run keeps of odds in all: ten sets of odds of a million totals
// would take over 100 MB.
constexpr std::size_t RunOddsBudget = std::size_t(64) * 1024 * 1024;

// The run's one cache, shared by the odds windows and the statistics.
TOddsCache &RunOddsCache();
