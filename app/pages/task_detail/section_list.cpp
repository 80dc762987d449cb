#include "pages/task_detail/section_list.h"

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/reorder_column.h"
#include "pages/task_detail/task_checklist_card.h"
#include "pages/task_detail/task_evidence_card.h"
#include "pages/task_detail/task_partners_card.h"
#include "pages/task_detail/task_work_summary_card.h"

#include "platform/state/provider_scope.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

SectionSlot::SectionSlot(QString id, QWidget *card, ReorderColumn *column)
    : _id(std::move(id))
    , _card(card)
    , _column(column)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(card);
}

int SectionSlot::sectionIndex() const
{
    return _column->items().indexOf(const_cast<SectionSlot *>(this));
}

void SectionSlot::sectionDragStarted(QPoint globalPos)
{
    _column->beginDrag(this, globalPos);
}

void SectionSlot::sectionDragMoved(QPoint globalPos)
{
    _column->moveDrag(globalPos);
}

void SectionSlot::sectionDragEnded(QPoint globalPos)
{
    _column->endDrag(globalPos);
}

void SectionSlot::sectionDragCancelled()
{
    _column->cancelDrag();
}

SectionList::SectionList(
    Task task, bool elevated, std::optional<QString> stageId, DetailPasteCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _stageId(std::move(stageId))
    , _coordinator(coordinator)
    , _column(new ReorderColumn)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_column);
    FloatDecoration decoration;
    decoration.radius = elevated ? 22 : 15;
    decoration.plate = true;
    _column->setDecoration(decoration);
    // The floating copy of a dragged section shows only its title row: the body stays folded in
    // the copy while every card in the list keeps its own.
    _column->setProxyPainter([](QWidget *item) {
        auto *handle = item->findChild<SectionDragHandle *>();
        if (!handle)
            return item->grab();
        const int bottom = handle->mapTo(item, QPoint(0, handle->height())).y() + 4;
        return item->grab(QRect(0, 0, item->width(), std::min(item->height(), bottom)));
    });
    _column->onReorder = [this](int from, int to) {
        if (onReorder)
            onReorder(from, to);
    };
    _column->onDragEnded = [this] {
        if (state::ProviderContainer *ref = state::findContainer(this))
            ref->read(sectionDragCollapseProvider.notifier()).set(false);
    };
    _scrim = new DropHoverScrim(this);
    _scrim->hide();
}

QWidget *SectionList::makeCard(const QString &id)
{
    if (id == QStringLiteral("checklist")) {
        auto *card = new TaskChecklistCard(_task, _elevated, _stageId);
        card->setPasteCoordinator(_coordinator);
        return card;
    }
    if (id == QStringLiteral("summary"))
        return new TaskWorkSummaryCard(_task, _elevated, _stageId);
    if (id == QStringLiteral("evidence"))
        return new TaskEvidenceCard(_task, _elevated, _stageId);
    if (id == QStringLiteral("partners"))
        return new TaskPartnersCard(_task, _elevated, _stageId);
    // An unknown id: an empty box of no size.
    auto *empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
}

void SectionList::setOrder(const QStringList &order)
{
    QList<QWidget *> items;
    for (const QString &id : order) {
        SectionSlot *s = _slots.value(id);
        if (!s) {
            s = new SectionSlot(id, makeCard(id), _column);
            s->setObjectName(QStringLiteral("detail-module-") + id + (_stageId ? QLatin1Char('-') + *_stageId : QString()));
            _slots.insert(id, s);
        }
        items << s;
    }
    _column->setItems(items);
}

void SectionList::setTask(const Task &task)
{
    _task = task;
    for (SectionSlot *s : std::as_const(_slots)) {
        if (auto *checklist = qobject_cast<TaskChecklistCard *>(s->card()))
            checklist->setTask(task);
        else if (auto *summary = qobject_cast<TaskWorkSummaryCard *>(s->card()))
            summary->setTask(task);
        else if (auto *partners = qobject_cast<TaskPartnersCard *>(s->card()))
            partners->setTask(task);
        else if (auto *evidence = qobject_cast<TaskEvidenceCard *>(s->card()))
            evidence->setTask(task);
    }
}

void SectionList::detachCoordinator()
{
    for (SectionSlot *s : std::as_const(_slots))
        if (auto *checklist = qobject_cast<TaskChecklistCard *>(s->card()))
            checklist->setPasteCoordinator(nullptr);
    _coordinator = nullptr;
}

void SectionList::setDropHover(bool hover)
{
    _scrim->setVisible(hover);
    if (hover)
        _scrim->raise();
}

void SectionList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _scrim->setGeometry(rect().adjusted(4, 4, -4, -4));
}
