// The save of the task edit sheet: the task row, its custom fields and the rows of the staged photos
// and picked files in one transaction (all or nothing), then the dropped files, imported under the
// task's id; then the sheet closes and says what it stored. A failure says so and leaves the sheet
// usable with everything that was not stored still staged; a second attempt goes on from there.
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_edit_write.h"
#include "core/logic/tasks/task_fields.h"
#include "core/logic/tasks/task_report.h"
#include "design_system/app_toast.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/settings_rules_providers.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/external_import_providers.h"
#include "providers/task_field_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/ui/navigator.h"

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[task-edit]");

// The form's values as the save writes them, taken before the first wait: the sheet may close
// while the save goes on.
struct FormValues
{
    QString name;
    QString remark;
    std::optional<QString> department;
    QDateTime deadline;
    std::optional<QString> repeatRule;
    QString unitsJson;
    QString checklistJson;
    bool unitsChanged = false;
    bool checklistChanged = false;
};

void writeFormColumns(Task &row, const FormValues &v, const QString &category, const QDateTime &now, bool always)
{
    row.name = v.name;
    row.category = category;
    row.department = v.department;
    row.deadline = v.deadline;
    row.remark = v.remark;
    row.repeatRule = v.repeatRule;
    // A tick or a pull made meanwhile survives an edit that left these lists alone.
    if (always || v.unitsChanged)
        row.partners = v.unitsJson;
    if (always || v.checklistChanged)
        row.checklist = v.checklistJson;
    row.updatedAt = now;
}

TasksCompanion newTaskRow(const FormValues &v, const QString &category, const QDateTime &now)
{
    TasksCompanion row
        = TasksCompanion::insert(v.name, TaskSource::other, now, v.deadline, TaskStatus::progress, TaskPriority::mid);
    row.category = category;
    row.department = v.department;
    row.partners = v.unitsJson;
    row.checklist = std::optional<QString>(v.checklistJson);
    row.remark = v.remark;
    row.repeatRule = v.repeatRule;
    row.progress = 0;
    return row;
}

// Hands the stored rows to the upload service without waiting.
QCoro::Task<> handToUploads(TaskDao *dao, std::shared_ptr<AttachmentUploadService> uploads, QList<qint64> ids)
{
    if (!uploads)
        co_return;
    for (qint64 id : ids) {
        auto reading = dao->getAttachment(id);
        const std::optional<Attachment> stored = co_await reading;
        if (stored)
            async::spawn(uploads->onAttachmentSaved(*stored), QStringLiteral("[upload]"));
    }
}

} // namespace

