/*
 * Draws one to-do row: a round done button, a title line with its marks, an optional second line
 * of details and, in selection mode, a tick column. applyItem copies the record into the child
 * widgets and then calls relayout, which measures their texts and places them; a resize runs
 * relayout alone. The row can be handed another task through setState, so its callbacks and
 * painters read the current record when they run. The done button handles touch and mouse itself,
 * so a tap on it stays apart from the row's own gestures.
 */
#include "pages/tasks/todo_row.h"

#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/row_parts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QPainter>

namespace {

constexpr int kPlainHeight = 44;
constexpr int kMetaHeight = 56;
constexpr int kCheckColumn = 40;
constexpr int kTickWidth = 34;

// Rounded up with 2 px to spare, so a fractional advance does not cut the last glyph: 30.2 becomes
// 31 + 2 = 33.
int textWidth(const TextStyleSpec &style, const QString &text)
{
    return int(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(text))) + 2;
}

} // namespace

TodoDoneTick::TodoDoneTick(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // Takes touches itself, or the row around it (which takes touches for its long press) would.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

bool TodoDoneTick::event(QEvent *event)
{
    // Touch events from a touchpad go to the base class, since a pad drives the pointer and its
    // clicks arrive as mouse events.
    if (event->isPointerEvent() && static_cast<QPointerEvent *>(event)->device()
        && static_cast<QPointerEvent *>(event)->device()->type() == QInputDevice::DeviceType::TouchPad
        && (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate
            || event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel))
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchCancel:
        event->accept();
        // A cancelled touch clears the flag, so it cannot end as a tap.
        _pressed = event->type() != QEvent::TouchCancel;
        return true;
    case QEvent::TouchEnd: {
        event->accept();
        auto *te = static_cast<QTouchEvent *>(event);
        const bool tap = _pressed && !te->points().isEmpty()
            && rect().contains(te->points().first().position().toPoint());
        // Cleared before the callback, so the next gesture starts fresh whatever the callback
        // does.
        _pressed = false;
        if (tap && _onTap)
            _onTap();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void TodoDoneTick::setDone(bool done)
{
    _done = done;
    // The name tells what a tap will do, not the current state: a done task offers to undo.
    setAccessibleName(done ? QStringLiteral("撤销办结") : QStringLiteral("办结"));
    update();
}

void TodoDoneTick::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    const QRectF c(QPointF(width() / 2.0 - 11, height() / 2.0 - 11), QSizeF(22, 22));
    if (_done) {
        QLinearGradient g(c.topLeft(), c.bottomRight());
        g.setColorAt(0, argb(0xFF34C759));
        g.setColorAt(1, argb(0xFF248A3D));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c);
        paintCheckMark(p, c, Qt::white, 2);
        return;
    }
    p.setBrush(pal.isDark() ? argb(0x14FFFFFF) : QColor(Qt::white));
    p.setPen(QPen(pal.isDark() ? argb(0xFF8B8BA3) : argb(0xFF6B6B85), 1.5));
    // A pen is centred on its path, so insetting by half of 1.5 keeps the ring's outer edge within
    // the same 22 px as the filled circle.
    p.drawEllipse(c.adjusted(0.75, 0.75, -0.75, -0.75));
}

void TodoDoneTick::mousePressEvent(QMouseEvent *event)
{
    // The circle keeps its tap to itself: the row beneath never sees it.
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void TodoDoneTick::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && _onTap)
        _onTap();
}

// Static, so the list can reserve the height before a row exists. The condition must match the one
// in relayout, or the second line would get no room; a checklist alone is enough for 56.
int TodoRow::heightFor(const TaskLineItem &item)
{
    return (!item.subParts.isEmpty() || item.checklist) ? kMetaHeight : kPlainHeight;
}

