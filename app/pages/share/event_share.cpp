/*
 * Turns one task into a picture card and offers it for saving or sharing. eventCardDataOf()
 * gathers what the card shows into one record, EventShareCard builds its child widgets from that
 * record, and captureEventCardPng() renders them to PNG bytes. The sheet opens with a card made
 * from the task alone, then loads attachments and custom fields and sets the card's data again.
 * The card itself stays hidden in the sheet: the preview paints a scaled image of it, so a change
 * of data must be followed by a refresh of the preview.
 */
#include "pages/share/event_share.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/category_style.h"
#include "core/logic/host/event_image_save_native.h"
#include "core/logic/host/event_share_send_native.h"
#include "core/logic/tasks/timeline.h"
#include "core/models/enum_names.h"
#include "core/models/partner_unit.h"
#include "core/update/download_host.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/share_buttons.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/task_field_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/share_sheet.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

// ---- the record ------------------------------------------------------------------------------

namespace {

// The image flag alone is not enough: a path containing "recordings" keeps the file out of the
// photo block.
bool isPhoto(const Attachment &a)
{
    return a.isImage && !a.path.contains(QStringLiteral("recordings"));
}

} // namespace

// The sheet calls this twice: at opening with no attachments, field values or token, and again
// after loading. Each of these must therefore be allowed to be empty.
EventShareCardData eventCardDataOf(const Task &task, const QDateTime &now, const QList<Attachment> &attachments,
    const TaskFieldValues &fieldValues, const QString &token)
{
    EventShareCardData d;
    d.title = task.name;
    d.category = task.category;
    d.status = task.status;
    d.code = task.code;
    d.assignedAt = task.assignDate;
    d.deadline = task.deadline;
    for (const PartnerUnit &u : PartnerUnit::listFromJson(task.partners)) {
        // Blank names are dropped, so the card leaves out the partner block when no real name
        // remains: " A " and "  " give the single name "A".
        const QString name = u.name.trimmed();
        if (!name.isEmpty())
            d.partnerNames.append(name);
    }
    d.remark = task.remark;
    d.fieldEntries = orderedTaskFieldEntries(task.category, fieldValues);
    // Attachments without a display image are skipped; the others keep their incoming order.
    for (const Attachment &a : attachments) {
        if (!isPhoto(a))
            continue;
        if (std::optional<AttachmentImageSource> src = attachmentDisplayImage(a, token))
            d.images.append(*src);
    }
    d.checklistItems = ChecklistItem::listFromJson(task.checklist);
    // One list is appended for every item, even an empty one, because the card finds an item's
    // pictures by its index. Pictures follow the order of attIds, and an id without a matching
    // image attachment adds nothing. Here isImage alone decides, not isPhoto().
    for (const ChecklistItem &item : d.checklistItems) {
        QList<AttachmentImageSource> list;
        for (qint64 id : item.attIds) {
            for (const Attachment &a : attachments) {
                if (a.id != id || !a.isImage)
                    continue;
                if (std::optional<AttachmentImageSource> src = attachmentDisplayImage(a, token))
                    list.append(*src);
            }
        }
        d.checklistImages.append(list);
    }
    d.checklistSummary = ChecklistItem::summary(d.checklistItems);
    // Overdue comes from the timeline bucket at the given moment, while the status pill shows the
    // stored status; neither is derived from the other here.
    d.overdue = taskBucketOf(task, now) == TimelineBucket::overdue;
    d.overdueDays = overdueDays(task.deadline, now);
    d.generatedAt = now;
    return d;
}

EventCategoryStyle EventCategoryStyle::of(const QString &category)
{
    return {argb(CategoryStyle::colorOf(category))};
}

// Two times of day count as no time given and leave the bare date: 23:59:59 exactly, and midnight
// whatever its seconds. So 00:00:30 shows only the date, while 23:59:00 shows "23:59" after it.
QString eventCardFullDate(const QDateTime &d)
{
    const QString date = d.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime t = d.time();
    if ((t.hour() == 23 && t.minute() == 59 && t.second() == 59) || (t.hour() == 0 && t.minute() == 0))
        return date;
    return date + QLatin1Char(' ') + d.toString(QStringLiteral("HH:mm"));
}

QString eventCardBrandText()
{
    // host() keeps only the server name, so the scheme and path of the address do not reach the
    // card.
    return QStringLiteral("由Tolvane App 生成 · ") + QUrl(QString::fromLatin1(kDownloadBaseUrl)).host();
}

// ---- the card --------------------------------------------------------------------------------

