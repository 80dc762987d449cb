// The one sheet through which the user creates or edits a task. A new task opened with minimal set
// gets the quick-capture layout (a large title, quick date caps and a toggle that unfolds the rest);
// an edit, and a new task opened without it, get the full form. Nothing is written before the save:
// the save inserts or updates the task, stores its custom fields and then the staged outdoor photos,
// dropped files and picked files under the task's id, closes the sheet and says what it stored.
//
// The sheet opens as the bottom sheet "task-edit-sheet" over the navigator of the context and is
// guarded: closing it with unsaved input asks first.
//
//   TaskEditSheet::show(this);                                  // quick add: minimal = true below
//   TaskEditSheet::show(this, task);                            // "编辑" of a task
//   TaskEditSheet::show(this, std::nullopt, QStringLiteral("会议"), true);
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/tasks/category_rules.h"
#include "core/logic/host/external_input_event.h"
#include "core/models/checklist_item.h"
#include "core/models/partner_unit.h"
#include "pages/widgets/task_edit/task_edit_rules.h"

#include "platform/state/consumer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class GlassContainer;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace taskedit {
class DateCap;
class EditChip;
class FormField;
class IconButton;
class SubmitButton;
class TextAction;
class MoreToggle;
} // namespace taskedit

class TaskEditSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("task-edit-sheet");
    static constexpr int kMaxCardWidth = 560;
    static constexpr int kFoldMs = 250;

    // Opens the sheet over the context's navigator and completes when it has closed. minimal asks
    // for the quick-capture layout, which only a new task gets.
    static QCoro::Task<> show(QWidget *context, std::optional<Task> existing = std::nullopt,
        std::optional<QString> initialCategory = std::nullopt, bool minimal = false);

    TaskEditSheet(state::ProviderContainer &container, std::optional<Task> existing,
        std::optional<QString> initialCategory, bool minimal, QWidget *parent = nullptr);
    ~TaskEditSheet() override;

    bool isEdit() const { return _isEdit; }
    bool isMinimal() const { return _minimal; }
    bool isDirty() const;
    bool isSaving() const { return _saving; }
    bool moreOpen() const { return _moreOpen; }
    const QString &category() const { return _category; }
    const std::optional<QString> &department() const { return _department; }
    const QDateTime &deadline() const { return _deadline; }
    std::optional<QuickDate> quickDate() const { return _quickDate; }
    const std::optional<QString> &repeatRule() const { return _repeatRule; }
    const QList<AttachmentsCompanion> &stagedPhotos() const { return _stagedPhotos; }
    const QList<AttachmentsCompanion> &pendingPicked() const { return _pendingPicked; }
    const QList<ExternalDroppedFile> &stagedDrops() const { return _stagedDrops; }
    // Whether the stored rules (and, for an edit, the custom values) have arrived.
    bool initialised() const { return _rulesLoaded && _fieldsLoaded; }

    // The remove callback of the staged photo strip: deletes the photo's stored file.
    void removeStagedOutdoorPhoto(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    // ---- state and lifecycle (task_edit_sheet.cpp)
    QString formSnapshot() const;
    void takeSnapshot();
    QCoro::Task<> loadRules();
    QCoro::Task<> loadFieldValues();
    void guardedClose();
    bool isOpen() const;
    std::optional<QString> autoCategoryIfUntouched(const QString &name) const;
    taskedit::FormField *fieldCtrl(const QString &name);
    void relayout();

    // ---- layout (task_edit_sections.cpp)
    void buildQuick();
    void buildFull();
    QWidget *buildHeader(bool quick);
    QWidget *buildNameSection();
    QWidget *buildDeadlineSection();
    QWidget *buildCategorySection();
    QWidget *buildDepartmentSection();
    QWidget *buildOutdoorSection();
    QWidget *buildRemarkSection(bool quick);
    QWidget *buildUnitsSection();
    QWidget *buildChecklistSection();
    QWidget *buildDateCaps();
    QWidget *buildDocExtractEntry();
    void render();
    void renderHeader();
    void renderDeadline();
    void renderCaps();
    void renderCategoryChips();
    void renderFieldRows();
    void renderDepartments();
    void renderOutdoor();
    void renderRemark();
    void renderUnits();
    void renderChecklist();
    void renderPendingChips();
    void renderQuickMore();
    void renderSubmit();
    void setMoreOpen(bool open);
    void tapQuickDate(int days);
    QCoro::Task<> pickDeadline();
    QCoro::Task<> pickRepeatRule();
    void selectCategory(const QString &name);
    QCoro::Task<> manageCategories();
    QCoro::Task<> manageDepartments();
    void tapDepartment(const QString &name);
    void addUnit();
    void toggleCkQuick();
    void addChecklistItem();

    // ---- staged attachments and drops (task_edit_staging.cpp)
    QCoro::Task<> pickStagedOutdoorPhoto(QString source);
    QCoro::Task<> pickPendingFile();
    void removePendingPicked(int index);
    void removeStagedDrop(int index);
    void onExternalEvent(const ExternalInputEvent &event);
    void stageExternalFiles(QList<ExternalDroppedFile> files);

    // ---- the save (task_edit_save.cpp)
    QCoro::Task<> save();

    state::ProviderContainer &_container;
    state::Consumer _consumer;
    const std::optional<Task> _existing;
    const bool _isEdit;
    const bool _minimal;

    QString _category;
    bool _categoryTouched = false;
    std::optional<QString> _department;
    QDateTime _deadline;
    std::optional<QuickDate> _quickDate;
    std::optional<QString> _repeatRule;
    QList<PartnerUnit> _units;
    QList<ChecklistItem> _checklist;
    bool _ckInputOpen = false;
    bool _remarkOpen = false;
    bool _moreOpen = false;
    // Custom-field inputs by field name, created on first show and kept for the life of the sheet.
    QHash<QString, taskedit::FormField *> _fieldCtrls;
    QStringList _fieldOrder;
    QList<AttachmentsCompanion> _stagedPhotos;
    QList<AttachmentsCompanion> _pendingPicked;
    QList<ExternalDroppedFile> _stagedDrops;
    bool _photoBusy = false;
    bool _dropHover = false;
    bool _saving = false;
    QString _initialSnapshot;
    // The partners and checklist as opened, so an edit writes them only when the sheet changed them.
    QString _openedUnitsJson;
    QString _openedChecklistJson;
    // The row a save inserted; a later attempt writes over it rather than inserting again.
    std::optional<qint64> _savedTaskId;
    bool _rulesLoaded = false;
    bool _fieldsLoaded = true;

    QStringList _categoryOptions;
    QStringList _departments;
    QDateTime _now;

    // ---- widgets
    GlassContainer *_card = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_stash = nullptr; // holds the inputs of fields not shown now
    taskedit::FormField *_nameField = nullptr;
    taskedit::FormField *_remarkField = nullptr;
    taskedit::FormField *_unitName = nullptr;
    taskedit::FormField *_unitContact = nullptr;
    taskedit::FormField *_ckInput = nullptr;
    taskedit::TextAction *_catTag = nullptr;
    AppText *_deadlineText = nullptr;
    taskedit::TextAction *_repeatChip = nullptr;
    QWidget *_catChips = nullptr;
    QString _catChipsSig;
    QWidget *_fieldRows = nullptr;
    QString _fieldRowsSig;
    QWidget *_deptBody = nullptr;
    QString _deptSig;
    QWidget *_outdoorSection = nullptr;
    QString _outdoorSig;
    taskedit::TextAction *_remarkToggle = nullptr;
    QWidget *_unitRows = nullptr;
    QString _unitsSig;
    taskedit::TextAction *_ckQuick = nullptr;
    taskedit::TextAction *_attachQuick = nullptr;
    QWidget *_ckPreview = nullptr;
    QString _ckSig;
    QWidget *_ckInputRow = nullptr;
    QWidget *_pendingChips = nullptr;
    QString _pendingSig;
    QList<taskedit::DateCap *> _caps;
    taskedit::DateCap *_repeatCap = nullptr;
    taskedit::MoreToggle *_moreToggle = nullptr;
    QWidget *_moreArea = nullptr;
    QVariantAnimation *_fold = nullptr;
    QWidget *_pendingLine = nullptr;
    AppText *_pendingLineText = nullptr;
    taskedit::SubmitButton *_submit = nullptr;
    bool _focusedOnce = false;
};
