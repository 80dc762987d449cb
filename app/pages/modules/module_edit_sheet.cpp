/*
 * Shows a form made from a module's schema and writes what was entered to the database as a new or
 * changed record. The constructor builds a row of controls per schema field, and _texts holds the
 * entered text by key; typed lines, tapped chips and picked dates go through takeText, which
 * stores the text and calls render to bring the controls in line with it. save validates a trimmed
 * copy, writes the record and then binds the staged photos, whose rows need the record's id. Tasks
 * waiting for a picker or the database can outlive the sheet, so they check a QPointer before
 * touching it again.
 */
#include "pages/modules/module_edit_sheet.h"

#include "core/backup/backup_format.h"
#include "core/db/app_database.h"
#include "core/logic/attachments/attachment_picking.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_report.h"
#include "core/utils/date_util.h"
#include "core/utils/time_util.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/modules/module_widgets.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "pages/widgets/form_sheet_frame.h"
#include "pages/widgets/staged_files.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/host_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[module-edit]");

// One process-wide slot, returned by reference so that the setter below and the notice in save()
// share it. It starts empty, and an empty hook means the upload service is told instead.
std::function<void(const Attachment &)> &uploadHook()
{
    static std::function<void(const Attachment &)> hook;
    return hook;
}

using stagedfiles::deleteStoredFile;

// The object name of a field's control: the key "date" gives "module-field-date". The chips of a
// select field add a hyphen and their option to it.
QString fieldKey(const QString &key)
{
    return QStringLiteral("module-field-") + key;
}

// Reads a stored text as local time, so that the pickers start on the user's calendar day. A text
// that does not parse, a blank one included, must be handled by the caller as "no value yet".
std::optional<QDateTime> parseLocalText(const QString &text)
{
    const std::optional<QDateTime> t = timeutil::parseIso(text.trimmed());
    if (!t)
        return std::nullopt;
    return t->toLocalTime();
}

// The object name is set only for a non-empty key; the accessible name is set in either case.
AppText *label(const QString &text, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

} // namespace

// Passing an empty function sends later notices to the upload service again, because save() tests
// the hook at each notice.
void setModulePhotoUploadHookForTesting(std::function<void(const Attachment &)> hook)
{
    uploadHook() = std::move(hook);
}

// ---- ModulePickerBox ----------------------------------------------------------------------------

ModulePickerBox::ModulePickerBox(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The box paints from its own fields, not from the button's text. With nothing picked, the
// placeholder also serves as the accessible name, so the box is not announced as blank.
void ModulePickerBox::set(const QString &shown, const QString &placeholder, bool error)
{
    _shown = shown;
    _placeholder = placeholder;
    _error = error;
    setText(shown);
    setAccessibleName(shown.isEmpty() ? placeholder : shown);
    update();
}

QSize ModulePickerBox::sizeHint() const
{
    return {240, 40};
}

void ModulePickerBox::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_error ? palette.danger : palette.hairline, _error ? 1.4 : 1));
    p.setBrush(palette.subtleFill);
    // The inset is half of the 1.4 pen used for an error, so the wider outline still falls inside
    // the widget and is not clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 12, 12);
    QFont font = TextStyleSpec {14, _shown.isEmpty() ? 400 : 600}.font();
    p.setFont(font);
    p.setPen(_shown.isEmpty() ? palette.textTertiary : palette.textPrimary);
    // The text ends where the icon begins: at a width of 240 it runs from 12 to 208, and the icon
    // takes 208 to 228, which leaves a margin of 12 on the right.
    p.drawText(QRectF(12, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft,
        _shown.isEmpty() ? _placeholder : _shown);
    MaterialIcons::paint(p, QStringLiteral("event"), QRectF(width() - 32, 0, 20, height()), 18, palette.textTertiary);
}

// ---- attachStagedModulePhotos -------------------------------------------------------------------