namespace {

constexpr QRgb kInk = 0xFF17171C;
constexpr QRgb kBody = 0xFF3B3B43;
constexpr QRgb kGrey = 0xFF9B9BA4;
constexpr QRgb kLine = 0xFFE8E8ED;

// Every status other than done and overdue falls to blue, one added later included.
QRgb statusColour(TaskStatus s)
{
    switch (s) {
    case TaskStatus::done:
        return 0xFF30B15C;
    case TaskStatus::overdue:
        return 0xFFE0352B;
    default:
        return 0xFF1D4ED8;
    }
}

// The value doubles as the accessible name. A text ends in an ellipsis unless the caller asks for
// wrapping, as the title, the remark and the checklist lines do.
AppText *text(const QString &key, const QString &value, TextStyleSpec style, QRgb colour,
    AppText::Overflow overflow = AppText::Overflow::Ellipsis)
{
    auto *t = new AppText(value, style, fixedColor(colour));
    t->setObjectName(key);
    t->setAccessibleName(value);
    t->setOverflow(overflow);
    return t;
}

// A small painted part: the pills, the time rows, the rules and the checklist bar.
class CardPaint : public QWidget
{
public:
    using Fn = std::function<void(QPainter &, const QRectF &)>;
    // The function runs again at every paint, after the caller has returned, so it must own what
    // it uses: capture by value, not by reference. Only the height is fixed here; the width comes
    // from the layout or the caller.
    CardPaint(const QString &key, const QString &accessible, int height, Fn fn)
        : _fn(std::move(fn))
    {
        if (!key.isEmpty())
            setObjectName(key);
        setAccessibleName(accessible);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _fn(p, rect());
    }

private:
    Fn _fn;
};

// Letter spacing is set before measuring, so the width includes it. The 30 covers 20 before the
// text, where the dot sits, and 10 after it: a label 40 wide gives w = 70 and a widget of 71,
// which leaves room for the outline's half-pixel inset.
QWidget *pill(const QString &key, const QString &label, QColor colour, QColor border, const QFont &font, double spacingPx)
{
    QFont f = font;
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacingPx);
    const double w = QFontMetricsF(f).horizontalAdvance(label) + 30;
    auto *box = new CardPaint(key, label, 24, [=](QPainter &p, const QRectF &r) {
        const QRectF pr(0.5, 0.5, std::min(w, r.width() - 1), r.height() - 1);
        // The dot takes `colour`, the outline and the label take `border`. The category pill thus
        // gets a coloured dot beside dark text, and the status pill, which passes the same value
        // twice, is of one colour.
        p.setPen(QPen(border, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pr, pr.height() / 2, pr.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, r.height() / 2), 3, 3);
        p.setFont(f);
        p.setPen(colour == border ? colour : border);
        p.drawText(QRectF(20, 0, pr.width() - 24, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    });
    box->setFixedWidth(int(std::ceil(w)) + 1);
    return box;
}

QWidget *timeRow(const QString &key, const QString &label, const QString &value, const QString &overdue)
{
    // The parts are painted rather than built as labels, so this joined string is what assistive
    // tools can read of the row.
    const QString all = label + QStringLiteral("  ") + value + (overdue.isEmpty() ? QString() : QStringLiteral("  ") + overdue);
    return new CardPaint(key, all, 24, [=](QPainter &p, const QRectF &r) {
        QFont lf = appfonts::textFont(10, 500, 0.67);
        QFont vf = appfonts::textFont(16, 600);
        QFont of = appfonts::textFont(10.3, 700);
        double x = 0;
        p.setFont(lf);
        p.setPen(argb(0xFF77777F));
        const double lw = QFontMetricsF(lf).horizontalAdvance(label);
        p.drawText(QRectF(x, 0, lw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += lw + QFontMetricsF(lf).horizontalAdvance(QStringLiteral("  "));
        // The overdue note is measured before the value is fitted, its gap of 10 included, so that
        // a long value is cut and not the note. In a row of 296 with x at 30 and a note 60 wide,
        // ow is 70 and the value may use 196.
        const double ow = overdue.isEmpty() ? 0 : QFontMetricsF(of).horizontalAdvance(overdue) + 10;
        p.setFont(vf);
        p.setPen(argb(kInk));
        const QString v = QFontMetricsF(vf).elidedText(value, Qt::ElideRight, std::max(0.0, r.width() - x - ow));
        const double vw = QFontMetricsF(vf).horizontalAdvance(v);
        p.drawText(QRectF(x, 0, vw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, v);
        if (!overdue.isEmpty()) {
            p.setFont(of);
            p.setPen(argb(0xFFE0352B));
            p.drawText(QRectF(x + vw + 10, 0, ow, r.height()), Qt::AlignLeft | Qt::AlignVCenter, overdue);
        }
    });
}

QWidget *caption(const QString &label, bool rule)
{
    return new CardPaint(QString(), label, 14, [=](QPainter &p, const QRectF &r) {
        QFont f = appfonts::textFont(8, 500, 1.33);
        p.setFont(f);
        p.setPen(argb(kGrey));
        const double w = QFontMetricsF(f).horizontalAdvance(label);
        p.drawText(QRectF(0, 0, w + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        if (rule) {
            p.setPen(QPen(argb(0xFFD9D9E0), 1));
            // The rule starts 6 after the text and is 21.3 long: a caption 40 wide puts it from 46
            // to 67.3.
            p.drawLine(QPointF(w + 6, r.height() / 2), QPointF(w + 6 + 21.3, r.height() / 2));
        }
    });
}

// One photo at the full inner width, fitted without cropping; a picture that cannot be loaded
// leaves an empty box of the same place.
class CardImage : public QWidget
{
public:
    CardImage(const AttachmentImageSource &src, double radius, int maxWidth)
        : _radius(radius)
        , _maxWidth(maxWidth)
    {
        setObjectName(QStringLiteral("event-card-image"));
        if (src.local && !src.local->isNull()) {
            // Decoded once and kept at most three times the widest it is drawn.
            const int cap = std::min(maxWidth, 420) * 3;
            // With maxWidth 296 the cap is 888: a picture 4000 wide is scaled down to that with
            // its proportions kept, and one of 600 stays as it is.
            _image = src.local->width() > cap ? src.local->scaledToWidth(cap, Qt::SmoothTransformation) : *src.local;
        }
        // A source without a decoded local image arrives here with _image still null; the widget
        // keeps its place in the card and paints a plain box.
        setAccessibleName(_image.isNull() ? QStringLiteral("图片未加载") : QStringLiteral("图片"));
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    // The height follows the picture's proportions at the drawn width, rounded up: 1000 × 500
    // pixels at 296 give 148. Without a picture three quarters of the width are reserved, 222 at
    // 296. paintEvent() limits the width in the same way, so the two must change together or the
    // picture is stretched.
    int heightForWidth(int w) const override
    {
        const int width = std::min(w, _maxWidth);
        if (_image.isNull() || _image.width() == 0)
            return width * 3 / 4;
        return int(std::ceil(double(width) * _image.height() / _image.width()));
    }
    QSize sizeHint() const override { return {296, heightForWidth(296)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(0, 0, std::min(width(), _maxWidth), height());
        QPainterPath clip;
        clip.addRoundedRect(box, _radius, _radius);
        p.setClipPath(clip);
        if (_image.isNull()) {
            p.fillRect(box, argb(0xFFF1F1F4));
            return;
        }
        p.drawImage(box, _image);
    }

private:
    QImage _image;
    double _radius;
    int _maxWidth;
};

} // namespace

EventShareCard::EventShareCard(EventShareCardData data, QWidget *parent)
    : QWidget(parent)
    , _data(std::move(data))
{
    setObjectName(QStringLiteral("event-card"));
    setFixedWidth(kWidth);
    setMinimumHeight(kMinHeight);
    setAccessibleName(QStringLiteral("事件卡"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 20);
    column->setSpacing(0);
    rebuild();
}

void EventShareCard::setData(EventShareCardData data)
{
    _data = std::move(data);
    rebuild();
}

// Deletes all children and builds them anew in the order of the numbered blocks, so no pointer to
// a child may be kept across this call. An optional block adds its leading spacing only when it
// has content, so an absent one leaves no gap. layOut() has to come last, since the card's fixed
// height depends on what was added.
void EventShareCard::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        // widget() is null for spacing items, and deleting null does nothing. Deleting a widget
        // takes its inner layout and children with it.
        delete item->widget();
        delete item;
    }
    const EventShareCardData &d = _data;
    // The 64 is the column's left and right margin of 32 each, which leaves 296 of the 360.
    const double inner = kWidth - 64;

    // 1 header
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("event-card-header"));
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(10);
    const QString cat = d.category.trimmed().isEmpty() ? QStringLiteral("任务") : d.category.trimmed();
    hrow->addWidget(pill(QStringLiteral("event-card-category"), cat, EventCategoryStyle::of(d.category).color,
        argb(0xFF17171B), appfonts::textFont(9.3, 600), 2.5));
    if (!d.code.trimmed().isEmpty())
        hrow->addWidget(text(QStringLiteral("event-card-code"), d.code.trimmed(), {8.3, 400}, kGrey));
    hrow->addStretch(1);
    column->addWidget(header);
    // 2 title
    column->addSpacing(20);
    column->addWidget(text(QStringLiteral("event-card-title"), d.title, {23.3, 700, 0, 1.38}, 0xFF0E0E12,
        AppText::Overflow::Wrap));
    // 3 status
    column->addSpacing(16);
    const QColor sc = argb(statusColour(d.status));
    auto *statusRow = new QWidget;
    statusRow->setObjectName(QStringLiteral("event-card-status-row"));
    statusRow->setAccessibleName(enumLabel(d.status));
    auto *srow = new QHBoxLayout(statusRow);
    srow->setContentsMargins(0, 0, 0, 0);
    srow->addWidget(pill(QStringLiteral("event-card-status"), enumLabel(d.status), sc, sc, appfonts::textFont(10.3, 600), 1.67));
    srow->addStretch(1);
    column->addWidget(statusRow);
    // 4, 5 times
    column->addSpacing(8);
    column->addWidget(timeRow(QStringLiteral("event-card-time-assign"), QStringLiteral("交办"), eventCardFullDate(d.assignedAt), {}));
    column->addSpacing(4);
    // An empty last argument makes timeRow() leave out both the red note and the width reserved
    // for it.
    column->addWidget(timeRow(QStringLiteral("event-card-time-deadline"), QStringLiteral("截止"), eventCardFullDate(d.deadline),
        d.overdue ? QStringLiteral("已超期 ") + QString::number(d.overdueDays) + QStringLiteral(" 天") : QString()));
    // 6 divider
    column->addSpacing(12);
    column->addWidget(new CardPaint(QString(), QString(), 1, [](QPainter &p, const QRectF &r) { p.fillRect(r, argb(kLine)); }));
    // 7 partners
    if (!d.partnerNames.isEmpty()) {
        column->addSpacing(12);
        auto *meta = new QWidget;
        meta->setObjectName(QStringLiteral("event-card-meta"));
        auto *mc = new QVBoxLayout(meta);
        mc->setContentsMargins(0, 0, 0, 0);
        mc->setSpacing(4);
        mc->addWidget(caption(QStringLiteral("配合单位"), false));
        mc->addWidget(text(QStringLiteral("event-card-meta-partner"), d.partnerNames.join(QStringLiteral("、")), {13.3, 600}, kInk));
        column->addWidget(meta);
    }
    // 8 remark
    if (!d.remark.trimmed().isEmpty()) {
        column->addSpacing(12);
        column->addWidget(caption(QStringLiteral("备注"), true));
        column->addSpacing(4);
        column->addWidget(text(QStringLiteral("event-card-remark"), d.remark.trimmed(), {9.3, 400, 0, 1.6}, kBody, AppText::Overflow::Wrap));
    }
    // 9 photos
    if (!d.images.isEmpty()) {
        column->addSpacing(12);
        for (qsizetype i = 0; i < d.images.size(); ++i) {
            if (i > 0)
                column->addSpacing(6);
            column->addWidget(new CardImage(d.images.at(i), 8, int(inner)));
        }
    }
    // 10 fields
    if (!d.fieldEntries.isEmpty()) {
        column->addSpacing(12);
        auto *fields = new QWidget;
        fields->setObjectName(QStringLiteral("event-card-fields"));
        auto *fc = new QVBoxLayout(fields);
        fc->setContentsMargins(0, 0, 0, 0);
        fc->setSpacing(3);
        fc->addWidget(caption(QStringLiteral("专项信息"), true));
        for (const TaskFieldEntry &e : d.fieldEntries)
            fc->addWidget(text(QStringLiteral("event-card-field-") + e.first, e.first + QStringLiteral("：") + e.second, {9.3, 400}, kBody));
        column->addWidget(fields);
    }
    // 11 checklist
    if (d.checklistSummary) {
        column->addSpacing(12);
        const auto [doneCount, total] = *d.checklistSummary;
        // Blue while an item is still open, green once all are done; the numbers and the finished
        // segments of the bar share this colour.
        const QColor cc = argb(doneCount < total ? 0xFF1D4ED8 : 0xFF30B15C);
        auto *ck = new QWidget;
        ck->setObjectName(QStringLiteral("event-card-checklist"));
        auto *cc2 = new QVBoxLayout(ck);
        cc2->setContentsMargins(0, 0, 0, 0);
        cc2->setSpacing(0);
        const QString progress = QString::number(doneCount) + QStringLiteral(" / ") + QString::number(total);
        cc2->addWidget(new CardPaint(QStringLiteral("event-card-checklist-progress"), QStringLiteral("子任务进度 ") + progress, 22,
            [=](QPainter &p, const QRectF &r) {
                QFont f = appfonts::textFont(8, 500, 1.33);
                p.setFont(f);
                p.setPen(argb(kGrey));
                p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("子任务进度"));
                QFont nf = appfonts::textFont(15.3, 600);
                QFont sf = appfonts::textFont(9, 500);
                const QString a = QString::number(doneCount), b = QString::number(total), sep = QStringLiteral(" / ");
                const double wa = QFontMetricsF(nf).horizontalAdvance(a), wb = QFontMetricsF(nf).horizontalAdvance(b),
                             ws = QFontMetricsF(sf).horizontalAdvance(sep);
                // The pieces use two fonts, so each is measured and the group is placed from the
                // right edge: widths of 9, 10 and 9 in a row of 296 start at x = 268.
                double x = r.right() - wa - ws - wb;
                p.setFont(nf);
                p.setPen(cc);
                p.drawText(QRectF(x, 0, wa + 1, r.height()), Qt::AlignLeft | Qt::AlignBottom, a);
                x += wa;
                p.setFont(sf);
                p.setPen(argb(kGrey));
                // The text is aligned to the bottom, so 2 less height lifts the smaller separator
                // by 2 against the numbers.
                p.drawText(QRectF(x, 0, ws + 1, r.height() - 2), Qt::AlignLeft | Qt::AlignBottom, sep);
                x += ws;
                p.setFont(nf);
                p.setPen(cc);
                p.drawText(QRectF(x, 0, wb + 1, r.height()), Qt::AlignLeft | Qt::AlignBottom, b);
            }));
        cc2->addSpacing(8);
        cc2->addWidget(new CardPaint(QStringLiteral("event-card-checklist-bar"), progress, 5, [=](QPainter &p, const QRectF &r) {
            // The segments share what the gaps of 4 leave. At 296 wide with 5 items, (296 − 16) /
            // 5 = 56, so they start at 0, 60, 120, 180 and 240 and the last one ends at 296. max()
            // keeps a total of 0 from dividing by zero.
            const double seg = (r.width() - 4.0 * (total - 1)) / std::max(1, total);
            p.setPen(Qt::NoPen);
            for (int i = 0; i < total; ++i) {
                p.setBrush(i < doneCount ? cc : argb(0xFFE9E9EF));
                p.drawRoundedRect(QRectF(i * (seg + 4), 0, seg, 4.7), 2.4, 2.4);
            }
        }));
        if (!d.checklistItems.isEmpty()) {
            cc2->addSpacing(8);
            auto *lines = new QWidget;
            lines->setObjectName(QStringLiteral("event-card-checklist-lines"));
            auto *lc = new QVBoxLayout(lines);
            lc->setContentsMargins(0, 0, 0, 0);
            lc->setSpacing(4);
            for (qsizetype i = 0; i < d.checklistItems.size(); ++i) {
                const ChecklistItem &item = d.checklistItems.at(i);
                const QString line = QString::number(i + 1) + QStringLiteral(". ") + (item.done ? QStringLiteral("☑") : QStringLiteral("☐"))
                    + QLatin1Char(' ') + item.text;
                auto *t = text(QStringLiteral("event-card-checklist-item-") + QString::number(i + 1), line, {9.3, 400, 0, 1.5},
                    item.done ? kGrey : kBody, AppText::Overflow::Wrap);
                lc->addWidget(t);
                // value() gives an empty list for an index out of range, so an item without an
                // entry simply shows no pictures.
                for (const AttachmentImageSource &src : d.checklistImages.value(i))
                    lc->addWidget(new CardImage(src, 6, 420));
            }
            cc2->addWidget(lines);
        }
        column->addWidget(ck);
    }
    // Takes up the slack when the content is shorter than kMinHeight, which keeps the footer at
    // the bottom edge.
    column->addStretch(1);
    // 12 footer
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("event-card-footer"));
    auto *fcol = new QVBoxLayout(footer);
    fcol->setContentsMargins(0, 0, 0, 0);
    fcol->setSpacing(8);
    fcol->addWidget(new CardPaint(QString(), QString(), 1, [](QPainter &p, const QRectF &r) { p.fillRect(r, argb(kLine)); }));
    auto *frow = new QHBoxLayout;
    frow->setContentsMargins(0, 0, 0, 0);
    frow->setSpacing(0);
    frow->addWidget(text(QStringLiteral("event-card-footer-brand"), eventCardBrandText(), {8, 400}, 0xFFA6A6AE), 1);
    frow->addWidget(text(QString(), QStringLiteral(" ｜ "), {8, 400}, 0xFFA6A6AE));
    frow->addWidget(text(QStringLiteral("event-card-footer-date"), d.generatedAt.toString(QStringLiteral("yyyy-MM-dd")), {8, 400}, 0xFFA6A6AE));
    fcol->addLayout(frow);
    column->addSpacing(12);
    column->addWidget(footer);
    layOut();
}

// Settles the card's size by hand, because a card that stays hidden gets no layout pass from being
// shown. Cached size hints are dropped first; then the height for the fixed width is taken, with
// kMinHeight as the floor, and the geometry is applied at once so that the card can be rendered
// right after. Returns the final height.
int EventShareCard::layOut()
{
    layout()->invalidate();
    layout()->activate();
    const int h = std::max(kMinHeight, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth)
                                                                       : layout()->totalSizeHint().height());
    setFixedHeight(h);
    layout()->setGeometry(QRect(0, 0, kWidth, h));
    return h;
}

void EventShareCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), argb(0xFFFCFCFA));
    // The faint blue glow from above the top edge.
    const QPointF centre(width() * (0.5 + 0.68 / 2), -1.2 * height() / 2 + height() / 2 - height() / 2);
    // At 360 × 600 the centre lies at (302.4, −360) and the radius is 570. The colour has faded
    // out at 0.7 of that, 399 from the centre, so the glow reaches down only to about y = 39. The
    // outer stops keep the same blue at zero opacity, so the fade does not drift towards another
    // hue.
    const double radius = 1.9 * std::max(width(), height()) / 2;
    QRadialGradient g(centre, radius);
    g.setColorAt(0, withOpacity(argb(0xFF1D4ED8), 0.05));
    g.setColorAt(0.7, withOpacity(argb(0xFF1D4ED8), 0.0));
    g.setColorAt(1, withOpacity(argb(0xFF1D4ED8), 0.0));
    p.fillRect(rect(), g);
}

