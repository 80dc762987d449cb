/*
 * Lets the user pick and create tags for one attachment in a dialog, then stores the choice.
 * editAttachmentTags drives it: it waits for the tag vocabulary, fills a selection shared with the
 * editor, opens the dialog and waits for its answer. The editor changes that shared selection in
 * place and closes its route with true or false; only true leads to the attachment being written.
 * A newly typed tag takes a separate path and is handed to the database at once, whatever the
 * answer turns out to be.
 */
#include "pages/cabinet/attachment_tag_editor.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/cabinet/cabinet_file_filter.h"
#include "design_system/app_fonts.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/cabinet_widgets.h"
#include "pages/settings/settings_widgets.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/completer.h"
#include "platform/ui/navigator.h"
#include "platform/state/async_value.h"

#include <cmath>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[cabinet]");
// Read as 0xAARRGGBB, so the leading FF means opaque. These are fixed colours rather than palette
// roles, and the chips look the same in every theme.
const QColor kBlue = QColor::fromRgba(0xFF0A84FF);
const QColor kGrey = QColor::fromRgba(0xFF8E8E93);

// A chip's selected look is set at construction and does not change on a click; showChips replaces
// the chips instead.
class EditorChip : public QAbstractButton
{
public:
    EditorChip(QString name, bool selected)
        : _selected(selected)
    {
        setText(name);
        setAccessibleName(name);
        setObjectName(QStringLiteral("tag-editor-chip-") + name);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setCheckable(false);
        // Rounded up before the padding is added, so the text is not cut: 24.2 becomes 25, plus 22
        // gives 47.
        const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(name))) + 22;
        setFixedSize(w, 28);
    }
    static QFont font() { return appfonts::textFont(12, 600); }
    bool selectedLook() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the pen width so the 1-wide outline stays inside the widget. The 28-high
        // chip gives a 27-high box, and a radius of 13.5 makes its ends full half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_selected) {
            p.setBrush(withOpacity(kBlue, 0.14));
            p.setPen(QPen(withOpacity(kBlue, 0.45), 1));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withOpacity(kGrey, 0.40), 1));
        }
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(font());
        p.setPen(_selected ? kBlue : kGrey);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _selected;
};

} // namespace

// Selected tags keep the order in which they were picked. With a, b selected, toggling a twice
// leaves b, a.
void AttachmentTagSelection::toggle(const QString &name)
{
    if (selected.contains(name))
        selected.removeAll(name);
    else
        selected.append(name);
}

// Returns false only for blank input. A name that is already known is not added twice but simply
// becomes selected, and the result is still true.
bool AttachmentTagSelection::addNew(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return false;
    if (!vocabulary.contains(name))
        vocabulary.append(name);
    if (!selected.contains(name))
        selected.append(name);
    return true;
}

AttachmentTagEditor::AttachmentTagEditor(
    std::shared_ptr<AttachmentTagSelection> selection, std::function<void(QString)> onCreated, QWidget *parent)
    : QWidget(parent)
    , _selection(std::move(selection))
    , _onCreated(std::move(onCreated))
{
    setObjectName(QStringLiteral("tag-editor"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g3, 18, QMargins(20, 18, 20, 14), false);
    card->setBlur(false);
    outer->addWidget(card);

    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    // 280 plus the card's side padding of 20 and 20 makes 320, within the 340 that
    // editAttachmentTags allows the dialog.
    inner->setFixedWidth(280);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cabinetLabel(QStringLiteral("编辑标签"), {16, 700}, paletteRole(&AppPalette::textPrimary),
        QStringLiteral("tag-editor-title")));
    column->addSpacing(14);

    _chipsBox = new QWidget;
    _chipsBox->setObjectName(QStringLiteral("tag-editor-chips"));
    _chipsBox->setAttribute(Qt::WA_TranslucentBackground);
    _chips = new FlowLayout(_chipsBox, 6, 6);
    _chips->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_chipsBox);
    column->addSpacing(10);

    column->addWidget(cabinetLabel(QStringLiteral("新建标签"), {11.5, 600}, paletteRole(&AppPalette::textSecondary)));
    column->addSpacing(4);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("tag-editor-new-field"));
    _field->setAccessibleName(QStringLiteral("新建标签"));
    _field->setPlaceholderText(QStringLiteral("回车添加"));
    _field->setFont(appfonts::textFont(13));
    _field->setFixedHeight(34);
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        // Trimmed the same way as in addNew, so _onCreated receives exactly the name that went
        // into the vocabulary.
        const QString name = _field->text().trimmed();
        if (!_selection->addNew(name))
            return;
        _field->clear();
        showChips();
        if (_onCreated)
            _onCreated(name);
    });
    column->addWidget(_field);
    column->addSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new CabinetPill(QStringLiteral("取消"), QString(), paletteRole(&AppPalette::textSecondary),
        CabinetPill::Look::tint, 32);
    cancel->setObjectName(QStringLiteral("tag-editor-cancel"));
    cancel->setTextSize(13);
    auto *save = new CabinetPill(
        QStringLiteral("保存"), QString(), paletteRole(&AppPalette::primary), CabinetPill::Look::tint, 32);
    save->setObjectName(QStringLiteral("tag-editor-save"));
    save->setBorderOpacity(0.35);
    save->setTextSize(13);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // The flag passed here is the answer editAttachmentTags waits for. Cancelling does not roll
    // the selection back; it is just never written.
    connect(cancel, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this, false); });
    connect(save, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this, true); });

    card->setChild(inner);
    showChips();
}

