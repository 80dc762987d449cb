// The "子任务" section of a task's detail: the numbered rows with their done circles, in-place text
// editing, a drag handle each and a row menu, and the add field at the bottom. In a task with stages
// each stage page has its own card, which shows the rows of its stage and gives new rows that stage.
// Every change is one read-change-write of the stored checklist (TaskDao::updateChecklist); the card
// keeps no copy of the rows and follows the task's watched row.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/host/external_input_event.h"
#include "core/logic/tasks/task_stages.h"
#include "pages/task_detail/checklist_row.h"
#include "pages/task_detail/detail_import.h"

#include "platform/state/consumer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace ui {
struct ConfirmRequest;
}

class AppDatabase;
class CardTitleDragRow;
#include <QLineEdit>
class ReorderColumn;
class SectionCollapseBox;

class TaskChecklistCard : public QWidget, public ChecklistRowHost
{
    Q_OBJECT
public:
    TaskChecklistCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent = nullptr);
    ~TaskChecklistCard() override;

    // The same task again (a re-emitted row) updates the rows in place; another task first adds the
    // text left in the add field to the previous task and drops an open edit unsaved.
    void setTask(const Task &task);
    const Task &task() const { return _task; }
    const std::optional<QString> &stageId() const { return _stageId; }
    // Joining a detail view: the card reports its focus there and offers its paste into new rows.
    void setPasteCoordinator(DetailPasteCoordinator *coordinator);

    // The rows shown, in order: all rows, or in a stage card those of its stage.
    QList<ChecklistItem> shownRows() const;
    // The shown row of that id, if any.
    std::optional<ChecklistItem> shownRow(const QString &id) const;
    std::optional<QString> editingId() const { return _editingId; }
    QLineEdit *addField() const { return _addField; }
    ReorderColumn *rowList() const { return _column; }
    ChecklistRowWidget *rowWidget(const QString &rowId) const { return _rowWidgets.value(rowId); }
    bool isPasteBusy() const { return _pasteBusy; }

    // Row operations.
    QCoro::Task<> add(bool keepFocus = true);
    QCoro::Task<> toggle(QString rowId);
    void startEdit(const QString &rowId, bool selectAll = false);
    void commitEdit();
    void exitEdit();
    QCoro::Task<> reorder(int from, int to);
    QCoro::Task<> addImage(QString rowId, QString source);
    QCoro::Task<> detachImages(QString rowId);
    QCoro::Task<> remove(QString rowId);
    QCoro::Task<bool> pasteIntoNewRow(QList<ExternalDroppedFile> files, QString source);
    QCoro::Task<> showMenuAt(QString rowId, QPoint globalPos);
    QCoro::Task<> onMenuAction(QString action, QString rowId);
    // The double-click rule of a row's text: the second primary press on the same row within
    // 300 ms and 100 px starts its edit with the whole text selected.
    void onRowTextPointerDown(const QString &rowId, Qt::MouseButtons buttons, QPoint pos) override;

    // For the rows.
    void requestToggle(const QString &rowId) override;
    void requestMenu(const QString &rowId, QPoint globalPos, bool belowButton) override;
    void wireEditor(QLineEdit *field) override;
    // The row's images: its attachment ids that name an attachment of the task, in the row's order.
    QList<Attachment> imagesOf(const ChecklistItem &row) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void refresh();
    void reportFocus(std::optional<QString> target);
    QCoro::Task<bool> change(qint64 taskId, std::function<std::optional<QList<ChecklistItem>>(QList<ChecklistItem>)> fn);
    QCoro::Task<> deleteImages(qint64 taskId, QList<Attachment> images);
    // Asks the question (as a destructive "删除") and on yes deletes the files; true when they went
    // and the card is still there, false when declined, gone or failed (its toast shown).
    QCoro::Task<bool> confirmAndDeleteImages(qint64 taskId, QList<Attachment> images, ui::ConfirmRequest request);
    void flushPendingAdd(qint64 taskId);

    Task _task;
    bool _elevated;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;
    QList<Attachment> _attachments;
    DetailPasteCoordinator *_coordinator = nullptr;
    // Taken when the card starts: the card's last write may run while the scope above it goes.
    AppDatabase *_db = nullptr;

    CardTitleDragRow *_title;
    SectionCollapseBox *_collapse;
    ReorderColumn *_column;
    QLineEdit *_addField;
    QHash<QString, ChecklistRowWidget *> _rowWidgets;
    // The stored rows as last read, and the ids of the rows last shown, in order.
    mutable ChecklistReader _reader;
    std::optional<QStringList> _shownIds;

    std::optional<QString> _editingId;
    QString _editStartText;
    QString _editText;
    QPointer<QLineEdit> _editField;
    bool _pasteBusy = false;

    struct Press
    {
        qint64 ms = 0;
        QPoint pos;
        QString rowId;
    };
    std::optional<Press> _lastPress;
};
