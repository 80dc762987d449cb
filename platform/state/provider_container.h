// One scope of state: it creates each holder's state lazily on first read, keeps it for its own
// life, recomputes dependants when a watched value changes and tells listeners once everything
// is consistent again. The start-up makes one with the root overrides; every test makes its own.
#pragma once

#include "platform/async/stream.h"
#include "platform/state/element.h"
#include "platform/state/ref.h"

#include <deque>
#include <type_traits>
#include <unordered_map>

class QObject;
class QThread;

namespace state {

// Replaces what a holder (or a whole family) computes, for one container.
class Override
{
public:
    using Factory
        = std::function<std::unique_ptr<detail::ElementBase>(ProviderContainer &, const detail::HolderBase &)>;

    Override(const void *target, Factory factory)
        : _target(target)
        , _factory(std::move(factory))
    {
    }
    const void *target() const { return _target; }
    const Factory &factory() const { return _factory; }

private:
    const void *_target;
    Factory _factory;
};

class ProviderContainer
{
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;
    ~ProviderContainer();

    template<typename H> typename H::Value read(const H &holder) { return H::valueOf(elementFor(holder.holderBase())); }

    // Calls back with every new value (never twice with an equal one) until the subscription goes.
    template<typename H, typename F>
    [[nodiscard]] async::Subscription listen(const H &holder, F callback, bool fireImmediately = false)
    {
        static_assert(!std::is_reference_v<typename H::Value>, "listen to the notifier's holder instead");
        auto &element = H::elementOf(elementFor(holder.holderBase()));
        const auto id = element.addListener(std::move(callback), fireImmediately);
        return Ref::listenerSubscription(element, id);
    }

    // Whether the holder's value, and every value it watches, is final for now: no computation of
    // them is waiting or under way on a worker.
    template<typename H> bool isSettled(const H &holder) const { return isSettled(holder.holderBase()); }

    // Calls back each time the holder becomes settled (see isSettled) after it was not, until the
    // subscription goes: also when the worker's result equals the value held and so reaches no
    // listener. On this thread, once everything is consistent again: after the listeners of the
    // same change and never during a build. It does not want the value by itself: a holder that
    // nobody listens to and no holder watches keeps its job waiting, and so never settles.
    template<typename H>
    [[nodiscard]] async::Subscription onSettled(const H &holder, std::function<void()> callback)
    {
        return addSettleListener(elementFor(holder.holderBase()), std::move(callback));
    }
    // Builds the holder's state again from its recipe (a stream holder subscribes anew, so a watched
    // query that failed runs again); nothing happens when it has not been created yet.
    template<typename H> void refresh(const H &holder) { refreshElement(holder.holderBase()); }

    // Whether the holder's state has been created in this container yet.
    template<typename H> bool isCreated(const H &holder) const { return _elements.count(&holder.holderBase()) > 0; }
    // Whether the holder keeps a value in this container now, without building it: false before it
    // was made and after it let go of its value (Ref::letGoWhenUnwanted).
    template<typename H> bool holdsValue(const H &holder) const { return holdsValue(holder.holderBase()); }

private:
    friend class detail::ElementBase;
    friend class Ref;
    friend void attachContainer(QObject *object, ProviderContainer *container);

    detail::ElementBase &elementFor(const detail::HolderBase &holder);
    bool isSettled(const detail::HolderBase &holder) const;
    bool isSettled(const detail::ElementBase &element) const;
    async::Subscription addSettleListener(detail::ElementBase &element, std::function<void()> callback);
    // Tells the settle listeners whose holder has become settled; nothing to do without any.
    void noteSettling();
    bool holdsValue(const detail::HolderBase &holder) const;
    void letGo(detail::ElementBase &element);
    void detachDependencies(detail::ElementBase &element, bool mayLetGo);
    void refreshElement(const detail::HolderBase &holder);
    void addDependency(detail::ElementBase &dependant, detail::ElementBase &dependency);
    void markChanged(detail::ElementBase &element);
    void markDependentsStale(detail::ElementBase &element);
    void ensureFresh(detail::ElementBase &element);
    void rebuild(detail::ElementBase &element);
    bool runBuild(detail::ElementBase &element);
    void runDisposers(detail::ElementBase &element);
    void flush();

    std::unordered_map<const void *, Override::Factory> _overrides;
    std::unordered_map<const detail::HolderBase *, std::unique_ptr<detail::ElementBase>> _elements;
    std::vector<detail::ElementBase *> _creationOrder;
    std::deque<detail::ElementBase *> _staleQueue;
    std::deque<detail::ElementBase *> _notifyQueue;
    std::vector<std::function<void()>> _onDestroyed;
    struct SettleListener
    {
        detail::ElementBase *element;
        std::function<void()> callback;
        bool settled;
    };
    std::map<std::uint64_t, SettleListener> _settleListeners;
    std::uint64_t _nextSettleListener = 1;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    QThread *_thread;
    std::uint64_t _version = 0;
    int _buildDepth = 0;
    bool _flushing = false;
    bool _disposing = false;
    bool _tellingSettled = false;
    bool _settlingAgain = false;
};

} // namespace state
