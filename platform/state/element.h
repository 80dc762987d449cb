// The inside of the state container: a holder is the recipe (a global definition), an element
// is that recipe's live state in one container, with its value, the elements it watches, the
// elements that watch it, its listeners and its clean-ups. Holder code never touches these
// directly; it goes through Ref and ProviderContainer.
#pragma once

#include <QStringBuilder>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace state {

class ProviderContainer;
class Ref;

namespace detail {

class ElementBase;
class HolderBase;

// The keys of a map of listeners as they are now. A callback may cancel itself or others, or add
// listeners, so a loop over the keys looks each one up again.
template <class Map>
std::vector<typename Map::key_type> listedKeys(const Map &listeners)
{
    std::vector<typename Map::key_type> keys;
    keys.reserve(listeners.size());
    for (const auto &entry : listeners)
        keys.push_back(entry.first);
    return keys;
}

// A family's identity, so that a whole family can be overridden at once.
class FamilyBase
{
public:
    FamilyBase() = default;
    FamilyBase(const FamilyBase &) = delete;
    FamilyBase &operator=(const FamilyBase &) = delete;
    virtual ~FamilyBase() = default;

protected:
    static void adopt(HolderBase &member, const FamilyBase *family);
};

// A holder's identity is its address: holders are global definitions that are never copied.
class HolderBase
{
public:
    HolderBase() = default;
    HolderBase(const HolderBase &) = delete;
    HolderBase &operator=(const HolderBase &) = delete;
    virtual ~HolderBase() = default;

    virtual std::unique_ptr<ElementBase> createElement(ProviderContainer &container) const = 0;
    const FamilyBase *family() const { return _family; }

private:
    friend class FamilyBase;
    const FamilyBase *_family = nullptr;
};

// Values without operator== always count as changed.
template<typename V> bool sameValue(const V &a, const V &b)
{
    if constexpr (std::equality_comparable<V>)
        return a == b;
    else
        return false;
}

// With QT_USE_QSTRINGBUILDER, `a + b` is a lazy builder that points at its operands. A recipe lambda
// returning one hands back references to temporaries that are gone before the value is made, so
// recipes must spell out their result type (`[](Ref &ref) -> QString { ... }`).
template<typename R> struct IsStringBuilder : std::false_type
{
};
template<typename A, typename B> struct IsStringBuilder<QStringBuilder<A, B>> : std::true_type
{
};

template<typename F, typename... Args> constexpr void checkRecipe()
{
    static_assert(std::is_invocable_v<F &, Args...>, "a recipe must accept these arguments");
    static_assert(!IsStringBuilder<std::decay_t<std::invoke_result_t<F &, Args...>>>::value,
        "this recipe returns a QStringBuilder that dangles: declare its result type, e.g. -> QString");
}

void reportListenerFailure(std::exception_ptr error);
void reportSkippedNotification(std::exception_ptr error);

class ElementBase
{
public:
    ElementBase(ProviderContainer &container, const HolderBase &holder);
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;
    virtual ~ElementBase();

    ProviderContainer &container() const { return _container; }
    const HolderBase &holder() const { return _holder; }
    virtual void removeListener(std::uint64_t id) = 0;
    // Whether work started for the value has not arrived yet (a computation on a worker).
    virtual bool hasPendingWork() const { return false; }
    // Whether the element keeps a value (or an error) now; false before its first build and once
    // it has let go of it.
    virtual bool holdsValue() const = 0;

protected:
    // Computes the value through ref; true when it differs from the value before.
    virtual bool performBuild(Ref &ref) = 0;
    virtual void notifyListeners() = 0;

    // For a value that changes outside a build (a notifier's operation, a stream's event):
    // recomputes what depends on it and then tells the listeners.
    void publishChange();
    bool isBuilding() const { return _building; }
    Ref &ref() { return *_ref; }
    bool hasDependents() const { return !_dependents.empty(); }
    virtual bool hasListeners() const = 0;
    // Someone started listening, or a holder started watching this one.
    virtual void demanded() {}
    // The last listener or watcher went: an element that lets go when unwanted does so now.
    void lostDemand();
    // Forgets the value (and stops work under way for it); the next use builds it again.
    virtual void releaseValue() = 0;
    // Work for the value ended outside a build (a worker's result arrived, equal or not): whoever
    // waits for the holder to settle may now be told.
    void workEnded();

private:
    friend class state::ProviderContainer;
    friend class state::Ref;

