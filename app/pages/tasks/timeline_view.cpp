#include "pages/tasks/timeline_view.h"

#include "design_system/app_fonts.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_card.h"
#include "pages/tasks/timeline_group_head.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

TimelineView::TimelineView(QString footerHint, TaskRowGestures gestures, QWidget *parent)
    : TaskListColumn(std::move(footerHint), std::move(gestures), parent)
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
    rebuild();
}

namespace {

bool sameRows(const QList<TimelineGroupData> &a, const QList<TimelineGroupData> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const TimelineGroupData &x = a[i];
        const TimelineGroupData &y = b[i];
        if (x.bucket != y.bucket || x.title != y.title || x.items.size() != y.items.size()
            || x.items.constData() != y.items.constData())
            return false;
    }
    return true;
}

} // namespace

void TimelineView::setGroups(QList<TimelineGroupData> groups)
{
    // The page hands the rows again whenever a counter, the search or the selection changes; the
    // same rows (shared, not copied) need no new layout, which over 100,000 rows would cost a frame.
    // Compared group by group: the list of groups itself may have been copied on the way while
    // each group's rows are still the very ones held. Read only through const views, as a
    // writable access would detach this list from the page's and defeat the comparison next time.
    if (sameRows(groups, _groups))
        return;
    QSet<TimelineBucket> before;
    for (const auto &g : std::as_const(_groups))
        before.insert(g.bucket);
    QSet<TimelineBucket> now;
    for (const auto &g : std::as_const(groups)) {
        now.insert(g.bucket);
        // The done group starts folded whenever it appears; the others are always open.
        if (!before.contains(g.bucket))
            _expanded[g.bucket] = g.bucket != TimelineBucket::done;
    }
    for (auto it = _expanded.begin(); it != _expanded.end();)
        it = now.contains(it.key()) ? std::next(it) : _expanded.erase(it);
    _groups = std::move(groups);
    rebuild();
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
    rebuild();
}

void TimelineView::rebuild()
{
    // Entries and their places only: the rows that exist compare themselves in updateEntry.
    // Written in place into lists of their final size: over 100,000 rows an append each costs
    // a good part of a frame.
    qsizetype total = 1;
    for (const auto &g : std::as_const(_groups)) {
        const bool expanded = _expanded.value(g.bucket, g.bucket != TimelineBucket::done);
        total += 1 + (expanded ? g.items.size() : 0);
    }
    QList<Entry> entries(total);
    QList<Spec> specs(total);
    Entry *entry = entries.data();
    Spec *spec = specs.data();
    for (int gi = 0; gi < _groups.size(); ++gi) {
        // Read through a const view: the groups are shared with the holder that made them, and a
        // writable access would copy all their rows.
        const TimelineGroupData &g = std::as_const(_groups)[gi];
        const bool expanded = _expanded.value(g.bucket, g.bucket != TimelineBucket::done);
        *entry++ = {headKey(g.bucket), TimelineGroupHead::heightFor(gi == 0)};
        *spec++ = {Spec::head, gi, 0, false};
        if (!expanded)
            continue; // a folded group builds no rows
        const int n = int(g.items.size());
        const TaskLineItem *items = g.items.constData();
        for (int ii = 0; ii < n; ++ii) {
            *entry++ = {rowKey(items[ii].id), TaskCard::heightFor(items[ii])};
            *spec++ = {Spec::row, gi, ii, ii + 1 < n};
        }
    }
    *entry = {kFooterKey, kFooterHeight};
    *spec = {Spec::footer, 0, 0, false};
    _specs = std::move(specs);
    setEntries(std::move(entries));
}

QWidget *TimelineView::createEntry(int index)
{
    const Spec &s = _specs[index];
    switch (s.kind) {
    case Spec::head: {
        const TimelineBucket bucket = std::as_const(_groups)[s.group].bucket;
        auto *head = new TimelineGroupHead(s.group == 0, [this, bucket] { toggleGroup(bucket); }, this);
        updateEntry(head, index);
        return head;
    }
    case Spec::row: {
        const TaskLineItem &item = std::as_const(_groups)[s.group].items[s.item];
        return new TaskCard(item, _gestures, s.hairline, _selectionMode, isSelected(item.id), this);
    }
    case Spec::footer: {
        return createFooter(QStringLiteral("tl-footer"));
    }
    }
    return nullptr;
}

bool TimelineView::canReuse(const QWidget *spare, int index) const
{
    // A row serves any other row (its state is all in its record); heads and the footer are few.
    return (index < 0 || _specs[index].kind == Spec::row) && qobject_cast<const TaskCard *>(spare);
}

void TimelineView::updateEntry(QWidget *widget, int index)
{
    const Spec &s = _specs[index];
    if (s.kind == Spec::head) {
        const TimelineGroupData &g = std::as_const(_groups)[s.group];
        const bool done = g.bucket == TimelineBucket::done;
        static_cast<TimelineGroupHead *>(widget)->setState(
            g.bucket, g.title, int(g.items.size()), _expanded.value(g.bucket, !done), done);
    } else if (s.kind == Spec::row) {
        const TaskLineItem &item = std::as_const(_groups)[s.group].items[s.item];
        const bool selected = isSelected(item.id);
        auto *card = static_cast<TaskCard *>(widget);
        if (card->showHairline() != s.hairline || card->selectionMode() != _selectionMode
            || card->selected() != selected || !(card->item() == item))
            card->setState(item, s.hairline, _selectionMode, selected);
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
        wanted += std::as_const(_groups)[gi].bucket == TimelineBucket::today ? 1 : 0;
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
    while (_todayLines.size() > wanted) {
        QWidget *line = _todayLines.takeLast();
        line->hide();
        line->setParent(nullptr);
        line->deleteLater();
    }
    int li = 0;
    for (int i = 0; i < entries().size(); ++i) {
        const Spec &s = _specs[i];
        if (s.kind != Spec::head || std::as_const(_groups)[s.group].bucket != TimelineBucket::today)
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

void TimelineView::warmUpSoon(QWidget *owner)
{
    // A timer of 0 ms runs only when nothing else waits: after the window around it has painted.
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, owner, [owner, timer] {
        timer->deleteLater();
        // In the texts rows most often carry.
        const TaskLineItem sample(0, QStringLiteral("任务登记 0123456789"), QStringLiteral("剩 12 天"),
            TimelineBucket::later, QDateTime(),
            MetaLine({SubPart(QStringLiteral("登记 03-12"), false, std::nullopt),
                SubPart(QStringLiteral(" · 办公室"), false, std::nullopt)}),
            TaskStatus::progress, RowChecklist(QStringLiteral("子任务 1/3"), QStringLiteral("起草 审核"), false),
            true, false);
        auto draw = [owner](QWidget *widget, int height) {
            widget->setGeometry(0, 0, std::max(owner->width(), 320), height);
            const qreal dpr = owner->devicePixelRatioF();
            QImage canvas(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(dpr);
            canvas.fill(Qt::transparent);
            widget->render(&canvas);
            delete widget;
        };
        auto *head = new TimelineGroupHead(true, [] {}, owner);
        head->hide();
        head->setState(TimelineBucket::today, QStringLiteral("今天 · 03-12 周四"), 12, true, false);
        draw(head, TimelineGroupHead::heightFor(true));
        auto *card = new TaskCard(sample, std::make_shared<const TaskRowGestures>(), true, false, false, owner);
        card->hide();
        draw(card, TaskCard::heightFor(sample));
    });
    timer->start();
}
