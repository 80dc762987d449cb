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
        , _makeMember(&makeMember)
    {
    }

    const H &operator()(const K &key) const
    {
        auto found = _members.find(key);
        if (found == _members.end()) {
            std::unique_ptr<detail::HolderBase> member = _makeMember(_recipe, key);
            adopt(*member, this);
            _keys.emplace(member.get(), key);
            found = _members.emplace(key, std::move(member)).first;
        }
        return static_cast<const H &>(*found->second);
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
    // A member is made only where the family itself is defined: a reader that looks a key up goes
    // through this pointer and the members' common base, so it never compiles the holder's element
    // (its state machinery), which would otherwise be built again in every file that reads a key.
    static std::unique_ptr<detail::HolderBase> makeMember(const KeyedRecipe &recipe, const K &key)
    {
        return std::make_unique<H>(H::bindKey(recipe, key));
    }

    KeyedRecipe _recipe;
    std::unique_ptr<detail::HolderBase> (*_makeMember)(const KeyedRecipe &, const K &);
    // Holders are looked up by key from widgets and by address from the container.
    mutable std::map<K, std::unique_ptr<detail::HolderBase>> _members;
    mutable std::map<const detail::HolderBase *, K> _keys;
};

} // namespace state
