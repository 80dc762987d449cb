// The four sections of one task (or of one of its stages) as a reorderable column: each section in
// a slot keyed "detail-module-" + id (+ "-" + stage id) that its title row drags. The scrim lies
// over the list while files hover over the window.
//
// The sections are made one a turn of the event loop after the list, so that opening a task never
// makes, lays out and paints every card in one go (the header and the action bar come first); each
// takes its place in the column and in the Tab order as if they had all been made at once.
#pragma once

#include "core/db/tasks.h"
#include "pages/task_detail/section_chrome.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DetailPasteCoordinator;
class DropHoverScrim;
class QTimer;
class ReorderColumn;

class SectionSlot : public QWidget, public SectionDragScope
{
    Q_OBJECT
public:
    SectionSlot(QString id, QWidget *card, ReorderColumn *column);
    const QString &sectionId() const { return _id; }
    QWidget *card() const { return _card; }

    int sectionIndex() const override;
    void sectionDragStarted(QPoint globalPos) override;
    void sectionDragMoved(QPoint globalPos) override;
    void sectionDragEnded(QPoint globalPos) override;
    void sectionDragCancelled() override;

private:
    QString _id;
    QWidget *_card;
    ReorderColumn *_column;
};

class SectionList : public QWidget
{
    Q_OBJECT
public:
    SectionList(Task task, bool elevated, std::optional<QString> stageId, DetailPasteCoordinator *coordinator,
        QWidget *parent = nullptr);
    ~SectionList() override;
    void setOrder(const QStringList &order);
    void setTask(const Task &task);
    void setDropHover(bool hover);
    // Called with (old index, new index) when a section is dropped.
    std::function<void(int, int)> onReorder;
    // Every card stops reporting to the coordinator (the view is going).
    void detachCoordinator();
    // The section's slot; none while it is still to be made.
    SectionSlot *slot(const QString &id) const { return _slots.value(id); }
    ReorderColumn *column() const { return _column; }
    // Every section of the order is made.
    bool isComplete() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeCard(const QString &id);
    SectionSlot *makeSlot(const QString &id);
    void placeSlots(bool showAdded = true);
    void makeNextSlot();
    void layOutFromTop();
    void releaseHeld();
    void takeTabPlace(SectionSlot *slot);

    Task _task;
    bool _elevated;
    std::optional<QString> _stageId;
    DetailPasteCoordinator *_coordinator;
    ReorderColumn *_column;
    DropHoverScrim *_scrim;
    QTimer *_later;
    QStringList _order;
    QList<QPointer<QWidget>> _heldStill; // kept from repainting whole while cards come in
    QHash<QString, SectionSlot *> _slots;
};
