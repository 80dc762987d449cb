// A small observable: Stream<T> is a recipe for events that starts when someone listens.
// Listening returns a Subscription that cancels the listener when it is destroyed, so a
// subscription held as a member dies with its owner and no callback outlives it.
// Everything happens on the thread that listens (the UI thread); events are delivered synchronously.
#pragma once

#include <QDebug>

#include <exception>
#include <functional>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace async {

// Owns one cancel function and runs it at most once. It can be moved but not copied, so a single
// owner decides when the listening ends.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    // The exchange leaves the source empty for certain, which a plain std::function move does not
    // promise; otherwise both objects might cancel.
    Subscription(Subscription &&other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            // What was held before is cancelled first. In "sub = s.listen(...)" the right side
            // runs earlier, so the new listening starts before the old one stops.
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel()
    {
        // Emptied before the call, so a cancel function that comes back here, or a second
        // cancel(), finds nothing to run.
        if (auto c = std::exchange(_cancel, {}))
            c();
    }
    // Tells whether a cancel function is still held, not whether the source still has events: a
    // stream that finishes does not reset it.
    bool isActive() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

// Where a listener's events go. A sink stops delivering once it is closed or cancelled,
// so a late event from a worker or a timer never reaches a listener that has gone.
template<typename T>
class Sink : public std::enable_shared_from_this<Sink<T>>
{
public:
    using DataFn = std::function<void(const T &)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using DoneFn = std::function<void()>;

    Sink(DataFn onData, ErrorFn onError, DoneFn onDone)
        : _onData(std::move(onData)), _onError(std::move(onError)), _onDone(std::move(onDone))
    {
    }

    void add(const T &value)
    {
        if (!_active)
            return;
        // A callback may drop the last outside reference to this sink, so one is held until the
        // call returns.
        auto keep = this->shared_from_this();
        if (_onData)
            _onData(value);
    }
    void addError(std::exception_ptr error)
    {
        if (!_active)
            return;
        auto keep = this->shared_from_this();
        // An error does not end the listening: _active stays true and later values still arrive.
        // Without a handler the error is only logged.
        if (_onError) {
            _onError(error);
            return;
        }
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            qWarning() << "[stream] unhandled error:" << e.what();
        } catch (...) {
            qWarning() << "[stream] unhandled error";
        }
    }
    void close()
    {
        if (!_active)
            return;
        // Cleared before onDone runs, so events or a second close() coming from inside that
        // callback are ignored.
        _active = false;
        auto keep = this->shared_from_this();
        if (_onDone)
            _onDone();
        release();
    }
    // The cancelling counterpart of close(): the listener is cut off without being told "done".
    void deactivate()
    {
        _active = false;
        release();
    }
    bool isActive() const { return _active; }

private:
    // Dropping the callbacks frees whatever they captured, even while someone still holds the
    // sink.
    void release()
    {
        _onData = {};
        _onError = {};
        _onDone = {};
    }

    DataFn _onData;
    ErrorFn _onError;
    DoneFn _onDone;
    bool _active = true;
};

template<typename T>
class Stream
{
public:
    using value_type = T;
    using SinkPtr = std::shared_ptr<Sink<T>>;
    // Called once per listener: starts the events for that sink and returns how to stop them.
    using SubscribeFn = std::function<Subscription(SinkPtr)>;

    // An empty stream: a listener is told "done" at once.
    Stream() = default;
    // Copies of a stream share one subscribe function, and nothing runs until listen() calls it.
    explicit Stream(SubscribeFn subscribe, bool broadcast = false)
        : _subscribe(std::make_shared<SubscribeFn>(std::move(subscribe))), _broadcast(broadcast)
    {
    }

