// The one form that creates and edits records of every work module, built from the module's schema:
// a row per field with a control by the field's type, shown and hidden by the show-when rules as the
// values change, checked by validateModuleForm and written by the schema's row mapping. A trip takes
// on-site photos while it is being created; they are stored as files at once, held as rows without
// a record, and bound to the record when it is saved. Closing with unsaved input asks first; the
// files of photos still held when the sheet goes are deleted.
//
//   showModuleEditSheet(this, WorkModule::meeting);                         // a new meeting
//   showModuleEditSheet(this, item.module, item);                           // "编辑" of a record
//   showModuleEditSheet(this, WorkModule::schedule, {}, {{"date", "2026-03-05"}});
#pragma once

#include "core/db/attachments.h"
#include "core/db/module_items.h"
#include "core/logic/records/module_schemas.h"

#include "platform/state/consumer.h"

#include <QAbstractButton>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppDatabase;
class AppText;
class QScrollArea;
class QVBoxLayout;

namespace taskedit {
class FormField;
class FlowLayout;
class SubmitButton;
} // namespace taskedit

// A box that shows a picked value (or its placeholder) and opens a picker when tapped.
class ModulePickerBox : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ModulePickerBox(QWidget *parent = nullptr);
    void set(const QString &shown, const QString &placeholder, bool error);
    QString shown() const { return _shown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _shown;
    QString _placeholder;
    bool _error = false;
};

class ModuleEditSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("module-edit-sheet");
    static constexpr int kMaxCardWidth = 520;

    ModuleEditSheet(state::ProviderContainer &container, WorkModule module, std::optional<ModuleItem> existing,
        QMap<QString, QString> preset, QWidget *parent = nullptr);
    ~ModuleEditSheet() override;

    bool isEdit() const { return _existing.has_value(); }
    bool isSaving() const { return _saving; }
    bool isPicking() const { return _picking; }
    bool isDirty() const;
    // The text of every field by key, trimmed; hidden fields included.
    ModuleFormValues values() const;
    QString text(const QString &key) const { return _texts.value(key); }
    const QMap<QString, QString> &errors() const { return _errors; }
    const QList<AttachmentsCompanion> &stagedPhotos() const { return _staged; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QCoro::Task<> save();
    QCoro::Task<> pickStagedTripPhoto(QString source);
    void removeStagedTripPhoto(int index);

private:
    struct FieldRow
    {
        QWidget *row = nullptr;
        AppText *error = nullptr;
        taskedit::FormField *field = nullptr;
        ModulePickerBox *box = nullptr;
        QWidget *chipHost = nullptr;
        taskedit::FlowLayout *chips = nullptr;
        QString chipsShownFor; // the text the chips were last drawn for
        QStringList chipOptions;
    };

    bool isOpen() const;
    void buildField(const ModuleFieldDef &field);
    void render();
    void renderChips(const ModuleFieldDef &field, FieldRow &row);
    void renderPhotos();
    // A chip tapped or a line typed: the new text, and the field's message goes.
    void takeText(const QString &key, const QString &text, bool clearsError);
    QCoro::Task<> openPicker(QString key);
    void requestClose();

    state::ProviderContainer &_container;
    state::Consumer _consumer;
    WorkModule _module;
    const ModuleSchema &_schema;
    std::optional<ModuleItem> _existing;
    QHash<QString, QString> _texts;
    QHash<QString, QString> _initialValues;
    QMap<QString, QString> _errors;
    QList<AttachmentsCompanion> _staged;
    QStringList _categoryOptions;
    bool _saving = false;
    bool _picking = false;
    QHash<QString, FieldRow> _rows;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    QWidget *_photoHost = nullptr;
    QVBoxLayout *_photoColumn = nullptr;
    taskedit::SubmitButton *_submit = nullptr;
};

// Opens the sheet over the context's navigator; completes when it has closed.
QCoro::Task<> showModuleEditSheet(QWidget *context, WorkModule module, std::optional<ModuleItem> existing = std::nullopt,
    QMap<QString, QString> preset = {});

// Inserts each staged row, in order, as an attachment of the record; reads it back and hands it to
// onSaved. onInserted hears each row's place in `staged` as soon as its row exists.
QCoro::Task<> attachStagedModulePhotos(AppDatabase *db, qint64 recordId, QList<AttachmentsCompanion> staged,
    std::function<void(const Attachment &)> onSaved, std::function<void(int index)> onInserted = {});

// Tests: the upload notices of saved photos go to the hook instead of the upload service.
void setModulePhotoUploadHookForTesting(std::function<void(const Attachment &)> hook);
