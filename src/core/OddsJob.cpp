#include "OddsJob.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Where finished jobs post their results: an object of the main thread that
// lives as long as the application. A job's thread cannot post to its
// receiver itself, which the receiver's thread may be destroying meanwhile.
std::mutex MailboxMutex;
QObject *Mailbox = nullptr;

void MakeMailbox(QObject *Receiver)
{
    const std::lock_guard<std::mutex> lock(MailboxMutex);
    if (Mailbox)
        return;
    QObject *owner = QCoreApplication::instance();
    Mailbox = new QObject(owner && owner->thread() == Receiver->thread() ? owner : nullptr);
    QObject::connect(Mailbox, &QObject::destroyed, [] {
        const std::lock_guard<std::mutex> lock(MailboxMutex);
        Mailbox = nullptr;
    });
}

std::mutex GateMutex;
std::condition_variable GateOpened;
// The end-to-end tests start the program with the jobs held, so that a
// window waits for its odds however fast the machine: only a cancel, or the
// window's time limit, ends the wait.
bool GateHeld = qEnvironmentVariableIsSet("PIPSCAST_TEST_HOLD_ODDS");
int GateWaiting = 0;

void PassGate(const TOddsControl &Control)
{
    std::unique_lock<std::mutex> lock(GateMutex);
    ++GateWaiting;
    // A cancel does not signal the gate; it is seen at the next look.
    while (GateHeld && !Control.Cancelled())
        GateOpened.wait_for(lock, std::chrono::milliseconds(10));
    --GateWaiting;
}

} // namespace

struct TOddsJob::TState
{
    TOddsControl Control;
    std::atomic<bool> Finished { false };
};

TOddsJob::~TOddsJob()
{
    Cancel();
}

void TOddsJob::Cancel()
{
    if (FState)
        FState->Control.Cancel();
}

bool TOddsJob::Running() const
{
    return FState && !FState->Finished.load() && !FState->Control.Cancelled();
}

double TOddsJob::Done() const
{
    return FState ? FState->Control.Done() : 0;
}

void TOddsJob::StartAny(TAnyWork Work, QObject *Receiver, TAnyFinished Finished)
{
    Cancel();
    MakeMailbox(Receiver);
    auto state = std::make_shared<TState>();
    FState = state;
    // Made here, on the receiver's thread, and only ever read there.
    auto delivery = std::make_shared<std::pair<QPointer<QObject>, TAnyFinished>>(
        QPointer<QObject>(Receiver), std::move(Finished));
    std::thread([state, work = std::move(Work), delivery]() mutable {
        PassGate(state->Control);
        std::shared_ptr<void> result;
        if (!state->Control.Cancelled())
            result = work(state->Control);
        const std::lock_guard<std::mutex> lock(MailboxMutex);
        if (!Mailbox)
            return;
        QMetaObject::invokeMethod(
            Mailbox,
            [state, result = std::move(result), delivery = std::move(delivery)] {
                state->Finished.store(true);
                if (state->Control.Cancelled() || !delivery->first)
                    return;
                delivery->second(result);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TOddsJob::HoldAll()
{
    const std::lock_guard<std::mutex> lock(GateMutex);
    GateHeld = true;
}

void TOddsJob::ReleaseAll()
{
    {
        const std::lock_guard<std::mutex> lock(GateMutex);
        GateHeld = false;
    }
    GateOpened.notify_all();
}

int TOddsJob::Held()
{
    const std::lock_guard<std::mutex> lock(GateMutex);
    return GateWaiting;
}
