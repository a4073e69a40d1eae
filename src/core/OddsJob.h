#pragma once

#include "OddsControl.h"

#include <QObject>

#include <functional>
#include <memory>

// Works out odds on a thread of its own, so that the thread that asked
// stays free, and hands the result back on the asking thread through its
// event loop. A job that is cancelled, or whose receiver is gone, hands
// nothing back; its thread notices the cancel at its next step and ends by
// itself, as nobody waits for it.
class TOddsJob
{
public:
    TOddsJob() = default;
    TOddsJob(const TOddsJob &) = delete;
    TOddsJob &operator=(const TOddsJob &) = delete;
    // Cancels the work, without waiting for its thread.
    ~TOddsJob();

    // Runs Work(control) on a new thread; its result goes to Finished on the
    // thread of Receiver, unless the job is cancelled or restarted, or
    // Receiver is destroyed, before it arrives. Called on the thread of
    // Receiver, which runs an event loop.
    template<class T>
    void Start(
        std::function<T(TOddsControl &)> Work, QObject *Receiver, std::function<void(T)> Finished)
    {
        StartAny(
            [work = std::move(Work)](TOddsControl &control) {
                return std::shared_ptr<void>(std::make_shared<T>(work(control)));
            },
            Receiver,
            [finished = std::move(Finished)](const std::shared_ptr<void> &result) {
                finished(std::move(*std::static_pointer_cast<T>(result)));
            });
    }
    void Cancel();
    // Started, and neither finished nor cancelled.
    bool Running() const;
    // The fraction of the work done, 0 to 1.
    double Done() const;

    // For tests, which decide when work may go on: while held, every job's
    // thread waits before its work until the jobs are released or it is
    // cancelled. The program starts with them held when the environment
    // has PIPSCAST_TEST_HOLD_ODDS, for the end-to-end tests.
    static void HoldAll();
    static void ReleaseAll();
    // The jobs waiting for the release now.
    static int Held();

private:
    using TAnyWork = std::function<std::shared_ptr<void>(TOddsControl &)>;
    using TAnyFinished = std::function<void(const std::shared_ptr<void> &)>;
    void StartAny(TAnyWork Work, QObject *Receiver, TAnyFinished Finished);

    struct TState;
    std::shared_ptr<TState> FState;
};
