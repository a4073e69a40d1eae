#pragma once

#include "SoundService.h"
#include "WaitClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The one thread that talks to the sound service. The sound server is
// another process and may stall (stopped, swapped out, wedged), and the
// sound library then waits for it for half a minute; so no caller ever
// makes such a call itself. Requests run in the order they were posted, and
// whoever needs an answer waits for it only as long as it chooses to.
class TSoundThread
{
public:
    using TClock = std::chrono::steady_clock;
    using TRequest = std::function<void(TSoundService &)>;

    // The service is used, and destroyed, on the thread alone. Every bound
    // below is counted on clock.
    explicit TSoundThread(std::unique_ptr<TSoundService> service,
        std::shared_ptr<TWaitClock> clock = SteadyWaitClock());
    // The service is destroyed after every request already posted. Waits
    // for that until the exit deadline at most; a thread still held by the
    // service then is left to finish, or to end with the process.
    ~TSoundThread();

    TSoundThread(const TSoundThread &) = delete;
    TSoundThread &operator=(const TSoundThread &) = delete;

    // Queues request and returns at once with its ticket. A request still
    // waiting for the thread `dropAfter` after it was posted is dropped
    // unrun: once the server wakes, sounds asked for long ago are noise.
    std::uint64_t Post(
        TRequest request, std::optional<std::chrono::milliseconds> dropAfter = std::nullopt);
    // Whether the request of ticket (and all before it) is done, waiting
    // until deadline at most.
    bool WaitFor(std::uint64_t ticket, TClock::time_point deadline);
    // The longest the destructor may wait, counted from the call.
    void SetExitWait(std::chrono::milliseconds wait) { FExitWait = wait; }
    // The time on the thread's clock, for deadlines given to WaitFor.
    TClock::time_point Now() const;

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
    std::chrono::milliseconds FExitWait { 1000 };
};
