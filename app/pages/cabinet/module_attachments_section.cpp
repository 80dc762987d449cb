/*
 * Builds the attachment block of a record's detail and runs its two writes, adding and deleting.
 * The constructor lays out the widgets in their empty state; the first show that finds a provider
 * container starts two watches, one feeding the list to showAttachments() and the grid, the other
 * passing the sign-in token to the tiles. _pick() and _delete() write to the database and leave
 * the grid alone: a change comes back through the watched list. Both are coroutines that can
 * outlive the section, so they read what they need into locals before the first wait and reach the
 * section through a QPointer.
 */
#include "pages/cabinet/module_attachments_section.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/attachments/attachment_picking.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_report.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/attachment_thumb_view.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/capture/recording_sheets.h"
#include "pages/cabinet/cabinet_widgets.h"
#include "pages/widgets/attachments/attachment_preview.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/host_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[module-attachments]");

QString sourceLabel(const QString &source)
{
    if (source == QLatin1String("camera"))
        return QStringLiteral("拍照");
    if (source == QLatin1String("gallery"))
        return QStringLiteral("相册");
    return QStringLiteral("文件");
}

// One tile of the grid: the picture, or the file symbol over the name; a tap opens the preview, a
// long press asks to delete.
class AttachmentTile : public AttachmentThumbView
{
public:
    AttachmentTile(const Attachment &attachment, std::function<void(const Attachment &)> onTap,
        std::function<void(const Attachment &)> onLongPress)
        : AttachmentThumbView(attachment, {9, 0.08, 22, true})
        , _onTap(std::move(onTap))
        , _onLongPress(std::move(onLongPress))
    {
        // The tile keeps its own copy because the callbacks hand out the attachment of the last
        // refresh(), not the one it was built with.
        _current = attachment;
        setObjectName(QStringLiteral("module-att-tile-") + QString::number(attachment.id));
        setCursor(Qt::PointingHandCursor);
        _longPress = new ui::LongPressRecognizer(this);
        connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint) {
            if (_onLongPress)
                _onLongPress(_current);
        });
    }
    // An equal attachment leaves the tile untouched, so a list that arrives again unchanged does
    // not set the picture anew.
    void refresh(const Attachment &attachment)
    {
        if (attachment == _current)
            return;
        _current = attachment;
        setAttachment(attachment);
    }

protected:
    // The press has to be accepted: an ignored one travels on to the parent, and the release would
    // then not arrive here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A long press has already asked for deletion by the time the button comes up; without
        // this test its release would open the preview as well.
        if (_longPress->consumedClick())
            return;
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap(_current);
    }

private:
    Attachment _current;
    std::function<void(const Attachment &)> _onTap;
    std::function<void(const Attachment &)> _onLongPress;
    ui::LongPressRecognizer *_longPress;
};

} // namespace

// Three square columns 5 apart; tiles are kept by attachment id, so a new list only adds, drops and
// moves what changed.
class AttachmentTileGrid : public QWidget
{
public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 5;

    std::function<void(const Attachment &)> onTap;
    std::function<void(const Attachment &)> onLongPress;
    std::optional<QString> token;

