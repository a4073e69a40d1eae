#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The time by which a caller waits for another thread that may be held by a
// stalled process. The program goes by the steady clock; a test puts in a
// clock of its own, which tells which bound each wait asked for and lets
// that bound run out without the test depending on how fast it runs.
class TWaitClock
{
public:
    using TClock = std::chrono::steady_clock;

    virtual ~TWaitClock() = default;

    virtual TClock::time_point Now() = 0;
    // Waits on changed, guard held, until ready() holds or deadline has
    // passed; ready()'s last answer.
    virtual bool WaitUntil(std::condition_variable &changed, std::unique_lock<std::mutex> &guard,
        TClock::time_point deadline, const std::function<bool()> &ready)
        = 0;
};

// The steady clock, shared by everything that is given no other.
inline std::shared_ptr<TWaitClock> SteadyWaitClock()
{
    class TSteady final : public TWaitClock
    {
    public:
        TClock::time_point Now() override { return TClock::now(); }
        bool WaitUntil(std::condition_variable &changed, std::unique_lock<std::mutex> &guard,
            TClock::time_point deadline, const std::function<bool()> &ready) override
        {
            return changed.wait_until(guard, deadline, ready);
        }
    };
    static const std::shared_ptr<TWaitClock> steady = std::make_shared<TSteady>();
    return steady;
}
