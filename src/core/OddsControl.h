#pragma once

#include <atomic>

// What a thread working out odds obeys and reports: the window that waits
// for the odds may cancel them and shows how far they have come. The
// computation polls Cancelled() between steps of bounded work and gives up
// with an empty result when it is set.
class TOddsControl
{
public:
    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

    // Done is the fraction of the work finished, 0 to 1; it only grows.
    void SetDone(double Done) { FDone.store(Done, std::memory_order_relaxed); }
    double Done() const { return FDone.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> FCancelled { false };
    std::atomic<double> FDone { 0 };
};
