/*
 * Builds the card for a task's remark and attachments and keeps it in step with the database.
 * Nothing is watched until the first show; from then on the stage record, the attachment rows and
 * the login state are stored in fields, and a change to one of them runs refresh(), which filters
 * the rows into _shown and brings the widgets in line. Adding and deleting write to the database,
 * and changed attachment rows reach the card through its watch rather than by editing _all. Toasts
 * after an await appear only when a QPointer shows that the card still exists.
 */
#include "pages/task_detail/task_evidence_card.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/attachments/attachment_picking.h"
#include "core/logic/tasks/outdoor_photo.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_report.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/upload/attachment_upload.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/attachment_thumb.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/task_detail/remark_block.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/host_providers.h"
#include "providers/task_stage_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

// Handed to async::spawn with each coroutine started in this file, including those started by
// thumbnail taps.
const QString kTag = QStringLiteral("[detail] evidence");

// The id decides what a tap does and ends the chip's object name; label and icon are only for
// display.
struct Source
{
    QString id;
    QString label;
    QString icon;
};

const QList<Source> &sources()
{
    // Built on the first call and shared by later ones. The list order is the order of the chips
    // from left to right.
    static const QList<Source> list {
        {QStringLiteral("camera"), QStringLiteral("拍照"), QStringLiteral("photo_camera")},
        {QStringLiteral("gallery"), QStringLiteral("相册"), QStringLiteral("photo_library")},
        {QStringLiteral("file"), QStringLiteral("文件"), QStringLiteral("attach_file")},
        {QStringLiteral("ocr"), QStringLiteral("识别文字"), QStringLiteral("text_fields")},
    };
    return list;
}

// Anything but "camera" and "gallery" falls through to the file label, so a new source id would be
// announced as "文件" until it gets a case here.
QString toastLabelOf(const QString &source)
{
    if (source == QStringLiteral("camera"))
        return QStringLiteral("拍照");
    if (source == QStringLiteral("gallery"))
        return QStringLiteral("相册");
    return QStringLiteral("文件");
}

// A source chip: icon and label in the primary colour on a faint primary pill.
class SourceChip : public DetailTapControl
{
public:
    SourceChip(QString icon, QString text, std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
        , _icon(std::move(icon))
        , _text(std::move(text))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(appfonts::textFont(10.5, 600));
        // The 31 pixels are the 24 before the text, as used in paintEvent(), plus 7 after it. A
        // label 40 wide gives a chip of 71. The font here must match the one painted with, or the
        // label is cut off or leaves a gap.
        return {fm.horizontalAdvance(_text) + 31, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read at paint time rather than kept in a field, so a repaint after a theme change uses
        // the current palette.
        const QColor colour = PaletteContextExt::palette(this).primary;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path, withOpacity(colour, 0.10));
        MaterialIcons::paint(p, _icon, QRectF(8, (height() - 14) / 2.0, 14, 14), 13, colour);
        p.setPen(colour);
        p.setFont(appfonts::textFont(10.5, 600));
        p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _icon;
    QString _text;
};

// One thumbnail: a tap opens the zoom dialog, a long press asks to delete.
class EvidenceThumb : public DetailTapControl
{
public:
    EvidenceThumb(const Attachment &attachment, const std::optional<QString> &token, std::function<void()> onTap,
        std::function<void()> onLongPress)
        : DetailTapControl(std::move(onTap))
    {
        setObjectName(QStringLiteral("evidence-thumb-") + QString::number(attachment.id));
        setAccessibleName(attachment.name);
        setCursor(Qt::PointingHandCursor);
        auto *box = new AttachmentThumbBox(attachment, token, this);
        // The box covers the whole control. Letting mouse events pass through it sends presses to
        // this widget, where the tap and the long press are handled.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The size is taken once, here. It never follows a later change of the box, which is
        // enough because refreshThumbs() builds a new thumbnail when the row changes.
        setFixedSize(box->size());
        _press = new ui::LongPressRecognizer(this);
        connect(_press, &ui::LongPressRecognizer::started, this, [onLongPress = std::move(onLongPress)](QPoint) {
            if (onLongPress)
                onLongPress();
        });
    }

protected:
    // The release that ends a long press is not a tap.
    bool tapAllowed() const override { return !_press->consumedClick(); }

private:
    // Tells tapAllowed() whether the current release belongs to a long press; without it, asking
    // to delete would also open the zoom dialog.
    ui::LongPressRecognizer *_press;
};

} // namespace

