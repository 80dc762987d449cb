// Binds a widget to holders for the widget's lifetime. Hold one as a member:
//
//   state::Consumer _consumer{this};                 // or {this, container}
//   _consumer.watch(timelineGroupsProvider, [this](const auto &groups) { showGroups(groups); });
//
// watch calls back at once with the current value and again on every change (on the UI thread,
// never twice with an equal value). Every subscription ends when the Consumer or its widget goes.
#pragma once

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>

namespace state {

class Consumer
{
public:
    // The container is found above owner at the first use, so the widget may be put into the
    // tree after the Consumer is made.
    explicit Consumer(QWidget *owner);
    Consumer(QWidget *owner, ProviderContainer &container);
    Consumer(const Consumer &) = delete;
    Consumer &operator=(const Consumer &) = delete;
    ~Consumer();

    template<typename H, typename F> void watch(const H &holder, F callback)
    {
        bind(holder, std::move(callback), true);
    }

    // Like watch, but only changes after now call back.
    template<typename H, typename F> void listen(const H &holder, F callback)
    {
        bind(holder, std::move(callback), false);
    }

    template<typename H> typename H::Value read(const H &holder) { return container().read(holder); }

    ProviderContainer &container();
    // Ends every subscription made so far.
    void cancelAll();

private:
    template<typename H, typename F> void bind(const H &holder, F callback, bool fireImmediately)
    {
        using V = typename H::Value;
        QPointer<QWidget> owner = _owner;
        auto sub = container().listen(
            holder,
            [owner, callback = std::move(callback)](const V &value) {
                if (owner)
                    callback(value);
            },
            fireImmediately);
        keep(std::move(sub));
    }
    void keep(async::Subscription subscription);

    QPointer<QWidget> _owner;
    ProviderContainer *_container = nullptr;
    std::vector<async::Subscription> _subscriptions;
    std::unique_ptr<QObject> _guard;
};

} // namespace state
