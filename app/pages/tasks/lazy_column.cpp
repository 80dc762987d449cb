#include "pages/tasks/lazy_column.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

LazyColumn::LazyColumn(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _offsets = {0};
    // A timer rather than a posted call: posted calls run back to back before any timer, so a
    // chain of slices would hold back every animation and timer until the whole margin is built.
    _sliceTimer = new QTimer(this);
    _sliceTimer->setSingleShot(true);
    _sliceTimer->setInterval(0);
    connect(_sliceTimer, &QTimer::timeout, this, &LazyColumn::buildSlice);
}

LazyColumn::~LazyColumn()
{
    if (_view && _view->viewport())
        _view->viewport()->removeEventFilter(this);
    // Out of the tree, so not deleted with the column; one dropped this turn may still be inside
    // its own event.
    for (const QPointer<QWidget> &spare : std::as_const(_spares))
        delete spare.data();
    for (const QPointer<QWidget> &retired : std::as_const(_retired))
        if (retired)
            retired->deleteLater();
}

void LazyColumn::setEntries(QList<Entry> entries)
{
    _entries = std::move(entries);
    _offsets.resize(_entries.size() + 1);
    _indexByKey.clear();
    _indexStale = true;
    // The live widgets find their new places in the same pass as the offsets.
    QHash<Key, int> liveIndex;
    liveIndex.reserve(_live.size());
    const bool anyLive = !_live.isEmpty();
    int y = 0;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        _offsets[i] = y;
        y += _entries[i].height;
        if (anyLive && _live.contains(_entries[i].key))
            liveIndex.insert(_entries[i].key, int(i));
    }
    _offsets[_entries.size()] = y;

    for (auto it = _live.begin(); it != _live.end();) {
        const int index = liveIndex.value(it.key(), -1);
        if (index < 0) {
            drop(it.value());
            it = _live.erase(it);
            continue;
        }
        updateEntry(it.value(), index);
        ++it;
    }
    if (height() != y) {
        setFixedHeight(y);
        updateGeometry();
    }
    fill();
}

int LazyColumn::indexOf(Key key) const
{
    if (_indexStale) {
        _indexByKey.reserve(_entries.size());
        for (qsizetype i = 0; i < _entries.size(); ++i)
            _indexByKey.insert(_entries[i].key, int(i));
        _indexStale = false;
    }
    return _indexByKey.value(key, -1);
}

namespace {

// Enough spares for a screenful and its margin; more would only hold memory.
constexpr qsizetype kSpareLimit = 48;

} // namespace

void LazyColumn::drop(QWidget *widget)
{
    // The widget may be the one whose event started this change: it leaves the tree at once (so
    // nobody finds it by key, and no screen reader sees it) and becomes a spare, or is deleted,
    // once its event is over.
    widget->hide();
    widget->setParent(nullptr);
    _retired.append(widget);
    if (!_releaseQueued) {
        _releaseQueued = true;
        QMetaObject::invokeMethod(this, &LazyColumn::releaseRetired, Qt::QueuedConnection);
    }
}

void LazyColumn::releaseRetired()
{
    _releaseQueued = false;
    const QList<QPointer<QWidget>> retired = std::exchange(_retired, {});
    for (const QPointer<QWidget> &widget : retired) {
        if (!widget)
            continue;
        if (_spares.size() < kSpareLimit && canReuse(widget, -1))
            _spares.append(widget);
        else
            widget->deleteLater();
    }
}

QWidget *LazyColumn::takeSpare(int index)
{
    for (qsizetype i = _spares.size() - 1; i >= 0; --i) {
        QWidget *spare = _spares[i];
        if (!spare) {
            _spares.removeAt(i);
            continue;
        }
        if (!canReuse(spare, index))
            continue;
        _spares.removeAt(i);
        // In the tree before it is refreshed: what it measures and draws may depend on where it is.
        spare->setParent(this);
        updateEntry(spare, index);
        return spare;
    }
    return nullptr;
}

QRect LazyColumn::view() const
{
    if (_view && _view->viewport() && _view->viewport()->isAncestorOf(this)) {
        QWidget *vp = _view->viewport();
        return QRect(mapFrom(vp, QPoint(0, 0)), vp->size());
    }
    // Without a scroll area the window is the view.
    const QWidget *w = window();
    return QRect(mapFrom(w, QPoint(0, 0)), w->size()).intersected(rect());
}

namespace {

// The entries [from, to) whose extent meets the band [top, bottom).
std::pair<int, int> entriesIn(const QList<int> &offsets, qsizetype count, int top, int bottom)
{
    // The first entry whose bottom lies below the top of the band, then on while tops lie above its bottom.
    const auto first = std::upper_bound(offsets.begin(), offsets.end() - 1, top);
    const int from = std::max(0, int(first - offsets.begin()) - 1);
    int to = from;
    while (to < count && offsets[to] < bottom)
        ++to;
    return {from, to};
}

// What one later turn may spend on rows beyond the view, below it and again above it.
constexpr qint64 kSliceBudgetNs = 4'000'000;

} // namespace

