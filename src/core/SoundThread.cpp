/*
 * Runs every sound-service request on one worker thread, which drains a mutex-guarded queue in
 * posting order. Post appends a request with its posting time and returns a ticket, which is the
 * count of requests posted so far. The thread counts each request as done whether it ran or was
 * dropped as stale, and WaitFor waits for that count to reach the ticket. The destructor asks the
 * thread to quit, which it does only once the queue is empty, then joins it, or detaches it past
 * the exit deadline.
 */
#include "SoundThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct TSoundThread::TShared
{
    struct TItem
    {
        TRequest Request;
        TClock::time_point Posted;
        std::optional<std::chrono::milliseconds> DropAfter;
    };

    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TItem> Queue;
    std::uint64_t Posted = 0;
    std::uint64_t Done = 0;
    bool Quitting = false;
    bool Ended = false;
    std::unique_ptr<TSoundService> Service;
    std::shared_ptr<TWaitClock> Clock;

    void Run()
    {
        for (;;) {
            std::unique_lock<std::mutex> guard(Lock);
            Changed.wait(guard, [this] { return Quitting || !Queue.empty(); });
            // Reached only when quitting with nothing left, so every request already posted runs
            // first.
            if (Queue.empty())
                break;
            TItem item = std::move(Queue.front());
            Queue.pop_front();
            // Unlocked while the request runs, so that Post and WaitFor are not held up by a
            // stalled server.
            guard.unlock();
            const bool stale = item.DropAfter && Clock->Now() - item.Posted > *item.DropAfter;
            if (!stale)
                item.Request(*Service);
            guard.lock();
            ++Done;
            Changed.notify_all();
        }
        // Ends the library's connection here too, since that may wait on the
        // server as well.
        Service.reset();
        std::lock_guard<std::mutex> guard(Lock);
        Ended = true;
        Changed.notify_all();
    }
};

TSoundThread::TSoundThread(
    std::unique_ptr<TSoundService> service, std::shared_ptr<TWaitClock> clock)
    : FShared(std::make_shared<TShared>())
{
    FShared->Service = std::move(service);
    FShared->Clock = std::move(clock);
    // The thread keeps the shared state alive, should it outlive this object.
    FThread = std::thread([shared = FShared] { shared->Run(); });
}

TSoundThread::~TSoundThread()
{
    // The deadline is taken before locking, so time spent waiting for the lock counts against the
    // exit wait.
    const TClock::time_point deadline = Now() + FExitWait;
    std::unique_lock<std::mutex> guard(FShared->Lock);
    FShared->Quitting = true;
    FShared->Changed.notify_all();
    const bool ended = FShared->Clock->WaitUntil(
        FShared->Changed, guard, deadline, [this] { return FShared->Ended; });
    guard.unlock();
    if (ended)
        FThread.join();
    else
        FThread.detach();
}

std::uint64_t TSoundThread::Post(
    TRequest request, std::optional<std::chrono::milliseconds> dropAfter)
{
    std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Queue.push_back({ std::move(request), FShared->Clock->Now(), dropAfter });
    FShared->Changed.notify_all();
    return ++FShared->Posted;
}

bool TSoundThread::WaitFor(std::uint64_t ticket, TClock::time_point deadline)
{
    std::unique_lock<std::mutex> guard(FShared->Lock);
    return FShared->Clock->WaitUntil(
        FShared->Changed, guard, deadline, [this, ticket] { return FShared->Done >= ticket; });
}

TSoundThread::TClock::time_point TSoundThread::Now() const
{
    return FShared->Clock->Now();
}
