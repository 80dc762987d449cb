// A column of entries of known heights of which only those in view, plus a margin, exist as
// widgets. The owner describes the entries (a key and a height each) and makes and refreshes their
// widgets; the column creates widgets as they scroll into reach, drops those that leave it, and on
// a new list of entries keeps every live widget whose key stays, refreshing only those the owner
// says changed. The view is the nearest scroll area above the column, or the column itself.
// The entries in view are built at once; those in the margin beyond it follow in later turns of
// the event loop, a few milliseconds' worth at a time once the loop has nothing else to do, so a
// list that arrives paints its first screenful without waiting for the rest, and timers and
// input keep their turns in between. A dropped widget may be kept aside and handed to the
// owner for another entry (canReuse): a row costs a dozen child widgets to make, and every
// keystroke of a search or a scroll would otherwise make a screenful anew.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QTimer;

class LazyColumn : public QWidget
{
    Q_OBJECT
public:
    // A key names an entry across lists (a task row keeps its key when it moves).
    using Key = quint64;
    struct Entry
    {
        Key key = 0;
        int height = 0;
    };

    explicit LazyColumn(QWidget *parent = nullptr);
    ~LazyColumn() override;

    // How far beyond the view entries are still built, in pixels, above and below.
    void setMargin(int pixels) { _margin = pixels; }

    // Replaces the entries. Live widgets whose key stays are kept and offered to the owner's
    // refresh, which compares and touches only what changed; widgets of keys that are gone are
    // dropped. Only the live widgets are looked at, so a long list costs little per change.
    void setEntries(QList<Entry> entries);
    const QList<Entry> &entries() const { return _entries; }

    int totalHeight() const { return _offsets.isEmpty() ? 0 : _offsets.last(); }
    // Top of the entry at index, in the column's coordinates.
    int offsetOf(int index) const { return _offsets.value(index); }
    int indexOf(Key key) const;

    // The live widget of the key, or nullptr when it is not built.
    QWidget *liveWidget(Key key) const { return _live.value(key); }
    int liveCount() const { return int(_live.size()); }
    // Scrolls the enclosing view so that the entry is shown; false without a view or an entry.
    bool ensureEntryVisible(Key key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Makes the widget of entry index, best with the column as its parent (reparenting costs);
    // refreshes an existing one.
    virtual QWidget *createEntry(int index) = 0;
    virtual void updateEntry(QWidget *widget, int index) = 0;
    // Whether a widget dropped earlier can serve as entry index (it is of the entry's kind), or
    // with index -1 whether it could serve some entry at all (else it is deleted); the column then
    // takes it back and refreshes it through updateEntry. A widget is offered only after
    // the turn of the event loop that dropped it, so none is reused while its own event (a tap that
    // removed its row) runs.
    virtual bool canReuse(const QWidget *spare, int index) const
    {
        Q_UNUSED(spare);
        Q_UNUSED(index);
        return false;
    }

    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Called after the live widgets were placed, for decorations drawn behind them.
    virtual void afterLayout() { }

public:
    // Builds the widgets now in view, drops those out of reach and plans the rest of the reach for
    // the next turns.
    void fill();
    // Whether entries in reach are still waiting to be built in a later turn.
    bool hasEntriesToBuild() const { return _sliceQueued; }

private:
    void attachToView();
    QRect view() const;
    void drop(QWidget *widget);
    // Builds the missing widgets of [from, to); with a budget, stops once it is spent and says
    // whether all were built.
    bool build(int from, int to, qint64 budgetNs);
    void queueSlice();
    void buildSlice();
    // The widget of entry index from the spares, or nullptr.
    QWidget *takeSpare(int index);
    void releaseRetired();

    QList<Entry> _entries;
    QList<int> _offsets; // _offsets[i] = top of entry i; one more at the end: the total height
    // Made on the first look-up after a change: a new list of 100,000 entries would otherwise
    // spend a frame on a table nobody may read.
    mutable QHash<Key, int> _indexByKey;
    mutable bool _indexStale = false;
    QHash<Key, QWidget *> _live;
    QList<QPointer<QWidget>> _retired; // dropped this turn: spares from the next one
    QList<QPointer<QWidget>> _spares; // out of the tree, owned by the column
    bool _releaseQueued = false;
    QPointer<QAbstractScrollArea> _view;
    int _margin = 480;
    bool _filling = false;
    bool _sliceQueued = false;
    QTimer *_sliceTimer = nullptr;
};