    AttachmentTileGrid()
    {
        setObjectName(QStringLiteral("module-att-grid"));
        setAttribute(Qt::WA_TranslucentBackground);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Rebuilds the order from the list while reusing tiles. Each known tile is taken out of _tiles
    // into next, so what is left in _tiles afterwards belongs to attachments that are no longer
    // listed. With tiles 1, 2, 3 and a new list 4, 3, 1, tile 4 is made, 3 and 1 move, and 2 is
    // dropped. Ids must be unique in the list, as the map holds one tile per id.
    void setAttachments(const QList<Attachment> &attachments)
    {
        QHash<qint64, AttachmentTile *> next;
        _order.clear();
        for (const Attachment &a : attachments) {
            AttachmentTile *tile = _tiles.take(a.id);
            if (tile) {
                tile->refresh(a);
            } else {
                tile = new AttachmentTile(
                    a, [this](const Attachment &x) { if (onTap) onTap(x); },
                    [this](const Attachment &x) { if (onLongPress) onLongPress(x); });
                tile->setParent(this);
                // setToken() reaches the tiles present when it is called, so a tile made later
                // gets the stored token here. The show() after it is needed because a child added
                // to a visible parent starts hidden.
                tile->setToken(token);
                tile->show();
            }
            next.insert(a.id, tile);
            _order.append(tile);
        }
        for (AttachmentTile *gone : std::as_const(_tiles)) {
            // Hidden and detached at once but deleted later, so a tile whose own event handler is
            // still running is not destroyed under it.
            gone->hide();
            gone->setParent(nullptr);
            gone->deleteLater();
        }
        _tiles = std::move(next);
        // A changed row count alters the height wanted for the same width, so the layout is told.
        // place() follows because without a size change no resizeEvent() would come to move the
        // tiles.
        updateGeometry();
        place();
    }
    void setToken(const std::optional<QString> &t)
    {
        token = t;
        for (AttachmentTile *tile : std::as_const(_order))
            tile->setToken(t);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // Rounds up to whole rows: 7 tiles give (7 + 2) / 3 = 3 rows. At width 300 a side is 96,
        // so the height is 3 * 96 + 2 * 5 = 298.
        const int rows = (int(_order.size()) + kColumns - 1) / kColumns;
        if (rows == 0)
            return 0;
        const int side = tileSide(w);
        return rows * side + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Whole pixels: (300 - 10) / 3 is 96, and the 2 pixels over stay free at the right edge. The
    // lower bound of 1 keeps a very narrow grid from getting a zero or negative side.
    static int tileSide(int w) { return std::max(1, (w - (kColumns - 1) * kGap) / kColumns); }
    void place()
    {
        const int side = tileSide(width());
        // Tile 4 at width 300 falls in row 1, column 1 and so at x = y = 96 + 5 = 101.
        for (int i = 0; i < _order.size(); ++i) {
            const int r = i / kColumns;
            const int c = i % kColumns;
            _order[i]->setGeometry(c * (side + kGap), r * (side + kGap), side, side);
        }
    }

    QHash<qint64, AttachmentTile *> _tiles;
    QList<AttachmentTile *> _order;
};

// ---- _MeetingRecordButton -----------------------------------------------------------------------

_MeetingRecordButton::_MeetingRecordButton(std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("meeting-record-btn"));
    setText(QStringLiteral("录会议"));
    // The caption on the right is painted and not part of text(), so the accessible name has to
    // carry it for a screen reader.
    setAccessibleName(QStringLiteral("录会议 仅存本机 · 不上传"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap)
            _onTap();
    });
}