    // Each listener gets the value and "done" before its listen() call returns, so its callbacks
    // must not count on holding the subscription yet.
    static Stream fromValue(T value)
    {
        return Stream([value = std::move(value)](SinkPtr sink) {
            sink->add(value);
            sink->close();
            return Subscription();
        });
    }
    static Stream fromList(std::vector<T> values)
    {
        return Stream([values = std::move(values)](SinkPtr sink) {
            for (const auto &v : values)
                sink->add(v);
            sink->close();
            return Subscription();
        });
    }
    // The sink stays active after the error, so the listener hears "done" as well.
    static Stream fromError(std::exception_ptr error)
    {
        return Stream([error](SinkPtr sink) {
            sink->addError(error);
            sink->close();
            return Subscription();
        });
    }

    [[nodiscard]] Subscription listen(typename Sink<T>::DataFn onData, typename Sink<T>::ErrorFn onError = {},
                                      typename Sink<T>::DoneFn onDone = {}) const
    {
        auto sink = std::make_shared<Sink<T>>(std::move(onData), std::move(onError), std::move(onDone));
        if (!_subscribe) {
            sink->close();
            return Subscription();
        }
        // std::function needs a copyable callable and Subscription only moves, so the inner one is
        // shared.
        auto inner = std::make_shared<Subscription>((*_subscribe)(sink));
        return Subscription([sink, inner] {
            // The sink is shut before the source is stopped, so anything the source emits while
            // stopping no longer gets through.
            sink->deactivate();
            inner->cancel();
        });
    }

    bool isBroadcast() const { return _broadcast; }
    bool isEmpty() const { return !_subscribe; }

    // The source is listened to only when the mapped stream is, once per listener, and f runs for
    // each of them separately. Errors and "done" pass through, and the broadcast flag is carried
    // over.
    template<typename F>
    auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        using U = std::decay_t<std::invoke_result_t<F, const T &>>;
        auto source = *this;
        return Stream<U>(
            [source, f = std::move(f)](std::shared_ptr<Sink<U>> out) {
                return source.listen([out, f](const T &v) { out->add(f(v)); },
                                     [out](std::exception_ptr e) { out->addError(e); }, [out] { out->close(); });
            },
            _broadcast);
    }

    // Drops a value equal to the one before it.
    Stream distinct() const
    {
        auto source = *this;
        return Stream(
            [source](SinkPtr out) {
                // Created per listener, so listeners do not affect each other. It starts empty, so
                // the first value passes: 1, 1, 2, 1 comes out as 1, 2, 1.
                auto last = std::make_shared<std::optional<T>>();
                return source.listen(
                    [out, last](const T &v) {
                        if (*last && **last == v)
                            return;
                        *last = v;
                        out->add(v);
                    },
                    [out](std::exception_ptr e) { out->addError(e); }, [out] { out->close(); });
            },
            _broadcast);
    }

private:
    std::shared_ptr<SubscribeFn> _subscribe;
    bool _broadcast = false;
};

// The writing end of a stream. A single-subscription controller buffers what is added before
// its one listener arrives and refuses a second listener; a broadcast controller delivers to
// every current listener and buffers nothing.
template<typename T>
class StreamController
{
public:
    explicit StreamController(bool broadcast = false) : _state(std::make_shared<State>())
    {
        _state->broadcast = broadcast;
    }
    StreamController(const StreamController &) = delete;
    StreamController &operator=(const StreamController &) = delete;

    static StreamController broadcast() { return StreamController(true); }

