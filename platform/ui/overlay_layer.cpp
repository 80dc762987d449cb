/*
 * Keeps a list of widgets floating over the host's other children. The host calls raiseEntries()
 * after restacking, and an event filter follows its size. Entries may be deleted elsewhere, so the
 * list holds QPointers and is pruned before they are dereferenced.
 */
#include "platform/ui/overlay_layer.h"

#include <QEvent>
#include <QWidget>

namespace ui {

OverlayLayer::OverlayLayer(QWidget *host)
    : QObject(host)
    , _host(host)
{
    host->installEventFilter(this);
}

void OverlayLayer::insert(QWidget *entry, OverlayFit fit)
{
    if (!entry)
        return;
    prune();
    if (contains(entry))
        remove(entry);
    // Reparenting hides the entry, hence the show() below.
    entry->setParent(_host);
    if (fit == OverlayFit::Fill)
        entry->setGeometry(_host->rect());
    _entries.append({entry, fit});
    entry->show();
    entry->raise();
}

void OverlayLayer::remove(QWidget *entry)
{
    if (!entry)
        return;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].widget == entry) {
            _entries.removeAt(i);
            break;
        }
    }
    // An entry that is not on the list is hidden and deleted all the same.
    entry->hide();
    entry->setParent(nullptr);
    entry->deleteLater();
}

bool OverlayLayer::contains(const QWidget *entry) const
{
    for (const auto &e : _entries)
        if (e.widget == entry)
            return true;
    return false;
}

QList<QWidget *> OverlayLayer::entries() const
{
    QList<QWidget *> out;
    for (const auto &e : _entries)
        if (e.widget)
            out.append(e.widget);
    return out;
}

void OverlayLayer::raiseEntries()
{
    prune();
    for (const auto &e : _entries)
        e.widget->raise();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _host && event->type() == QEvent::Resize) {
        prune();
        // The host already has its new size when the resize event arrives.
        for (const auto &e : _entries)
            if (e.fit == OverlayFit::Fill)
                e.widget->setGeometry(_host->rect());
        Q_EMIT hostResized(_host->size());
    }
    // The base returns false, so the host still handles the event itself.
    return QObject::eventFilter(watched, event);
}

void OverlayLayer::prune()
{
    _entries.removeIf([](const Entry &e) { return e.widget.isNull(); });
}

} // namespace ui
