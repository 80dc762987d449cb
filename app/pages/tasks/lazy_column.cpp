#include "pages/tasks/lazy_column.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

LazyColumn::LazyColumn(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _offsets = {0};
}

LazyColumn::~LazyColumn()
{
    if (_view && _view->viewport())
        _view->viewport()->removeEventFilter(this);
}

void LazyColumn::setEntries(QList<Entry> entries, const QSet<QString> &changed)
{
    _entries = std::move(entries);
    _offsets.resize(_entries.size() + 1);
    _indexByKey.clear();
    _indexByKey.reserve(_entries.size());
    int y = 0;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        _offsets[i] = y;
        y += _entries[i].height;
        _indexByKey.insert(_entries[i].key, int(i));
    }
    _offsets[_entries.size()] = y;

    for (auto it = _live.begin(); it != _live.end();) {
        const int index = _indexByKey.value(it.key(), -1);
        if (index < 0) {
            drop(it.value());
            it = _live.erase(it);
            continue;
        }
        if (changed.contains(it.key()))
            updateEntry(it.value(), index);
        ++it;
    }
    if (height() != y) {
        setFixedHeight(y);
        updateGeometry();
    }
    fill();
}

void LazyColumn::drop(QWidget *widget)
{
    // The widget may be the one whose event started this change: it leaves the tree at once (so
    // nobody finds it by key) and is deleted once its event is over.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QRect LazyColumn::reach() const
{
    QRect view = rect();
    if (_view && _view->viewport() && _view->viewport()->isAncestorOf(this)) {
        QWidget *vp = _view->viewport();
        view = QRect(mapFrom(vp, QPoint(0, 0)), vp->size());
    }
    return view.adjusted(0, -_margin, 0, _margin);
}

void LazyColumn::fill()
{
    if (_filling)
        return;
    _filling = true;
    const QRect r = reach();
    // The first entry whose bottom lies below the top of the reach, then on while tops lie above its bottom.
    const auto first = std::upper_bound(_offsets.begin(), _offsets.end() - 1, r.top());
    int from = std::max(0, int(first - _offsets.begin()) - 1);
    int to = from;
    while (to < _entries.size() && _offsets[to] < r.bottom())
        ++to;
    // [from, to) is in reach.
    QSet<QString> wanted;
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
        const Entry &e = _entries[i];
        QWidget *widget = _live.value(e.key);
        if (!widget) {
            widget = createEntry(i);
            if (!widget)
                continue;
            widget->setParent(this);
            _live.insert(e.key, widget);
            widget->setGeometry(0, _offsets[i], w, e.height);
            widget->show();
        } else if (widget->geometry() != QRect(0, _offsets[i], w, e.height)) {
            widget->setGeometry(0, _offsets[i], w, e.height);
        }
    }
    afterLayout();
    _filling = false;
}

bool LazyColumn::ensureEntryVisible(const QString &key)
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
