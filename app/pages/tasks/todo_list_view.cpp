/*
 * Lays tasks out as one column: open rows, then a header and the done rows if there are any, then
 * a footer. The setters and the header's tap store their change and call rebuild, which writes two
 * parallel lists: entries with key and height for the base column, and specs saying what stands at
 * each index. createEntry, updateEntry and canReuse read the specs to build, refresh or recycle
 * the widget of an index, so both lists must keep the same length and order.
 */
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
// Bit 62 keeps this key apart from row keys, which are plain task ids, as long as ids stay below
// that bit.
constexpr LazyColumn::Key kHeaderKey = (LazyColumn::Key(1) << 62) | 100;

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
        // The icon name is captured by value because the painter runs after this call has
        // returned.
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
    // An accepted press makes this widget receive the matching release; QWidget's default would
    // ignore it and pass it to the parent.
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
    : TaskListColumn(std::move(footerHint), std::move(gestures), parent)
{
    setObjectName(QStringLiteral("todo-list"));
    rebuild();
}

// Equal pointers mean the very same rows: _items holds its own reference, so that buffer cannot be
// freed and its address reused. An equal list in another buffer still rebuilds. The time counts
// too, as rows derive their overdue days from it.
void TodoListView::setItems(QList<TaskLineItem> items, QDateTime now)
{
    // The same rows (shared, not copied) at the same time need no new layout.
    if (items.constData() == _items.constData() && items.size() == _items.size() && now == _now)
        return;
    _items = std::move(items);
    _now = std::move(now);
    rebuild();
}

void TodoListView::setDoneCollapsed(std::optional<bool> collapsed)
{
    if (collapsed == _ownerCollapsed)
        return;
    _ownerCollapsed = collapsed;
    rebuild();
}

// With an owner's flag nothing changes here: the callback reports the wanted value, and the fold
// follows once the owner hands it to setDoneCollapsed. Otherwise the view's own flag is already
// switched when the callback runs.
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
    // Only indices are sorted into the two lists, so each group keeps the given order and no
    // record is copied.
    for (int i = 0; i < _items.size(); ++i)
        (std::as_const(_items)[i].status == TaskStatus::done ? done : open).append(i);
    _doneCount = int(done.size());
    const bool collapsed = doneCollapsed();

    QList<Entry> entries;
    QList<Spec> specs;
    entries.reserve(_items.size() + 2);
    specs.reserve(_items.size() + 2);
    auto addRow = [&](int index, bool hairline) {
        entries.append({rowKey(std::as_const(_items)[index].id), TodoRow::heightFor(std::as_const(_items)[index])});
        specs.append({Spec::row, index, hairline});
    };
    // The last open row has a hairline only when the done header follows. Two open tasks and one
    // done task, folded, give row, row, header, footer, with a hairline on both rows.
    for (int k = 0; k < open.size(); ++k)
        addRow(open[k], k + 1 < open.size() || !done.isEmpty());
    if (!done.isEmpty()) {
        entries.append({kHeaderKey, kHeaderHeight});
        specs.append({Spec::doneHeader, 0, false});
        if (!collapsed) {
            for (int k = 0; k < done.size(); ++k)
                addRow(done[k], k + 1 < done.size());
        }
    }
    entries.append({kFooterKey, kFooterHeight});
    specs.append({Spec::footer, 0, false});
    // Stored before setEntries, because the entry hooks look up their index in _specs.
    _specs = std::move(specs);
    setEntries(std::move(entries));
}

QWidget *TodoListView::createEntry(int index)
{
    const Spec &s = _specs[index];
    switch (s.kind) {
    case Spec::row: {
        const TaskLineItem &item = std::as_const(_items)[s.item];
        return new TodoRow(
            item, _now, _gestures, s.hairline, _selectionMode, isSelected(item.id), this);
    }
    case Spec::doneHeader: {
        auto *header = new DoneGroupHeader([this] { toggleDoneCollapsed(); });
        header->setParent(this);
        header->setState(_doneCount, !doneCollapsed());
        return header;
    }
    case Spec::footer: {
        return createFooter(QStringLiteral("todo-footer"));
    }
    }
    return nullptr;
}

bool TodoListView::canReuse(const QWidget *spare, int index) const
{
    // A row serves any other row (its state is all in its record); heads and the footer are few.
    return (index < 0 || _specs[index].kind == Spec::row) && qobject_cast<const TodoRow *>(spare);
}

void TodoListView::updateEntry(QWidget *widget, int index)
{
    // The casts below rely on the widget having been made for the same kind of entry. A row is
    // reset only if something it shows differs.
    const Spec &s = _specs[index];
    if (s.kind == Spec::row) {
        const TaskLineItem &item = std::as_const(_items)[s.item];
        const bool selected = isSelected(item.id);
        auto *row = static_cast<TodoRow *>(widget);
        if (row->showHairline() != s.hairline || row->selectionMode() != _selectionMode || row->selected() != selected
            || row->now() != _now || !(row->item() == item))
            row->setState(item, _now, s.hairline, _selectionMode, selected);
    } else if (s.kind == Spec::doneHeader) {
        static_cast<DoneGroupHeader *>(widget)->setState(_doneCount, !doneCollapsed());
    }
}
