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

// What the holders made from one recipe over a Ref share: the recipe, an override that runs
// another recipe or holds a fixed value, the element a container makes of it, and for families
// the recipe bound to its key. `Value` is what the holder holds, `Result` what its recipe returns.
template<typename Derived, typename Value, typename Result, typename Element>
class RecipeHolder : public TypedHolder<Value>
{
public:
    using Recipe = std::function<Result(Ref &)>;
    template<typename K> using KeyedRecipe = std::function<Result(Ref &, K)>;

    template<typename K, typename F> static Family<Derived, K> family(F recipe)
    {
        checkRecipe<F, Ref &, K>();
        return Family<Derived, K>(KeyedRecipe<K>(std::move(recipe)));
    }

    // A fixed value in place of the recipe (for an AsyncValue: data, error or loading).
    Override overrideWithValue(Value value) const
    {
        return Override(this, [value](ProviderContainer &container, const HolderBase &holder) {
            return std::make_unique<ProviderElement<Value>>(container, holder, [value](Ref &) { return value; });
        });
    }
    template<typename F> Override overrideWith(F f) const
    {
        checkRecipe<F, Ref &>();
        Recipe recipe(std::move(f));
        return Override(this, [recipe](ProviderContainer &container, const HolderBase &holder) {
            return makeElement(container, holder, recipe);
        });
    }

    std::unique_ptr<ElementBase> createElement(ProviderContainer &container) const override
    {
        return makeElement(container, *this, _recipe);
    }

    static std::unique_ptr<ElementBase> makeElement(ProviderContainer &container, const HolderBase &holder, Recipe recipe)
    {
        return std::make_unique<Element>(container, holder, std::move(recipe));
    }
    template<typename K> static Recipe bindKey(KeyedRecipe<K> recipe, K key)
    {
        return [recipe = std::move(recipe), key = std::move(key)](Ref &ref) { return recipe(ref, key); };
    }

protected:
    template<typename F> explicit RecipeHolder(F recipe)
        : _recipe((checkRecipe<F, Ref &>(), std::move(recipe)))
    {
    }

private:
    Recipe _recipe;
};

} // namespace detail

template<typename T> class Provider final : public detail::RecipeHolder<Provider<T>, T, T, detail::ProviderElement<T>>
{
    using Base = detail::RecipeHolder<Provider<T>, T, T, detail::ProviderElement<T>>;

public:
    template<typename F>
    requires std::is_invocable_v<F &, Ref &>
    explicit Provider(F recipe)
        : Base(std::move(recipe))
    {
    }

    // A root holder that has no value of its own: reading it without an override throws
    // UnimplementedError with exactly this message.
    static Provider mustOverride(QString message)
    {
        return Provider([message](Ref &) -> T { throw UnimplementedError(message); });
    }
};

} // namespace state
