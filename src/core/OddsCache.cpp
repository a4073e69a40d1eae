/*
 * Least-recently-used cache of type-erased shared values keyed by string, bounded by a byte budget
 * and guarded by one mutex. FEntries keeps entries most recent first, and FIndex maps each key to
 * its list node; Erase keeps both and FBytes in step, only under the lock.
 */
#include "OddsCache.h"

TOddsCache::TOddsCache(std::size_t Budget)
    : FBudget(Budget)
{
}

std::shared_ptr<const void> TOddsCache::FindAny(const QString &Key, std::type_index Type)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FIndex.find(Key);
    // A key held under another type is a miss and stays where it is.
    if (found == FIndex.end() || found->second->Type != Type)
        return nullptr;
    // splice relinks the node in place, so FIndex's iterator stays valid.
    FEntries.splice(FEntries.begin(), FEntries, found->second);
    return found->second->Value;
}

void TOddsCache::InsertAny(
    const QString &Key, std::shared_ptr<const void> Value, std::type_index Type, std::size_t Bytes)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FIndex.find(Key);
    // The old entry goes first, so even an oversized replacement drops it.
    if (found != FIndex.end())
        Erase(found->second);
    // Kept, it would push out everything else and still not fit.
    if (Bytes > FBudget)
        return;
    // E.g. budget 10, older 4 and newer 5 held: inserting 3 drops the 4.
    while (!FEntries.empty() && FBytes + Bytes > FBudget)
        Erase(std::prev(FEntries.end()));
    FEntries.push_front(TEntry { Key, std::move(Value), Type, Bytes });
    FIndex.emplace(Key, FEntries.begin());
    FBytes += Bytes;
}

void TOddsCache::Erase(std::list<TEntry>::iterator Entry)
{
    FBytes -= Entry->Bytes;
    // Must precede erasing the node, which destroys Entry->Key.
    FIndex.erase(Entry->Key);
    FEntries.erase(Entry);
}

void TOddsCache::Remove(const QString &Key)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FIndex.find(Key);
    if (found != FIndex.end())
        Erase(found->second);
}

void TOddsCache::Clear()
{
    const std::lock_guard<std::mutex> lock(FMutex);
    FEntries.clear();
    FIndex.clear();
    FBytes = 0;
}

std::size_t TOddsCache::Bytes() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    return FBytes;
}

std::vector<QString> TOddsCache::Keys() const
{
    const std::lock_guard<std::mutex> lock(FMutex);
    std::vector<QString> keys;
    keys.reserve(FEntries.size());
    for (const TEntry &entry : FEntries)
        keys.push_back(entry.Key);
    return keys;
}

TOddsCache &RunOddsCache()
{
    static TOddsCache cache(RunOddsBudget);
    return cache;
}
