#include "pages/task_detail/task_work_summary_card.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/task_stage_store.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_section_order.h"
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

class EntryLink : public QWidget
{
public:
    explicit EntryLink(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("summary-edit-entry"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        _text = text;
        setAccessibleName(text);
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
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _text;
    std::function<void()> _onTap;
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
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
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
    outer->addWidget(detailCardFrame(elevated, content, QStringLiteral("elevated-detail-summary")));
    rebuild();
}

TaskWorkSummaryCard::~TaskWorkSummaryCard()
{
    // Going away drops an open edit unsaved; the timer goes with its subscription.
    _autosave.cancel();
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
        commit(false);
        _task = task;
        if (_bound) {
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

void TaskWorkSummaryCard::rebuild()
{
    const QString shown = shownSummary();
    _title->setTexts(QStringLiteral("工作小结"),
        shown.isEmpty() ? QStringLiteral("周报素材")
                        : QStringLiteral("更新于 ") + fmtMd(_task.updatedAt) + QLatin1Char(' ')
                + _task.updatedAt.toString(QStringLiteral("HH:mm")));
    _entry->setText(shown.isEmpty() ? QStringLiteral("记录") : QStringLiteral("编辑"));
    if (_editing && _field)
        return; // the open editor stays as it is
    if (_bodyContent) {
        _bodyContent->hide();
        _bodyContent->deleteLater();
        _bodyContent = nullptr;
    }
    if (_editing) {
        auto *inline_ = new QWidget;
        inline_->setObjectName(QStringLiteral("detail-summary-inline"));
        auto *column = new QVBoxLayout(inline_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *field = new QPlainTextEdit(_editShown);
        field->setObjectName(QStringLiteral("detail-summary-field"));
        field->setAccessibleName(QStringLiteral("工作小结"));
        field->setPlaceholderText(QStringLiteral("记录本阶段进展与结果…"));
        field->setFont(appfonts::textFont(12));
        field->setFrameShape(QFrame::NoFrame);
        field->setMinimumHeight(int(QFontMetricsF(field->font()).lineSpacing() * 3 + 12));
        field->viewport()->setAutoFillBackground(false);
        field->installEventFilter(this);
        connect(field, &QPlainTextEdit::textChanged, this, [this] { onChanged(); });
        column->addWidget(new DetailEditorFrame(field, QMargins(10, 6, 10, 6)));
        auto *save = new DetailInlineSaveButton([this] { commit(true); });
        save->setObjectName(QStringLiteral("detail-summary-save"));
        column->addWidget(save, 0, Qt::AlignLeft);
        _field = field;
        _bodyContent = inline_;
        _bodyBox->addWidget(inline_);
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
    auto *recognizer = new ui::DoubleTapRecognizer(shownWidget);
    connect(recognizer, &ui::DoubleTapRecognizer::doubleTapped, this, [this] { enterEdit(); });
    _bodyContent = shownWidget;
    _bodyBox->addWidget(shownWidget);
}

void TaskWorkSummaryCard::enterEdit()
{
    if (_editing)
        return;
    _editing = true;
    _editTaskId = _task.id;
    _editShown = shownSummary();
    rebuild();
}

void TaskWorkSummaryCard::onChanged()
{
    _autosave = async::Clock::current().schedule(kAutosaveMs, this, [this] {
        if (_editing)
            commit(false);
    });
}

bool TaskWorkSummaryCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field && event->type() == QEvent::FocusOut && _editing) {
        _autosave.cancel();
        commit(false);
    }
    return false;
}

void TaskWorkSummaryCard::commit(bool clearAllowed)
{
    if (!_editing)
        return;
    const QString text = _field ? _field->toPlainText().trimmed() : QString();
    // After a swap the edit still belongs to the task it was opened on.
    const bool sameTask = _editTaskId == _task.id;
    const QString shown = sameTask ? shownSummary() : _editShown;
    const qint64 taskId = _editTaskId;
    _autosave.cancel();
    _editing = false;
    QPointer<QPlainTextEdit> field = _field;
    _field = nullptr;
    if (field) {
        field->removeEventFilter(this);
        field->clearFocus();
    }
    rebuild();
    if (!text.isEmpty() && text != shown)
        async::spawn(write(taskId, sameTask ? _stageId : std::nullopt, text), kTag);
    else if (text.isEmpty() && clearAllowed && !shown.isEmpty())
        async::spawn(write(taskId, sameTask ? _stageId : std::nullopt, QString()), kTag);
}

QCoro::Task<> TaskWorkSummaryCard::write(qint64 taskId, std::optional<QString> stageId, QString text)
{
    QPointer<TaskWorkSummaryCard> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(taskId);
    try {
        if (!stageId || !ref->read(taskStagesProvider(key))) {
            auto saving = db->taskDao().saveWorkSummary(taskId, text);
            co_await saving;
        } else {
            auto saving = setStageSummary(*db, key, *stageId, text);
            const std::optional<TaskStageRecord> record = co_await saving;
            applyStageRecord(*ref, key, record);
        }
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
        co_return;
    }
    if (self && !text.isEmpty())
        AppToast::show(self, QStringLiteral("工作小结已保存"), {QStringLiteral("check_circle")});
}