QList<Attachment> evidenceAttachmentsFor(
    const QList<Attachment> &all, const std::optional<TaskStageRecord> &record, const std::optional<QString> &stageId)
{
    // A stage card shows the full list as long as there is no stage record, so its count can drop
    // once the record arrives and the filter starts to apply.
    if (!stageId || !record)
        return all;
    QList<Attachment> out;
    for (const Attachment &a : all)
        if (effectiveAttachmentStageId(*record, a.id) == stageId)
            out << a;
    return out;
}

QString evidenceAddedToast(bool outdoor, const QString &source, qint64 taskId)
{
    // The file source keeps the plain text even for an outdoor task: "file" gives "已添加附件（文件）"
    // there, while "camera" gives the collection text. For any other category "gallery" gives
    // "已添加附件（相册）".
    if (outdoor && source != QStringLiteral("file"))
        return attachmentCollectionToastText(taskId);
    return QStringLiteral("已添加附件（") + toastLabelOf(source) + QStringLiteral("）");
}

TaskEvidenceCard::TaskEvidenceCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _stageId(std::move(stageId))
{
    QVBoxLayout *column = detailCardColumn(this, elevated, QStringLiteral("elevated-detail-evidence"));
    _title = new CardTitleDragRow(QStringLiteral("备注与附件"), QStringLiteral("0 份"));
    // On the phone the four chips do not fit beside the title: they take a line of their own
    // under it, still part of the header.
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("evidence-sources"));
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(5);
    for (const Source &s : sources()) {
        // Only "ocr" has a flow of its own; the other ids go unchanged to pick(), which hands them
        // to pickAttachment(). The id is copied into the handler, so the handler does not depend
        // on the loop's reference.
        auto *chip = new SourceChip(s.icon, s.label, [this, id = s.id] {
            if (id == QStringLiteral("ocr"))
                async::spawn(openOcr(), kTag);
            else
                async::spawn(pick(id), kTag);
        });
        chip->setObjectName(QStringLiteral("evidence-source-") + s.id);
        chipRow->addWidget(chip);
    }
    // The elevated card puts the chips in the title row, inside the drag handle. The other form
    // adds them as a separate line below it, with a stretch that keeps them to the left.
    if (_elevated) {
        _title->addTrailing(chips);
        column->addWidget(new SectionDragHandle(_title));
    } else {
        column->addWidget(new SectionDragHandle(_title));
        chipRow->addStretch(1);
        column->addSpacing(6);
        column->addWidget(chips);
    }

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("evidence-collapse-body"));
    auto *bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(0, 8, 0, 0);
    bodyBox->setSpacing(8);
    // A fixed place for the outdoor section, above the remark. refreshOutdoor() fills and empties
    // it as the category changes, so the order of the body never has to be worked out again. It
    // starts hidden, in agreement with _outdoorShown being false.
    _outdoorHost = new QWidget;
    auto *outdoorBox = new QVBoxLayout(_outdoorHost);
    outdoorBox->setContentsMargins(0, 0, 0, 0);
    _outdoorHost->hide();
    bodyBox->addWidget(_outdoorHost);
    _remark = new RemarkBlock(_task, _stageId);
    bodyBox->addWidget(_remark);
    _empty = new QWidget;
    auto *emptyBox = new QVBoxLayout(_empty);
    emptyBox->setContentsMargins(0, 0, 0, 0);
    _emptyText = new AppText(QString(), {10.5, 500}, paletteRole(&AppPalette::textTertiary));
    _emptyText->setObjectName(QStringLiteral("evidence-empty"));
    _emptyText->setOverflow(AppText::Overflow::Wrap);
    emptyBox->addWidget(_emptyText);
    bodyBox->addWidget(_empty);
    _thumbsHost = new QWidget;
    _thumbsHost->setObjectName(QStringLiteral("evidence-thumbs"));
    _thumbs = new taskedit::FlowLayout(_thumbsHost, 6, 6);
    _thumbs->setContentsMargins(0, 0, 0, 0);
    bodyBox->addWidget(_thumbsHost);
    auto *hint = new AppText(QStringLiteral("点开预览 · 长按删除"), {9.5, 500}, paletteRole(&AppPalette::textTertiary));
    hint->setObjectName(QStringLiteral("evidence-hint"));
    hint->setAccessibleName(hint->text());
    _hint = hint;
    bodyBox->addWidget(_hint);
    // Only the body goes into the collapse box, so the title and the chips stay visible while
    // sections are being dragged.
    _collapse = new SectionCollapseBox(body);
    column->addWidget(_collapse);
    // Must stay last: refresh() uses the title, the empty text, the hosts and the hint, which have
    // no value before the lines above. With no rows yet it gives "0 份" and the empty text.
    refresh();
}

void TaskEvidenceCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

// Runs on every show, but _bound lets it register the watches only once. setTask() clears the flag
// when it needs them registered again for another task.
void TaskEvidenceCard::bind()
{
    if (_bound)
        return;
    _bound = true;
    // This watch and the next are keyed by the task id at the time of the call, so _task must
    // already hold the right task.
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        refresh();
    });
    _consumer.watch(taskAttachmentsProvider(_task.id), [this](const state::AsyncValue<QList<Attachment>> &value) {
        // Without a value, for instance while the rows are loading, the list counts as empty and
        // the card shows its empty text.
        _all = value.valueOr({});
        refresh();
    });
    // The token is part of what a thumbnail is built from, so a new login state leads
    // refreshThumbs() to rebuild them all if the token differs.
    _consumer.watch(authStateProvider, [this](const AuthState &auth) {
        _token = auth.token;
        refresh();
    });
    _consumer.watch(sectionDragCollapseProvider, [this](bool collapsed) { _collapse->setCollapsed(collapsed); });
}

void TaskEvidenceCard::setTask(const Task &task)
{
    // Watches are bound to one id, so another task needs new ones. The order matters: _task first,
    // because bind() takes its keys from it, then the old watches and their data are dropped so
    // that nothing of the previous task is shown under the new one. A card not yet shown skips
    // this, as its first show will bind with the new id.
    if (task.id != _task.id && _bound) {
        _task = task;
        _consumer.cancelAll();
        _bound = false;
        _record.reset();
        _all.clear();
        bind();
    }
    _task = task;
    _remark->setTask(task);
    refresh();
}

// Recomputes everything from _task, _all, _record, _stageId and _token, so the watches may deliver
// in any order and calling it again with the same data changes nothing visible.
void TaskEvidenceCard::refresh()
{
    // Comes first: the count, the visibility flags and refreshThumbs() below all read _shown.
    _shown = evidenceAttachmentsFor(_all, _record, _stageId);
    _title->setTexts(QStringLiteral("备注与附件"), QString::number(_shown.size()) + QStringLiteral(" 份"));
    refreshOutdoor();
    const bool outdoor = isOutdoorCategory(_task.category);
    const QString empty = outdoor ? QStringLiteral("暂无现场照片 · 用上方「现场拍照」留档")
                                  : QStringLiteral("暂无附件 · 拍照、截图或导入文件留档");
    if (_emptyText->text() != empty) {
        _emptyText->setText(empty);
        _emptyText->setAccessibleName(empty);
    }
    // The empty text is shown exactly when the thumbnails and their hint are not.
    _empty->setVisible(_shown.isEmpty());
    _thumbsHost->setVisible(!_shown.isEmpty());
    _hint->setVisible(!_shown.isEmpty());
    refreshThumbs();
}

