// A plain holder: one value computed by a recipe from what it watches, recomputed whenever a
// watched value changes. A recipe that throws leaves the holder failed: reading it rethrows.
#pragma once

#include "platform/state/family.h"
#include "platform/state/provider_container.h"
#include "platform/state/unimplemented_error.h"

namespace state {

namespace detail {

template<typename T> class ProviderElement final : public ValueElement<T>
{
public:
    using Recipe = std::function<T(Ref &)>;
    ProviderElement(ProviderContainer &container, const HolderBase &holder, Recipe recipe)
        : ValueElement<T>(container, holder)
        , _recipe(std::move(recipe))
    {
    }

protected:
    bool performBuild(Ref &ref) override
    {
        try {
            return this->assign(_recipe(ref));
        } catch (...) {
            return this->fail(std::current_exception());
        }
    }

private:
    Recipe _recipe;
};

} // namespace detail

template<typename T> class Provider final : public detail::TypedHolder<T>
{
public:
    using Recipe = std::function<T(Ref &)>;
    template<typename K> using KeyedRecipe = std::function<T(Ref &, K)>;

    template<typename F>
    requires std::is_invocable_v<F &, Ref &>
    explicit Provider(F recipe)
        : _recipe((detail::checkRecipe<F, Ref &>(), std::move(recipe)))
    {
    }

    // A root holder that has no value of its own: reading it without an override throws
    // UnimplementedError with exactly this message.
    static Provider mustOverride(QString message)
    {
        return Provider([message](Ref &) -> T { throw UnimplementedError(message); });
    }

    template<typename K, typename F> static Family<Provider, K> family(F recipe)
    {
        detail::checkRecipe<F, Ref &, K>();
        return Family<Provider, K>(KeyedRecipe<K>(std::move(recipe)));
    }

    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return value; });
    }
    template<typename F> Override overrideWith(F f) const
    {
        detail::checkRecipe<F, Ref &>();
        Recipe recipe(std::move(f));
        return Override(this, [recipe](ProviderContainer &container, const detail::HolderBase &holder) {
            return makeElement(container, holder, recipe);
        });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container) const override
    {
        return makeElement(container, *this, _recipe);
    }

    static std::unique_ptr<detail::ElementBase> makeElement(
        ProviderContainer &container, const detail::HolderBase &holder, Recipe recipe)
    {
        return std::make_unique<detail::ProviderElement<T>>(container, holder, std::move(recipe));
    }
    template<typename K> static Recipe bindKey(KeyedRecipe<K> recipe, K key)
    {
        return [recipe = std::move(recipe), key = std::move(key)](Ref &ref) { return recipe(ref, key); };
    }

private:
    Recipe _recipe;
};

} // namespace state