// Lays the card out first, so the picture has the height of the current content even if the card
// was never shown. Throws an AppError for a null card and when no image data came out, so a caller
// that gets a result has bytes to write.
QByteArray captureEventCardPng(EventShareCard *card)
{
    if (!card)
        throw AppError(QStringLiteral("事件卡截图失败"));
    const int h = card->layOut();
    const QSize logical(EventShareCard::kWidth, h);
    QByteArray bytes;
    {
        // Three image pixels for each logical one: a card of 360 × 700 becomes 1080 × 2100. The
        // device pixel ratio lets the card go on painting in its own coordinates.
        QImage image(logical * 3, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(3.0);
        image.fill(Qt::transparent);
        card->render(&image, QPoint(), QRegion(QRect(QPoint(), logical)), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // The buffer writes into `bytes`, so an encoding that produces nothing leaves it empty and
        // becomes an error below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    if (bytes.isEmpty())
        throw AppError(QStringLiteral("事件卡截图失败"));
    return bytes;
}

// The task's code names the file, or "No" and the id when the code is blank: id 57 gives "No57".
// The time stops at minutes and the sheet keeps one `now`, so repeated saves from the same sheet
// propose the same name.
QString eventCardFileName(const Task &task, const QDateTime &now)
{
    QString code = task.code.trimmed();
    QString x;
    if (code.isEmpty()) {
        x = QStringLiteral("No") + QString::number(task.id);
    } else {
        // Anything that cannot stand in a file name becomes "_", so the name never leaves its folder.
        QString safe;
        // Replaced one for one: "AB/12" becomes "AB_12". Control characters are replaced too.
        for (const QChar ch : code)
            safe.append(ch.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(ch) ? QChar(u'_') : ch);
        x = safe.left(60);
    }
    return QStringLiteral("Tolvane事件卡-") + x + QLatin1Char('-') + now.toString(QStringLiteral("yyyyMMdd-HHmm"))
        + QStringLiteral(".png");
}

// Removes a leading "…Exception:" or "…Error:", with an ASCII or full-width colon, so that a toast
// shows the message and not its type: "FormatException: bad value" gives "bad value". The pattern
// is anchored at the start, so a second such prefix stays. An empty rest becomes "未知错误", and a
// text of more than 60 characters is cut to 60 plus an ellipsis.
QString shortErrorText(const QString &message)
{
    static const QRegularExpression lead(QStringLiteral("^\\s*\\w*(Exception|Error)\\s*[:：]\\s*"));
    QString s = message;
    s.remove(lead);
    s = s.trimmed();
    if (s.isEmpty())
        return QStringLiteral("未知错误");
    if (s.size() > 60)
        return s.left(60) + QStringLiteral("…");
    return s;
}

// ---- the sheet -------------------------------------------------------------------------------

namespace {

// Gives null when the context has no provider scope or the host has no plugins, so callers must
// test the result. The shared pointer keeps the plugin alive while a coroutine waits on it.
template<typename P> std::shared_ptr<P> pluginFor(const QWidget *context)
{
    state::ProviderContainer *scope = state::findContainer(context);
    if (!scope)
        return nullptr;
    const ui::EngineContext host = scope->read(engineContextProvider);
    return host.plugins ? host.plugins->share<P>() : nullptr;
}

// The dialog around both share bodies: a transparent frame on a black barrier at 45 %.
ui::DialogOptions shareDialogOptions(const QString &hostName)
{
    ui::DialogOptions options;
    // An alpha of 115 out of 255 is the 45 %.
    options.modal.barrierColor = QColor(0, 0, 0, 115);
    options.modal.objectName = hostName;
    options.insets = QMargins(40, 24, 40, 24);
    options.maxWidth = 460;
    return options;
}

// The card seen smaller than its 360 logical pixels when the box is narrower; the card itself is
// always laid out at full width, so the capture is 1080 wide whatever the preview.
class CardPreview : public QWidget
{
public:
    // Takes the card as a hidden child: it is deleted with the preview and is seen only through
    // the painted cache.
    CardPreview(EventShareCard *card, int boxWidth)
        : _card(card)
        , _boxWidth(boxWidth)
    {
        setObjectName(QStringLiteral("event-card-capture"));
        setAccessibleName(QStringLiteral("事件卡预览"));
        card->setParent(this);
        card->hide();
        refresh();
    }
    // Must follow every change of the card's data, otherwise the preview keeps the old size and
    // the old cached picture. The scale never exceeds 1: a box of 270 gives 0.75, and a card 701
    // high then takes 525.75, rounded up to 526.
    void refresh()
    {
        const int h = _card->layOut();
        const double scale = std::min(1.0, double(_boxWidth) / EventShareCard::kWidth);
        setFixedSize(int(EventShareCard::kWidth * scale), int(std::ceil(h * scale)));
        _cache = QImage();
        update();
    }
    EventShareCard *card() const { return _card; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        // The cache is rebuilt after refresh() and when the size in device pixels has changed, for
        // instance on a screen with another ratio.
        if (_cache.isNull() || _cache.size() != size() * dpr) {
            const int h = _card->height();
            // Drawn at twice the screen's density and then scaled down smoothly, which keeps small
            // type cleaner. At a ratio of 2 a card of 360 × 700 is drawn as 1440 × 2800; a preview
            // scaled by 0.75 then stores 540 × 1050.
            QImage full(QSize(EventShareCard::kWidth, h) * dpr * 2, QImage::Format_ARGB32_Premultiplied);
            full.setDevicePixelRatio(dpr * 2);
            full.fill(Qt::transparent);
            _card->render(&full, QPoint(), QRegion(0, 0, EventShareCard::kWidth, h));
            _cache = full.scaled(size() * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            _cache.setDevicePixelRatio(dpr);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(clip);
        p.drawImage(QPointF(0, 0), _cache);
    }

private:
    EventShareCard *_card;
    int _boxWidth;
    QImage _cache;
};

// A back button is made only when backOut is given, and its pointer is handed out there; otherwise
// onBack is ignored. The row owns the buttons, so such a pointer is valid only as long as the row.
QWidget *titleRow(const QString &title, const QString &closeKey, std::function<void()> onClose, QWidget **backOut = nullptr,
    std::function<void()> onBack = {})
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    if (backOut) {
        auto *back = new ShareButton(ShareButton::Kind::secondary, QStringLiteral("返回"), std::move(onBack));
        back->setObjectName(QStringLiteral("task-share-back"));
        back->setFixedSize(56, 30);
        *backOut = back;
        h->addWidget(back);
    }
    auto *icon = new CardPaint(QString(), QString(), 22, [](QPainter &p, const QRectF &r) {
        MaterialIcons::paint(p, QStringLiteral("share"), r, 18, PaletteContextExt::palette(nullptr).primary);
    });
    icon->setFixedWidth(22);
    h->addWidget(icon);
    auto *t = new AppText(title, {15, 800}, paletteRole(&AppPalette::textPrimary));
    t->setObjectName(QStringLiteral("share-title"));
    t->setAccessibleName(title);
    h->addWidget(t, 1);
    auto *close = new ShareButton(ShareButton::Kind::secondary, QStringLiteral("✕"), std::move(onClose));
    close->setObjectName(closeKey);
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFixedSize(30, 30);
    h->addWidget(close);
    return row;
}

class SheetFrame : public QWidget
{
public:
    explicit SheetFrame(const QString &key)
    {
        setObjectName(key);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal.hairline, 0.5));
        p.setBrush(pal.surface);
        // The half-pixel inset keeps the outline within the widget, and the corners outside the
        // curve stay transparent.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
};

class EventShareSheetBody : public SheetFrame
{
public:
    EventShareSheetBody(Task task, QDateTime now, QSize screen)
        : SheetFrame(QStringLiteral("event-share-sheet"))
        , _task(std::move(task))
        , _now(std::move(now))
    {
        setAccessibleName(QStringLiteral("分享事件卡"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(18, 16, 18, 18);
        column->setSpacing(14);
        // The button callbacks hold the body by a guarded pointer and test it before use, so one
        // that fires after the sheet is gone does nothing.
        QPointer<EventShareSheetBody> self = this;
        column->addWidget(titleRow(QStringLiteral("分享事件卡"), QStringLiteral("event-share-close"), [self] {
            if (self)
                ui::closeEnclosingRoute(self);
        }));
        // At 390 × 844 the width would allow 330 and the height gives 844 × 0.36 × 0.75 = 227.88,
        // so the preview is 227 wide and shows the card at about 0.63. The visible height is
        // limited to 438; a longer card scrolls.
        const int boxWidth = int(std::min(screen.width() - 60.0, screen.height() * 0.36 * 0.75));
        const int boxHeight = int(screen.height() * 0.52);
        _card = new EventShareCard(eventCardDataOf(_task, _now, {}, {}, {}));
        _preview = new CardPreview(_card, boxWidth);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("event-share-preview"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(_preview);
        scroll->setAlignment(Qt::AlignHCenter);
        scroll->setFixedWidth(_preview->width() + 2);
        scroll->setMaximumHeight(boxHeight);
        scroll->setAttribute(Qt::WA_TranslucentBackground);
        scroll->viewport()->setAutoFillBackground(false);
        column->addWidget(scroll, 1, Qt::AlignHCenter);
        auto *save = new ShareButton(ShareButton::Kind::secondary, QStringLiteral("保存到相册"), [self] {
            if (self)
                async::spawn(self->runSave(), "event-share");
        });
        save->setObjectName(QStringLiteral("event-share-save"));
        auto *share = new ShareButton(ShareButton::Kind::primary, QStringLiteral("分享给微信好友"), [self] {
            if (self)
                async::spawn(self->runShare(), "event-share");
        });
        share->setObjectName(QStringLiteral("event-share-wechat"));
        _buttons = new ShareButtonPair(save, share);
        column->addWidget(_buttons);
        // Loaded once the body sits in its route, where the provider scope can be found.
        QMetaObject::invokeMethod(this, [this] { async::spawn(load(), "event-share"); }, Qt::QueuedConnection);
    }

    bool busy() const { return _busy; }

private:
    // The flag stops a second coroutine and the button pair shows the state, so the two are only
    // changed together, here.
    void setBusy(bool busy)
    {
        _busy = busy;
        _buttons->setBusy(busy);
    }

    // Completes the card from the database. The sheet may close during either wait, so members are
    // used again only after `self` has been tested. Without a scope or a database the card keeps
    // its first content.
    QCoro::Task<> load()
    {
        QPointer<EventShareSheetBody> self = this;
        state::ProviderContainer *scope = state::findContainer(this);
        if (!scope)
            co_return;
        AppDatabase *db = scope->read(dbProvider);
        if (!db)
            co_return;
        QList<Attachment> attachments;
        // Both queries share one try: if the second fails, the attachments from the first are
        // kept. A standard exception is only logged, and the card is still set again with whatever
        // was obtained.
        try {
            attachments = co_await db->taskDao().getTaskAttachments(_task.id);
            const TaskFieldsMap all = co_await getTaskFieldsOnce(*db);
            if (!self)
                co_return;
            // The whole map goes into the shared cache; the values for this one task are read from
            // their own provider below.
            scope->read(taskFieldsCacheProvider.notifier()).state = all;
        } catch (const std::exception &e) {
            qDebug() << "[event-share] load failed" << e.what();
        }
        if (!self)
            co_return;
        const TaskFieldValues fields = scope->read(taskCustomFieldsProvider(QString::number(_task.id)));
        const QString token = scope->read(authStateProvider).token.value_or(QString());
        // setData() changes only the hidden card. refresh() has to come after it, or the preview
        // would be sized and cached from the old content.
        _card->setData(eventCardDataOf(_task, _now, attachments, fields, token));
        _preview->refresh();
        updateGeometry();
    }

    // _busy admits one action at a time, saving and sharing taken together. The picture is
    // captured before the wait, so later changes to the card do not affect it, and the picker is
    // held until the coroutine ends. An empty path means that the user cancelled and is not
    // treated as an error.
    QCoro::Task<> runSave()
    {
        if (_busy)
            co_return;
        setBusy(true);
        QPointer<EventShareSheetBody> self = this;
        try {
            const QByteArray png = captureEventCardPng(_card);
            std::shared_ptr<plugins::FilePicker> picker = pluginFor<plugins::FilePicker>(this);
            if (!picker)
                throw AppError(QStringLiteral("无法打开保存对话框"));
            const std::optional<QString> path = co_await saveEventImage(*picker, png, eventCardFileName(_task, _now));
            if (!self)
                co_return;
            if (!path)
                AppToast::show(self, QStringLiteral("已取消保存"));
            else if (path->startsWith(QStringLiteral("content://")))
                AppToast::show(self, QStringLiteral("已保存到相册"), ToastOptions {QStringLiteral("check_circle")});
            else
                AppToast::show(self, QStringLiteral("已保存：") + *path, ToastOptions {QStringLiteral("check_circle")});
        } catch (...) {
            if (self)
                AppToast::show(self, QStringLiteral("保存失败：") + shortErrorText(errorMessage(std::current_exception())),
                    ToastOptions {QStringLiteral("error")});
        }
        // Reached after success, cancelling and failure alike, so the buttons do not stay busy.
        if (self)
            self->setBusy(false);
    }

    // The request names files by path, so the PNG goes to a temporary file first. A finished share
    // shows no toast, and a failure at any step from the capture onwards gives the same fixed
    // message without details.
    QCoro::Task<> runShare()
    {
        if (_busy)
            co_return;
        setBusy(true);
        QPointer<EventShareSheetBody> self = this;
        try {
            const QByteArray png = captureEventCardPng(_card);
            std::shared_ptr<plugins::ShareSheet> sheet = pluginFor<plugins::ShareSheet>(this);
            if (!sheet)
                throw AppError(QStringLiteral("无法调起分享"));
            const QString path = co_await writeEventShareTempFile(png, eventCardFileName(_task, _now));
            plugins::ShareRequest request;
            request.files.append({path, QStringLiteral("image/png")});
            co_await sheet->share(request);
        } catch (...) {
            if (self)
                AppToast::show(self, QStringLiteral("调起分享失败，请重试"), ToastOptions {QStringLiteral("error")});
        }
        if (self)
            self->setBusy(false);
    }

    Task _task;
    // One moment for the whole life of the sheet, so that the overdue days, the footer date and
    // the file name agree even after the card is set again.
    QDateTime _now;
    // Owned by the preview, which becomes its parent widget.
    EventShareCard *_card = nullptr;
    CardPreview *_preview = nullptr;
    ShareButtonPair *_buttons = nullptr;
    bool _busy = false;
};

} // namespace

QCoro::Task<> showEventShareSheet(QWidget *context, QDateTime now, Task task)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    // Stands in for the window size when no navigator is found above the context.
    QSize screen(390, 844);
    if (ui::Navigator *nav = ui::Navigator::of(context))
        screen = nav->size();
    // The dialog service creates the body through this callback, which holds its own copies of the
    // task and the time. The context is used only before the wait, so it may go away while the
    // dialog is open.
    auto shown = dialogs->showDialog(
        QStringLiteral("event-share-sheet"),
        [task, now, screen] { return static_cast<QWidget *>(new EventShareSheetBody(task, now, screen)); },
        shareDialogOptions(QStringLiteral("event-share-host")));
    co_await std::move(shown);
}