void TaskEvidenceCard::refreshOutdoor()
{
    const bool outdoor = isOutdoorCategory(_task.category);
    // Refresh runs for every change of rows or token, but the section is rebuilt only when the
    // task moves into or out of the outdoor categories. Without this check an open section would
    // be replaced at each new attachment.
    if (outdoor == _outdoorShown)
        return;
    _outdoorShown = outdoor;
    if (_outdoor) {
        // Hidden and detached at once so it leaves the layout now; the object itself goes later,
        // when control is back in the event loop, since one of its own handlers may still be
        // running.
        _outdoor->hide();
        _outdoor->setParent(nullptr);
        _outdoor->deleteLater();
        _outdoor = nullptr;
    }
    if (outdoor) {
        QPointer<TaskEvidenceCard> self(this);
        _outdoor = new OutdoorPhotoSection(
            [self](QString source) {
                if (self)
                    async::spawn(self->pick(std::move(source)), kTag);
            },
            false, false);
        // The section calls back with a source id, which takes the same path through pick() as a
        // chip does.
        _outdoorHost->layout()->addWidget(_outdoor);
    }
    _outdoorHost->setVisible(outdoor);
}

void TaskEvidenceCard::refreshThumbs()
{
    // By id: a thumbnail is built again only when its row or the token changed, so a new file
    // adds one box and a deleted one takes one away.
    const bool tokenChanged = _thumbToken != _token;
    // Remembers the token the boxes were built with. The comparison above has to come before this
    // line, or a change would never be seen.
    _thumbToken = _token;
    // The pointers lead into _shown, so the list must not be changed while this map is in use;
    // reading it through std::as_const avoids a detach that would move the rows.
    QHash<qint64, const Attachment *> shownById;
    for (const Attachment &a : std::as_const(_shown))
        shownById.insert(a.id, &a);
    for (auto it = _thumbById.begin(); it != _thumbById.end();) {
        const Attachment *now = shownById.value(it.key());
        // A changed row needs a new widget, not just a repaint, because the box and both handlers
        // hold copies of the old row. A missing row ends here as well, and the loop below builds
        // replacements for those still shown.
        if (!now || tokenChanged || _thumbRow.value(it.key()) != *now) {
            QWidget *w = it.value();
            _thumbs->removeWidget(w);
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
            _thumbRow.remove(it.key());
            it = _thumbById.erase(it);
        } else {
            ++it;
        }
    }
    // Keep the stored order: take the layout's items out and put them back in list order.
    QList<QWidget *> ordered;
    QPointer<TaskEvidenceCard> self(this);
    for (const Attachment &a : std::as_const(_shown)) {
        QWidget *w = _thumbById.value(a.id);
        if (!w) {
            const std::optional<QString> token = _token;
            // The handlers keep their own copies of row and token, so they do not depend on
            // _shown, which is replaced at each refresh.
            w = new EvidenceThumb(
                a, token,
                [self, a, token] {
                    if (self)
                        async::spawn(showAttachmentZoomDialog(self, a, token), kTag);
                },
                [self, a] {
                    if (self)
                        async::spawn(self->deleteAttachment(a), kTag);
                });
            _thumbById.insert(a.id, w);
            _thumbRow.insert(a.id, a);
        }
        ordered << w;
    }
    // Removed boxes have already left the layout and new ones are not in it yet. With 5 and 7 laid
    // out, a list of 5, 9, 7 differs in count, and 7, 5 differs at the first place; both lead to a
    // new layout. Deleting 7 leaves 5 against 5, and nothing more is done.
    bool sameOrder = _thumbs->count() == ordered.size();
    for (int i = 0; sameOrder && i < ordered.size(); ++i)
        sameOrder = _thumbs->itemAt(i)->widget() == ordered[i];
    if (sameOrder)
        return;
    // Deletes the layout items only. The widgets they stood for live on and are added again below.
    while (QLayoutItem *item = _thumbs->takeAt(0))
        delete item;
    for (QWidget *w : std::as_const(ordered)) {
        _thumbs->addWidget(w);
        w->show();
    }
}

