/*
 * Passes an element's changes, finished work and lost demand on to its container, and logs
 * listener errors.
 */
#include "platform/state/element.h"

#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <QDebug>

namespace state::detail {

// Friendship is not inherited, so Family sets a member's private field through this base.
void FamilyBase::adopt(HolderBase &member, const FamilyBase *family)
{
    member._family = family;
}

void reportListenerFailure(std::exception_ptr error)
{
    qWarning() << "[state] a listener failed:" << describeError(error);
}

void reportSkippedNotification(std::exception_ptr error)
{
    qDebug() << "[state] listeners not called, the holder failed:" << describeError(error);
}

ElementBase::ElementBase(ProviderContainer &container, const HolderBase &holder)
    : _container(container)
    , _holder(holder)
    , _ref(std::make_unique<Ref>(*this))
{
}

// Defined here because the header only forward-declares Ref, which unique_ptr must see whole to
// delete.
ElementBase::~ElementBase() = default;

void ElementBase::publishChange()
{
    _container.markChanged(*this);
}

void ElementBase::workEnded()
{
    _container.noteSettling();
}

void ElementBase::lostDemand()
{
    // Losing the last listener is not enough: a holder may still watch this element, and the
    // reverse.
    if (_letGoWhenUnwanted && _dependents.empty() && !hasListeners())
        _container.letGo(*this);
}

} // namespace state::detail