void LazyColumn::fill()
{
    // Hidden, nothing is in view: rows are built once the column shows (a column not yet in its
    // scroll area would otherwise take its whole height for the view).
    if (_filling || !isVisible())
        return;
    _filling = true;
    const QRect v = view();
    const auto [from, to] = entriesIn(_offsets, _entries.size(), v.top() - _margin, v.bottom() + _margin);
    // [from, to) is in reach.
    QSet<Key> wanted;
    for (int i = from; i < to; ++i)
        wanted.insert(_entries[i].key);
    for (auto it = _live.begin(); it != _live.end();) {
        if (!wanted.contains(it.key())) {
            drop(it.value());
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
    const int w = width();
    for (int i = from; i < to; ++i) {
        if (QWidget *widget = _live.value(_entries[i].key)) {
            const QRect place(0, _offsets[i], w, _entries[i].height);
            if (widget->geometry() != place)
                widget->setGeometry(place);
        }
    }
    // What is in view now, then the margin in later turns.
    const auto [viewFrom, viewTo] = entriesIn(_offsets, _entries.size(), v.top(), v.bottom());
    build(viewFrom, viewTo, -1);
    bool complete = true;
    for (int i = from; i < to && complete; ++i)
        complete = _live.contains(_entries[i].key);
    if (!complete)
        queueSlice();
    afterLayout();
    _filling = false;
}

bool LazyColumn::build(int from, int to, qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    const int w = width();
    for (int i = from; i < to; ++i) {
        const Entry &e = _entries[i];
        if (_live.contains(e.key))
            continue;
        if (budgetNs >= 0 && clock.nsecsElapsed() > budgetNs)
            return false;
        QWidget *widget = takeSpare(i);
        if (!widget)
            widget = createEntry(i);
        if (!widget)
            continue;
        if (widget->parentWidget() != this)
            widget->setParent(this);
        _live.insert(e.key, widget);
        widget->setGeometry(0, _offsets[i], w, e.height);
        widget->show();
    }
    return true;
}

void LazyColumn::queueSlice()
{
    if (_sliceQueued)
        return;
    _sliceQueued = true;
    _sliceTimer->start();
}

void LazyColumn::buildSlice()
{
    _sliceQueued = false;
    if (_filling || !isVisible())
        return;
    const QRect v = view();
    const auto [from, to] = entriesIn(_offsets, _entries.size(), v.top() - _margin, v.bottom() + _margin);
    // Nearest the view first: the rows below it, where a scroll most often goes, then those above.
    const auto [viewFrom, viewTo] = entriesIn(_offsets, _entries.size(), v.top(), v.bottom());
    _filling = true;
    const bool done = build(viewTo, to, kSliceBudgetNs) && build(from, viewFrom, kSliceBudgetNs);
    afterLayout();
    _filling = false;
    if (!done)
        queueSlice();
}

bool LazyColumn::ensureEntryVisible(Key key)
{
    const int index = indexOf(key);
    if (index < 0 || !_view || !_view->viewport())
        return false;
    QWidget *vp = _view->viewport();
    const int topInView = mapTo(vp, QPoint(0, _offsets[index])).y();
    const int h = _entries[index].height;
    QScrollBar *bar = _view->verticalScrollBar();
    if (topInView < 0)
        bar->setValue(bar->value() + topInView);
    else if (topInView + h > vp->height())
        bar->setValue(bar->value() + topInView + h - vp->height());
    fill();
    return true;
}

QSize LazyColumn::sizeHint() const
{
    return QSize(320, totalHeight());
}

QSize LazyColumn::minimumSizeHint() const
{
    return QSize(0, totalHeight());
}

void LazyColumn::attachToView()
{
    QAbstractScrollArea *view = nullptr;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            view = area;
            break;
        }
    }
    if (view == _view)
        return;
    if (_view) {
        _view->verticalScrollBar()->disconnect(this);
        if (_view->viewport())
            _view->viewport()->removeEventFilter(this);
    }
    _view = view;
    if (_view) {
        connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
        _view->viewport()->installEventFilter(this);
    }
}

void LazyColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fill();
}

void LazyColumn::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    fill();
}

void LazyColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attachToView();
    fill();
}

bool LazyColumn::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        attachToView();
    return QWidget::event(event);
}

bool LazyColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (_view && watched == _view->viewport() && event->type() == QEvent::Resize)
        fill();
    return QWidget::eventFilter(watched, event);
}
