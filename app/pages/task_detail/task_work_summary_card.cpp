/*
 * Shows one summary text and swaps it in place for an editor. rebuild() derives the title, the
 * link and the body from three inputs: the task, the stage record and the edit session. A double
 * tap on the body or a tap on the title's link opens the session; the editor calls back into
 * commit(), which closes it, redraws and then starts the write. The provider watches begin with
 * the first show and are renewed when setTask() brings another task.
 */
#include "pages/task_detail/task_work_summary_card.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_inline_text_editor.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/gestures.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Stands outside the unnamed namespace because the header's "class EntryLink *_entry" declares the
// name at global scope; inside the namespace it would be a different type and the assignment in
// the constructor would not compile.
class EntryLink : public DetailTapControl
{
public:
    explicit EntryLink(std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
    {
        setObjectName(QStringLiteral("summary-edit-entry"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        _text = text;
        setAccessibleName(text);
        // The widget has a fixed size, so each new text has to be measured again. The font must
        // stay the one paintEvent() uses, or the drawn text no longer fits the measured box.
        const QFontMetricsF fm(appfonts::textFont(10.5, 700));
        setFixedSize(int(fm.horizontalAdvance(text) + 8), int(fm.height() + 2));
        update();
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(appfonts::textFont(10.5, 700));
        p.setPen(PaletteContextExt::palette(this).primary);
        p.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
};

namespace {

const QString kTag = QStringLiteral("[detail] summary");

class GuideIcon : public QWidget
{
public:
    GuideIcon()
    {
        setFixedSize(13, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(
            p, QStringLiteral("edit_note"), QRectF(rect()), 13, PaletteContextExt::palette(this).primary);
    }
};

} // namespace

TaskWorkSummaryCard::TaskWorkSummaryCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _stageId(std::move(stageId))
{
    QVBoxLayout *column = detailCardColumn(this, elevated, QStringLiteral("elevated-detail-summary"));
    _title = new CardTitleDragRow(QStringLiteral("工作小结"), QStringLiteral("周报素材"));
    _entry = new EntryLink([this] { enterEdit(); });
    _title->addTrailing(_entry);
    column->addWidget(new SectionDragHandle(_title));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("summary-collapse-body"));
    _bodyBox = new QVBoxLayout(body);
    _bodyBox->setContentsMargins(0, 6, 0, 0);
    _collapse = new SectionCollapseBox(body);
    column->addWidget(_collapse);
    // At this point no watch is running and _record is still empty; the stage record comes after
    // bind() and triggers its own rebuild().
    rebuild();
}

QString TaskWorkSummaryCard::shownSummary() const
{
    return effectiveStageSummary(_record, _task, _stageId);
}

void TaskWorkSummaryCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

// Every show event calls this; the flag keeps a second show from adding the same watches again.
void TaskWorkSummaryCard::bind()
{
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        rebuild();
    });
    _consumer.watch(sectionDragCollapseProvider, [this](bool collapsed) { _collapse->setCollapsed(collapsed); });
}

void TaskWorkSummaryCard::setTask(const Task &task)
{
    if (task.id != _task.id) {
        // The edit has to end while _task is still the old task, because commit() passes that
        // task's id and shown text to the session. With false, an emptied field does not clear the
        // old summary.
        commit(false);
        _task = task;
        if (_bound) {
            // The stage watch is keyed by task id, so it must be renewed. cancelAll() drops the
            // collapse watch too, and bind() sets up both once _bound is false. _record is emptied
            // so that the old task's stages are not applied to the new one. A card not yet shown
            // skips this and binds at its first show.
            _consumer.cancelAll();
            _bound = false;
            _record.reset();
            bind();
        }
        rebuild();
        return;
    }
    _task = task;
    rebuild();
}

// Redraws from the current state, so callers change their input first and then call this. An empty
// summary gives the subtitle "周报素材" and the link "记录"; any other gives the update time and "编辑".
// That time is the task row's updatedAt.
void TaskWorkSummaryCard::rebuild()
{
    const QString shown = shownSummary();
    _title->setTexts(QStringLiteral("工作小结"),
        shown.isEmpty() ? QStringLiteral("周报素材")
                        : QStringLiteral("更新于 ") + fmtMd(_task.updatedAt) + QLatin1Char(' ')
                + _task.updatedAt.toString(QStringLiteral("HH:mm")));
    _entry->setText(shown.isEmpty() ? QStringLiteral("记录") : QStringLiteral("编辑"));
    // The title and the link above are refreshed even during an edit. The body is not: a stage
    // record arriving while the user types would otherwise replace the field and lose its text,
    // caret and focus.
    if (_edit.isOpen() && _edit.editor())
        return; // the open editor stays as it is
    if (_bodyContent) {
        _bodyContent->hide();
        // The old widget may be the one whose double tap or editor callback led here, so it must
        // outlive this call. Hiding it first takes it out of the layout at once.
        _bodyContent->deleteLater();
        _bodyContent = nullptr;
    }
    if (_edit.isOpen()) {
        const DetailInlineTextEditor::Keys keys {QStringLiteral("detail-summary-inline"),
            QStringLiteral("detail-summary-field"), QStringLiteral("detail-summary-save"), QStringLiteral("工作小结"),
            QStringLiteral("记录本阶段进展与结果…")};
        auto *editor = new DetailInlineTextEditor(
            keys, _edit.shownAtStart(), [this](bool clearAllowed) { commit(clearAllowed); });
        QPlainTextEdit *field = editor->field();
        // Room for three text lines plus 12 px: a line spacing of 16 gives 60.
        field->setMinimumHeight(int(QFontMetricsF(field->font()).lineSpacing() * 3 + 12));
        // Hands the widget to the session, whose editor() the early return above tests on later
        // rebuilds.
        _edit.attach(editor);
        _bodyContent = editor;
        _bodyBox->addWidget(editor);
        field->setFocus();
        return;
    }
    QWidget *shownWidget;
    if (!shown.isEmpty()) {
        auto *text = new AppText(shown, {12, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary));
        text->setObjectName(QStringLiteral("summary-text"));
        text->setAccessibleName(shown);
        text->setOverflow(AppText::Overflow::Wrap);
        shownWidget = text;
    } else {
        auto *guide = new QWidget;
        guide->setObjectName(QStringLiteral("summary-empty-guide"));
        guide->setAccessibleName(QStringLiteral("记录本阶段工作小结"));
        auto *row = new QHBoxLayout(guide);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new GuideIcon);
        row->addWidget(new AppText(QStringLiteral("记录本阶段工作小结"), {11.5, 600}, paletteRole(&AppPalette::primary)));
        row->addStretch(1);
        shownWidget = guide;
    }
    // The body widget is new after each rebuild that gets this far, so it needs its own
    // recognizer.
    auto *recognizer = new ui::DoubleTapRecognizer(shownWidget);
    connect(recognizer, &ui::DoubleTapRecognizer::doubleTapped, this, [this] { enterEdit(); });
    _bodyContent = shownWidget;
    _bodyBox->addWidget(shownWidget);
}

void TaskWorkSummaryCard::enterEdit()
{
    if (_edit.isOpen())
        return;
    // The session opens before rebuild(), which chooses between text and editor by isOpen(). A
    // call during an edit has already returned, so the running edit keeps its starting text.
    _edit.open(_task.id, shownSummary());
    rebuild();
}

void TaskWorkSummaryCard::commit(bool clearAllowed)
{
    if (!_edit.isOpen())
        return;
    // Closing comes before rebuild(): hiding the focused field can report a lost focus and enter
    // commit() again, which then finds no open session and returns. The typed text is not copied
    // into _task or _record here; it appears once setTask() or the stage watch delivers it.
    const DetailTextEditSession::Ended ended = _edit.close(_task.id, shownSummary(), clearAllowed);
    rebuild();
    // After a swap the summary goes to the task itself, not to a stage of the task shown now.
    if (ended.write)
        async::spawn(writeDetailText(this, DetailTextField::workSummary, ended.taskId,
                         ended.sameTask ? _stageId : std::nullopt, *ended.write),
            kTag);
}
