#include "pages/tasks/timeline_view.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_card.h"
#include "pages/tasks/timeline_group_head.h"

#include <QPainter>

namespace {

constexpr int kFooterHeight = 46;

QString rowKey(qint64 id)
{
    return QStringLiteral("row:") + QString::number(id);
}
QString headKey(TimelineBucket b)
{
    return QStringLiteral("head:") + TimelineView::bucketKeyName(b);
}
const QString kFooterKey = QStringLiteral("footer");

} // namespace

QString TimelineView::bucketKeyName(TimelineBucket bucket)
{
    return enumName(bucket);
}

TimelineView::TimelineView(QString footerHint, TaskRowGestures gestures, QWidget *parent)
    : LazyColumn(parent)
    , _footerHint(std::move(footerHint))
    , _gestures(std::make_shared<TaskRowGestures>(std::move(gestures)))
{
    setObjectName(QStringLiteral("timeline-view"));
    _axis = new PaintBox(
        [](QPainter &p, const QRectF &r, const AppPalette &pal) {
            const double s = pal.axisStrength;
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, withOpacity(pal.primary, 0.5 * s));
            g.setColorAt(0.55, withOpacity(pal.primary, 0.38 * s));
            g.setColorAt(0.8, withOpacity(pal.textPrimary, 0.12 * s));
            g.setColorAt(1, withOpacity(pal.textPrimary, 0));
            p.fillRect(r, g);
        },
        this);
    _axis->setObjectName(QStringLiteral("tl-axis"));
    rebuild({});
}

void TimelineView::setGroups(QList<TimelineGroupData> groups)
{
    QSet<TimelineBucket> before;
    for (const auto &g : _groups)
        before.insert(g.bucket);
    QSet<TimelineBucket> now;
    for (const auto &g : groups) {
        now.insert(g.bucket);
        // The done group starts folded whenever it appears; the others are always open.
        if (!before.contains(g.bucket))
            _expanded[g.bucket] = g.bucket != TimelineBucket::done;
    }
    for (auto it = _expanded.begin(); it != _expanded.end();)
        it = now.contains(it.key()) ? std::next(it) : _expanded.erase(it);
    _groups = std::move(groups);
    rebuild({});
}

void TimelineView::setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds)
{
    std::optional<QSet<qint64>> next;
    if (selectedIds)
        next = QSet<qint64>(selectedIds->begin(), selectedIds->end());
    if (selectionMode == _selectionMode && next == _selected)
        return;
    _selectionMode = selectionMode;
    _selected = std::move(next);
    rebuild({});
}

bool TimelineView::isGroupExpanded(TimelineBucket bucket) const
{
    return _expanded.value(bucket, false);
}

void TimelineView::toggleGroup(TimelineBucket bucket)
{
    if (bucket != TimelineBucket::done || !_expanded.contains(bucket))
        return;
    _expanded[bucket] = !_expanded[bucket];
    rebuild({});
}

void TimelineView::rebuild(QSet<QString> changed)
{
    QList<Entry> entries;
    QList<Spec> specs;
    QHash<qint64, RowShown> rows;
    QHash<TimelineBucket, HeadShown> heads;
    const bool modeChanged = _shownSelectionMode != _selectionMode;
    for (int gi = 0; gi < _groups.size(); ++gi) {
        const TimelineGroupData &g = _groups[gi];
        const bool expanded = _expanded.value(g.bucket, g.bucket != TimelineBucket::done);
        const HeadShown head {g.title, int(g.items.size()), expanded, gi == 0};
        const QString hk = headKey(g.bucket);
        if (_shownHeads.value(g.bucket) != head)
            changed.insert(hk);
        heads.insert(g.bucket, head);
        entries.append({hk, TimelineGroupHead::heightFor(gi == 0)});
        specs.append({Spec::head, gi, 0, false});
        if (!expanded)
            continue; // a folded group builds no rows
        for (int ii = 0; ii < g.items.size(); ++ii) {
            const TaskLineItem &item = g.items[ii];
            const bool hairline = ii + 1 < g.items.size();
            const bool selected = _selected && _selected->contains(item.id);
            RowShown shown {item, hairline, selected};
            const QString rk = rowKey(item.id);
            auto old = _shownRows.constFind(item.id);
            if (modeChanged || old == _shownRows.cend() || !(*old == shown))
                changed.insert(rk);
            rows.insert(item.id, std::move(shown));
            entries.append({rk, TaskCard::heightFor(item)});
            specs.append({Spec::row, gi, ii, hairline});
        }
    }
    entries.append({kFooterKey, kFooterHeight});
    specs.append({Spec::footer, 0, 0, false});
    _specs = std::move(specs);
    _shownRows = std::move(rows);
    _shownHeads = std::move(heads);
    _shownSelectionMode = _selectionMode;
    setEntries(std::move(entries), changed);
}

