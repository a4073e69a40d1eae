#pragma once

#include "WaitClock.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

// A clock that stands still unless the test moves it, and notes the bound
// every wait on it asked for (counted from when the wait began). Standing
// still, it makes a wait last until what it waits for is done, however slow
// the machine. Told to run out, it lets a wait whose condition does not hold
// pass its deadline at once: as a stalled process that the test holds until
// it wakes it, and which therefore outlasts any bound.
class TTestWaitClock final : public TWaitClock
{
public:
    using TWaits = QList<std::chrono::milliseconds>;

    TClock::time_point Now() override
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return FNow;
    }

    void Advance(std::chrono::milliseconds by)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        FNow += by;
    }

    void SetRunOut(bool runOut)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        FRunOut = runOut;
    }

    // The bounds asked for since the last call, in the order asked.
    TWaits TakeWaits()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return std::exchange(FWaits, {});
    }

    bool WaitUntil(std::condition_variable &changed, std::unique_lock<std::mutex> &guard,
        TClock::time_point deadline, const std::function<bool()> &ready) override
    {
        {
            const std::lock_guard<std::mutex> clockGuard(FLock);
            FWaits << std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FNow);
        }
        for (;;) {
            if (ready())
                return true;
            {
                const std::lock_guard<std::mutex> clockGuard(FLock);
                if (FRunOut && FNow < deadline)
                    FNow = deadline;
                if (FNow >= deadline)
                    return false;
            }
            // Looks again now and then, since the clock may be moved from
            // another thread without a word to the waiter.
            changed.wait_for(guard, std::chrono::milliseconds(20));
        }
    }

private:
    std::mutex FLock;
    TClock::time_point FNow = TClock::now();
    bool FRunOut = false;
    TWaits FWaits;
};
