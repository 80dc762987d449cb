#include "pages/tasks/todo_list_view.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/todo_row.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kHeaderHeight = 36;
constexpr int kFooterHeight = 46;
const QString kHeaderKey = QStringLiteral("done-header");
const QString kFooterKey = QStringLiteral("footer");

QString rowKey(qint64 id)
{
    return QStringLiteral("row:") + QString::number(id);
}

// The done group's header: chevron and "已完成 N 项"; a tap anywhere on it folds or unfolds.
class DoneGroupHeader : public QWidget
{
public:
    explicit DoneGroupHeader(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("todo-done-group"));
        setCursor(Qt::PointingHandCursor);
        _chevron = new PaintBox({}, this);
        _chevron->setObjectName(QStringLiteral("todo-done-chevron"));
        _count = new AppText({}, {11.5, 700}, paletteRole(&AppPalette::textTertiary), this);
        _count->setObjectName(QStringLiteral("todo-done-count"));
    }
    void setState(int count, bool open)
    {
        const QString text = QStringLiteral("已完成 ") + QString::number(count) + QStringLiteral(" 项");
        _count->setText(text);
        _count->setAccessibleName(text);
        setAccessibleName(text);
        const QString icon = open ? QStringLiteral("expand_less") : QStringLiteral("expand_more");
        _chevron->setAccessibleName(open ? QStringLiteral("收起") : QStringLiteral("展开"));
        _chevron->setPainter([icon](QPainter &p, const QRectF &r, const AppPalette &pal) {
            MaterialIcons::paint(p, icon, r, 16, pal.textTertiary);
        });
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        _chevron->setGeometry(12, (height() - 18) / 2, 18, 18);
        _count->setGeometry(34, 0, std::max(0, width() - 40), height());
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    PaintBox *_chevron;
    AppText *_count;
};

} // namespace

TodoListView::TodoListView(QString footerHint, TaskRowGestures gestures, QWidget *parent)
    : LazyColumn(parent)
    , _footerHint(std::move(footerHint))
    , _gestures(std::make_shared<TaskRowGestures>(std::move(gestures)))
{
    setObjectName(QStringLiteral("todo-list"));
    rebuild();
}

void TodoListView::setItems(QList<TaskLineItem> items, QDateTime now)
{
    _items = std::move(items);
    _now = std::move(now);
    rebuild();
}

void TodoListView::setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds)
{
    std::optional<QSet<qint64>> next;
    if (selectedIds)
        next = QSet<qint64>(selectedIds->begin(), selectedIds->end());
    if (selectionMode == _selectionMode && next == _selected)
        return;
    _selectionMode = selectionMode;
    _selected = std::move(next);
    rebuild();
}

void TodoListView::setDoneCollapsed(std::optional<bool> collapsed)
{
    if (collapsed == _ownerCollapsed)
        return;
    _ownerCollapsed = collapsed;
    rebuild();
}

void TodoListView::toggleDoneCollapsed()
{
    const bool next = !doneCollapsed();
    if (!_ownerCollapsed) {
        _ownCollapsed = next;
        rebuild();
    }
    if (_onCollapsedChanged)
        _onCollapsedChanged(next);
}

void TodoListView::rebuild()
{
    QList<int> open;
    QList<int> done;
    for (int i = 0; i < _items.size(); ++i)
        (_items[i].status == TaskStatus::done ? done : open).append(i);
    _doneCount = int(done.size());
    const bool collapsed = doneCollapsed();
    const bool everyRow = _shownSelectionMode != _selectionMode || _shownNow != _now;

    QList<Entry> entries;
    QList<Spec> specs;
    QSet<QString> changed;
    QHash<qint64, RowShown> rows;
    auto addRow = [&](int index, bool hairline) {
        const TaskLineItem &item = _items[index];
        RowShown shown {item, hairline, _selected && _selected->contains(item.id)};
        const QString key = rowKey(item.id);
        auto old = _shownRows.constFind(item.id);
        if (everyRow || old == _shownRows.cend() || !(*old == shown))
            changed.insert(key);
        rows.insert(item.id, std::move(shown));
        entries.append({key, TodoRow::heightFor(item)});
        specs.append({Spec::row, index, hairline});
    };
    for (int k = 0; k < open.size(); ++k)
        addRow(open[k], k + 1 < open.size() || !done.isEmpty());
    if (!done.isEmpty()) {
        if (_shownHeader != std::pair<int, bool> {_doneCount, collapsed})
            changed.insert(kHeaderKey);
        _shownHeader = {_doneCount, collapsed};
        entries.append({kHeaderKey, kHeaderHeight});
        specs.append({Spec::doneHeader, 0, false});
        if (!collapsed) {
            for (int k = 0; k < done.size(); ++k)
                addRow(done[k], k + 1 < done.size());
        }
    }
    entries.append({kFooterKey, kFooterHeight});
    specs.append({Spec::footer, 0, false});
    _specs = std::move(specs);
    _shownRows = std::move(rows);
    _shownNow = _now;
    _shownSelectionMode = _selectionMode;
    setEntries(std::move(entries), changed);
}

QWidget *TodoListView::createEntry(int index)
{
    const Spec &s = _specs[index];
    switch (s.kind) {
    case Spec::row: {
        const TaskLineItem &item = _items[s.item];
        return new TodoRow(
            item, _now, _gestures, s.hairline, _selectionMode, _selected && _selected->contains(item.id));
    }
    case Spec::doneHeader: {
        auto *header = new DoneGroupHeader([this] { toggleDoneCollapsed(); });
        header->setState(_doneCount, !doneCollapsed());
        return header;
    }
    case Spec::footer: {
        auto *footer = new AppText(_footerHint, {10.5, 400}, paletteRole(&AppPalette::textTertiary));
        footer->setAlignment(Qt::AlignCenter);
        footer->setObjectName(QStringLiteral("todo-footer"));
        footer->setAccessibleName(_footerHint);
        return footer;
    }
    }
    return nullptr;
}

void TodoListView::updateEntry(QWidget *widget, int index)
{
    const Spec &s = _specs[index];
    if (s.kind == Spec::row) {
        const TaskLineItem &item = _items[s.item];
        static_cast<TodoRow *>(widget)->setState(
            item, _now, s.hairline, _selectionMode, _selected && _selected->contains(item.id));
    } else if (s.kind == Spec::doneHeader) {
        static_cast<DoneGroupHeader *>(widget)->setState(_doneCount, !doneCollapsed());
    }
}
