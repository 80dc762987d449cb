// One holder per key: the first use of a key creates its holder, which is kept from then on, so
// every read of the same key in a container meets the same state. A family can be overridden as
// a whole (every key computed another way) or one key at a time through its member holder.
#pragma once

#include "platform/state/provider_container.h"

#include <map>

namespace state {

template<typename H, typename K> class Family final : public detail::FamilyBase
{
public:
    using KeyedRecipe = typename H::template KeyedRecipe<K>;

    explicit Family(KeyedRecipe recipe)
        : _recipe(std::move(recipe))
    {
    }

    const H &operator()(const K &key) const
    {
        auto found = _members.find(key);
        if (found == _members.end()) {
            auto member = std::make_unique<H>(H::bindKey(_recipe, key));
            adopt(*member, this);
            _keys.emplace(member.get(), key);
            found = _members.emplace(key, std::move(member)).first;
        }
        return *found->second;
    }

    template<typename F> Override overrideWith(F f) const
    {
        if constexpr (std::is_invocable_v<F &, Ref &, K>)
            detail::checkRecipe<F, Ref &, K>();
        KeyedRecipe recipe(std::move(f));
        return Override(this, [this, recipe](ProviderContainer &container, const detail::HolderBase &member) {
            return H::makeElement(container, member, H::bindKey(recipe, _keys.at(&member)));
        });
    }

private:
    KeyedRecipe _recipe;
    // Holders are looked up by key from widgets and by address from the container.
    mutable std::map<K, std::unique_ptr<H>> _members;
    mutable std::map<const detail::HolderBase *, K> _keys;
};

} // namespace state
