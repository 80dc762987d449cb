// A holder computed on a worker: the recipe runs on the UI thread, watches what it needs and hands
// back a job over plain copies of those values; the job runs on a worker thread and its result is
// swapped in on the UI thread. The value is an AsyncValue: loading until the first result, then
// the latest result; a recipe or job that throws shows its error beside the last value.
//
//   const auto groupsProvider = state::BackgroundProvider<QList<Group>>([](state::Ref &ref) {
//       const QList<Task> tasks = ref.watch(tasksProvider).value();       // on the UI thread
//       return state::Job<QList<Group>>([tasks](const state::Cancellation &) { return group(tasks); });
//   });
//
// - The newest inputs win: at most one job is in flight; inputs that change meanwhile replace the
//   one job waiting, the job in flight is told it is outdated and its result is dropped.
// - Work is done only while someone wants it: a holder that nobody listens to and no holder
//   watches keeps its newest job waiting until it is listened to or watched.
// - A result equal to the value held is recognised on the worker, so it reaches nobody and the UI
//   thread never compares two long lists. A screen that must know when the newest result is in,
//   equal or not, asks ProviderContainer::onSettled.
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/provider.h"
#include "platform/state/release.h"

#include <atomic>

class QObject;

namespace state {

// Tells a job whether its result is still wanted; a long job looks now and then and gives up.
class Cancellation
{
public:
    Cancellation()
        : _flag(std::make_shared<std::atomic<bool>>(false))
    {
    }
    bool isCancelled() const { return _flag->load(std::memory_order_relaxed); }
    void cancel() const { _flag->store(true, std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> _flag;
};

template<typename T> using Job = std::function<T(const Cancellation &)>;

namespace detail {

// Runs work on the container's worker pool and then done on the UI thread, unless the owner went.
// The owner is a QObject living on the UI thread; its destruction drops what has not arrived yet.
class BackgroundRunner
{
public:
    BackgroundRunner();
    ~BackgroundRunner();
    BackgroundRunner(const BackgroundRunner &) = delete;
    BackgroundRunner &operator=(const BackgroundRunner &) = delete;

    void run(std::function<void()> work, std::function<void()> done);

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

template<typename T> class BackgroundElement final : public ValueElement<AsyncValue<T>>
{
public:
    using Recipe = std::function<Job<T>(Ref &)>;
    BackgroundElement(ProviderContainer &container, const HolderBase &holder, Recipe recipe)
        : ValueElement<AsyncValue<T>>(container, holder)
        , _recipe(std::move(recipe))
    {
        this->markValuesCheckedBeforehand();
    }

    bool hasPendingWork() const override { return _waiting || _inFlight; }

protected:
    bool performBuild(Ref &ref) override
    {
        const bool first = !this->stored();
        const AsyncValue<T> before = this->stored().value_or(AsyncValue<T>::loading());
        ++_generation;
        if (_inFlight)
            _inFlightCancel.cancel();
        try {
            _waiting = _recipe(ref);
        } catch (...) {
            _waiting = nullptr;
            return this->assignChecked(before.withError(std::current_exception()));
        }
        startIfWanted();
        // The value stays as it is until the job's result arrives.
        return first ? this->assignChecked(before) : false;
    }

    void demanded() override { startIfWanted(); }

    void releaseValue() override
    {
        // Work under way or waiting is for nobody now; the value is freed on a worker.
        ++_generation;
        if (_inFlight)
            _inFlightCancel.cancel();
        _waiting = nullptr;
        if (std::optional<AsyncValue<T>> old = this->takeValue())
            releaseOnWorker(std::make_shared<AsyncValue<T>>(std::move(*old)));
    }

private:
    void startIfWanted()
    {
        if (!_waiting || _inFlight || !this->isWanted())
            return;
        struct Outcome
        {
            std::optional<T> value; // none: cancelled, or equal to the value held
            std::exception_ptr error;
        };
        auto outcome = std::make_shared<Outcome>();
        Job<T> job = std::exchange(_waiting, nullptr);
        const std::optional<T> previous = this->stored() ? this->stored()->optionalValue() : std::nullopt;
        const bool previousWasError = this->stored() && this->stored()->hasError();
        const auto generation = _generation;
        _inFlight = true;
        _inFlightCancel = Cancellation();
        const Cancellation cancel = _inFlightCancel;
        _runner.run(
            [job = std::move(job), previous, previousWasError, cancel, outcome] {
                try {
                    T value = job(cancel);
                    if (cancel.isCancelled())
                        return;
                    if (!previous || previousWasError || !sameValue(*previous, value))
                        outcome->value.emplace(std::move(value));
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            },
            [this, outcome, generation] { finished(generation, *outcome); });
    }

    template<typename O> void finished(std::uint64_t generation, O &outcome)
    {
        _inFlight = false;
        if (generation == _generation) {
            auto before = std::make_shared<AsyncValue<T>>(this->stored().value_or(AsyncValue<T>::loading()));
            if (outcome.error)
                this->setChecked(before->withError(outcome.error));
            else if (outcome.value)
                this->setChecked(AsyncValue<T>::data(std::move(*outcome.value)));
            // Every listener has been told and holds the new value by now: the old one is freed
            // on the worker, and the UI thread only swapped it.
            releaseOnWorker(std::move(before));
        }
        startIfWanted();
        this->workEnded();
    }

    Recipe _recipe;
    BackgroundRunner _runner;
    Job<T> _waiting;
    Cancellation _inFlightCancel;
    std::uint64_t _generation = 0;
    bool _inFlight = false;
};

} // namespace detail

template<typename T>
class BackgroundProvider final
    : public detail::RecipeHolder<BackgroundProvider<T>, AsyncValue<T>, Job<T>, detail::BackgroundElement<T>>
{
    using Base = detail::RecipeHolder<BackgroundProvider<T>, AsyncValue<T>, Job<T>, detail::BackgroundElement<T>>;

public:
    template<typename F>
    requires std::is_invocable_v<F &, Ref &>
    explicit BackgroundProvider(F recipe)
        : Base(std::move(recipe))
    {
    }
};

} // namespace state
