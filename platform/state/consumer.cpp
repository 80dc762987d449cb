#include "platform/state/consumer.h"

#include "platform/state/provider_scope.h"

namespace state {

Consumer::Consumer(QWidget *owner)
    : _owner(owner)
    , _guard(std::make_unique<QObject>())
{
    Q_ASSERT(owner);
    // The connection lives with _guard, so it is gone when the Consumer dies before its widget.
    QObject::connect(owner, &QObject::destroyed, _guard.get(), [this] { cancelAll(); });
}

Consumer::Consumer(QWidget *owner, ProviderContainer &container)
    : Consumer(owner)
{
    _container = &container;
}

Consumer::~Consumer()
{
    cancelAll();
}

ProviderContainer &Consumer::container()
{
    if (!_container) {
        if (!_owner)
            throw std::logic_error("state: a Consumer is used after its widget was destroyed");
        _container = &containerOf(_owner);
    }
    return *_container;
}

void Consumer::cancelAll()
{
    // Cancelling may run listeners' clean-ups; work on what we had.
    auto subscriptions = std::exchange(_subscriptions, {});
    subscriptions.clear();
}

void Consumer::keep(async::Subscription subscription)
{
    if (!_owner)
        return; // the widget is gone; the subscription ends here
    _subscriptions.push_back(std::move(subscription));
}

} // namespace state
