// How widgets find their container: like an inherited scope, from the nearest ancestor that holds
// one. ProviderScope is the widget that holds it (the app's root sits inside it); any other object
// can carry one with attachContainer. Dialogs, sheets and overlays are parented into the tree, so
// they find it too. There is no global container.
#pragma once

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>

namespace state {

class ProviderScope : public QWidget
{
    Q_OBJECT

public:
    // A scope that owns its container, built with these overrides.
    explicit ProviderScope(std::vector<Override> overrides = {}, QWidget *parent = nullptr);
    // A scope over a container that lives elsewhere and outlives the scope.
    explicit ProviderScope(ProviderContainer &container, QWidget *parent = nullptr);
    ~ProviderScope() override;

    ProviderContainer &container() const { return *_container; }

    // The widget that fills the scope (the root of the screens); the scope takes it over.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

private:
    std::unique_ptr<ProviderContainer> _owned;
    ProviderContainer *_container;
    QPointer<QWidget> _content;
};

// Makes object (and everything below it) find container; nullptr takes it away.
void attachContainer(QObject *object, ProviderContainer *container);

// The container of the nearest object from here up the parent chain that holds one, or nullptr.
ProviderContainer *findContainer(const QObject *object);

// As findContainer, but a widget outside every scope is a programming error: throws std::logic_error.
ProviderContainer &containerOf(const QObject *object);

} // namespace state