TodoRow::TodoRow(TaskLineItem item, QDateTime now, std::shared_ptr<const TaskRowGestures> gestures, bool showHairline,
    bool selectionMode, bool selected, QWidget *parent)
    : TaskRowBase(std::move(item), std::move(gestures), showHairline, selectionMode, selected, parent)
    , _now(std::move(now))
{
    _check = new TodoDoneTick(
        [this] {
            // Reads _item at the time of the tap, so a reused row reports the task it shows now.
            if (_gestures && _gestures->onToggleDone)
                _gestures->onToggleDone(_item);
        },
        this);
    _main = new PaintBox({}, this);
    _title = new RowTitle({13.5, 600}, _main);
    _att = new PaintBox({}, _main);
    _att->setAccessibleName(QStringLiteral("有附件"));
    _overdue = new AppText({}, {10.5, 700}, [](const AppPalette &p) { return p.dangerStyle.fg; }, _main);
    _rel = new AppText({}, {10.5, 600}, {}, _main);
    _meta = new AppText({}, {10.5, 400}, paletteRole(&AppPalette::textTertiary), _main);
    _ck = new AppText({}, {10.5, 800}, {}, _main);
    _tick = new PaintBox({}, this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyItem();
}

// The record and the time must both be in place before applyItem, which computes the overdue days
// from them.
void TodoRow::setState(TaskLineItem item, QDateTime now, bool showHairline, bool selectionMode, bool selected)
{
    setRowState(std::move(item), showHairline, selectionMode, selected);
    _now = std::move(now);
    applyItem();
    update();
}

bool TodoRow::isOverdue() const
{
    // A done task is not marked overdue, even if its bucket still says so.
    return _item.status != TaskStatus::done && _item.bucket == TimelineBucket::overdue;
}

void TodoRow::applyItem()
{
    const TaskLineItem &it = _item;
    const QString id = QString::number(it.id);
    const bool done = it.status == TaskStatus::done;
    // Object names carry the task id, so they are renewed whenever the row takes another task.
    keyWidget(this, QStringLiteral("todo-row-") + id, it.title);
    keyWidget(_check, QStringLiteral("todo-check-") + id);
    keyWidget(_main, QStringLiteral("todo-main-") + id, it.title);
    keyWidget(_att, QStringLiteral("todo-att-") + id);
    keyWidget(_overdue, QStringLiteral("todo-overdue-") + id);
    keyWidget(_rel, QStringLiteral("todo-rel-") + id);
    keyWidget(_ck, QStringLiteral("todo-ck-") + id);
    _check->setDone(done);

    QPointer<TodoRow> self = this;
    // The guarded pointer turns painting into a no-op once the row is gone. Overdue is asked at
    // paint time, not captured.
    _main->setPainter([self](QPainter &p, const QRectF &r, const AppPalette &pal) {
        if (self)
            self->paintMainBackground(p, r, pal, self->isOverdue());
    });

    showTitle(_title, it.title, done);
    showAttachmentMark(_att, it.hasAttachments, done);
    const bool overdue = isOverdue();
    _overdue->setVisible(overdue);
    if (overdue) {
        const QString text = QStringLiteral("逾") + QString::number(overdueDays(it.time, _now)) + QStringLiteral("天");
        _overdue->setText(text);
        _overdue->setAccessibleName(text);
    }
    _rel->setText(it.whenText);
    _rel->setAccessibleName(it.whenText);
    _rel->setStyle({10.5, done ? 400 : 600});
    _rel->setColor(paletteRole(done ? &AppPalette::textTertiary : &AppPalette::textSecondary));

    _meta->setVisible(!it.subParts.isEmpty());
    _meta->setSpans(metaSpans(it.subParts, false));
    _meta->setAccessibleName(metaText(it.subParts));
    _ck->setVisible(bool(it.checklist));
    _ck->setText(it.checklist.summary());
    _ck->setAccessibleName(it.checklist.summary());
    _ck->setColor(paletteRole(it.checklist.complete() ? &AppPalette::success : &AppPalette::primary));

    showSelectionTick(_tick);
    // Comes last because the widths depend on the texts and styles set above, and a new record
    // need not cause a resize.
    relayout();
}

void TodoRow::relayout()
{
    const int w = width();
    const int h = height();
    const bool meta = !_item.subParts.isEmpty() || _item.checklist;
    _check->setGeometry(4, (h - 32) / 2, 32, 32);
    const int tickW = _selectionMode ? kTickWidth : 0;
    const int mainW = std::max(0, w - kCheckColumn - tickW);
    // One pixel is left free at the bottom, or this child would cover the hairline the row paints
    // itself.
    _main->setGeometry(kCheckColumn, 0, mainW, h - (_hairline ? 1 : 0));
    _tick->setGeometry(w - tickW, 0, tickW, h);

    const int left = 8;
    const int right = 8;
    const int gap = 5;
    const int lineTop = meta ? 9 : (h - 20) / 2;
    const int attW = _item.hasAttachments ? 15 : 0;
    const int overdueW = isOverdue() ? textWidth(_overdue->style(), _overdue->text()) : 0;
    const int relW = textWidth(_rel->style(), _rel->text());
    // Marks take their width first and the title gets the rest. With mainW 280, an attachment and
    // a 40 px time text, marks are 20 + 45 = 65, leaving the title at most 280 - 16 - 65 = 199. A
    // shorter title keeps its natural width, so the marks follow it directly instead of sticking
    // to the right edge.
    const int marks = (attW ? attW + gap : 0) + (overdueW ? overdueW + gap : 0) + relW + gap;
    const int titleW = std::min(std::max(0, mainW - left - right - marks), _title->naturalWidth());
    int x = left;
    _title->setGeometry(x, lineTop, titleW, 20);
    x += titleW + gap;
    if (attW) {
        _att->setGeometry(x, lineTop, attW, 20);
        x += attW + gap;
    }
    if (overdueW) {
        _overdue->setGeometry(x, lineTop, overdueW, 20);
        x += overdueW + gap;
    }
    _rel->setGeometry(x, lineTop, relW, 20);
    if (meta) {
        const int metaTop = lineTop + 23;
        const int ckW = _item.checklist ? textWidth(_ck->style(), _ck->text()) : 0;
        // The checklist summary keeps its full width and the details shrink to what remains.
        // Without details it moves to the left edge.
        const int room = std::max(0, mainW - left - right - (ckW ? ckW + gap : 0));
        const int metaW = _item.subParts.isEmpty() ? 0 : std::min(room, _meta->sizeHint().width());
        _meta->setGeometry(left, metaTop, metaW, 18);
        _ck->setGeometry(left + (metaW ? metaW + gap : 0), metaTop, ckW, 18);
    }
}

void TodoRow::resizeEvent(QResizeEvent *event)
{
    TaskRowBase::resizeEvent(event);
    relayout();
}

void TodoRow::hoverChanged()
{
    // The hover background is painted by _main, so only that child needs a repaint.
    _main->update();
}

void TodoRow::paintEvent(QPaintEvent *)
{
    if (!_hairline)
        return;
    QPainter p(this);
    // Starts at the text column, leaving the strip under the circle without a line.
    p.fillRect(QRect(kCheckColumn, height() - 1, width() - kCheckColumn, 1), PaletteContextExt::palette(this).hairline);
}

QSize TodoRow::sizeHint() const
{
    return QSize(320, heightFor(_item));
}