QWidget *TimelineView::createEntry(int index)
{
    const Spec &s = _specs[index];
    switch (s.kind) {
    case Spec::head: {
        const TimelineBucket bucket = _groups[s.group].bucket;
        auto *head = new TimelineGroupHead(s.group == 0, [this, bucket] { toggleGroup(bucket); });
        updateEntry(head, index);
        return head;
    }
    case Spec::row: {
        const TaskLineItem &item = _groups[s.group].items[s.item];
        const bool selected = _selected && _selected->contains(item.id);
        return new TaskCard(item, _gestures, s.hairline, _selectionMode, selected);
    }
    case Spec::footer: {
        auto *footer = new AppText(_footerHint, {10.5, 400}, paletteRole(&AppPalette::textTertiary));
        footer->setAlignment(Qt::AlignCenter);
        footer->setObjectName(QStringLiteral("tl-footer"));
        footer->setAccessibleName(_footerHint);
        return footer;
    }
    }
    return nullptr;
}

void TimelineView::updateEntry(QWidget *widget, int index)
{
    const Spec &s = _specs[index];
    if (s.kind == Spec::head) {
        const TimelineGroupData &g = _groups[s.group];
        const bool done = g.bucket == TimelineBucket::done;
        static_cast<TimelineGroupHead *>(widget)->setState(
            g.bucket, g.title, int(g.items.size()), _expanded.value(g.bucket, !done), done);
    } else if (s.kind == Spec::row) {
        const TaskLineItem &item = _groups[s.group].items[s.item];
        const bool selected = _selected && _selected->contains(item.id);
        static_cast<TaskCard *>(widget)->setState(item, s.hairline, _selectionMode, selected);
    }
}

void TimelineView::afterLayout()
{
    const int total = totalHeight();
    _axis->setGeometry(5, 4, 1, std::max(0, total - 6));
    _axis->lower();
    // One bright segment behind the rows of the today group, from its head to its last row.
    int wanted = 0;
    for (int gi = 0; gi < _groups.size(); ++gi)
        wanted += _groups[gi].bucket == TimelineBucket::today ? 1 : 0;
    while (_todayLines.size() < wanted) {
        auto *line = new PaintBox(
            [](QPainter &p, const QRectF &r, const AppPalette &pal) {
                QLinearGradient g(r.topLeft(), r.bottomLeft());
                g.setColorAt(0, withOpacity(pal.primary, 0));
                g.setColorAt(0.16, withOpacity(pal.primary, 0.95));
                g.setColorAt(0.84, withOpacity(pal.primary, 0.95));
                g.setColorAt(1, withOpacity(pal.primary, 0));
                const double glow = pal.isDark() ? 0.35 : 0.4;
                QLinearGradient halo(r.topLeft(), r.bottomLeft());
                halo.setColorAt(0, withOpacity(pal.primary, 0));
                halo.setColorAt(0.16, withOpacity(pal.primary, glow * 0.4));
                halo.setColorAt(0.84, withOpacity(pal.primary, glow * 0.4));
                halo.setColorAt(1, withOpacity(pal.primary, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(halo);
                p.drawRoundedRect(r, 3, 3);
                p.setBrush(g);
                p.drawRoundedRect(QRectF(r.center().x() - 1, r.top(), 2, r.height()), 2, 2);
            },
            this);
        line->setObjectName(QStringLiteral("tl-today-line"));
        line->show();
        _todayLines.append(line);
    }
    while (_todayLines.size() > wanted)
        delete _todayLines.takeLast();
    int li = 0;
    for (int i = 0; i < entries().size(); ++i) {
        const Spec &s = _specs[i];
        if (s.kind != Spec::head || _groups[s.group].bucket != TimelineBucket::today)
            continue;
        int end = i + 1;
        while (end < _specs.size() && _specs[end].kind == Spec::row && _specs[end].group == s.group)
            ++end;
        // 2 px wide with its left edge at 4.5 px; the box is wider for the glow.
        _todayLines[li]->setGeometry(1, offsetOf(i), 9, offsetOf(end) - offsetOf(i));
        _todayLines[li]->lower();
        ++li;
    }
    _axis->lower();
}