QCoro::Task<> TaskEditSheet::save()
{
    if (_saving)
        co_return;
    FormValues v;
    v.name = _nameField->text().trimmed();
    if (v.name.isEmpty()) {
        AppToast::show(this, QStringLiteral("请填写任务名称"), ToastOptions {QStringLiteral("error_outline")});
        co_return;
    }
    _saving = true;
    render();

    QPointer<TaskEditSheet> self(this);
    AppDatabase *db = _container.read(dbProvider);
    // The database outlives every sheet; the save may go on after this one has closed.
    TaskDao *dao = &db->taskDao();
    const std::shared_ptr<AttachmentUploadService> uploads = _container.read(attachmentUploadProvider);
    const std::shared_ptr<ExternalAttachmentImporter> importer = _container.read(externalAttachmentImporterProvider);
    TaskFieldsCacheNotifier *fieldsCache = &_container.read(taskFieldsCacheProvider.notifier());
    // The state scope lies above the navigator: while the navigator lives, so do the container and
    // the cache, also after this sheet has closed.
    const QPointer<ui::Navigator> root = ui::Navigator::of(this);
    const QStringList options = _container.read(categoryOptionsProvider);
    state::ProviderContainer *container = &_container;
    const bool isEdit = _isEdit;
    const std::optional<Task> existing = _existing;
    const std::optional<qint64> savedTaskId = _savedTaskId;
    const bool consultRules = !_isEdit && !_categoryTouched;

    const QDateTime now = async::Clock::current().now();
    v.remark = _remarkField->text().trimmed();
    v.department = _department;
    v.deadline = _deadline;
    v.repeatRule = _repeatRule;
    v.unitsJson = PartnerUnit::listToJson(_units);
    v.checklistJson = ChecklistItem::listToJson(_checklist);
    v.unitsChanged = v.unitsJson != _openedUnitsJson;
    v.checklistChanged = v.checklistJson != _openedChecklistJson;
    QString category = _category;
    QHash<QString, QString> fieldTexts;
    for (auto it = _fieldCtrls.cbegin(); it != _fieldCtrls.cend(); ++it)
        fieldTexts.insert(it.key(), it.value()->text());

    // The staged lists leave the sheet before the first wait: a close meanwhile must not delete a
    // file that is being inserted. What the save does not reach goes back (or, closed, is deleted).
    const QList<AttachmentsCompanion> photos = std::exchange(_stagedPhotos, {});
    const QList<ExternalDroppedFile> drops = std::exchange(_stagedDrops, {});
    const QList<AttachmentsCompanion> picked = std::exchange(_pendingPicked, {});
    int photosDone = 0;
    int pickedDone = 0;
    bool dropsDone = false;
    int imported = 0;
    std::optional<QString> ruleCategory;
    std::exception_ptr failure;

    try {
        // The category must not depend on whether the stored rules arrived before the save.
        if (consultRules) {
            QList<CategoryRule> rules;
            if (_rulesLoaded) {
                rules = container->read(categoryRulesProvider);
            } else {
                auto loading = getCategoryRulesOnce(db);
                rules = co_await loading;
                if (self && isOpen()) {
                    container->read(categoryRulesProvider.notifier()).set(rules);
                    _rulesLoaded = true;
                }
            }
            if (!rules.isEmpty())
                ruleCategory = matchKeywordRule({v.name, rules, options});
            if (ruleCategory) {
                category = *ruleCategory;
                if (self)
                    _category = category;
            }
        }
        // An edit saved before its stored values arrived would write empty fields over them.
        if (isEdit && self && !_fieldsLoaded) {
            auto loading = loadFieldValues();
            co_await loading;
            if (self) {
                for (auto it = _fieldCtrls.cbegin(); it != _fieldCtrls.cend(); ++it)
                    fieldTexts.insert(it.key(), it.value()->text());
            }
        }

        TaskEditWrite write;
        if (isEdit || savedTaskId) {
            // A new task saved once before (its drops then failed) is updated, not inserted again;
            // gone meanwhile, it is inserted anew.
            const bool always = !isEdit;
            write.existingId = isEdit ? existing->id : *savedTaskId;
            write.applyForm = [v, category, now, always](Task &row) { writeFormColumns(row, v, category, now, always); };
            if (!isEdit) {
                auto reading = dao->getById(*savedTaskId);
                const std::optional<Task> fresh = co_await reading;
                if (!fresh) {
                    write.existingId.reset();
                    write.newRow = newTaskRow(v, category, now);
                }
            }
        } else {
            write.newRow = newTaskRow(v, category, now);
        }
        for (const QString &name : taskFieldKeysFor(category))
            write.fields.insert(name, fieldTexts.value(name));
        write.attachments = photos + picked;
        auto writing = writeTaskEdit(*db, std::move(write));
        const TaskEditWritten written = co_await writing;
        const qint64 taskId = written.taskId;
        photosDone = int(photos.size());
        pickedDone = int(picked.size());
        if (self && !isEdit)
            _savedTaskId = taskId;
        if (root)
            fieldsCache->setTask(QString::number(taskId), written.fields);
        async::spawn(handToUploads(dao, uploads, written.attachmentIds), QStringLiteral("[upload]"));

        if (!drops.isEmpty()) {
            auto importing = importer->importFiles(drops, taskId);
            const ExternalImportOutcome outcome = co_await importing;
            imported = outcome.imported;
        }
        dropsDone = true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        const QList<AttachmentsCompanion> photosLeft = photos.mid(photosDone);
        const QList<AttachmentsCompanion> pickedLeft = picked.mid(pickedDone);
        if (!self || !isOpen()) {
            for (const QList<AttachmentsCompanion> *list : {&photosLeft, &pickedLeft}) {
                for (const AttachmentsCompanion &row : *list) {
                    if (row.path.present() && !row.path.value().isEmpty())
                        deleteAttachmentFile(row.path.value());
                }
            }
            co_return;
        }
        // Back in front of anything staged while the save ran, so the order stays as staged.
        _stagedPhotos = photosLeft + _stagedPhotos;
        _pendingPicked = pickedLeft + _pendingPicked;
        if (!dropsDone)
            _stagedDrops = drops + _stagedDrops;
        _saving = false;
        render();
        qWarning().noquote() << kTag << "save failed:" << errorMessage(failure);
        AppToast::show(
            this, QStringLiteral("保存失败：") + errorMessage(failure), ToastOptions {QStringLiteral("error_outline")});
        co_return;
    }

    if (!self || !isOpen())
        co_return;
    SaveReport report;
    report.isEdit = isEdit;
    report.ruleCategory = ruleCategory;
    report.photos = static_cast<int>(photos.size());
    report.files = imported + static_cast<int>(picked.size());
    report.collectionText = attachmentCollectionToastText(
        _savedTaskId ? _savedTaskId : (existing ? std::optional<qint64>(existing->id) : std::nullopt));
    const QString text = saveToastText(report);
    QPointer<ui::Navigator> nav = ui::Navigator::of(this);
    ui::closeEnclosingRoute(this);
    if (nav)
        AppToast::show(nav, text, ToastOptions {QStringLiteral("check_circle")});
}
