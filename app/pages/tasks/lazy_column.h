// A column of entries of known heights of which only those in view, plus a margin, exist as
// widgets. The owner describes the entries (a key and a height each) and makes and refreshes their
// widgets; the column creates widgets as they scroll into reach, drops those that leave it, and on
// a new list of entries keeps every live widget whose key stays, refreshing only those the owner
// says changed. The view is the nearest scroll area above the column, or the column itself.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

class LazyColumn : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString key;
        int height = 0;
    };

    explicit LazyColumn(QWidget *parent = nullptr);
    ~LazyColumn() override;

    // How far beyond the view entries are still built, in pixels, above and below.
    void setMargin(int pixels) { _margin = pixels; }

    // Replaces the entries. Live widgets whose key stays are kept; those whose key is in changed
    // are refreshed through the owner. Widgets of keys that are gone are dropped.
    void setEntries(QList<Entry> entries, const QSet<QString> &changed);
    const QList<Entry> &entries() const { return _entries; }

    int totalHeight() const { return _offsets.isEmpty() ? 0 : _offsets.last(); }
    // Top of the entry at index, in the column's coordinates.
    int offsetOf(int index) const { return _offsets.value(index); }
    int indexOf(const QString &key) const { return _indexByKey.value(key, -1); }

    // The live widget of the key, or nullptr when it is not built.
    QWidget *liveWidget(const QString &key) const { return _live.value(key); }
    int liveCount() const { return int(_live.size()); }
    // Scrolls the enclosing view so that the entry is shown; false without a view or an entry.
    bool ensureEntryVisible(const QString &key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Makes the widget of entry index (its parent is the column); refreshes an existing one.
    virtual QWidget *createEntry(int index) = 0;
    virtual void updateEntry(QWidget *widget, int index) = 0;

    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Called after the live widgets were placed, for decorations drawn behind them.
    virtual void afterLayout() { }

public:
    // Builds the widgets now in reach and drops the others.
    void fill();

private:
    void attachToView();
    QRect reach() const;
    void drop(QWidget *widget);

    QList<Entry> _entries;
    QList<int> _offsets; // _offsets[i] = top of entry i; one more at the end: the total height
    QHash<QString, int> _indexByKey;
    QHash<QString, QWidget *> _live;
    QPointer<QAbstractScrollArea> _view;
    int _margin = 480;
    bool _filling = false;
};
