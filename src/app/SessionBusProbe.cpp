/*
 * Asks, from detached threads, whether the D-Bus bus at an address answers a Hello in time, and
 * whether the accessibility bus runs, is enabled and where it listens. Each question opens a
 * private libdbus connection whose every blocking step is bounded by one deadline counted on a
 * TWaitClock. The calling thread waits on a condition variable only until that deadline and takes
 * a default value if the worker has not finished. The worker holds the shared result by
 * shared_ptr, so a late answer lands in state that outlives the waiter.
 */
#include "SessionBusProbe.h"

#include <condition_variable>
#include <dbus/dbus.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

const char *const BusService = "org.freedesktop.DBus";
const char *const BusPath = "/org/freedesktop/DBus";
const char *const A11yService = "org.a11y.Bus";
const char *const A11yPath = "/org/a11y/bus";

// A private connection, closed and let go of with this object.
class TBusConnection
{
public:
    TBusConnection(
        const QString &address, TClock::time_point deadline, std::shared_ptr<TWaitClock> clock)
        : FDeadline(deadline)
        , FClock(std::move(clock))
    {
        DBusError error;
        dbus_error_init(&error);
        // The error text is dropped: only whether a connection exists matters, and a null
        // connection makes every Call return null.
        FConnection = dbus_connection_open_private(address.toLocal8Bit().constData(), &error);
        dbus_error_free(&error);
        if (FConnection)
            dbus_connection_set_exit_on_disconnect(FConnection, false);
    }
    ~TBusConnection()
    {
        // A private connection has to be closed before its last reference is dropped.
        if (FConnection) {
            dbus_connection_close(FConnection);
            dbus_connection_unref(FConnection);
        }
    }
    TBusConnection(const TBusConnection &) = delete;
    TBusConnection &operator=(const TBusConnection &) = delete;

    // The reply to message (taken), or null when none came before the
    // deadline or the bus answered with an error.
    DBusMessage *Call(DBusMessage *message)
    {
        // The message is taken on every path; a null one is what a failed allocation gives.
        if (!FConnection || !message) {
            if (message)
                dbus_message_unref(message);
            return nullptr;
        }
        DBusMessage *reply = nullptr;
        // What remains of the one deadline, so calls in a row share it: with 2000 ms in all and a
        // Hello that took 300 ms, the next call may block for about 1700 ms.
        const std::chrono::milliseconds left = Left();
        if (Authenticated() && left.count() > 0) {
            DBusError error;
            dbus_error_init(&error);
            // Both an error reply and a timeout leave reply null; the error's details are not
            // kept.
            reply = dbus_connection_send_with_reply_and_block(
                FConnection, message, int(left.count()), &error);
            dbus_error_free(&error);
        }
        dbus_message_unref(message);
        return reply;
    }

    // The bus takes no other message before the hello.
    bool Hello()
    {
        DBusMessage *reply
            = Call(dbus_message_new_method_call(BusService, BusPath, BusService, "Hello"));
        if (reply)
            dbus_message_unref(reply);
        return reply != nullptr;
    }

private:
    std::chrono::milliseconds Left() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - FClock->Now());
    }

    // The library waits for the bus's side of the handshake without any
    // bound, even inside a call that has one; so it is driven here first.
    bool Authenticated()
    {
        // Each pass blocks in read_write for at most the time left and recomputes it; a dropped
        // connection or a spent deadline ends the loop with false.
        while (!dbus_connection_get_is_authenticated(FConnection)) {
            const std::chrono::milliseconds left = Left();
            if (left.count() <= 0 || !dbus_connection_get_is_connected(FConnection)
                || !dbus_connection_read_write(FConnection, int(left.count())))
                return false;
        }
        return true;
    }

    DBusConnection *FConnection = nullptr;
    TClock::time_point FDeadline;
    std::shared_ptr<TWaitClock> FClock;
};

// The one value of a reply, when it has the type asked for.
template<typename T> bool ReplyValue(DBusMessage *reply, int type, T &value)
{
    // The reply is released on every path, the null one included.
    if (!reply)
        return false;
    DBusMessageIter iter;
    bool found = false;
    if (dbus_message_iter_init(reply, &iter)) {
        // Properties.Get answers with a variant; stepping one level in lets the same check read
        // plain and wrapped values alike.
        if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(&iter, &inner);
            iter = inner;
        }
        if (dbus_message_iter_get_arg_type(&iter) == type) {
            dbus_message_iter_get_basic(&iter, &value);
            found = true;
        }
    }
    dbus_message_unref(reply);
    return found;
}

