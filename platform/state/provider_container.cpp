#include "platform/state/provider_container.h"

#include <QDebug>
#include <QThread>

#include <algorithm>

// How a change travels, without glitches:
// 1. A value changes (a notifier's operation, a stream's event, or a recompute that gave a new value):
//    its version is bumped, its listeners are queued and everything that depends on it, directly or
//    not, is marked stale.
// 2. Each stale element first brings its own dependencies up to date, then recomputes only if one of
//    them really changed since its last build. So a diamond A→B, A→C, B+C→D recomputes D once, from
//    the new B and the new C, and an equal value stops the wave where it arises.
// 3. Listeners are told only when nothing is stale any more, so whatever they read is consistent.
// A read of a stale element outside this order brings it up to date first (step 2 on demand).

namespace state {

using detail::ElementBase;

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : _thread(QThread::currentThread())
{
    for (auto &o : overrides) {
        if (!_overrides.emplace(o.target(), o.factory()).second)
            throw std::logic_error("state: a holder is overridden twice in one container");
    }
}

ProviderContainer::~ProviderContainer()
{
    _disposing = true;
    _alive.reset();
    for (auto &hook : _onDestroyed)
        hook();
    // Newest first: what was built later may use what was built before it while cleaning up.
    for (auto it = _creationOrder.rbegin(); it != _creationOrder.rend(); ++it)
        runDisposers(**it);
    for (auto it = _creationOrder.rbegin(); it != _creationOrder.rend(); ++it)
        _elements.erase(&(*it)->holder());
}

ElementBase &ProviderContainer::elementFor(const detail::HolderBase &holder)
{
    if (_disposing)
        throw std::logic_error("state: the container is being destroyed");
    auto found = _elements.find(&holder);
    if (found != _elements.end()) {
        ElementBase &element = *found->second;
        if (element._letGo) {
            // Wanted again after it let go: built anew, as on its first use.
            element._letGo = false;
            rebuild(element);
            if (_buildDepth == 0)
                flush();
        } else {
            ensureFresh(element);
        }
        return element;
    }

    auto factory = _overrides.find(&holder);
    if (factory == _overrides.end() && holder.family())
        factory = _overrides.find(holder.family());
    auto created = factory != _overrides.end() ? factory->second(*this, holder) : holder.createElement(*this);
    auto &element = *created;
    _elements.emplace(&holder, std::move(created));
    _creationOrder.push_back(&element);
    runBuild(element);
    if (_buildDepth == 0)
        flush();
    return element;
}

void ProviderContainer::refreshElement(const detail::HolderBase &holder)
{
    if (_disposing)
        return;
    auto found = _elements.find(&holder);
    if (found == _elements.end())
        return;
    rebuild(*found->second);
    if (_buildDepth == 0)
        flush();
}

void ProviderContainer::addDependency(ElementBase &dependant, ElementBase &dependency)
{
    if (&dependant == &dependency || dependency._building)
        throw std::logic_error("state: holders depend on each other in a circle");
    auto &deps = dependant._dependencies;
    if (std::find(deps.begin(), deps.end(), &dependency) != deps.end())
        return;
    deps.push_back(&dependency);
    dependency._dependents.push_back(&dependant);
    if (dependency._dependents.size() == 1)
        dependency.demanded();
}

bool ProviderContainer::isSettled(const detail::HolderBase &holder) const
{
    auto found = _elements.find(&holder);
    return found == _elements.end() || isSettled(*found->second);
}

bool ProviderContainer::isSettled(const ElementBase &start) const
{
    std::vector<const ElementBase *> todo {&start};
    std::vector<const ElementBase *> seen;
    while (!todo.empty()) {
        const ElementBase *element = todo.back();
        todo.pop_back();
        if (std::find(seen.begin(), seen.end(), element) != seen.end())
            continue;
        seen.push_back(element);
        if (element->_stale || element->hasPendingWork())
            return false;
        todo.insert(todo.end(), element->_dependencies.begin(), element->_dependencies.end());
    }
    return true;
}

async::Subscription ProviderContainer::addSettleListener(ElementBase &element, std::function<void()> callback)
{
    const auto id = _nextSettleListener++;
    // Only a later change counts: a holder settled already is not news.
    _settleListeners.emplace(id, SettleListener {&element, std::move(callback), !element._letGo && isSettled(element)});
    std::weak_ptr<int> alive = _alive;
    return async::Subscription([alive, this, id] {
        if (!alive.expired())
            _settleListeners.erase(id);
    });
}

void ProviderContainer::noteSettling()
{
    if (_settleListeners.empty() || _disposing || _flushing || _buildDepth > 0)
        return;
    // A callback may change a value, and the flush that follows comes back here: this loop looks again.
    if (std::exchange(_tellingSettled, true)) {
        _settlingAgain = true;
        return;
    }
    do {
        _settlingAgain = false;
        for (const auto id : detail::listedKeys(_settleListeners)) {
            auto it = _settleListeners.find(id);
            if (it == _settleListeners.end())
                continue;
            // A holder that let go of its value is wanted by nobody: it has nothing to settle.
            const bool settled = !it->second.element->_letGo && isSettled(*it->second.element);
            if (std::exchange(it->second.settled, settled) || !settled)
                continue;
            auto callback = it->second.callback;
            try {
                callback();
            } catch (...) {
                detail::reportListenerFailure(std::current_exception());
            }
        }
    } while (_settlingAgain);
    _tellingSettled = false;
}

void ProviderContainer::markChanged(ElementBase &element)
{
    if (_disposing)
        return;
    // Events from workers must be delivered to the UI thread before they reach a holder.
    Q_ASSERT_X(QThread::currentThread() == _thread, "state", "a holder changed outside the container's thread");
    element._changedVersion = ++_version;
    if (!element._notifyQueued) {
        element._notifyQueued = true;
        _notifyQueue.push_back(&element);
    }
    markDependentsStale(element);
    if (_buildDepth == 0)
        flush();
}

void ProviderContainer::markDependentsStale(ElementBase &element)
{
    for (auto *dependant : element._dependents) {
        if (dependant->_stale)
            continue;
        dependant->_stale = true;
        _staleQueue.push_back(dependant);
        markDependentsStale(*dependant);
    }
}

void ProviderContainer::ensureFresh(ElementBase &element)
{
    if (!element._stale || element._building)
        return;
    bool dirty = false;
    const auto deps = element._dependencies;
    for (auto *dep : deps) {
        ensureFresh(*dep);
        if (dep->_changedVersion > element._builtVersion) {
            // The rest are brought up to date by the rebuild if it still watches them.
            dirty = true;
            break;
        }
    }
    element._stale = false;
    if (dirty)
        rebuild(element);
}

void ProviderContainer::rebuild(ElementBase &element)
{
    runDisposers(element);
    // What the build watches again keeps its value: it is not let go in between.
    detachDependencies(element, false);
    if (runBuild(element))
        markChanged(element);
}

void ProviderContainer::detachDependencies(ElementBase &element, bool mayLetGo)
{
    const auto deps = std::exchange(element._dependencies, {});
    for (auto *dep : deps) {
        auto &back = dep->_dependents;
        back.erase(std::remove(back.begin(), back.end(), &element), back.end());
    }
    // Those nobody wants any more may let go in turn.
    if (mayLetGo)
        for (auto *dep : deps)
            if (dep->_dependents.empty() && !dep->hasListeners())
                dep->lostDemand();
}

bool ProviderContainer::holdsValue(const detail::HolderBase &holder) const
{
    auto found = _elements.find(&holder);
    return found != _elements.end() && !found->second->_letGo && found->second->holdsValue();
}

void ProviderContainer::letGo(ElementBase &element)
{
    if (_disposing || element._letGo || element._building || _buildDepth > 0)
        return;
    element._letGo = true;
    element._stale = false;
    runDisposers(element);
    detachDependencies(element, true);
    element.releaseValue();
}

bool ProviderContainer::runBuild(ElementBase &element)
{
    // The version before the build: a dependency that changes while we build makes us build again.
    const auto startVersion = _version;
    element._building = true;
    ++_buildDepth;
    bool changed = false;
    try {
        changed = element.performBuild(*element._ref);
    } catch (...) {
        element._building = false;
        --_buildDepth;
        throw;
    }
    element._building = false;
    --_buildDepth;
    element._builtVersion = startVersion;
    return changed;
}

void ProviderContainer::runDisposers(ElementBase &element)
{
    auto disposers = std::exchange(element._disposers, {});
    for (auto &fn : disposers) {
        try {
            fn();
        } catch (const std::exception &e) {
            qWarning() << "[state] a clean-up failed:" << e.what();
        } catch (...) {
            qWarning() << "[state] a clean-up failed";
        }
    }
}

void ProviderContainer::flush()
{
    if (_flushing || _disposing)
        return;
    _flushing = true;
    try {
        while (!_staleQueue.empty() || !_notifyQueue.empty()) {
            if (!_staleQueue.empty()) {
                auto *element = _staleQueue.front();
                _staleQueue.pop_front();
                ensureFresh(*element);
                continue;
            }
            auto *element = _notifyQueue.front();
            _notifyQueue.pop_front();
            element->_notifyQueued = false;
            element->notifyListeners();
        }
    } catch (...) {
        _flushing = false;
        throw;
    }
    _flushing = false;
    noteSettling();
}

} // namespace state
