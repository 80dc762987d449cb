#include "platform/state/ref.h"

#include "platform/state/provider_container.h"

namespace state {

detail::ElementBase &Ref::watchElement(const detail::HolderBase &holder)
{
    if (!_owner._building)
        throw std::logic_error("state: watch is only allowed while a holder is building; use read");
    auto &element = _owner._container.elementFor(holder);
    _owner._container.addDependency(_owner, element);
    return element;
}

detail::ElementBase &Ref::readElement(const detail::HolderBase &holder)
{
    return _owner._container.elementFor(holder);
}

void Ref::onDispose(std::function<void()> fn)
{
    _owner._disposers.push_back(std::move(fn));
}

void Ref::letGoWhenUnwanted()
{
    _owner._letGoWhenUnwanted = true;
}

ProviderContainer &Ref::container() const
{
    return _owner._container;
}

void Ref::keepUntilDisposed(async::Subscription subscription)
{
    auto kept = std::make_shared<async::Subscription>(std::move(subscription));
    onDispose([kept] { kept->cancel(); });
}

async::Subscription Ref::listenerSubscription(detail::ElementBase &element, std::uint64_t id)
{
    // Elements live as long as their container, so the container's token says whether the
    // element is still there when a widget lets go of its subscription late.
    std::weak_ptr<int> alive = element._container._alive;
    return async::Subscription([alive, element = &element, id] {
        if (!alive.expired())
            element->removeListener(id);
    });
}

} // namespace state