DBusMessage *PropertyGet(const char *interface, const char *property)
{
    DBusMessage *message = dbus_message_new_method_call(
        A11yService, A11yPath, "org.freedesktop.DBus.Properties", "Get");
    if (message)
        dbus_message_append_args(
            message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    return message;
}

// A result left with Answered false means the bus did not answer in time or failed; the questions
// go in order, Hello first, since the bus takes nothing before it.
TAccessibilityBus AskAccessibilityBus(const QString &sessionAddress, TClock::time_point deadline,
    const std::shared_ptr<TWaitClock> &clock)
{
    TAccessibilityBus result;
    TBusConnection bus(sessionAddress, deadline, clock);
    if (!bus.Hello())
        return result;

    // Asked for by name only when it runs: a call would start it.
    DBusMessage *hasOwner
        = dbus_message_new_method_call(BusService, BusPath, BusService, "NameHasOwner");
    if (hasOwner)
        dbus_message_append_args(hasOwner, DBUS_TYPE_STRING, &A11yService, DBUS_TYPE_INVALID);
    dbus_bool_t running = false;
    if (!ReplyValue(bus.Call(hasOwner), DBUS_TYPE_BOOLEAN, running))
        return result;
    // An accessibility bus that is not running is still an answer: Enabled stays false and Address
    // empty.
    if (!running) {
        result.Answered = true;
        return result;
    }

    dbus_bool_t enabled = false;
    dbus_bool_t screenReader = false;
    if (!ReplyValue(
            bus.Call(PropertyGet("org.a11y.Status", "IsEnabled")), DBUS_TYPE_BOOLEAN, enabled)
        || !ReplyValue(bus.Call(PropertyGet("org.a11y.Status", "ScreenReaderEnabled")),
            DBUS_TYPE_BOOLEAN, screenReader))
        return result;
    // The environment variable turns the result on even when both properties are false.
    result.Enabled
        = enabled || screenReader || qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (result.Enabled) {
        const char *address = nullptr;
        if (!ReplyValue(bus.Call(dbus_message_new_method_call(
                            A11yService, A11yPath, A11yService, "GetAddress")),
                DBUS_TYPE_STRING, address))
            return result;
        // Read before the reply that holds it goes.
        result.Address = address ? QByteArray(address) : QByteArray();
    }
    result.Answered = true;
    return result;
}

// The answer of a question asked on a thread of its own. A bus that holds
// the thread past the deadline keeps it to itself until it answers or the
// process ends, and the answer is the default one.
template<typename T> struct TAsked
{
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    T Value {};

    // The thread is detached so no caller ever joins a thread a stalled bus holds; the captured
    // shared_ptr keeps the state alive until both sides let go.
    static std::shared_ptr<TAsked> Start(std::function<T()> ask)
    {
        auto shared = std::make_shared<TAsked>();
        std::thread([shared, ask = std::move(ask)] {
            T value = ask();
            const std::lock_guard<std::mutex> guard(shared->Lock);
            shared->Value = std::move(value);
            shared->Finished = true;
            shared->Done.notify_all();
        }).detach();
        return shared;
    }

    T Take(TClock::time_point deadline, TWaitClock &clock)
    {
        std::unique_lock<std::mutex> guard(Lock);
        // When the deadline passes first, the default T is returned: false for BusAnswers, an
        // unanswered result for the accessibility look-up.
        if (!clock.WaitUntil(Done, guard, deadline, [this] { return Finished; }))
            return T {};
        return Value;
    }
};

} // namespace

struct TAccessibilityBusLookUp::TShared : TAsked<TAccessibilityBus>
{
};

bool BusAnswers(const QString &address, std::chrono::milliseconds wait,
    const std::shared_ptr<TWaitClock> &clock)
{
    // Taken once and captured, so opening, handshake, Hello and the caller's wait all end at the
    // same moment.
    const TClock::time_point deadline = clock->Now() + wait;
    return TAsked<bool>::Start([address, deadline, clock] {
        return TBusConnection(address, deadline, clock).Hello();
    })->Take(deadline, *clock);
}

TAccessibilityBusLookUp::TAccessibilityBusLookUp(const QString &sessionAddress,
    std::chrono::milliseconds wait, std::shared_ptr<TWaitClock> clock)
    : FShared(std::make_shared<TShared>())
    , FClock(std::move(clock))
    , FDeadline(FClock->Now() + wait)
{
    // Asking starts at construction; Take later waits only for what is left of the deadline, so
    // the look-up overlaps the caller's other work.
    std::thread([shared = FShared, sessionAddress, deadline = FDeadline, clock = FClock] {
        TAccessibilityBus value = AskAccessibilityBus(sessionAddress, deadline, clock);
        const std::lock_guard<std::mutex> guard(shared->Lock);
        shared->Value = std::move(value);
        shared->Finished = true;
        shared->Done.notify_all();
    }).detach();
}

TAccessibilityBus TAccessibilityBusLookUp::Take()
{
    return FShared->Take(FDeadline, *FClock);
}

TAccessibilityBus LookUpAccessibilityBus(const QString &sessionAddress,
    std::chrono::milliseconds wait, const std::shared_ptr<TWaitClock> &clock)
{
    // The blocking form: asks and waits at once, within wait.
    return TAccessibilityBusLookUp(sessionAddress, wait, clock).Take();
}
