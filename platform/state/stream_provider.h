// A stream holder: listens to the stream its recipe returns and holds the latest event as an
// AsyncValue. When a value it watches changes, the recipe runs again: the old subscription is
// cancelled, the holder shows "loading" with its last value, and the new stream takes over.
#pragma once

#include "platform/async/stream.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"
#include "platform/state/release.h"

namespace state {

namespace detail {

template<typename T> class StreamElement final : public ValueElement<AsyncValue<T>>
{
public:
    using Recipe = std::function<async::Stream<T>(Ref &)>;
    StreamElement(ProviderContainer &container, const HolderBase &holder, Recipe recipe)
        : ValueElement<AsyncValue<T>>(container, holder)
        , _recipe(std::move(recipe))
    {
    }

    // Until the stream's first event after a (re)subscription, what it will say is still to come.
    bool hasPendingWork() const override { return this->stored() && this->stored()->isLoading(); }

protected:
    bool performBuild(Ref &ref) override
    {
        const auto &before = this->stored();
        _pending = before ? before->reloading() : AsyncValue<T>::loading();
        const auto generation = ++_generation;
        try {
            auto stream = _recipe(ref);
            // A stream may deliver while we listen; those events land in _pending.
            _subscription = stream.listen(
                [this, generation](
                    const T &value) { update(generation, [&](const AsyncValue<T> &v) { return v.withData(value); }); },
                [this, generation](std::exception_ptr error) {
                    update(generation, [&](const AsyncValue<T> &v) { return v.withError(error); });
                });
        } catch (...) {
            _pending = _pending.withError(std::current_exception());
        }
        ref.onDispose([this] {
            ++_generation;
            _subscription.cancel();
        });
        return this->assign(_pending);
    }

private:
    template<typename F> void update(std::uint64_t generation, F next)
    {
        if (generation != _generation)
            return;
        if (this->isBuilding()) {
            _pending = next(_pending);
        } else if constexpr (!IsRecordList<T>::value) {
            this->set(next(this->stored().value_or(AsyncValue<T>::loading())));
        } else {
            auto before = std::make_shared<AsyncValue<T>>(this->stored().value_or(AsyncValue<T>::loading()));
            this->set(next(*before));
            // Its listeners hold the new value by now; the old one is freed on a worker.
            releaseOnWorker(std::move(before));
        }
    }

    Recipe _recipe;
    async::Subscription _subscription;
    AsyncValue<T> _pending;
    std::uint64_t _generation = 0;
};

} // namespace detail

template<typename T>
class StreamProvider final
    : public detail::RecipeHolder<StreamProvider<T>, AsyncValue<T>, async::Stream<T>, detail::StreamElement<T>>
{
    using Base = detail::RecipeHolder<StreamProvider<T>, AsyncValue<T>, async::Stream<T>, detail::StreamElement<T>>;

public:
    template<typename F>
    requires std::is_invocable_v<F &, Ref &>
    explicit StreamProvider(F recipe)
        : Base(std::move(recipe))
    {
    }
};

} // namespace state
