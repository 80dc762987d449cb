/*
 * Builds, fills and places the parts of one timeline row. The constructor creates the child
 * widgets once; applyItem then writes the current item's texts, colours, painters and visibility
 * into them and ends with relayout, which sets positions by hand from the card's size. setState
 * hands a new item to the base class and runs applyItem again, while a resize runs relayout alone.
 * The item, the selection mode and the hairline flag are inherited state, so they must be current
 * before applyItem runs.
 */
#include "pages/tasks/task_card.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/row_parts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int kRailWidth = 40;
constexpr int kTickWidth = 34;
// Row heights without and with a meta line. relayout's fixed offsets have to fit in them: the meta
// line ends at 9 + 20 + 3 + 18 = 50 of 62.
constexpr int kPlainHeight = 50;
constexpr int kMetaHeight = 62;

const TextStyleSpec kTitleStyle {13.5, 600};
const TextStyleSpec kBadgeStyle {10.5, 600};
const TextStyleSpec kMetaStyle {10.5, 400};

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

double textWidth(const QFont &f, const QString &t)
{
    return QFontMetricsF(f).horizontalAdvance(t);
}

} // namespace

// heightFor and relayout both ask this, so the height a row requests and the lines placed in it
// agree.
bool TaskCard::hasMetaLine(const TaskLineItem &item)
{
    return !item.subParts.isEmpty() || bool(item.checklist);
}

int TaskCard::heightFor(const TaskLineItem &item)
{
    return hasMetaLine(item) ? kMetaHeight : kPlainHeight;
}

TaskCard::TaskCard(TaskLineItem item, std::shared_ptr<const TaskRowGestures> gestures, bool showHairline,
    bool selectionMode, bool selected, QWidget *parent)
    : TaskRowBase(std::move(item), std::move(gestures), showHairline, selectionMode, selected, parent)
{
    _rail = new QWidget(this);
    _rail->setAttribute(Qt::WA_TransparentForMouseEvents);
    _month = new AppText({}, {9.5, 600}, {}, _rail);
    _month->setAlignment(Qt::AlignCenter);
    _day = new AppText({}, {14, 800}, {}, _rail);
    _day->setAlignment(Qt::AlignCenter);
    _todayWord = new AppText(QStringLiteral("今天"), {8.5, 800, 1}, paletteRole(&AppPalette::primary), _rail);
    _todayWord->setAlignment(Qt::AlignCenter);
    _todayWord->setAccessibleName(QStringLiteral("今天"));
    _node = new PaintBox({}, _rail);

    _main = new PaintBox({}, this);
    _title = new RowTitle(kTitleStyle, _main);
    _demo = new PaintBox(
        [](QPainter &p, const QRectF &r, const AppPalette &pal) {
            const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(withOpacity(pal.textTertiary, 0.25), 1));
            p.setBrush(withOpacity(pal.textTertiary, 0.08));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            p.setFont(appfonts::textFont(9, 700));
            p.setPen(pal.textTertiary);
            p.drawText(r, Qt::AlignCenter, QStringLiteral("示例"));
        },
        _main);
    _demo->setAccessibleName(QStringLiteral("示例"));
    _att = new PaintBox({}, _main);
    _att->setAccessibleName(QStringLiteral("有附件"));
    _due = new AppText({}, kBadgeStyle, {}, _main);
    _meta = new AppText({}, kMetaStyle, paletteRole(&AppPalette::textTertiary), _main);
    _ck = new PaintBox({}, _main);
    _tick = new PaintBox({}, this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyItem();
}

void TaskCard::setState(TaskLineItem item, bool showHairline, bool selectionMode, bool selected)
{
    setRowState(std::move(item), showHairline, selectionMode, selected);
    applyItem();
    // applyItem refreshes the children; the hairline is painted by the card itself and needs its
    // own repaint.
    update();
}