QCoro::Task<> attachStagedModulePhotos(AppDatabase *db, qint64 recordId, QList<AttachmentsCompanion> staged,
    std::function<void(const Attachment &)> onSaved, std::function<void(int)> onInserted)
{
    TaskDao &dao = db->taskDao();
    // Rows are inserted one after another. An exception ends the loop and leaves the earlier rows
    // in the database, so a caller that has to clean up must count the calls of onInserted.
    for (int i = 0; i < staged.size(); ++i) {
        AttachmentsCompanion row = staged[i];
        // The record's id goes into a copy of the staged row; until this point the photo belongs
        // to no record.
        row.moduleItemId = std::optional<qint64>(recordId);
        auto inserting = dao.insertAttachment(row);
        const qint64 id = co_await inserting;
        // Reported before the row is read back: if the read throws, the caller already knows that
        // a row refers to this file and must not delete it.
        if (onInserted)
            onInserted(i);
        auto reading = dao.getAttachment(id);
        const std::optional<Attachment> stored = co_await reading;
        // A row that cannot be found again is passed over without a notice, and the loop goes on
        // with the next photo.
        if (stored && onSaved)
            onSaved(*stored);
    }
}

// ---- showModuleEditSheet ------------------------------------------------------------------------

QCoro::Task<> showModuleEditSheet(
    QWidget *context, WorkModule module, std::optional<ModuleItem> existing, QMap<QString, QString> preset)
{
    // A null context leaves both pointers null, so the call ends without opening anything. The
    // schema is checked here as well because the sheet's constructor looks it up with at() and has
    // no fallback.
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!dialogs || !container || !kModuleSchemas().find(module))
        co_return;
    ui::BottomSheetOptions options;
    options.modal.objectName = ModuleEditSheet::sheetName;
    // A click beside the sheet and Escape dismiss the route, which asks the guard inside first.
    options.maxHeightFactor = 1.0;
    auto opening = dialogs->showBottomSheet(
        ModuleEditSheet::sheetName,
        [container, module, existing, preset]() -> QWidget * {
            return new ModuleEditSheet(*container, module, existing, preset);
        },
        options);
    co_await opening;
}

// ---- ModuleEditSheet ----------------------------------------------------------------------------

