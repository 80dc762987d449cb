/*
 * Shows the head of a task's detail: title, category, department, stage capsule and copy button in
 * one row, with a line of dates under it. The card hands the task to its children when built and
 * again in setTask(), which updates them in place. The date line also depends on the current time,
 * so the card keeps _now, watches nowProvider from its first show and redraws the line when either
 * the task or the time changes. Copying is separate: the button reads attachments and custom
 * fields itself at the moment of the tap.
 */
#include "pages/task_detail/task_header_card.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/category_style.h"
#include "core/logic/tasks/task_report.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_title_text.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/stage_mode_capsule.h"
#include "providers/core_providers.h"
#include "providers/task_field_providers.h"
#include "providers/task_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// ---- chips -----------------------------------------------------------------------------------

CategoryBadgeChip::CategoryBadgeChip(QString category, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("header-category-chip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCategory(category);
}

void CategoryBadgeChip::setCategory(const QString &category)
{
    // A blank category becomes "任务", and the colour is looked up for the text as shown, so the
    // fallback has a colour too. The size depends on the text, hence the geometry update besides
    // the repaint.
    const QString trimmed = category.trimmed();
    _text = trimmed.isEmpty() ? QStringLiteral("任务") : trimmed;
    _colour = argb(CategoryStyle::colorOf(_text));
    setAccessibleName(_text);
    updateGeometry();
    update();
}

QSize CategoryBadgeChip::sizeHint() const
{
    const QFontMetricsF fm(appfonts::textFont(11, 700, 0.3));
    // Adds 8 pixels on each side and 2 above and below; the 0.5 rounds to the nearest whole pixel.
    // An advance of 22.6 gives 39.1, cut to 39. The font must be the same as in paintEvent().
    return {int(fm.horizontalAdvance(_text) + 16 + 0.5), int(fm.height() + 4 + 0.5)};
}

void CategoryBadgeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, withOpacity(_colour, 0.12));
    p.setPen(QPen(withOpacity(_colour, 0.35), 1));
    p.drawPath(path);
    p.setFont(appfonts::textFont(11, 700, 0.3));
    p.setPen(_colour);
    p.drawText(box, Qt::AlignCenter, _text);
}