void TaskCard::applyItem()
{
    const TaskLineItem &it = _item;
    const QString id = QString::number(it.id);
    // Title and badge go by the bucket alone; the node's painter below also treats a done status
    // as done.
    const bool done = it.bucket == TimelineBucket::done;
    const bool today = it.bucket == TimelineBucket::today;
    keyWidget(this, QStringLiteral("tl-row-") + id, it.title);
    keyWidget(_main, QStringLiteral("tl-main-") + id, it.title);
    keyWidget(_month, QStringLiteral("tl-rail-month-") + id);
    keyWidget(_day, QStringLiteral("tl-rail-day-") + id);
    keyWidget(_node, QStringLiteral("tl-node-") + id, enumLabel(it.status));
    keyWidget(_title, QString());
    keyWidget(_demo, QStringLiteral("tl-demo-") + id);
    keyWidget(_att, QStringLiteral("tl-att-") + id);
    keyWidget(_due, QStringLiteral("tl-due-") + id);
    keyWidget(_ck, QStringLiteral("tl-ck-") + id);
    keyWidget(_tick, QStringLiteral("tl-sel-") + id);

    // Date rail.
    const QString month = it.time.isValid() ? twoDigits(it.time.date().month()) : QStringLiteral("--");
    // An invalid time shows "--" for both month and day; a valid one is padded to two digits, so 7
    // becomes "07".
    const QString day = it.time.isValid() ? twoDigits(it.time.date().day()) : QStringLiteral("--");
    const PaletteColor railColour = paletteRole(today ? &AppPalette::primary : &AppPalette::textSecondary);
    _month->setText(month);
    _month->setColor(railColour);
    _month->setAccessibleName(month + QStringLiteral("月"));
    _day->setText(day);
    _day->setColor(railColour);
    _day->setAccessibleName(day + QStringLiteral("日"));
    _todayWord->setVisible(today);

    const TimelineBucket bucket = it.bucket;
    const TaskStatus status = it.status;
    _node->setPainter([bucket, status](QPainter &p, const QRectF &r, const AppPalette &pal) {
        const bool dark = pal.isDark();
        const QPointF c = r.center();
        auto ring = [&](const QColor &colour, QRgb darkFill, double halo, double glow) {
            // Drawn from largest to smallest, since each circle goes over the one before: glow
            // radius 10.5, halo 8.5, then a ring of radius 4.5 whose 2-px pen reaches 5.5, giving
            // the 11 of d.
            const double d = 11;
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colour, glow * 0.35));
            p.drawEllipse(c, d / 2 + 5, d / 2 + 5);
            p.setBrush(withOpacity(colour, halo));
            p.drawEllipse(c, d / 2 + 3, d / 2 + 3);
            p.setBrush(dark ? argb(darkFill) : QColor(Qt::white));
            p.setPen(QPen(colour, 2));
            p.drawEllipse(c, d / 2 - 1, d / 2 - 1);
        };
        // The order decides overlaps: a task in the today bucket gets the primary ring even when
        // its status is done or overdue.
        if (bucket == TimelineBucket::today) {
            ring(pal.primary, 0xFF0E1620, dark ? 0.2 : 0.18, dark ? 0.45 : 0.35);
        } else if (bucket == TimelineBucket::done || status == TaskStatus::done) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.neutral);
            p.drawEllipse(c, 4.5, 4.5);
        } else if (status == TaskStatus::overdue) {
            ring(pal.danger, 0xFF1A0E0C, dark ? 0.22 : 0.18, dark ? 0.45 : 0.35);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(pal.success, (dark ? 0.45 : 0.5) * 0.4));
            p.drawEllipse(c, 7, 7);
            QLinearGradient g(c - QPointF(4.5, 4.5), c + QPointF(4.5, 4.5));
            const QColor s = pal.success;
            g.setColorAt(0, s);
            // Moves each channel 35% of the way to white: 0.2 becomes 0.2 + 0.8 * 0.35 = 0.48.
            g.setColorAt(1, QColor::fromRgbF(s.redF() + (1 - s.redF()) * 0.35, s.greenF() + (1 - s.greenF()) * 0.35,
                s.blueF() + (1 - s.blueF()) * 0.35));
            p.setBrush(g);
            p.drawEllipse(c, 4.5, 4.5);
        }
    });

    // Main block background: overdue beats selected beats hovered.
    QPointer<TaskCard> self = this;
    // The painter reads _item when it paints instead of holding a copy, so the guarded pointer is
    // needed to keep a late paint from touching a card that is gone.
    _main->setPainter([self](QPainter &p, const QRectF &r, const AppPalette &pal) {
        if (self)
            self->paintMainBackground(p, r, pal, self->_item.bucket == TimelineBucket::overdue);
    });

    // First line.
    showTitle(_title, it.title, done);
    _demo->setVisible(it.isDemo);
    showAttachmentMark(_att, it.hasAttachments, done);
    QString badge;
    PaletteColor badgeColour;
    int badgeWeight = 600;
    if (done) {
        badge = QStringLiteral("已办结");
        badgeColour = paletteRole(&AppPalette::textTertiary);
    } else if (it.bucket == TimelineBucket::overdue) {
        badge = overdueBadgeText(it.whenText);
        // A lambda, because the colour sits inside dangerStyle and a pointer to an AppPalette
        // member cannot reach it.
        badgeColour = [](const AppPalette &pal) { return pal.dangerStyle.fg; };
        badgeWeight = 700;
    } else if (today) {
        badge = QStringLiteral("今天");
        badgeColour = paletteRole(&AppPalette::primary);
        badgeWeight = 700;
    } else {
        badge = it.whenText;
        badgeColour = paletteRole(&AppPalette::textSecondary);
    }
    _due->setStyle({10.5, badgeWeight});
    _due->setText(badge);
    _due->setColor(badgeColour);
    _due->setAccessibleName(badge);

    // Meta line.
    _meta->setVisible(!it.subParts.isEmpty());
    _meta->setSpans(metaSpans(it.subParts, true));
    _meta->setAccessibleName(metaText(it.subParts));
    _ck->setVisible(bool(it.checklist));
    if (it.checklist) {
        const QString text = it.checklist.summary();
        const bool complete = it.checklist.complete();
        _ck->setAccessibleName(text);
        _ck->setPainter([text, complete](QPainter &p, const QRectF &r, const AppPalette &pal) {
            const QColor c = complete ? pal.success : pal.primary;
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(c, 0.1));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            // The icon takes 5 to 17, and the text starts at 19 and stops 5 short of the right
            // edge, so 24 px go to the frame; relayout allows 26 on top of the text width.
            MaterialIcons::paint(p, complete ? QStringLiteral("check_circle") : QStringLiteral("checklist"),
                QRectF(r.left() + 5, r.top(), 12, r.height()), 11, c);
            p.setFont(appfonts::textFont(9.5, 800));
            p.setPen(c);
            p.drawText(r.adjusted(19, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        });
    }

    showSelectionTick(_tick);
    // Runs last and even when the card's size is unchanged, as the widths depend on the texts and
    // styles set above.
    relayout();
}