ModuleEditSheet::ModuleEditSheet(state::ProviderContainer &container, WorkModule module,
    std::optional<ModuleItem> existing, QMap<QString, QString> preset, QWidget *parent)
    : QWidget(parent)
    , _container(container)
    , _consumer(this, container)
    , _module(module)
    , _schema(kModuleSchemas().at(module))
    , _existing(std::move(existing))
{
    setObjectName(QStringLiteral("module-edit-sheet-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    state::attachContainer(this, &_container);
    _categoryOptions = _container.read(categoryOptionsProvider);

    // The texts the form starts with: the record's values, or the preset date and the defaults.
    const QString dateKey = _schema.dateField().key;
    // A preset counts only for the schema's date field and only on a new record; other preset keys
    // are ignored. For a date field with the key "date", the preset {"date", "2026-03-05"}
    // replaces that field's default.
    for (const ModuleFieldDef &f : _schema.fields) {
        QString text;
        if (_existing)
            text = moduleFieldValue(*_existing, f);
        else if (f.key == dateKey && preset.contains(f.key))
            text = preset.value(f.key);
        else
            text = f.defaultValue.value_or(QString());
        _texts.insert(f.key, text);
    }
    // Taken after presets and defaults are filled in, so a new form that nobody has touched does
    // not count as changed.
    _initialValues = _texts;

    const formsheet::Frame frame = formsheet::build(this, kMaxCardWidth, [this] { return isDirty(); });
    frame.card->setObjectName(QStringLiteral("module-edit-card"));
    frame.scroll->setObjectName(QStringLiteral("module-edit-scroll"));
    frame.body->setObjectName(QStringLiteral("module-edit-form"));
    _body = frame.body;
    _column = frame.column;

    // 1. The heading and the close icon.
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    const QString heading
        = (isEdit() ? QStringLiteral("编辑") : QStringLiteral("新建")) + _schema.label + QStringLiteral("记录");
    head->addWidget(label(heading, {18, 800}, paletteRole(&AppPalette::textPrimary), QStringLiteral("module-edit-title")), 1);
    auto *close = new taskedit::IconButton(QStringLiteral("close"), QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("module-edit-close"));
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    head->addWidget(close);
    _column->addLayout(head);

    // 2. One row per field.
    for (const ModuleFieldDef &f : _schema.fields)
        buildField(f);

    // 3. The trip's on-site photos.
    if (_module == WorkModule::trip) {
        // Made for a trip whether it is new or being edited. For other modules _photoColumn stays
        // null, and renderPhotos takes that as its sign to do nothing.
        _photoHost = new QWidget;
        _photoHost->setObjectName(QStringLiteral("trip-form-photos"));
        _photoHost->setAttribute(Qt::WA_TranslucentBackground);
        _photoColumn = new QVBoxLayout(_photoHost);
        _photoColumn->setContentsMargins(0, 0, 0, 0);
        _photoColumn->setSpacing(6);
        _column->addWidget(_photoHost);
    }

    // 4. The save button.
    _submit = new taskedit::SubmitButton;
    _submit->setObjectName(QStringLiteral("module-edit-save"));
    _submit->setText(isEdit() ? QStringLiteral("保存修改") : QStringLiteral("创建记录"));
    _submit->setAccessibleName(_submit->text());
    connect(_submit, &QAbstractButton::clicked, this, [this] { async::spawn(save(), kTag); });
    _column->addSpacing(4);
    _column->addWidget(_submit);
    _column->addStretch(1);

    // New category options reach the form while it is open. The entered text is kept even if its
    // category has left the list; renderChips then shows it as an extra chip.
    _consumer.listen(categoryOptionsProvider, [this](const QStringList &options) {
        _categoryOptions = options;
        render();
    });
    // buildField leaves the picker boxes and chips empty and every row visible; this first pass
    // fills them and applies the show-when rules.
    render();
}

ModuleEditSheet::~ModuleEditSheet()
{
    // Photos still held were never bound to a record. While a save runs it owns them: it deletes
    // what it could not bind.
    if (!_saving)
        for (const AttachmentsCompanion &row : std::as_const(_staged))
            deleteStoredFile(row);
}

int ModuleEditSheet::heightForWidth(int width) const
{
    return formsheet::heightForWidth(this, width, kMaxCardWidth, _column, _body);
}

QSize ModuleEditSheet::sizeHint() const
{
    return formsheet::sizeHint(this, kMaxCardWidth);
}

// A sheet counts as open as long as a navigator is found for it. The photo pick asks this through
// its callback, together with whether the sheet still exists.
bool ModuleEditSheet::isOpen() const
{
    return ui::Navigator::of(this) != nullptr;
}

// Compares the raw texts, not the trimmed ones, so a single added space counts as a change. Typing
// the starting text back makes the form unchanged again, unless a photo is staged.
bool ModuleEditSheet::isDirty() const
{
    if (!_staged.isEmpty())
        return true;
    for (auto it = _texts.cbegin(); it != _texts.cend(); ++it)
        if (it.value() != _initialValues.value(it.key()))
            return true;
    return false;
}

// Because of the trimming, a field that holds only spaces reaches the show-when rules and the
// validation as an empty text.
ModuleFormValues ModuleEditSheet::values() const
{
    ModuleFormValues out;
    for (auto it = _texts.cbegin(); it != _texts.cend(); ++it)
        out.insert(it.key(), it.value().trimmed());
    return out;
}

// Builds the controls for one field and stores them in _rows under its key, where render finds
// them. The row is copied into the hash at the end, so the handlers look it up by key when they
// run instead of holding on to the local variable.
void ModuleEditSheet::buildField(const ModuleFieldDef &f)
{
    FieldRow r;
    r.row = new QWidget;
    r.row->setObjectName(QStringLiteral("module-row-") + f.key);
    r.row->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(r.row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new AppText(QString(), {13, 700}, paletteRole(&AppPalette::textSecondary));
    QList<TextSpan> spans {{f.label}};
    if (f.required)
        spans.append(TextSpan {QStringLiteral(" *"), paletteRole(&AppPalette::danger)});
    title->setSpans(spans);
    title->setAccessibleName(f.label + (f.required ? QStringLiteral("（必填）") : QString()));
    column->addWidget(title);
    const QString hint = f.hint.value_or(QStringLiteral("选填"));
    const QString key = f.key;
    using taskedit::FormField;
    switch (f.type) {
    case ModuleFieldType::text:
    case ModuleFieldType::positiveInt:
    case ModuleFieldType::multiline: {
        const bool multi = f.type == ModuleFieldType::multiline;
        r.field = new FormField(multi ? FormField::Kind::multi : FormField::Kind::line, hint, 14, multi ? 2 : 1);
        r.field->setObjectName(fieldKey(key));
        r.field->setAccessibleName(f.label);
        if (f.type == ModuleFieldType::positiveInt)
            r.field->setNumeric(true);
        // The starting text is set before the handler is connected, so filling the field cannot
        // reach takeText while the form is still being built.
        r.field->setText(_texts.value(key));
        connect(r.field, &FormField::edited, this, [this, key] { takeText(key, _rows[key].field->text(), true); });
        column->addWidget(r.field);
        break;
    }
    case ModuleFieldType::date:
    case ModuleFieldType::datetime:
    case ModuleFieldType::time:
        r.box = new ModulePickerBox;
        r.box->setObjectName(fieldKey(key));
        connect(r.box, &QAbstractButton::clicked, this, [this, key] { async::spawn(openPicker(key), kTag); });
        column->addWidget(r.box);
        break;
    case ModuleFieldType::select:
    // A select field gets chips only. A category field gets chips and a text line below them, both
    // editing the same text, so a category outside the list can be typed.
    case ModuleFieldType::category: {
        r.chipHost = new QWidget;
        r.chipHost->setAttribute(Qt::WA_TranslucentBackground);
        r.chipHost->setObjectName(f.type == ModuleFieldType::category ? QStringLiteral("doc-cat-chips") : fieldKey(key));
        r.chips = new taskedit::FlowLayout(r.chipHost, 6, 6);
        r.chips->setContentsMargins(0, 0, 0, 0);
        column->addWidget(r.chipHost);
        if (f.type == ModuleFieldType::category) {
            r.field = new FormField(FormField::Kind::line, hint, 14, 1);
            r.field->setObjectName(fieldKey(key));
            r.field->setAccessibleName(f.label);
            r.field->setText(_texts.value(key));
            connect(r.field, &FormField::edited, this, [this, key] { takeText(key, _rows[key].field->text(), true); });
            column->addWidget(r.field);
        }
        break;
    }
    }
    r.error = new AppText(QString(), {12, 500}, paletteRole(&AppPalette::danger));
    r.error->setObjectName(QStringLiteral("module-error-") + key);
    r.error->setOverflow(AppText::Overflow::Wrap);
    r.error->hide();
    column->addWidget(r.error);
    _column->addWidget(r.row);
    _rows.insert(key, r);
}

// The common path for every change of a text. Typing and chips clear the field's message at once;
// the pickers pass false, so their message stays until the next save replaces or clears the
// messages.
void ModuleEditSheet::takeText(const QString &key, const QString &text, bool clearsError)
{
    _texts.insert(key, text);
    if (clearsError)
        _errors.remove(key);
    render();
}

// Brings every control in line with _texts, _errors, _saving and _picking. It can be called again
// at any time, so code that changes one of these sets it first and then calls render.
void ModuleEditSheet::render()
{
    // Read once for the whole pass, so that all rows are shown or hidden by the same set of
    // values.
    const ModuleFormValues shownValues = values();
    for (const ModuleFieldDef &f : _schema.fields) {
        FieldRow &r = _rows[f.key];
        const bool shown = f.isShown(shownValues);
        r.row->setVisible(shown);
        const QString message = _errors.value(f.key);
        r.error->setText(message);
        r.error->setAccessibleName(message);
        r.error->setVisible(!message.isEmpty() && shown);
        const QString text = _texts.value(f.key);
        // While the user types, the stored text already equals the field's, so the line being
        // edited is not written to. They differ when, for example, a category chip was tapped, and
        // then the line takes over the chip's text.
        if (r.field && r.field->text() != text)
            r.field->setText(text);
        if (r.field)
            r.field->setProperty("error", !message.isEmpty());
        if (r.box) {
            QString shownText;
            QString placeholder;
            if (f.type == ModuleFieldType::time) {
                // A time is shown just as it is stored, while dates go through formatModuleValue.
                shownText = text;
                placeholder = QStringLiteral("HH:mm");
            } else {
                shownText = formatModuleValue(f, text);
                placeholder = f.type == ModuleFieldType::date ? QStringLiteral("选择日期") : QStringLiteral("选择日期与时间");
            }
            r.box->set(shownText, placeholder, !message.isEmpty());
        }
        if (r.chips)
            renderChips(f, r);
    }
    // The end-after-start message belongs to the "end" field; a module without one shows it nowhere.
    renderPhotos();
    if (_submit)
        _submit->setBusy(_saving);
    // The sheet's height follows its rows: the route host places it again.
    updateGeometry();
}

// Draws the chips again only when the text or the options have changed. A typed category that is
// not listed gets a chip of its own at the end: with the options A and B and the text "AC", the
// chips are A, B and AC, with AC selected and marked as extra. Shortening the text to "A" removes
// that chip and selects A.
void ModuleEditSheet::renderChips(const ModuleFieldDef &f, FieldRow &r)
{
    const QString text = _texts.value(f.key);
    QStringList options = f.type == ModuleFieldType::category ? _categoryOptions : f.options;
    const QString trimmed = text.trimmed();
    bool extra = false;
    if (f.type == ModuleFieldType::category && !trimmed.isEmpty() && !options.contains(trimmed)) {
        options.append(trimmed);
        extra = true;
    }
    if (r.chipsShownFor == text && r.chipOptions == options && r.chips->count() > 0)
        return;
    r.chipsShownFor = text;
    r.chipOptions = options;
    taskedit::clearLayout(r.chips);
    const QString prefix = f.type == ModuleFieldType::category ? QStringLiteral("doc-cat-chip-") : fieldKey(f.key) + QLatin1Char('-');
    for (int i = 0; i < options.size(); ++i) {
        const QString option = options[i];
        // A category is compared trimmed, because its text can be typed with spaces around it; a
        // select's text has to equal the option exactly.
        const bool selected = f.type == ModuleFieldType::category ? option == trimmed : option == text;
        auto *chip = new taskedit::EditChip(option, selected);
        chip->setObjectName(prefix + option);
        chip->setAccessibleName(option + (selected ? QStringLiteral("，已选") : QString())
            + (extra && i == options.size() - 1 ? QStringLiteral("，不在类目列表中") : QString()));
        if (extra && i == options.size() - 1)
            chip->setProperty("extra", true);
        const QString key = f.key;
        // The queued call has the sheet as its context, so Qt drops it if the sheet is destroyed
        // before it runs.
        connect(chip, &QAbstractButton::clicked, this, [this, key, option] {
            // The chips are drawn again inside; the tap finishes first.
            QMetaObject::invokeMethod(this, [this, key, option] { takeText(key, option, true); }, Qt::QueuedConnection);
        });
        r.chips->addWidget(chip);
    }
    r.chipHost->updateGeometry();
}

// Rebuilds the whole photo area on each render, without the comparison that renderChips makes, so
// the add button follows _picking and the strip follows _staged.
void ModuleEditSheet::renderPhotos()
{
    if (!_photoColumn)
        return;
    taskedit::clearLayout(_photoColumn);
    _photoColumn->addWidget(taskedit::caption(QStringLiteral("现场照片（保存记录时一并挂到本条目）")));
    auto *section = new OutdoorPhotoSection(
        [this](QString source) { async::spawn(pickStagedTripPhoto(std::move(source)), kTag); }, true, _picking);
    section->setObjectName(QStringLiteral("trip-form-photo-btn"));
    _photoColumn->addWidget(section);
    if (_staged.isEmpty())
        return;
    auto *strip = new OutdoorStagedPhotoStrip(_staged, [self = QPointer<ModuleEditSheet>(this)](int index) {
        if (self)
            self->removeStagedTripPhoto(index);
    });
    _photoColumn->addWidget(strip);
    _photoColumn->addWidget(taskedit::note(QStringLiteral("保存后进详情「现场照片与附件」管理 · 未保存退出将丢弃")));
}

// Opens the picker for the field's type, starting from the field's text or, if that cannot be
// read, from the current time. A picker closed without a choice leaves the text as it was. The key
// is taken by value because the task goes on after the click handler has returned.
QCoro::Task<> ModuleEditSheet::openPicker(QString key)
{
    const ModuleFieldDef *f = _schema.field(key);
    if (!f)
        co_return;
    QPointer<ModuleEditSheet> self(this);
    const QDateTime now = async::Clock::current().now();
    const QString text = _texts.value(key).trimmed();
    std::optional<CalendarCardPick> pick;
    if (f->type == ModuleFieldType::time) {
        static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
        // The pattern checks only the shape and QTime checks the range: "9:05" starts the picker
        // at 09:05 today, "25:10" matches but is no valid time, and "9:5" does not match; the last
        // two start at the current time.
        const QRegularExpressionMatch m = pattern.match(text);
        QDateTime start = now;
        if (m.hasMatch()) {
            const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
            if (t.isValid())
                start = QDateTime(now.date(), t);
        }
        auto picking = CalendarCardPicker::show(this, start, true, CalendarCardMode::timeOnly);
        pick = co_await picking;
        if (!self || !pick)
            co_return;
        takeText(key, p2(pick->hour()) + QLatin1Char(':') + p2(pick->minute()), false);
    } else if (f->type == ModuleFieldType::date) {
        const std::optional<QDateTime> parsed = parseLocalText(text);
        const QDateTime start = parsed ? QDateTime(parsed->date(), QTime(0, 0)) : QDateTime(now.date(), QTime(0, 0));
        auto picking = CalendarCardPicker::show(this, start, false, CalendarCardMode::dateOnly);
        pick = co_await picking;
        if (!self || !pick)
            co_return;
        // Converted to local time before the date is taken: at UTC+8, a pick of 2026-03-04 16:00
        // UTC is 5 March, and without the conversion the day before would be stored.
        takeText(key, pick->date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")), false);
    } else {
        const std::optional<QDateTime> parsed = parseLocalText(text);
        auto picking = CalendarCardPicker::show(this, parsed ? *parsed : now, parsed.has_value(), CalendarCardMode::full);
        pick = co_await picking;
        if (!self || !pick)
            co_return;
        const QDateTime local = pick->date.toLocalTime();
        // A day picked without a time is stored as 09:00 local time, so 5 March 2026 alone becomes
        // 2026-03-05 09:00.
        const QDateTime chosen = pick->timed ? local : QDateTime(local.date(), QTime(9, 0));
        takeText(key, timeutil::isoText(chosen), false);
    }
}

// Leaves through the unsaved-input guard. The guard's question may be asked after the sheet has
// gone, and then the answer is "nothing unsaved".
void ModuleEditSheet::requestClose()
{
    QPointer<ModuleEditSheet> self(this);
    async::spawn(UnsavedFormGuard::guardedPop(this, [self] { return self && self->isDirty(); }), kTag);
}

// Validates, writes the record, binds the photos, then closes the sheet and shows a toast. A
// second call while one is running returns at once, so a double tap does not create two records.
QCoro::Task<> ModuleEditSheet::save()
{
    if (_saving)
        co_return;
    // The values are fixed here; text typed while the save is running is not part of what gets
    // written.
    const ModuleFormValues v = values();
    const QMap<QString, QString> messages = validateModuleForm(_schema, v);
    if (!messages.isEmpty()) {
        // Replaces the whole set of messages, so those of fields corrected since the last attempt
        // disappear.
        _errors = messages;
        render();
        co_return;
    }
    _errors.clear();
    // Set before the first wait, because from here on this task answers for the staged files: the
    // destructor leaves them alone while the flag is set.
    _saving = true;
    render();

    QPointer<ModuleEditSheet> self(this);
    AppDatabase *db = _container.read(dbProvider);
    const std::shared_ptr<AttachmentUploadService> uploads = _container.read(attachmentUploadProvider);
    const ModuleSchema &schema = _schema;
    // The sheet and its members may be destroyed during a wait, so what is needed afterwards is
    // kept in locals of the coroutine.
    const std::optional<ModuleItem> existing = _existing;
    const QString label = _schema.label;
    // The photos being bound: a row leaves both lists as soon as it exists, so no file with a row is
    // ever deleted; what is left when the save fails stays staged (or is deleted, the sheet gone).
    QList<AttachmentsCompanion> pending = _staged;
    const int photoCount = int(pending.size());
    int inserted = 0;
    std::exception_ptr failure;
    bool vanished = false;
    // An exception is only stored here, since the case of a destroyed sheet has to be handled
    // first, whether or not the save failed.
    try {
        qint64 id = 0;
        if (!existing) {
            auto inserting = db->taskDao().insertModuleItem(moduleItemInsertFromForm(schema, v));
            id = co_await inserting;
        } else {
            auto updating = db->taskDao().updateModuleItem(moduleItemEditedFromForm(*existing, schema, v));
            const bool found = co_await updating;
            // An update that finds no row means the record was deleted in the meantime. No photo
            // is bound then, as there is nothing to attach it to.
            vanished = !found;
            id = existing->id;
        }
        if (!vanished && !pending.isEmpty()) {
            // Uploads are started but not awaited, so saving does not wait for them to finish. The
            // lambda holds its own shared pointer to the service, which may also be null.
            auto notice = [uploads](const Attachment &a) {
                if (uploadHook())
                    uploadHook()(a);
                else if (uploads)
                    async::spawn(uploads->onAttachmentSaved(a), QStringLiteral("[upload]"));
            };
            // Photos are inserted in the order of _staged, so the first staged entry is the one
            // that has just got its row. Capturing by reference works because this coroutine waits
            // for the task and its locals stay alive meanwhile.
            auto attaching = attachStagedModulePhotos(db, id, pending, notice, [&](int) {
                ++inserted;
                if (self && !self->_staged.isEmpty())
                    self->_staged.removeFirst();
            });
            co_await attaching;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // If one of three photos was inserted, inserted is 1: the files of the second and third are
    // deleted, and the first stays because a row refers to it.
    if (!self) {
        // The sheet went while saving: what was not bound is nobody's.
        for (int i = inserted; i < pending.size(); ++i)
            deleteStoredFile(pending[i]);
        co_return;
    }
    // The sheet stays open with its texts, and clearing _saving hands the photos still staged back
    // to the destructor's care.
    if (failure || vanished) {
        _saving = false;
        render();
        const QString message = failure
            ? QStringLiteral("保存失败：") + briefErrorText(errorMessage(failure))
            : QStringLiteral("记录已不存在，未能保存");
        AppToast::show(this, message, ToastOptions {QStringLiteral("error_outline")});
        co_return;
    }
    // _saving stays true on this path, so the destructor that runs after closing deletes none of
    // the files.
    _staged.clear();
    QString toast = label + (existing ? QStringLiteral("记录已更新") : QStringLiteral("记录已创建"));
    // Reached only after every pending photo has been bound, so the number taken at the start is
    // also the number saved.
    if (photoCount > 0)
        toast += QStringLiteral(" · %1 张现场照片 · ").arg(photoCount) + attachmentCollectionToastText(std::nullopt);
    // The navigator is looked up before the route closes, because the toast has to be shown on a
    // widget that outlasts the sheet.
    QWidget *toastContext = ui::Navigator::of(this);
    if (ui::Navigator *nav = ui::Navigator::of(this))
        nav->closeRouteOf(this);
    AppToast::show(toastContext ? toastContext : this, toast, ToastOptions {QStringLiteral("check_circle")});
}

// Lets one pick run at a time; the render after setting _picking shows this on the add button. The
// photo joins _staged and gets its database row only when save() runs.
QCoro::Task<> ModuleEditSheet::pickStagedTripPhoto(QString source)
{
    if (_picking)
        co_return;
    _picking = true;
    render();
    QPointer<ModuleEditSheet> self(this);
    auto picking = stagedfiles::pick(this, [self] { return self && self->isOpen(); },
        _container.read(engineContextProvider), source, QStringLiteral("添加照片失败："));
    const std::optional<AttachmentsCompanion> row = co_await picking;
    if (!self)
        co_return;
    // An empty result adds nothing, but the flag is still cleared below so that another pick can
    // start.
    if (row)
        _staged.append(*row);
    _picking = false;
    render();
}

void ModuleEditSheet::removeStagedTripPhoto(int index)
{
    // The form is drawn again only if the removal reports that it took place.
    if (stagedfiles::remove(_staged, index))
        render();
}
