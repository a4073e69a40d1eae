#pragma once

#include "WaitClock.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// Questions to a bus that may stall, each answered within a bound. They
// talk to the bus over connections of their own, never the toolkit's, whose
// one bus thread a stalled bus would hold for half a minute.

// Whether the bus at address takes a connection and answers its hello
// within wait. Every bound here is counted on clock.
bool BusAnswers(const QString &address, std::chrono::milliseconds wait,
    const std::shared_ptr<TWaitClock> &clock = SteadyWaitClock());

// What the toolkit's accessibility bridge needs from the session bus at
// start-up, asked off the program's thread and within wait.
struct TAccessibilityBus
{
    // The session bus answered every question in time.
    bool Answered = false;
    // Assistive technology is on (a screen reader, or the accessibility
    // switch of the desktop or of the toolkit's environment).
    bool Enabled = false;
    // Where the accessibility bus is; empty when it is not wanted.
    QByteArray Address;
};
TAccessibilityBus LookUpAccessibilityBus(const QString &sessionAddress,
    std::chrono::milliseconds wait, const std::shared_ptr<TWaitClock> &clock = SteadyWaitClock());

// The same in two halves, so that the asking overlaps other work: asks at
// once; Take waits until `wait` after that at most.
class TAccessibilityBusLookUp
{
public:
    TAccessibilityBusLookUp(const QString &sessionAddress, std::chrono::milliseconds wait,
        std::shared_ptr<TWaitClock> clock = SteadyWaitClock());
    TAccessibilityBus Take();

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    std::shared_ptr<TWaitClock> FClock;
    std::chrono::steady_clock::time_point FDeadline;
};