QCoro::Task<> TaskEvidenceCard::openOcr()
{
    auto opening = showOcrCaptureFlow(this, _task.id, _stageId);
    co_await opening;
}

QCoro::Task<> TaskEvidenceCard::pick(QString source)
{
    // Everything the later steps need is read before the first await. While the picker is open the
    // card may be destroyed or given another task by setTask(), and the file must still go to the
    // task and stage it was picked for.
    QPointer<TaskEvidenceCard> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const qint64 taskId = _task.id;
    const QString key = taskKeyOf(taskId);
    const std::optional<QString> stageId = _stageId;
    const bool outdoor = isOutdoorCategory(_task.category);
    try {
        plugins::PluginRegistry *registry = ref->read(engineContextProvider).plugins;
        plugins::FilePicker *files = registry ? registry->find<plugins::FilePicker>() : nullptr;
        plugins::ImagePicker *images = registry ? registry->find<plugins::ImagePicker>() : nullptr;
        // Both plugins are required whatever the source is. Throwing inside the try sends this
        // case to the same "导入失败：" toast as a failed pick or insert.
        if (!files || !images)
            throw AppError(QStringLiteral("当前设备不支持选择文件"));
        auto picking = pickAttachment(*files, *images, source, taskId);
        const std::optional<AttachmentPickResult> picked = co_await picking;
        // No result ends the method without a toast, and nothing has been written.
        if (!picked)
            co_return;
        // The row goes in first because its new id is what gets bound to the stage.
        auto inserting = db->taskDao().insertAttachment(picked->row);
        const qint64 attachmentId = co_await inserting;
        auto placing = placeNewAttachment(ref, key, attachmentId, stageId, QStringLiteral("[upload]"));
        co_await placing;
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("导入失败：") + errorMessage(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    if (self)
        AppToast::show(self, evidenceAddedToast(outdoor, source, taskId), {QStringLiteral("check_circle")});
}

// Takes the attachment by value: the thumbnail that asked may be rebuilt or removed while the
// question is open, and the coroutine still needs the id, name and path.
QCoro::Task<> TaskEvidenceCard::deleteAttachment(Attachment attachment)
{
    QPointer<TaskEvidenceCard> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    // Without a dialog service the question cannot be asked, so nothing is deleted.
    if (!dialogs)
        co_return;
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除附件");
    request.message = QStringLiteral("删除「") + attachment.name + QStringLiteral("」？文件本体将一并移除。");
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!yes)
        co_return;
    const qint64 taskId = attachment.taskId.value_or(_task.id);
    const QString key = taskKeyOf(taskId);
    try {
        auto deleting = db->taskDao().deleteAttachment(attachment.id);
        co_await deleting;
        auto unbinding = removeAttachmentBinding(*db, key, attachment.id);
        const std::optional<TaskStageRecord> record = co_await unbinding;
        // Passes on the record that came back from removing the binding, so the shared stage state
        // matches what was stored.
        applyStageRecord(*ref, key, record);
    } catch (...) {
        // The row, the binding and the file stay as they were.
        if (self)
            AppToast::show(self, QStringLiteral("删除失败：") + errorMessage(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    // Only after the row's deletion has committed; a missing file or one outside our folders is
    // passed over.
    if (!attachment.path.isEmpty())
        deleteAttachmentFile(attachment.path);
}
