/*
 * Shows one deleted task read-only and rebuilds the whole view on each change. The first show
 * inside a provider container subscribes to the task and the clock, and to the attachments once
 * the task has been found. The callbacks store what they receive and call render, which either
 * shows the absent notice or builds new content and swaps it into the scroll area at the old
 * scroll position. The checklist and partner blocks are filled in their constructors and have no
 * way to update, because a change replaces them.
 */
#include "pages/recycle/recycle_preview_page.h"

#include "core/models/checklist_item.h"
#include "core/models/partner_unit.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/recycle/recycle_rules.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/widgets/page_column.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

AppText *label(const QString &text, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// Body text for the remark and the work summary, taking as many lines as it needs.
AppText *wrapped(const QString &text, PaletteColor color, const QString &key = {})
{
    auto *t = label(text, {13, 400, 0, 1.45}, std::move(color), key);
    t->setOverflow(AppText::Overflow::Wrap);
    return t;
}

// The 17-px circle of a checklist line: filled in the success colour with a white check when done.
class CheckCircle : public QWidget
{
public:
    explicit CheckCircle(bool done)
        : _done(done)
    {
        setFixedSize(17, 17);
        setAccessibleName(done ? QStringLiteral("已完成") : QStringLiteral("未完成"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the 1.6-px outline, so the stroke of an open circle reaches the
        // edge of the 17-px widget without being cut. The filled circle uses the same box, 15.4 px
        // across.
        const QRectF box = QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8);
        if (_done) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.success);
            p.drawEllipse(box);
            QPen pen(Qt::white, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The check runs down to the right and then up, in the coordinates of the 17-px
            // widget; the points do not scale, so they have to change with the fixed size.
            const QPointF pts[3] = {{4.8, 8.8}, {7.4, 11.3}, {12.2, 5.9}};
            p.drawPolyline(pts, 3);
        } else {
            p.setPen(QPen(withOpacity(palette.textTertiary, 0.55), 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        }
    }

private:
    bool _done;
};

// The text of a checklist line, wrapped; a done item is struck through in the tertiary colour.
class ItemText : public QWidget
{
public:
    ItemText(QString text, bool done)
        : _text(std::move(text))
        , _done(done)
    {
        setAccessibleName(_text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Tells the layout that the height depends on the width, so a line gets taller as the
        // column narrows and its text wraps.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetricsF m(textFont());
        // The nearly unlimited height lets the text wrap freely, and the measured height is turned
        // into a count of lines. Taking off 0.01 keeps rounding noise from adding a line: 54 px at
        // a spacing of 18 gives 2.99, rounded up to 3. Empty text still counts as one line, and a
        // width of 0 is measured as 1.
        const int lines = std::max(1, static_cast<int>(std::ceil(m.boundingRect(QRectF(0, 0, std::max(width, 1), 1e6),
                                                                        Qt::TextWordWrap, _text).height()
                                                           / m.lineSpacing() - 0.01)));
        // A tenth is added to the line spacing: three lines of 18 px come to 59.4, rounded up to
        // 60.
        return static_cast<int>(std::ceil(lines * m.lineSpacing() * 1.1));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    // The minimum height is taken at the current width, not at the 40-px minimum, which would
    // reserve room for far more wrapped lines than are shown.
    QSize minimumSizeHint() const override { return {40, heightForWidth(std::max(width(), 40))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setFont(textFont());
        p.setPen(_done ? palette.textTertiary : palette.textPrimary);
        // Uses the same font and word wrap as heightForWidth, so the lines break where they were
        // measured.
        p.drawText(QRectF(rect()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _text);
    }

private:
    // Shared by measuring and painting; changing the font in just one of them would make the
    // height wrong.
    QFont textFont() const
    {
        QFont f = TextStyleSpec {13, 400}.font();
        f.setStrikeOut(_done);
        return f;
    }

    QString _text;
    bool _done;
};

QVBoxLayout *plainColumn(QWidget *host, int spacing)
{
    // The host owns the new layout, so callers just add to the returned column.
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

// ---- the read-only blocks -----------------------------------------------------------------------

RecyclePreviewChecklist::RecyclePreviewChecklist(const Task &task, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recycle-preview-checklist"));
    auto *column = plainColumn(this, 7);
    const QList<ChecklistItem> items = ChecklistItem::listFromJson(task.checklist);
    // An empty list leaves a notice in the block, so its card is not blank.
    if (items.isEmpty()) {
        column->addWidget(label(QStringLiteral("（无子任务）"), {13, 400}, paletteRole(&AppPalette::textTertiary),
            QStringLiteral("recycle-preview-ck-empty")));
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        const ChecklistItem &item = items[i];
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("recycle-preview-ck-") + item.id);
        // Reads, for a finished second item, as its number, its text and （已完成）. The two strings
        // are filled in by one arg call, so a %3 typed in the item's text stays as it is.
        line->setAccessibleName(QStringLiteral("%1. %2%3")
                                    .arg(i + 1)
                                    .arg(item.text, item.done ? QStringLiteral("（已完成）") : QString()));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *circleColumn = new QVBoxLayout;
        // One pixel at the top and the stretch below hold the circle beside the first line when
        // the text wraps; the number is aligned to the top for the same reason.
        circleColumn->setContentsMargins(0, 1, 0, 0);
        circleColumn->addWidget(new CheckCircle(item.done));
        circleColumn->addStretch(1);
        row->addLayout(circleColumn);
        row->addSpacing(8);
        auto *number = label(QStringLiteral("%1. ").arg(i + 1), {13, 500, 0, 1.35}, paletteRole(&AppPalette::textTertiary));
        number->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(new ItemText(item.text, item.done), 1);
        column->addWidget(line);
    }
}

RecyclePreviewPartners::RecyclePreviewPartners(const Task &task, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recycle-preview-partners"));
    auto *column = plainColumn(this, 6);
    const QList<PartnerUnit> units = PartnerUnit::listFromJson(task.partners);
    if (units.isEmpty()) {
        column->addWidget(label(QStringLiteral("（无通知单位）"), {13, 400}, paletteRole(&AppPalette::textTertiary),
            QStringLiteral("recycle-preview-partners-empty")));
        return;
    }
    for (int i = 0; i < units.size(); ++i) {
        const PartnerUnit &unit = units[i];
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("recycle-preview-partner-%1").arg(i));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        // A unit that has received the notice gets a check in the success colour, the others a
        // clock in the warning colour.
        row->addWidget(new AppIcon(unit.received ? QStringLiteral("check_circle") : QStringLiteral("schedule"), 12,
                           paletteRole(unit.received ? &AppPalette::success : &AppPalette::warning)),
            0, Qt::AlignVCenter);
        const QString text = recyclePartnerLine(unit);
        auto *t = label(text, {12.5, 500}, paletteRole(&AppPalette::textSecondary));
        t->setOverflow(AppText::Overflow::Ellipsis);
        row->addWidget(t, 1);
        // The visible line may be cut with an ellipsis; the accessible name keeps it whole.
        line->setAccessibleName(text);
        column->addWidget(line);
    }
}

// ---- the page -----------------------------------------------------------------------------------

RecycleBinPreviewPage::RecycleBinPreviewPage(qint64 taskId, QWidget *parent)
    : QWidget(parent)
    , _taskId(taskId)
{
    setObjectName(QStringLiteral("recycle-preview-page"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *host = new QWidget;
    host->setAttribute(Qt::WA_TranslucentBackground);
    _stack = new QStackedLayout(host);
    _absent = new QWidget;
    {
        auto *col = new QVBoxLayout(_absent);
        auto *text = label(QStringLiteral("任务不存在或已彻底删除"), {14, 500}, paletteRole(&AppPalette::textTertiary),
            QStringLiteral("recycle-preview-absent"));
        text->setAlignment(Qt::AlignCenter);
        // Only the background until the query has answered.
        text->hide();
        _absentText = text;
        col->addStretch(1);
        col->addWidget(text);
        col->addStretch(1);
    }
    _stack->addWidget(_absent);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("recycle-preview-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long text wraps and no horizontal scroll bar
    // is needed.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport would otherwise paint its own fill over the page background.
    _scroll->viewport()->setAutoFillBackground(false);
    _stack->addWidget(_scroll);
    // The scroll area has no content until the first render with a task, so the stack starts on
    // the other page with its text hidden.
    _stack->setCurrentWidget(_absent);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(host));
}

void RecycleBinPreviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void RecycleBinPreviewPage::bind()
{
    // Tried again at the next show if no container was found; after a success, showing the page
    // again must not add a second set of subscriptions.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // Read before the watches, because render needs it for the time line.
    _now = _consumer.read(nowProvider);
    _consumer.watch(taskByIdProvider(_taskId), [this](const state::AsyncValue<std::optional<Task>> &value) {
        const std::optional<Task> task = value.valueOr(std::nullopt);
        // False only during a first load. A reload that still holds a value counts as answered, so
        // the absent notice does not come and go.
        const bool answered = !value.isLoading() || value.hasValue();
        // Skips the costly rebuild for repeated values. The second comparison matters when no task
        // exists: the step from loading to answered leaves the task empty both times, yet render
        // has to run to reveal the notice.
        if (task == _task && answered == _answered)
            return;
        _answered = answered;
        _task = task;
        // The attachments are watched from the first moment the task exists. The flag keeps later
        // updates of the task from subscribing again.
        if (_task && !_watchingFiles) {
            _watchingFiles = true;
            _consumer.watch(taskAttachmentsProvider(_taskId), [this](const state::AsyncValue<QList<Attachment>> &a) {
                const QList<Attachment> list = a.valueOr({});
                // The stored list starts empty, so a first answer without attachments causes no
                // second rebuild.
                if (list == _attachments)
                    return;
                _attachments = list;
                render();
            });
        }
        render();
    });
    // The time line depends on the clock, so a new value renders again; without a task this only
    // goes through the absent branch.
    _consumer.listen(nowProvider, [this](const QDateTime &now) {
        _now = now;
        render();
    });
}

// Wraps a body in a titled card; the body then belongs to the card's inner widget. The span is
// optional and, when given, joins the title for screen readers, as in 附件 2 份.
GlassContainer *RecycleBinPreviewPage::previewCard(QWidget *body, const QString &title, const QString &span)
{
    auto *card = new GlassContainer(GlassLevel::g2, 15, QMargins(14, 12, 14, 12), false);
    auto *inner = new QWidget;
    auto *column = plainColumn(inner, 6);
    column->addWidget(cardTitle(title, span));
    column->addWidget(body);
    card->setChild(inner);
    card->setAccessibleName(span.isEmpty() ? title : title + QStringLiteral(" ") + span);
    return card;
}

void RecycleBinPreviewPage::render()
{
    if (!_task) {
        // Stays hidden until the query has answered, so a slow load is not reported as a missing
        // task. If a task vanishes while shown, its old content remains in the scroll area behind
        // this page.
        _absentText->setVisible(_answered);
        _stack->setCurrentWidget(_absent);
        return;
    }
    const Task &task = *_task;
    auto *content = new QWidget;
    auto *column = pagecolumn::addCentredColumn(content, 7);
    column->addWidget(pagecolumn::newBackTopBar(this, QStringLiteral("任务预览"), QStringLiteral("回收站只读预览")));

    // The heading: the chips, the name and the time line.
    {
        auto *card = new GlassContainer(GlassLevel::g2, 15, QMargins(14, 12, 14, 12), false);
        card->setObjectName(QStringLiteral("recycle-preview-header"));
        auto *inner = new QWidget;
        auto *col = plainColumn(inner, 8);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        chips->addWidget(new CategoryBadgeChip(task.category));
        // A missing department and one made of blanks both end as empty text and get no chip.
        const QString department = task.department.value_or(QString()).trimmed();
        if (!department.isEmpty())
            chips->addWidget(new DepartmentBadgeChip(department));
        chips->addStretch(1);
        col->addLayout(chips);
        auto *title = label(task.name, {19, 800}, paletteRole(&AppPalette::textPrimary), QStringLiteral("recycle-preview-title"));
        title->setOverflow(AppText::Overflow::Wrap);
        col->addWidget(title);
        auto *time = new HeaderTimeLine;
        time->setLine(task, _now);
        col->addWidget(time);
        card->setChild(inner);
        column->addWidget(card);
    }

    // An empty remark is replaced by a notice in the tertiary colour, so it is not mistaken for
    // text someone wrote; the work summary below does the same.
    column->addWidget(previewCard(
        wrapped(task.remark.isEmpty() ? QStringLiteral("（无备注）") : task.remark,
            paletteRole(task.remark.isEmpty() ? &AppPalette::textTertiary : &AppPalette::textPrimary),
            QStringLiteral("recycle-preview-remark")),
        QStringLiteral("备注")));
    column->addWidget(previewCard(new RecyclePreviewChecklist(task), QStringLiteral("子任务"), recycleChecklistSpan(task)));

    {
        auto *files = new QWidget;
        files->setObjectName(QStringLiteral("recycle-preview-files"));
        auto *col = plainColumn(files, 6);
        if (_attachments.isEmpty()) {
            col->addWidget(label(QStringLiteral("（无附件）"), {13, 400}, paletteRole(&AppPalette::textTertiary)));
        } else {
            // as_const keeps the loop from detaching the shared list, which would copy it.
            for (const Attachment &a : std::as_const(_attachments)) {
                auto *row = new QHBoxLayout;
                row->setSpacing(6);
                row->addWidget(new AppIcon(a.isImage ? QStringLiteral("image") : QStringLiteral("insert_drive_file"), 15,
                                   paletteRole(&AppPalette::primary)),
                    0, Qt::AlignVCenter);
                auto *name = label(a.name, {12.5, 500}, paletteRole(&AppPalette::textPrimary),
                    QStringLiteral("recycle-preview-file-%1").arg(a.id));
                name->setOverflow(AppText::Overflow::Ellipsis);
                row->addWidget(name, 1);
                col->addLayout(row);
            }
        }
        column->addWidget(previewCard(files, QStringLiteral("附件"), QStringLiteral("%1 份").arg(_attachments.size())));
    }
    // The number counts all units of the task, whether or not they have received the notice.
    column->addWidget(previewCard(new RecyclePreviewPartners(task), QStringLiteral("通知清单"),
        QStringLiteral("相关单位 %1").arg(PartnerUnit::listFromJson(task.partners).size())));
    column->addWidget(previewCard(
        wrapped(task.workSummary.isEmpty() ? QStringLiteral("（未记录）") : task.workSummary,
            paletteRole(task.workSummary.isEmpty() ? &AppPalette::textTertiary : &AppPalette::textPrimary),
            QStringLiteral("recycle-preview-summary")),
        QStringLiteral("工作小结")));

    {
        auto *foot = new QWidget;
        foot->setObjectName(QStringLiteral("recycle-preview-readonly"));
        const QString text = QStringLiteral("回收站只读预览 · 恢复或彻底删除请返回列表操作");
        foot->setAccessibleName(text);
        auto *row = new QHBoxLayout(foot);
        row->setContentsMargins(0, 10, 0, 0);
        row->setSpacing(4);
        // This stretch and the one after the text keep the lock and the line centred.
        row->addStretch(1);
        row->addWidget(new AppIcon(QStringLiteral("lock"), 13, paletteRole(&AppPalette::textTertiary)), 0, Qt::AlignVCenter);
        auto *t = label(text, {11.5, 500}, paletteRole(&AppPalette::textTertiary));
        t->setOverflow(AppText::Overflow::ScaleDown);
        row->addWidget(t);
        row->addStretch(1);
        column->addWidget(foot);
    }
    column->addStretch(1);

    // Read before the old content is taken out, since the scroll range goes with it. On the first
    // render there is no content and the view starts at the top.
    const int scrollTop = _scroll->widget() ? _scroll->verticalScrollBar()->value() : 0;
    // takeWidget hands ownership back, so the old content must be deleted here. It is done later,
    // from the event loop, so a handler still running in one of its widgets can finish; setWidget
    // would delete it at once.
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    // The scroll bar clamps the value to its range, so a position beyond shorter content ends at
    // the bottom.
    _scroll->verticalScrollBar()->setValue(scrollTop);
    _stack->setCurrentWidget(_scroll);
}