void TaskCard::relayout()
{
    const int h = height();
    const int w = width();
    const bool today = _item.bucket == TimelineBucket::today;
    const bool meta = hasMetaLine(_item);

    _rail->setGeometry(0, 0, kRailWidth, h);
    // The date block is centred in the rail less a 12-px inset on the left.
    const int blockTop = today ? 7 : 10;
    _month->setGeometry(12, blockTop, kRailWidth - 12, 13);
    _day->setGeometry(12, blockTop + 13, kRailWidth - 12, 18);
    // The three parts stack without gaps: for today 7 to 20, 20 to 38 and 38 to 49, just inside a
    // plain row of 50.
    _todayWord->setGeometry(12, blockTop + 31, kRailWidth - 12, 11);
    // The node's centre lies 5.5 px from the rail's left edge, on the timeline axis.
    const double nodeSize = today ? 11 : 9;
    // Both sizes share one centre, 24.5 from the top (19 + 11 / 2 and 20 + 9 / 2), so today's node
    // stays level with the others.
    const double nodeTop = today ? 19 : 20;
    const int pad = 6; // room for the halo
    // The padded box starts left of the rail (x is -6 for today, -5 otherwise), and the rail clips
    // whatever part of the glow falls beyond its edge.
    _node->setGeometry(int(5.5 - nodeSize / 2) - pad, int(nodeTop) - pad, int(nodeSize) + 2 * pad,
        int(nodeSize) + 2 * pad);

    const int tickW = _selectionMode ? kTickWidth : 0;
    const int mainW = std::max(0, w - kRailWidth - tickW);
    // One pixel shorter when there is a hairline, because a child paints over its parent and would
    // hide it.
    _main->setGeometry(kRailWidth, 0, mainW, h - (_hairline ? 1 : 0));
    _tick->setGeometry(w - tickW, 0, tickW, h);

    // First line: the marks and the badge keep their width, the title takes what is left.
    const int left = 10;
    const int right = 8;
    const int lineTop = meta ? 9 : (h - 20) / 2;
    const int lineH = 20;
    const QFont badgeFont = _due->style().font();
    const int badgeW = int(std::ceil(textWidth(badgeFont, _due->text()))) + 2;
    const int demoW = _item.isDemo ? 30 : 0;
    const int attW = _item.hasAttachments ? 15 : 0;
    const int gap = 5;
    const int marks = (demoW ? demoW + gap : 0) + (attW ? attW + gap : 0) + badgeW + gap;
    // With mainW 280, a demo mark, no attachment and a badge of 40, marks is 35 + 45 = 80 and the
    // title gets at most 280 - 18 - 80 = 182.
    const int titleRoom = std::max(0, mainW - left - right - marks);
    // A short title takes its natural width, so the marks follow it directly instead of sitting at
    // the right edge.
    const int titleW = std::min(titleRoom, _title->naturalWidth());
    int x = left;
    _title->setGeometry(x, lineTop, titleW, lineH);
    x += titleW + gap;
    if (demoW) {
        _demo->setGeometry(x, lineTop + 3, demoW, lineH - 6);
        x += demoW + gap;
    }
    if (attW) {
        _att->setGeometry(x, lineTop, attW, lineH);
        x += attW + gap;
    }
    _due->setGeometry(x, lineTop, badgeW, lineH);

    if (meta) {
        const int metaTop = lineTop + lineH + 3;
        int ckW = 0;
        if (_item.checklist)
            ckW = int(std::ceil(textWidth(appfonts::textFont(9.5, 800), _item.checklist.summary()))) + 26;
        // The checklist pill keeps its full width and the meta text gives way: mainW 280 and a
        // pill of 56 leave 280 - 18 - 61 = 201.
        const int metaRoom = std::max(0, mainW - left - right - (ckW ? ckW + gap : 0));
        const int metaW = _item.subParts.isEmpty() ? 0 : std::min(metaRoom, _meta->sizeHint().width());
        _meta->setGeometry(left, metaTop, metaW, 18);
        _ck->setGeometry(left + (metaW ? metaW + gap : 0), metaTop + 1, ckW, 17);
    }
}

void TaskCard::resizeEvent(QResizeEvent *event)
{
    TaskRowBase::resizeEvent(event);
    relayout();
}

void TaskCard::hoverChanged()
{
    // Hover shows in the main block's background, which _main paints, so updating that child is
    // enough.
    _main->update();
}

void TaskCard::paintEvent(QPaintEvent *)
{
    if (!_hairline)
        return;
    QPainter p(this);
    // Starts at the rail's right edge, so the line does not cross the timeline axis.
    p.fillRect(QRect(kRailWidth, height() - 1, width() - kRailWidth, 1), PaletteContextExt::palette(this).hairline);
}

QSize TaskCard::sizeHint() const
{
    // The vertical policy is Fixed, so a layout holds the row to this height, while 320 is just a
    // preferred width.
    return QSize(320, heightFor(_item));
}
