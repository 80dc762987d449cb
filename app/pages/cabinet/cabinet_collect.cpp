/*
 * Offers the sources in a bottom sheet and turns the chosen one into a stored cabinet file. A
 * tapped row closes the sheet with its id, and showCollectSheet takes that string as the answer:
 * "ocr" goes to the recognition flow, the others to pickAttachment. From there the order is pick,
 * insert, move, read back, hand to the upload service, toast. The calling widget can be destroyed
 * during any wait, so it is held in a QPointer and tested before later use, while the database and
 * upload steps run on the container.
 */
#include "pages/cabinet/cabinet_collect.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/db/cabinet_dao.h"
#include "core/logic/attachments/attachment_picking.h"
#include "core/files/platform_fs_native.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/cabinet/cabinet_widgets.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// One entry of the sheet. The id is both the answer the sheet closes with and the end of the row's
// object name, so showCollectSheet depends on its spelling. The colour is a pointer to a palette
// member, not a colour, so each paint takes it from the palette then in force.
struct Source
{
    QString icon;
    QString label;
    QString id;
    QColor AppPalette::*colour;
};

const QList<Source> &sources()
{
    static const QList<Source> list = {
        {QStringLiteral("photo_camera"), QStringLiteral("拍照"), QStringLiteral("camera"), &AppPalette::primary},
        {QStringLiteral("photo"), QStringLiteral("相册（桌面端为文件选择）"), QStringLiteral("gallery"),
            &AppPalette::success},
        {QStringLiteral("folder_open"), QStringLiteral("文件导入"), QStringLiteral("file"), &AppPalette::warning},
        {QStringLiteral("document_scanner"), QStringLiteral("识别文字（抓取文档内容）"), QStringLiteral("ocr"),
            &AppPalette::success},
    };
    return list;
}

// One source of the sheet: a tinted icon box, the label, a chevron; the whole row takes the tap.
class SourceRow : public QAbstractButton
{
public:
    explicit SourceRow(const Source &source)
        : _source(source)
    {
        setText(source.label);
        setAccessibleName(source.label);
        setObjectName(QStringLiteral("collect-source-") + source.id);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {300, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor colour = palette.*(_source.colour);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.primary, 0.06));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        // In the 48 high row the box starts at y = 9 and spans x 4 to 34. The label runs from 46
        // to width - 34, which leaves 6 pixels before the chevron at width - 28.
        const QRectF box(4, (height() - 30) / 2.0, 30, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colour, 0.13));
        p.drawRoundedRect(box, 9, 9);
        MaterialIcons::paint(p, _source.icon, box, 17, colour);
        p.setFont(appfonts::textFont(14, 600));
        p.setPen(palette.textPrimary);
        p.drawText(QRectF(46, 0, width() - 80, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        MaterialIcons::paint(p, QStringLiteral("chevron_right"), QRectF(width() - 28, 0, 24, height()), 18,
            palette.textTertiary);
    }

private:
    Source _source;
};

} // namespace