// Rebuilds every chip from the shared selection, which is the only record of what is picked. A
// selected tag missing from the vocabulary gets no chip but stays selected, and so is kept on
// saving.
void AttachmentTagEditor::showChips()
{
    _chips->clear();
    for (const QString &name : _selection->vocabulary) {
        auto *chip = new EditorChip(name, _selection->selected.contains(name));
        // The name is captured by value because the handler runs long after the loop variable is
        // gone.
        connect(chip, &QAbstractButton::clicked, this, [this, name] {
            _selection->toggle(name);
            // Redrawn on the next turn: the chip that was clicked is still inside its handler.
            QMetaObject::invokeMethod(this, [this] { showChips(); }, Qt::QueuedConnection);
        });
        _chips->addWidget(chip);
    }
    _chipsBox->setVisible(!_selection->vocabulary.isEmpty());
    // New or removed chips can change how many rows the flow needs, so the layouts around it are
    // told to measure again.
    _chipsBox->updateGeometry();
    updateGeometry();
}

// Gives the tag names once they are available, waiting if they are still loading. A failed load
// yields an empty list instead of an exception. The container is held by reference across the wait
// and must outlive the task.
QCoro::Task<QStringList> cabinetVocabularyNow(state::ProviderContainer &ref)
{
    const auto names = [](const QList<CabinetTag> &tags) {
        QStringList out;
        for (const CabinetTag &tag : tags)
            out.append(tag.name);
        return out;
    };
    const state::AsyncValue<QList<CabinetTag>> now = ref.read(cabinetTagsProvider);
    if (!now.isLoading())
        co_return names(now.valueOr({}));
    ui::Completer<QList<CabinetTag>> first;
    // Loading states are passed over; the first value that is not loading ends the wait below.
    async::Subscription sub = ref.listen(
        cabinetTagsProvider,
        [first](const state::AsyncValue<QList<CabinetTag>> &value) mutable {
            if (!value.isLoading())
                first.complete(value.valueOr({}));
        },
        true);
    const QList<CabinetTag> tags = co_await first;
    co_return names(tags);
}

// The attachment is taken by value, so it stays valid across the waits, and context is used only
// before the first of them. Without a dialog service nothing happens.
QCoro::Task<> editAttachmentTags(QWidget *context, state::ProviderContainer &ref, Attachment file)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    AppDatabase *db = ref.read(dbProvider);
    auto selection = std::make_shared<AttachmentTagSelection>();
    // The vocabulary as it stands now; the editor does not follow later changes of it.
    auto reading = cabinetVocabularyNow(ref);
    selection->vocabulary = co_await reading;
    // Repeated tags collapse to their first occurrence: a, b, a becomes a, b.
    for (const QString &tag : parseAttachmentTags(file.tags))
        if (!selection->selected.contains(tag))
            selection->selected.append(tag);

    ui::DialogOptions options;
    options.maxWidth = 340;
    auto opening = dialogs->showDialog(
        kAttachmentTagEditorName,
        [selection, db] {
            // The write is started without being awaited, so the editor stays usable meanwhile.
            return new AttachmentTagEditor(selection, [db](QString name) {
                async::spawn(db->taskDao().addCabinetTag(name), kTag);
            });
        },
        options);
    const QVariant answer = co_await opening;
    // The type is checked as well because QVariant converts freely: a string such as "x" would
    // also count as true. Anything but an explicit true leaves the attachment as it was.
    if (answer.metaType() != QMetaType::fromType<bool>() || !answer.toBool())
        co_return;
    try {
        auto writing = db->taskDao().updateAttachmentTags(file.id, selection->selected);
        co_await writing;
    } catch (const std::exception &e) {
        // The editor reports nothing; the row simply keeps its old tags.
        qDebug().noquote() << kTag << "tags not saved:" << e.what();
    }
}
