#include "platform/state/provider_scope.h"

#include <QVBoxLayout>
#include <QVariant>

namespace state {

namespace {

// The container pointer rides on the object as a dynamic property; the container takes it away
// again when it is destroyed first, so no object is left pointing at a dead container.
const char *const kContainerProperty = "_tolvane_state_container";

ProviderContainer *containerOnObject(const QObject *object)
{
    const auto v = object->property(kContainerProperty);
    return v.isValid() ? static_cast<ProviderContainer *>(v.value<void *>()) : nullptr;
}

} // namespace

ProviderScope::ProviderScope(std::vector<Override> overrides, QWidget *parent)
    : QWidget(parent)
    , _owned(std::make_unique<ProviderContainer>(std::move(overrides)))
    , _container(_owned.get())
{
    attachContainer(this, _container);
}

ProviderScope::ProviderScope(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , _container(&container)
{
    attachContainer(this, _container);
}

ProviderScope::~ProviderScope()
{
    // The screens inside may still use the container while they are torn down: they go first.
    const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto *child : children)
        delete child;
    attachContainer(this, nullptr);
}

void ProviderScope::setContent(QWidget *content)
{
    if (_content == content)
        return;
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    if (_content) {
        layout()->removeWidget(_content);
        delete _content.data();
    }
    _content = content;
    if (content)
        layout()->addWidget(content);
}

void attachContainer(QObject *object, ProviderContainer *container)
{
    if (!object)
        return;
    if (!container) {
        object->setProperty(kContainerProperty, QVariant());
        return;
    }
    object->setProperty(kContainerProperty, QVariant::fromValue(static_cast<void *>(container)));
    container->_onDestroyed.push_back([weak = QPointer<QObject>(object), container] {
        if (weak && containerOnObject(weak) == container)
            weak->setProperty(kContainerProperty, QVariant());
    });
}

ProviderContainer *findContainer(const QObject *object)
{
    for (auto *o = object; o; o = o->parent()) {
        if (auto *c = containerOnObject(o))
            return c;
    }
    return nullptr;
}

ProviderContainer &containerOf(const QObject *object)
{
    if (auto *c = findContainer(object))
        return *c;
    throw std::logic_error("state: this widget is not inside a ProviderScope");
}

} // namespace state