    ProviderContainer &_container;
    const HolderBase &_holder;
    std::unique_ptr<Ref> _ref;
    std::vector<ElementBase *> _dependencies;
    std::vector<ElementBase *> _dependents;
    std::vector<std::function<void()>> _disposers;
    std::uint64_t _builtVersion = 0;
    std::uint64_t _changedVersion = 0;
    bool _building = false;
    bool _stale = false;
    bool _notifyQueued = false;
    bool _letGoWhenUnwanted = false;
    bool _letGo = false;
};

// An element whose value is a V. Listeners are told a new value only when it differs from the
// last one they were given, so a value that changes and changes back reaches nobody twice.
template<typename V> class ValueElement : public ElementBase
{
public:
    using Callback = std::function<void(const V &)>;
    using ElementBase::ElementBase;

    const V &get() const
    {
        if (_error)
            std::rethrow_exception(_error);
        if (!_value)
            throw std::logic_error("state: a holder was read before it was built");
        return *_value;
    }
    bool hasValue() const { return _value.has_value(); }

    std::uint64_t addListener(Callback callback, bool fireImmediately)
    {
        std::optional<V> seen;
        if (fireImmediately)
            seen = get();
        else if (!_error && _value)
            seen = _value;
        const auto id = _nextListener++;
        _listeners.emplace(id, Listener {callback, seen, _valueVersion});
        if (fireImmediately) {
            try {
                callback(*seen);
            } catch (...) {
                _listeners.erase(id);
                throw;
            }
        }
        demanded();
        return id;
    }
    void removeListener(std::uint64_t id) override
    {
        if (_listeners.erase(id) && _listeners.empty())
            lostDemand();
    }
    bool holdsValue() const override { return _value.has_value() || _error != nullptr; }

protected:
    const std::optional<V> &stored() const { return _value; }
    bool isWanted() const { return !_listeners.empty() || hasDependents(); }
    bool hasListeners() const override { return !_listeners.empty(); }
    void releaseValue() override { takeValue(); }
    // Empties the element and hands back what it held.
    std::optional<V> takeValue()
    {
        _error = nullptr;
        ++_valueVersion;
        return std::exchange(_value, std::nullopt);
    }

    bool assign(V value)
    {
        if (!_error && _value && sameValue(*_value, value))
            return false;
        _value = std::move(value);
        _error = nullptr;
        ++_valueVersion;
        return true;
    }
    // For an element whose every new value was already found to differ from the one before (a
    // worker compared them): listeners are told by version, without comparing values again.
    void markValuesCheckedBeforehand() { _checkedBeforehand = true; }
    bool assignChecked(V value)
    {
        _value = std::move(value);
        _error = nullptr;
        ++_valueVersion;
        return true;
    }
    void setChecked(V value)
    {
        if (assignChecked(std::move(value)) && !isBuilding())
            publishChange();
    }
    bool fail(std::exception_ptr error)
    {
        _value.reset();
        _error = error;
        ++_valueVersion;
        return true;
    }
    void set(V value)
    {
        if (assign(std::move(value)) && !isBuilding())
            publishChange();
    }

    void notifyListeners() override
    {
        if (_error) {
            if (!_listeners.empty())
                reportSkippedNotification(_error);
            return;
        }
        if (!_value)
            return;
        const V current = *_value;
        for (const auto id : listedKeys(_listeners)) {
            auto it = _listeners.find(id);
            if (it == _listeners.end())
                continue;
            if (it->second.seenVersion == _valueVersion)
                continue;
            if (!_checkedBeforehand && it->second.seen && sameValue(*it->second.seen, current))
                continue;
            it->second.seen = current;
            it->second.seenVersion = _valueVersion;
            auto callback = it->second.callback;
            try {
                callback(current);
            } catch (...) {
                reportListenerFailure(std::current_exception());
            }
        }
    }

private:
    struct Listener
    {
        Callback callback;
        std::optional<V> seen;
        std::uint64_t seenVersion = 0;
    };

    std::map<std::uint64_t, Listener> _listeners;
    std::uint64_t _nextListener = 1;
    std::uint64_t _valueVersion = 0;
    bool _checkedBeforehand = false;
    std::optional<V> _value;
    std::exception_ptr _error;
};

// Holders whose elements hold a V share how a read turns an element into a value.
template<typename V> class TypedHolder : public HolderBase
{
public:
    using Value = V;
    const HolderBase &holderBase() const { return *this; }
    static V valueOf(ElementBase &element) { return static_cast<ValueElement<V> &>(element).get(); }
    static ValueElement<V> &elementOf(ElementBase &element) { return static_cast<ValueElement<V> &>(element); }
};

} // namespace detail
} // namespace state