void _MeetingRecordButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, QColor::fromRgba(0xFF3FC973));
    gradient.setColorAt(1, QColor::fromRgba(0xFF1E9E4C));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    const QRectF box(rect());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (isDown()) {
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    const QColor white(Qt::white);
    MaterialIcons::paint(p, QStringLiteral("mic"), QRectF(14, 0, 16, height()), 16, white);
    p.setFont(appfonts::textFont(13, 800));
    p.setPen(white);
    p.drawText(QRectF(14 + 16 + 7, 0, width() / 2.0, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    p.setFont(appfonts::textFont(9.5, 600));
    p.setPen(withOpacity(white, 0.85));
    p.drawText(QRectF(0, 0, width() - 14, height()), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("仅存本机 · 不上传"));
}

// ---- ModuleAttachmentsSection -------------------------------------------------------------------

ModuleAttachmentsSection::ModuleAttachmentsSection(ModuleItem record, QWidget *parent)
    : GlassContainer(GlassLevel::g2, 18, QMargins(14, 12, 14, 12), false, parent)
    , _record(std::move(record))
    , _consumer(this)
{
    setObjectName(QStringLiteral("module-attachments-section"));
    const bool trip = _record.module == WorkModule::trip;
    const bool meeting = _record.module == WorkModule::meeting;

    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    _title = new AppText(QString(), {14, 700}, paletteRole(&AppPalette::textPrimary));
    _title->setObjectName(QStringLiteral("module-att-title"));
    // Ignored lets the layout squeeze the title to the width at hand, so a long one does not widen
    // the section.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    heading->addWidget(_title, 1);
    column->addLayout(heading);

    auto *sources = new QHBoxLayout;
    sources->setSpacing(6);
    const struct
    {
        QString label, source, icon;
    } buttons[] = {
        {QStringLiteral("拍照"), QStringLiteral("camera"), QStringLiteral("photo_camera")},
        {QStringLiteral("相册"), QStringLiteral("gallery"), QStringLiteral("photo")},
        {QStringLiteral("文件"), QStringLiteral("file"), QStringLiteral("folder_open")},
        {QStringLiteral("识别文字"), QStringLiteral("ocr"), QStringLiteral("document_scanner")},
    };
    for (const auto &b : buttons) {
        auto *pill = new CabinetPill(b.label, b.icon, paletteRole(&AppPalette::primary), CabinetPill::Look::tint, 26);
        pill->setObjectName(QStringLiteral("module-att-src-") + b.source);
        // Copied because the lambda outlives the buttons array, which ends with the constructor.
        const QString source = b.source;
        connect(pill, &QAbstractButton::clicked, this, [this, source] {
            // Text recognition runs its own flow and takes the record's id along; the other three
            // sources share _pick().
            if (source == QLatin1String("ocr"))
                async::spawn(showOcrCaptureFlow(this, std::nullopt, std::nullopt, _record.id), kTag);
            else
                async::spawn(_pick(source), kTag);
        });
        sources->addWidget(pill);
    }
    sources->addStretch(1);
    column->addLayout(sources);

    if (trip) {
        auto *photo = new QWidget;
        photo->setObjectName(QStringLiteral("trip-detail-photo-btn"));
        photo->setAttribute(Qt::WA_TranslucentBackground);
        auto *holder = new QVBoxLayout(photo);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(new OutdoorPhotoSection(
            [self = QPointer<ModuleAttachmentsSection>(this)](QString) {
                // The section's one button adds a picture as the photo source does.
                if (self)
                    async::spawn(self->_pick(QStringLiteral("gallery")), kTag);
            },
            false, false));
        column->addWidget(photo);
    }
    if (meeting) {
        column->addWidget(new _MeetingRecordButton([this] {
            async::spawn(showRecordSheet(this, _record.id), kTag);
        }));
    }

    _emptyText = new AppText(trip ? QStringLiteral("暂无现场照片 · 点上方「现场拍照」或拍文件留档")
                                  : QStringLiteral("暂无附件 · 拍照或导入文件挂到这条记录"),
        {12, 500}, paletteRole(&AppPalette::textTertiary));
    _emptyText->setObjectName(QStringLiteral("module-att-empty"));
    _emptyText->setAccessibleName(_emptyText->text());
    _emptyText->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(_emptyText);

    _grid = new AttachmentTileGrid;
    _grid->onTap = [this](const Attachment &a) { openAttachmentPreview(this, a); };
    _grid->onLongPress = [this](const Attachment &a) { async::spawn(_delete(a), kTag); };
    column->addWidget(_grid);

    _hint = cabinetLabel(QStringLiteral("点开预览 · 长按删除"), {11, 500}, paletteRole(&AppPalette::textTertiary),
        QStringLiteral("module-att-hint"));
    column->addWidget(_hint);

    setChild(inner);
    // Comes last, since it writes to the title, the empty text, the grid and the hint. It gives
    // the section its empty state until the watched list arrives.
    showAttachments({});
}

ModuleAttachmentsSection::~ModuleAttachmentsSection() = default;

void ModuleAttachmentsSection::showEvent(QShowEvent *event)
{
    GlassContainer::showEvent(event);
    bind();
}

void ModuleAttachmentsSection::bind()
{
    // The container is looked up from the widget, which has its place in the window by the time it
    // is shown but not yet in the constructor. If none is found, _bound stays false and the next
    // show tries again; once bound, later shows add no second watch.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // Without a value, as before the first load, the section shows as empty.
    _consumer.watch(moduleAttachmentsProvider(_record.id), [this](const state::AsyncValue<QList<Attachment>> &value) {
        showAttachments(value.valueOr({}));
    });
    _consumer.watch(authStateProvider, [this](const AuthState &s) { _grid->setToken(s.token); });
}

// Puts the whole section in step with the list: the empty text shows without attachments, the grid
// and its hint with them, never both sides together. For three attachments the heading ends in "3
// 份", greyed.
void ModuleAttachmentsSection::showAttachments(const QList<Attachment> &attachments)
{
    _attachments = attachments;
    const QString title = _record.module == WorkModule::trip ? QStringLiteral("现场照片与附件") : QStringLiteral("附件");
    const QString count = QString::number(attachments.size()) + QStringLiteral(" 份");
    _title->setSpans({{title, {}, 0}, {QStringLiteral("  "), {}, 0},
        {count, paletteRole(&AppPalette::textTertiary), 500}});
    _title->setAccessibleName(title + QStringLiteral("  ") + count);
    const bool empty = attachments.isEmpty();
    _emptyText->setVisible(empty);
    _grid->setVisible(!empty);
    _hint->setVisible(!empty);
    _grid->setAttachments(attachments);
}

QCoro::Task<> ModuleAttachmentsSection::_pick(QString source)
{
    // The picker can stay open for long, and the section may be deleted meanwhile. From the first
    // co_await on, the code uses these locals and no member; scope and db therefore have to
    // outlive the section.
    QPointer<ModuleAttachmentsSection> self(this);
    state::ProviderContainer *scope = &_consumer.container();
    AppDatabase *db = scope->read(dbProvider);
    const qint64 recordId = _record.id;
    const bool trip = _record.module == WorkModule::trip;
    try {
        plugins::PluginRegistry *registry = scope->read(engineContextProvider).plugins;
        plugins::FilePicker *files = registry ? registry->find<plugins::FilePicker>() : nullptr;
        plugins::ImagePicker *images = registry ? registry->find<plugins::ImagePicker>() : nullptr;
        // Thrown inside the try, so that a device without pickers ends in the same toast as a
        // failed insert.
        if (!files || !images)
            throw AppError(QStringLiteral("当前设备不支持选择文件"));
        auto picking = pickAttachment(*files, *images, source, std::nullopt, recordId);
        const std::optional<AttachmentPickResult> picked = co_await picking;
        // Nothing chosen is not an error: no row, no toast.
        if (!picked)
            co_return;
        // Goes on even when the section is gone by now: the picked file is still recorded, just
        // without a toast.
        auto inserting = db->taskDao().insertAttachment(picked->row);
        const qint64 id = co_await inserting;
        // The insert yields just the id, while the upload service takes the whole stored row, so
        // it is read back.
        auto reading = db->taskDao().getAttachment(id);
        const std::optional<Attachment> saved = co_await reading;
        // The upload is spawned, not awaited, so the toast does not wait for it. Without an upload
        // service the attachment simply stays stored.
        if (saved)
            if (std::shared_ptr<AttachmentUploadService> uploads = scope->read(attachmentUploadProvider))
                async::spawn(uploads->onAttachmentSaved(*saved), kTag);
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("添加失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    if (!self)
        co_return;
    const QString text = trip && source != QLatin1String("file")
        ? attachmentCollectionToastText(std::nullopt)
        : QStringLiteral("已添加附件（") + sourceLabel(source) + QStringLiteral("）");
    AppToast::show(self, text, {QStringLiteral("check_circle")});
}

QCoro::Task<> ModuleAttachmentsSection::_delete(Attachment attachment)
{
    QPointer<ModuleAttachmentsSection> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    // Without a dialog service nothing can be confirmed, so nothing is deleted.
    if (!dialogs)
        co_return;
    // Read before the dialog opens: once it is answered the section, and _consumer with it, may no
    // longer exist.
    AppDatabase *db = _consumer.container().read(dbProvider);
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除附件");
    request.message = QStringLiteral("删除「") + attachment.name + QStringLiteral("」？文件本体将一并移除。");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!yes)
        co_return;
    // A confirmed deletion is carried out even if the section has closed meanwhile; self matters
    // for the toast alone.
    try {
        auto deleting = db->taskDao().deleteAttachment(attachment.id);
        co_await deleting;
    } catch (...) {
        // The row stays, and so does its file.
        if (self)
            AppToast::show(self, QStringLiteral("删除失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    // Only once the row's deletion is stored does the file go.
    deleteAttachmentFile(attachment.path);
}
