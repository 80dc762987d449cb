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
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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
    , _later(new QTimer(this))
{
    // A timer of no interval fires once the turn that started it has painted what it made, so each
    // later section is made, laid out and painted in a turn of its own; it goes with the list, so a
    // detail closed before its sections are all made makes nothing more.
    _later->setSingleShot(true);
    _later->setInterval(0);
    connect(_later, &QTimer::timeout, this, &SectionList::makeNextSlot);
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

SectionList::~SectionList()
{
    // Gone before its last card came (a swap, a rebuild): the lists around it paint as before.
    releaseHeld();
}

void SectionList::releaseHeld()
{
    for (const QPointer<QWidget> &w : std::as_const(_heldStill))
        if (w)
            w->setAttribute(Qt::WA_StaticContents, false);
    _heldStill.clear();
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
    _order = order;
    placeSlots();
    if (!isComplete())
        _later->start();
}

bool SectionList::isComplete() const
{
    return std::all_of(_order.cbegin(), _order.cend(), [this](const QString &id) { return _slots.contains(id); });
}

SectionSlot *SectionList::makeSlot(const QString &id)
{
    auto *s = new SectionSlot(id, makeCard(id), _column);
    s->setObjectName(QStringLiteral("detail-module-") + id + (_stageId ? QLatin1Char('-') + *_stageId : QString()));
    _slots.insert(id, s);
    return s;
}

void SectionList::placeSlots(bool showAdded)
{
    QList<QWidget *> items;
    for (const QString &id : std::as_const(_order))
        if (SectionSlot *s = _slots.value(id))
            items << s;
    _column->setItems(items, showAdded);
}

void SectionList::makeNextSlot()
{
    for (const QString &id : std::as_const(_order)) {
        if (_slots.contains(id))
            continue;
        SectionSlot *s = makeSlot(id);
        // Shown at once, the card would have the layouts from the column outwards run inside their
        // old heights, squeezing every card above it, and then grow again: each card laid out and
        // painted twice. Held hidden but counted, it is placed by the layouts from the outermost
        // one down, and shown in its place.
        QSizePolicy held = s->sizePolicy();
        const QSizePolicy own = held;
        held.setRetainSizeWhenHidden(true);
        s->setSizePolicy(held);
        placeSlots(false);
        layOutFromTop();
        s->show();
        s->setSizePolicy(own);
        takeTabPlace(s);
        break;
    }
    if (!isComplete()) {
        _later->start();
    } else if (!_heldStill.isEmpty()) {
        // A turn later, once the list that holds this one has taken in the last card's height.
        QTimer::singleShot(0, this, [this] {
            if (isComplete())
                releaseHeld();
        });
    }
}

void SectionList::layOutFromTop()
{
    QList<QWidget *> chain {_column};
    for (QWidget *w = _column;;) {
        QWidget *parent = w->parentWidget();
        w->updateGeometry();
        if (!parent || parent->isWindow() || !parent->layout() || parent->layout()->indexOf(w) < 0)
            break;
        chain.prepend(parent);
        w = parent;
    }
    // They all grow with each card (up to a scrolling list's content, say): until the last card is
    // placed they keep what they have painted and paint only what is new, not every card again.
    for (QWidget *w : std::as_const(chain))
        if (!w->testAttribute(Qt::WA_StaticContents)) {
            w->setAttribute(Qt::WA_StaticContents);
            _heldStill << w;
        }
    for (QWidget *w : std::as_const(chain))
        w->layout()->activate();
}

void SectionList::takeTabPlace(SectionSlot *slot)
{
    // A widget put into a window joins the end of its Tab chain. The section's stops go where they
    // would stand had it been made with the others: after the last stop of the sections above it
    // (or, for the top one, the last stop before this list), ahead of the action bar and the rest.
    QWidget *top = window();
    const QList<QWidget *> &items = _column->items();
    const qsizetype at = items.indexOf(slot);
    const auto above = [&](QWidget *w) {
        for (qsizetype i = 0; i < at; ++i)
            if (items[i]->isAncestorOf(w))
                return true;
        return false;
    };
    QWidget *afterAbove = nullptr;
    QWidget *beforeList = nullptr;
    bool listSeen = false;
    QList<QWidget *> stops;
    for (QWidget *w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
        if (w == this)
            listSeen = true;
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (slot->isAncestorOf(w))
            stops << w;
        else if (above(w))
            afterAbove = w;
        else if (!listSeen && !isAncestorOf(w))
            beforeList = w;
    }
    QWidget *anchor = afterAbove ? afterAbove : beforeList;
    if (!anchor)
        return;
    for (QWidget *w : std::as_const(stops)) {
        QWidget::setTabOrder(anchor, w);
        anchor = w;
    }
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