DepartmentBadgeChip::DepartmentBadgeChip(QString department, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("header-department-chip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDepartment(department);
}

void DepartmentBadgeChip::setDepartment(const QString &department)
{
    // A blank department hides the chip. The empty text is also what the card reads to decide
    // whether the gap before the chip is shown.
    _text = department.trimmed();
    setAccessibleName(_text);
    setVisible(!_text.isEmpty());
    updateGeometry();
    update();
}

QSize DepartmentBadgeChip::sizeHint() const
{
    if (_text.isEmpty())
        return {0, 0};
    const QFontMetricsF fm(appfonts::textFont(10, 700));
    // From left to right: 8 padding, an 11 wide icon, 3 between, the text, 8 padding. A text 24
    // wide gives 54. The height follows the icon or the font, whichever is taller.
    return {int(8 + 11 + 3 + fm.horizontalAdvance(_text) + 8 + 0.5), int(std::max(11.0, fm.height()) + 4 + 0.5)};
}

void DepartmentBadgeChip::paintEvent(QPaintEvent *)
{
    if (_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(QPen(withOpacity(palette.primary, 0.55), 1));
    p.drawPath(path);
    MaterialIcons::paint(p, QStringLiteral("corporate_fare"), QRectF(8, 0, 11, height()), 11, palette.primary);
    p.setFont(appfonts::textFont(10, 700));
    p.setPen(palette.primary);
    // The text starts at 22, the sum of the padding, icon and space counted in sizeHint(); change
    // the two together.
    p.drawText(QRectF(8 + 11 + 3, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

// ---- copy button -----------------------------------------------------------------------------

HeaderCopyTextButton::HeaderCopyTextButton(Task task, QWidget *parent)
    : DetailTapControl({}, parent)
    , _task(std::move(task))
{
    setOnTap([this] { async::spawn(copy(), QStringLiteral("[detail] copy")); });
    setObjectName(QStringLiteral("header-copy-btn"));
    setAccessibleName(QStringLiteral("复制为文本"));
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
}

void HeaderCopyTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(palette.primary, 0.12));
    p.setPen(QPen(withOpacity(palette.primary, 0.4), 1));
    p.drawEllipse(box);
    MaterialIcons::paint(p, QStringLiteral("content_copy"), QRectF(rect()), 13, palette.primary);
}

// Collects the attachments, then puts the plain text on the clipboard. The task is copied before
// the await, so a setTask() in the meantime cannot mix two tasks in one text.
QCoro::Task<> HeaderCopyTextButton::copy()
{
    QPointer<HeaderCopyTextButton> self(this);
    state::ProviderContainer &ref = state::containerOf(this);
    AppDatabase *db = ref.read(dbProvider);
    const Task task = _task;
    auto reading = db->taskDao().getTaskAttachments(task.id);
    const QList<Attachment> attachments = co_await reading;
    // If the button went away during the read, the clipboard is left alone and no toast appears.
    if (!self)
        co_return;
    // Read after the attachments have arrived, so the text holds the field values of that moment.
    const TaskFieldValues fields = state::containerOf(self).read(taskCustomFieldsProvider(taskKeyOf(task.id)));
    QApplication::clipboard()->setText(buildTaskPlainText(task, attachments, fields));
    AppToast::show(self, QStringLiteral("已复制"), {QStringLiteral("content_copy")});
}

// ---- time line -------------------------------------------------------------------------------

QList<TimeLinePiece> headerTimeLinePieces(const Task &task, const QDateTime &now)
{
    using Tone = TimeLinePiece::Tone;
    // The line is split into pieces so that only the part that carries a state gets a tone; pieces
    // given no tone here take the struct's default.
    QList<TimeLinePiece> pieces;
    pieces.append({QStringLiteral("登记 ") + fmtMd(task.createdAt)});
    pieces.append({QStringLiteral(" · ")});
    // A finished task ends with its completion date, or "—" if none is stored, and returns before
    // the countdown, so it never appears as overdue.
    if (task.status == TaskStatus::done) {
        pieces.append({QStringLiteral("办结 ")});
        pieces.append({task.completedAt ? fmtMd(*task.completedAt) : QStringLiteral("—"), Tone::success});
        return pieces;
    }
    pieces.append({QStringLiteral("截止 ") + fmtMd(task.deadline)});
    // Negative means past the deadline: -3 gives " · 逾 3 天" in the danger tone, 0 gives " · 今天",
    // and 2 gives " · 剩 2 天". The sign is turned round for the text, so no minus is shown.
    const int d = daysUntil(task.deadline, now);
    if (d < 0)
        pieces.append({QStringLiteral(" · 逾 %1 天").arg(-d), Tone::danger});
    else if (d == 0)
        pieces.append({QStringLiteral(" · 今天"), Tone::primary});
    else
        pieces.append({QStringLiteral(" · 剩 %1 天").arg(d), Tone::success});
    return pieces;
}

HeaderTimeLine::HeaderTimeLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("header-time-line"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    TextStyleSpec style {10.5, 400, 0, 1.4};
    _text = new AppText(QString(), style, paletteRole(&AppPalette::textSecondary));
    box->addWidget(_text);
}

// Turns each piece into one span of a single text, so the line reads and wraps as a whole although
// its parts differ in colour.
void HeaderTimeLine::setLine(const Task &task, const QDateTime &now)
{
    using Tone = TimeLinePiece::Tone;
    QList<TextSpan> spans;
    for (const TimeLinePiece &piece : headerTimeLinePieces(task, now)) {
        // Stays unset for a plain piece; only the other three tones choose a palette role.
        PaletteColor colour;
        switch (piece.tone) {
        case Tone::plain:
            break;
        case Tone::success:
            colour = paletteRole(&AppPalette::success);
            break;
        case Tone::danger:
            colour = paletteRole(&AppPalette::danger);
            break;
        case Tone::primary:
            colour = paletteRole(&AppPalette::primary);
            break;
        }
        spans.append(TextSpan {piece.text, colour});
    }
    _text->setSpans(spans);
    // Has to follow setSpans(), because text() reads the line back from the label.
    setAccessibleName(text());
}

QString HeaderTimeLine::text() const
{
    return _text->text();
}

// ---- the card --------------------------------------------------------------------------------

TaskHeaderCard::TaskHeaderCard(Task task, bool elevated, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _now(async::Clock::current().now())
{
    // Until the first show the time line uses _now as taken from the clock in the initialiser
    // list; afterwards nowProvider supplies it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = elevated ? new GlassContainer(GlassLevel::g1, 22, QMargins(18, 15, 18, 14), false)
                     : new GlassContainer(GlassLevel::g1, 15, QMargins(13, 10, 13, 10), false);
    _card->setMargin(QMargins(0, 0, 0, elevated ? 12 : 7));
    if (elevated)
        _card->setObjectName(QStringLiteral("elevated-detail-header"));
    outer->addWidget(_card);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _title = new DetailTitleText(_task, elevated);
    // The title has the only stretch in the row and takes the width the others leave. Those are
    // aligned to the top, so they stay beside the first line when the title grows taller.
    row->addWidget(_title, 1);
    row->addSpacing(8);
    _category = new CategoryBadgeChip(_task.category);
    row->addWidget(_category, 0, Qt::AlignTop);
    // A widget instead of layout spacing, because it can be hidden together with an empty
    // department chip; fixed spacing would leave 6 pixels too many.
    _departmentGap = new QWidget;
    _departmentGap->setFixedWidth(6);
    row->addWidget(_departmentGap);
    _department = new DepartmentBadgeChip(_task.department.value_or(QString()));
    row->addWidget(_department, 0, Qt::AlignTop);
    _departmentGap->setVisible(!_department->text().isEmpty());
    row->addSpacing(8);
    _capsule = new StageModeCapsule(_task);
    row->addWidget(_capsule, 0, Qt::AlignTop);
    row->addSpacing(6);
    _copy = new HeaderCopyTextButton(_task);
    row->addWidget(_copy, 0, Qt::AlignTop);
    column->addLayout(row);
    _timeLine = new HeaderTimeLine;
    column->addWidget(_timeLine);
    _card->setChild(content);
    // Last, as it needs _timeLine; this gives the card its dates even before it is shown.
    refreshTimeLine();
}

void TaskHeaderCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void TaskHeaderCard::bind()
{
    // Each later show returns here, so the time is watched only once.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        _now = now;
        refreshTimeLine();
    });
}

void TaskHeaderCard::refreshTimeLine()
{
    _timeLine->setLine(_task, _now);
}

// No watch has to be renewed, even for a task with another id, because the only one here follows
// the time and not the task.
void TaskHeaderCard::setTask(const Task &task)
{
    _task = task;
    _title->setTask(task);
    _category->setCategory(task.category);
    _department->setDepartment(task.department.value_or(QString()));
    // Must come after setDepartment(), since it reads the trimmed text that call has just stored.
    _departmentGap->setVisible(!_department->text().isEmpty());
    _capsule->setTask(task);
    _copy->setTask(task);
    refreshTimeLine();
}
