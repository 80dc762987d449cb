// What a holder's recipe gets to reach the rest of the container: watch (read and depend),
// read (no dependency), listen (observe changes for as long as this build stands) and onDispose.
#pragma once

#include "platform/async/stream.h"
#include "platform/state/element.h"

#include <type_traits>

namespace state {

class Ref
{
public:
    explicit Ref(detail::ElementBase &owner)
        : _owner(owner)
    {
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    // The holder's current value; the owner is recomputed when that value changes. Only while building.
    template<typename H> typename H::Value watch(const H &holder)
    {
        static_assert(!std::is_reference_v<typename H::Value>, "a notifier is read, not watched");
        return H::valueOf(watchElement(holder.holderBase()));
    }

    // The holder's current value, without a dependency.
    template<typename H> typename H::Value read(const H &holder)
    {
        return H::valueOf(readElement(holder.holderBase()));
    }

    // Calls back on every change of the holder's value until the owner rebuilds or is disposed.
    template<typename H, typename F> void listen(const H &holder, F callback, bool fireImmediately = false)
    {
        static_assert(!std::is_reference_v<typename H::Value>, "listen to the notifier's holder instead");
        auto &element = H::elementOf(readElement(holder.holderBase()));
        const auto id = element.addListener(std::move(callback), fireImmediately);
        keepUntilDisposed(listenerSubscription(element, id));
    }

    // Runs fn before the owner rebuilds and when the container is destroyed.
    void onDispose(std::function<void()> fn);

    // Once nothing listens to the owner and no holder watches it any more, the owner lets go of
    // its value and stops watching; the next read, listen or watch builds it anew. For large
    // values of which a screen needs only the current one (one per key of a family).
    void letGoWhenUnwanted();

    ProviderContainer &container() const;

    static async::Subscription listenerSubscription(detail::ElementBase &element, std::uint64_t id);

private:
    detail::ElementBase &watchElement(const detail::HolderBase &holder);
    detail::ElementBase &readElement(const detail::HolderBase &holder);
    void keepUntilDisposed(async::Subscription subscription);

    detail::ElementBase &_owner;
};

} // namespace state
