// A notifier holder: its state object, of a class derived from Notifier<S>, gives the first state
// from build() and changes it through its own operations by assigning `state`. Each assignment of
// a different value recomputes the dependants and tells the listeners; an equal one does nothing.
//
//   class TaskListModeNotifier : public state::Notifier<TaskListMode> {
//   public:
//       TaskListMode build() { return readStoredMode(ref().read(prefsProvider)); }
//       void toggle() { state = state == TaskListMode::todo ? TaskListMode::timeline : TaskListMode::todo; }
//   };
//   inline const auto taskListModeProvider = state::NotifierProvider<TaskListModeNotifier>();
//   ref.watch(taskListModeProvider);                     // the TaskListMode
//   container.read(taskListModeProvider.notifier()).toggle();
#pragma once

#include "platform/state/family.h"
#include "platform/state/provider_container.h"

#include <memory>
#include <concepts>
#include <type_traits>

namespace state {

namespace detail {

template<typename S> class NotifierCell
{
public:
    virtual ~NotifierCell() = default;
    virtual const S &currentState() const = 0;
    virtual void assignState(S state) = 0;
    virtual Ref &notifierRef() = 0;
};

template<typename N> class NotifierElement;

} // namespace detail

template<typename S> class Notifier
{
public:
    using StateType = S;

    // The notifier's state: assign to change it, read with get() (or where an S is expected).
    class StateSlot
    {
    public:
        explicit StateSlot(Notifier &owner)
            : _owner(owner)
        {
        }
        StateSlot(const StateSlot &) = delete;
        StateSlot &operator=(const StateSlot &) = delete;

        StateSlot &operator=(S value)
        {
            _owner.cell().assignState(std::move(value));
            return *this;
        }
        const S &get() const { return _owner.cell().currentState(); }
        operator const S &() const { return get(); }
        const S *operator->() const { return &get(); }
        bool operator==(const S &other) const { return get() == other; }

    private:
        Notifier &_owner;
    };

    Notifier() = default;
    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;
    virtual ~Notifier() = default;

    StateSlot state {*this};

    // Expires with the notifier. An operation that awaits checks it before it touches the state
    // again: the container, and the notifier with it, may have gone meanwhile.
    std::weak_ptr<void> lifetime() const { return _life; }

protected:
    // Reaches the container from build() and from operations (read, listen, onDispose).
    Ref &ref() const { return cell().notifierRef(); }

private:
    template<typename N> friend class detail::NotifierElement;

    detail::NotifierCell<S> &cell() const
    {
        if (!_cell)
            throw std::logic_error("state: a notifier is used before its container built it");
        return *_cell;
    }

    detail::NotifierCell<S> *_cell = nullptr;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

namespace detail {

template<typename N>
class NotifierElement final : public ValueElement<typename N::StateType>, public NotifierCell<typename N::StateType>
{
public:
    using S = typename N::StateType;
    // Calls build() of the class the notifier really is, so an override by a subclass needs no virtual.
    using Builder = S (*)(N &);
    template<typename M> static S buildAs(N &notifier) { return static_cast<M &>(notifier).build(); }

    NotifierElement(
        ProviderContainer &container, const HolderBase &holder, std::unique_ptr<N> notifier, Builder builder)
        : ValueElement<S>(container, holder)
        , _notifier(std::move(notifier))
        , _builder(builder)
    {
        if (!_notifier)
            throw std::logic_error("state: a notifier recipe gave no notifier");
        static_cast<Notifier<S> &>(*_notifier)._cell = this;
    }

    N &notifier() { return *_notifier; }

    const S &currentState() const override { return this->get(); }
    void assignState(S state) override { this->set(std::move(state)); }
    Ref &notifierRef() override { return this->ref(); }

protected:
    bool performBuild(Ref &) override
    {
        try {
            return this->assign(_builder(*_notifier));
        } catch (...) {
            return this->fail(std::current_exception());
        }
    }

private:
    std::unique_ptr<N> _notifier;
    Builder _builder;
};

// What `holder.notifier()` gives: a read of it returns the notifier object itself.
template<typename N> class NotifierAccess
{
public:
    using Value = N &;
    explicit NotifierAccess(const HolderBase &holder)
        : _holder(holder)
    {
    }
    const HolderBase &holderBase() const { return _holder; }
    static N &valueOf(ElementBase &element) { return static_cast<NotifierElement<N> &>(element).notifier(); }

private:
    const HolderBase &_holder;
};

} // namespace detail

template<typename N> class NotifierProvider final : public detail::TypedHolder<typename N::StateType>
{
public:
    using Recipe = std::function<std::unique_ptr<N>()>;
    template<typename K> using KeyedRecipe = std::function<std::unique_ptr<N>(K)>;

    NotifierProvider() requires std::default_initializable<N> : _recipe([] { return std::make_unique<N>(); }) { }
    explicit NotifierProvider(Recipe recipe)
        : _recipe(std::move(recipe))
    {
    }

    // Each key's notifier is made by the recipe, or constructed from the key.
    template<typename K> static Family<NotifierProvider, K> family(KeyedRecipe<K> recipe)
    {
        return Family<NotifierProvider, K>(std::move(recipe));
    }
    template<typename K> static Family<NotifierProvider, K> family() requires std::constructible_from<N, K>
    {
        return Family<NotifierProvider, K>([](K key) { return std::make_unique<N>(std::move(key)); });
    }

    detail::NotifierAccess<N> notifier() const { return detail::NotifierAccess<N>(*this); }

    // Another notifier in place of this one: factory returns a std::unique_ptr to N or to a
    // subclass of N, whose own build() then gives the first state.
    template<typename F> Override overrideWith(F factory) const
    {
        using M = typename std::invoke_result_t<F &>::element_type;
        static_assert(std::is_base_of_v<N, M>, "the override must make an N or a subclass of N");
        return Override(this, [factory](ProviderContainer &container, const detail::HolderBase &holder) {
            return std::make_unique<detail::NotifierElement<N>>(
                container, holder, std::unique_ptr<N>(factory()), &detail::NotifierElement<N>::template buildAs<M>);
        });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container) const override
    {
        return makeElement(container, *this, _recipe);
    }

    static std::unique_ptr<detail::ElementBase> makeElement(
        ProviderContainer &container, const detail::HolderBase &holder, Recipe recipe)
    {
        return std::make_unique<detail::NotifierElement<N>>(
            container, holder, recipe(), &detail::NotifierElement<N>::template buildAs<N>);
    }
    template<typename K> static Recipe bindKey(KeyedRecipe<K> recipe, K key)
    {
        return [recipe = std::move(recipe), key = std::move(key)] { return recipe(key); };
    }

private:
    Recipe _recipe;
};

} // namespace state
