// The layer above every route of a navigator: toasts, menus and other transient widgets that
// float over whatever page or dialog is showing. Entries are children of the host widget and
// stay above all routes, in the order they were inserted; a route opened later goes beneath them.
// An entry that should not take clicks sets Qt::WA_TransparentForMouseEvents itself, and the
// pages beneath then receive them.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ui {

enum class OverlayFit {
    Manual, // the entry places itself (listen to hostResized)
    Fill, // the layer keeps the entry the size of the host
};

class OverlayLayer : public QObject
{
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *host);

    QWidget *host() const { return _host; }

    // Reparents the entry into the host, shows it above everything and takes ownership.
    void insert(QWidget *entry, OverlayFit fit = OverlayFit::Manual);
    // Hides the entry and deletes it on the next turn of the loop (it may be the sender of a click).
    void remove(QWidget *entry);
    bool contains(const QWidget *entry) const;
    QList<QWidget *> entries() const;

    // Called by the host after it raised a route, so that the entries stay on top.
    void raiseEntries();

Q_SIGNALS:
    void hostResized(QSize size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QPointer<QWidget> widget;
        OverlayFit fit;
    };
    void prune();

    QWidget *_host;
    QList<Entry> _entries;
};

} // namespace ui
