#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// A sequence that only grows at its end, kept in blocks of a fixed size.
//
// A copy is cheap and can be read on another thread while the original keeps
// growing: the two share every full block, which nobody writes again, and
// each takes its own copy of the last, partly filled one, the only block that
// an append writes to. So a copy costs one pointer per block and at most one
// block of elements, and an element, once appended, never moves.
template<typename T, std::size_t BlockBytes = 65536> class TAppendOnlyBlocks
{
public:
    static constexpr std::size_t BlockSize
        = BlockBytes / sizeof(T) > 0 ? BlockBytes / sizeof(T) : 1;

    TAppendOnlyBlocks() = default;
    TAppendOnlyBlocks(const TAppendOnlyBlocks &other)
        : FBlocks(other.FBlocks)
        , FSize(other.FSize)
    {
        TakeOwnLastBlock();
    }
    TAppendOnlyBlocks &operator=(const TAppendOnlyBlocks &other)
    {
        if (this != &other) {
            FBlocks = other.FBlocks;
            FSize = other.FSize;
            TakeOwnLastBlock();
        }
        return *this;
    }
    TAppendOnlyBlocks(TAppendOnlyBlocks &&other) noexcept
        : FBlocks(std::move(other.FBlocks))
        , FSize(other.FSize)
    {
        other.FSize = 0;
    }
    TAppendOnlyBlocks &operator=(TAppendOnlyBlocks &&other) noexcept
    {
        FBlocks = std::move(other.FBlocks);
        FSize = other.FSize;
        other.FSize = 0;
        return *this;
    }

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

    const T &operator[](std::size_t index) const
    {
        return FBlocks[index / BlockSize]->Items[index % BlockSize];
    }

    // Replaces an element. A block shared with a copy is copied first, so
    // that the copy keeps what it had.
    void Set(std::size_t index, const T &value)
    {
        std::shared_ptr<TBlock> &block = FBlocks[index / BlockSize];
        if (block.use_count() > 1)
            block = std::make_shared<TBlock>(*block);
        block->Items[index % BlockSize] = value;
    }

    void push_back(const T &value)
    {
        if (FSize % BlockSize == 0)
            FBlocks.push_back(std::shared_ptr<TBlock>(new TBlock));
        FBlocks.back()->Items[FSize % BlockSize] = value;
        ++FSize;
    }

    // The elements from index on that lie together in one block, at most
    // count of them: for reading a run of elements without a lookup each.
    const T *Run(std::size_t index, std::size_t count, std::size_t *length) const
    {
        const std::size_t inBlock = BlockSize - index % BlockSize;
        *length = count < inBlock ? count : inBlock;
        return &(*this)[index];
    }

private:
    struct TBlock
    {
        T Items[BlockSize];
    };

    void TakeOwnLastBlock()
    {
        const std::size_t used = FSize % BlockSize;
        if (used == 0)
            return;
        auto own = std::shared_ptr<TBlock>(new TBlock);
        std::copy_n(FBlocks.back()->Items, used, own->Items);
        FBlocks.back() = std::move(own);
    }

    std::vector<std::shared_ptr<TBlock>> FBlocks;
    std::size_t FSize = 0;
};