    Stream<T> stream() const
    {
        std::weak_ptr<State> weak = _state;
        // The stream holds the state strongly, so it can still be listened to after the controller
        // is gone.
        auto state = _state;
        return Stream<T>(
            [state](typename Stream<T>::SinkPtr sink) {
                // listenedOnce is not reset on cancel, so a second listener is refused even when
                // the first has left. The exception comes out of listen().
                if (!state->broadcast && state->listenedOnce)
                    throw std::logic_error("Stream has already been listened to");
                state->listenedOnce = true;
                // Serves late listeners of a closed broadcast. A single-subscription controller
                // closed before its listener came still has Closed in pending, so it goes on and
                // replays its buffer.
                if (state->closed && state->pending.empty()) {
                    sink->close();
                    return Subscription();
                }
                // Registered before onListen runs, so that values added from inside it find a
                // listener.
                state->sinks.push_back(sink);
                // True each time the count goes from none to one, so a broadcast that lost all its
                // listeners runs onListen again.
                const bool first = state->sinks.size() == 1;
                if (first && state->onListen)
                    state->onListen();
                if (!state->broadcast)
                    flushPending(*state);
                // Weak references, so a subscription keeps neither the controller's state nor the
                // sink alive through this function.
                std::weak_ptr<State> w = state;
                std::weak_ptr<Sink<T>> ws = sink;
                return Subscription([w, ws] {
                    auto s = w.lock();
                    if (!s)
                        return;
                    auto sk = ws.lock();
                    auto &v = s->sinks;
                    v.erase(std::remove(v.begin(), v.end(), sk), v.end());
                    // With two listeners, cancelling the first leaves one and does nothing more;
                    // cancelling the second runs onCancel.
                    if (v.empty() && s->onCancel)
                        s->onCancel();
                });
            },
            _state->broadcast);
    }

    void add(const T &value) { deliver(Event{value}); }
    void addError(std::exception_ptr error) { deliver(Event{error}); }
    template<typename E>
    void addError(E error)
    {
        // Wraps any exception object; an exception_ptr passed directly picks the overload above,
        // as a non-template wins an equal match.
        addError(std::make_exception_ptr(std::move(error)));
    }
    void close()
    {
        if (_state->closed)
            return;
        // Set before delivery, so a listener asking isClosed() from its "done" callback already
        // gets true.
        _state->closed = true;
        deliver(Event{Closed{}});
    }

    bool hasListener() const { return !_state->sinks.empty(); }
    bool isClosed() const { return _state->closed; }
    void setOnListen(std::function<void()> f) { _state->onListen = std::move(f); }
    void setOnCancel(std::function<void()> f) { _state->onCancel = std::move(f); }

private:
    struct Closed {};
    using Event = std::variant<T, std::exception_ptr, Closed>;
    // Shared by the controller and the streams it hands out. pending is filled only by a
    // single-subscription controller that has not been listened to yet.
    struct State {
        bool broadcast = false;
        bool listenedOnce = false;
        bool closed = false;
        std::vector<std::shared_ptr<Sink<T>>> sinks;
        std::vector<Event> pending;
        std::function<void()> onListen;
        std::function<void()> onCancel;
    };

    // Sinks check for themselves whether they are active, so one cancelled earlier in the same
    // round is passed over.
    static void dispatch(const std::vector<std::shared_ptr<Sink<T>>> &sinks, const Event &e)
    {
        for (const auto &s : sinks) {
            if (std::holds_alternative<T>(e))
                s->add(std::get<T>(e));
            else if (std::holds_alternative<std::exception_ptr>(e))
                s->addError(std::get<std::exception_ptr>(e));
            else
                s->close();
        }
    }
    static void flushPending(State &state)
    {
        // For add(1), add(2), close() before anyone listens, the listener gets 1, 2 and then
        // "done", in that order.
        auto pending = std::exchange(state.pending, {});
        for (const auto &e : pending)
            dispatch(std::vector(state.sinks), e);
        // The buffered Closed event has finished the sink by now, so it is let go here as
        // deliver() would do.
        if (state.closed)
            state.sinks.clear();
    }
    void deliver(Event e)
    {
        if (_state->sinks.empty()) {
            // Kept only until the first listener arrives. With no listener, a broadcast drops the
            // event, as does a controller whose one listener has left.
            if (!_state->broadcast && !_state->listenedOnce)
                _state->pending.push_back(std::move(e));
            return;
        }
        // A listener may cancel itself or others while we deliver: work on a copy.
        dispatch(std::vector(_state->sinks), e);
        if (std::holds_alternative<Closed>(e))
            _state->sinks.clear();
    }

    std::shared_ptr<State> _state;
};

} // namespace async