_CollectSheet::_CollectSheet(QStringList defaultTags, QWidget *parent)
    : QWidget(parent)
    , _defaultTags(std::move(defaultTags))
{
    setObjectName(QStringLiteral("collect-sheet-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *card = new GlassContainer(GlassLevel::g3, 26, QMargins(16, 10, 16, 10), false);
    outer->addWidget(card);

    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    column->addWidget(cabinetLabel(QStringLiteral("收录到文件柜"), {15, 700}, paletteRole(&AppPalette::textPrimary),
        QStringLiteral("collect-title")));
    if (!_defaultTags.isEmpty()) {
        column->addWidget(cabinetLabel(QStringLiteral("自动打标签：") + _defaultTags.join(QStringLiteral(" / ")),
            {11.5, 500}, paletteRole(&AppPalette::textTertiary), QStringLiteral("collect-default-tags")));
    }
    column->addSpacing(6);
    for (const Source &source : sources()) {
        auto *row = new SourceRow(source);
        // The lambda holds its own copy of the id, which becomes the result that showCollectSheet
        // is waiting for.
        connect(row, &QAbstractButton::clicked, this, [this, id = source.id] { ui::closeEnclosingRoute(this, id); });
        column->addWidget(row);
    }
    card->setChild(inner);
}

// The tags and the folder id are taken by value, so they live in the coroutine across its waits.
// The container is only referenced and is read again after them, so it must outlive the flow.
QCoro::Task<> showCollectSheet(
    QWidget *context, state::ProviderContainer &ref, QStringList defaultTags, std::optional<QString> folderId)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    QPointer<QWidget> caller(context);
    state::ProviderContainer *scope = &ref;
    ui::BottomSheetOptions options;
    options.maxWidth = 520;
    auto opening = dialogs->showBottomSheet(
        kCollectSheetName, [defaultTags] { return new _CollectSheet(defaultTags); }, options);
    const QVariant answer = co_await opening;
    // Any answer that is not a string counts as no choice and ends the flow without a message.
    const QString source = answer.metaType() == QMetaType::fromType<QString>() ? answer.toString() : QString();
    if (source.isEmpty() || !caller)
        co_return;
    // The default tags and the folder are not passed on to recognition.
    if (source == QLatin1String("ocr")) {
        auto recognising = showOcrCaptureFlow(caller);
        co_await recognising;
        co_return;
    }

    AppDatabase *db = scope->read(dbProvider);
    try {
        // A missing registry leaves both pickers null, so it ends in the same error, and the same
        // toast, as a missing picker.
        plugins::PluginRegistry *registry = scope->read(engineContextProvider).plugins;
        plugins::FilePicker *files = registry ? registry->find<plugins::FilePicker>() : nullptr;
        plugins::ImagePicker *images = registry ? registry->find<plugins::ImagePicker>() : nullptr;
        if (!files || !images)
            throw AppError(QStringLiteral("当前设备不支持选择文件"));
        auto picking = pickAttachment(*files, *images, source, std::nullopt, std::nullopt, defaultTags);
        const std::optional<AttachmentPickResult> picked = co_await picking;
        // No result means nothing was picked: the flow ends with neither a row nor a toast.
        if (!picked)
            co_return;
        if (!caller) {
            // Nothing is written for a screen that is gone; the copy the pick stored goes too.
            if (picked->row.path.present())
                deleteAttachmentFile(picked->row.path.value());
            co_return;
        }
        // The insert comes first because the move needs the id it returns. The two are separate
        // writes, so a failed move leaves the file stored.
        auto inserting = db->taskDao().insertAttachment(picked->row);
        const qint64 id = co_await inserting;
        // The failure is parked here because co_await may not stand inside a catch block, and the
        // steps after the move still have to wait on the database.
        std::exception_ptr moveFailure;
        if (folderId) {
            try {
                auto moving = db->cabinetDao().moveFile(id, folderId);
                co_await moving;
            } catch (...) {
                moveFailure = std::current_exception();
            }
        }
        // The row is handed on even when the move failed: it is stored, and only rows handed to
        // the upload service reach its retry queue.
        auto reading = db->taskDao().getAttachment(id);
        // The upload service takes a complete Attachment, while the pick yields only the row to
        // insert, so the stored file is read back by its id. If it is not found, the upload is
        // skipped.
        const std::optional<Attachment> saved = co_await reading;
        if (saved)
            if (std::shared_ptr<AttachmentUploadService> uploads = scope->read(attachmentUploadProvider))
                async::spawn(uploads->onAttachmentSaved(*saved), kTag);
        // Thrown only after the upload hand-over, so a failed move ends in the failure toast below
        // instead of the success one.
        if (moveFailure)
            std::rethrow_exception(moveFailure);
    } catch (...) {
        // If the caller went away in the meantime, the failure is swallowed, as there is no widget
        // left to show it on.
        if (caller)
            AppToast::show(caller, QStringLiteral("收录失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    if (caller)
        AppToast::show(caller, QStringLiteral("已收录"), {QStringLiteral("check_circle")});
}
