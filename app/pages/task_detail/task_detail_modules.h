// The body of one task's detail, under its header card: for a single-stage task the custom-fields
// card over the four sections in the user's order; for a multi-stage task the stage tabs, the
// custom-fields card and a horizontal pager of stage pages, each with the same four sections for
// its stage. The sections are reordered by dragging their title rows; the order is one for all
// tasks. While it stands, the view receives files dropped on the window and images pasted with
// Ctrl/Cmd+V (when it is the topmost receiver of its window) and imports them into the task.
//
// The desktop pane keeps one view and swaps the task (setTask with another id).
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/host/external_input_event.h"
#include "core/logic/tasks/task_stages.h"
#include "pages/task_detail/detail_import.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;
class SectionList;
class StageCardShell;
class StageTabBar;
class TaskCustomFieldsCard;

// The pager's height for the height offered to the view: that height − 220 when it is finite and
// above 400, else 640 (inside a scrolling list the offer is unbounded: none).
int stagePagerHeight(std::optional<double> availableHeight);
// The current stage for a pager offset: round(offset / 398) within 0 … count − 1.
int stageIndexForOffset(double offset, int count);
// The section list's move: the order with the id at from moved to to (to held to the list); none
// when nothing moves (from outside the list, or the same place).
std::optional<QStringList> movedSectionOrder(const QStringList &order, int from, int to);

class TaskDetailModules : public QWidget, public DetailPasteCoordinator
{
    Q_OBJECT
public:
    TaskDetailModules(Task task, bool elevated, QWidget *parent = nullptr);
    ~TaskDetailModules() override;

    void setTask(const Task &task);
    const Task &task() const { return _task; }
    bool elevated() const { return _elevated; }
    // The height the view may take when it is not inside a scrolling list (none: unbounded).
    void setAvailableHeight(std::optional<double> height);

    int currentStageIndex() const { return _currentStage; }
    std::optional<QString> pasteTarget() const { return _pasteTarget; }
    bool isDropHover() const { return _dropHover; }
    bool isImportBusy() const { return _importBusy; }
    QStringList sectionOrder() const { return _order; }

    // DetailPasteCoordinator
    void setPasteTarget(std::optional<QString> target) override { _pasteTarget = std::move(target); }
    NewRowPasteSlot &newRowPasteSlot() override { return _slot; }

    // Selects the stage page (held to the stages); the pager does not move.
    void goToStage(int index);
    void onReorderItem(int from, int to);
    void onExternalInput(const ExternalInputEvent &event);
    QCoro::Task<> dispatchPaste(QList<ExternalDroppedFile> files);
    QCoro::Task<> importExternal(QList<ExternalDroppedFile> files, QString source, std::optional<QString> rowId);
    QCoro::Task<> consumePasteShortcut();

    QCoro::Task<> onAddStage();
    QCoro::Task<> onRenameStage(TaskStage stage);
    QCoro::Task<> onDeleteStage(TaskStage stage);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void rebuildForm();
    void refreshStages();
    void showCurrentPage();
    void updateScrims();
    SectionList *makeSectionList(const std::optional<QString> &stageId);
    int attachmentCountFor(const QString &stageId) const;

    Task _task;
    bool _elevated;
    state::Consumer _consumer {this};
    bool _bound = false;
    bool _started = false;
    QStringList _order;
    std::optional<TaskStageRecord> _record;
    QList<Attachment> _attachments;
    std::optional<double> _availableHeight;

    bool _dropHover = false;
    bool _importBusy = false;
    std::optional<QString> _pasteTarget;
    NewRowPasteSlot _slot;
    int _currentStage = 0;
    QStringList _shownStageIds; // the stages the pages were built for; empty in the single form
    bool _shownMulti = false;
    bool _formBuilt = false;

    QVBoxLayout *_box;
    QWidget *_form = nullptr;
    TaskCustomFieldsCard *_fields = nullptr;
    StageTabBar *_tabs = nullptr;
    QScrollArea *_pager = nullptr;
    bool _placingPager = false;
    QList<StageCardShell *> _shells;
    QList<SectionList *> _lists;
};
