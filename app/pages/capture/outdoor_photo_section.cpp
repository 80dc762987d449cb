/*
 * Draws the photo entry buttons of the capture page, the strip of staged attachments and the
 * full-window preview of one of them. A button click only passes a source string to the caller's
 * callback, and a remove badge only passes back an index, so the lists themselves stay with the
 * caller. The strip makes a tile per row. Building a tile reads at most the file's header, and its
 * first paint decodes the thumbnail. Both answers go into one process-wide cache keyed by the
 * file's path, size and time. Tapping a tile copies its row into a coroutine that shows the
 * preview through the dialog service.
 */
#include "pages/capture/outdoor_photo_section.h"

#include "core/logic/tasks/outdoor_photo.h"
#include "core/files/platform_fs_native.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/attachment_thumb.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QColor kGreenStart = argb(0xFF3FC973);
const QColor kGreenEnd = argb(0xFF1E9E4C);
const QColor kGalleryGreen = argb(0xFF30B15C);
// Fades the whole button while it is disabled. The paint events read isEnabled(), so
// OutdoorPhotoSection::setBusy needs to tell the buttons nothing more.
constexpr double kBusyOpacity = 0.55;

// The main pill: icon and label in white, "现场活动留档" at the right end, on the green gradient.
class MainPhotoButton final : public QAbstractButton
{
public:
    explicit MainPhotoButton(OutdoorPhotoEntry entry)
        : _entry(std::move(entry))
    {
        setObjectName(QStringLiteral("outdoor-photo-btn"));
        // paintEvent draws _entry.label itself, so text() is not what appears on screen. A label
        // that changes later has to be set in both places.
        setText(_entry.label);
        setAccessibleName(_entry.label + QStringLiteral(" · 现场活动留档"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(42);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {240, 42}; }
    // The smaller minimum lets the row squeeze the pill below its preferred 240; paintEvent then
    // shortens the label and keeps the tail text whole.
    QSize minimumSizeHint() const override { return {150, 42}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Disabled wins over pressed: a button disabled during a press shows 0.55, not 0.9.
        p.setOpacity(isEnabled() ? (isDown() ? 0.9 : 1.0) : kBusyOpacity);
        const QRectF r = QRectF(rect());
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, kGreenStart);
        g.setColorAt(1, kGreenEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor white(Qt::white);
        QFont tail = TextStyleSpec {11, 500}.font();
        const QFontMetricsF tm(tail);
        const QString tailText = QStringLiteral("现场活动留档");
        const double tailW = tm.horizontalAdvance(tailText);
        // The tail is measured and pinned 16 from the right edge before the label is laid out,
        // because the label gets only what the tail leaves.
        const QRectF tailBox(r.right() - 16 - tailW, r.top(), tailW, r.height());
        p.setFont(tail);
        p.setPen(withOpacity(white, 0.85));
        p.drawText(tailBox, Qt::AlignVCenter | Qt::AlignRight, tailText);
        MaterialIcons::paint(p, _entry.icon, QRectF(r.left() + 14, r.top(), 20, r.height()), 19, white);
        QFont label = TextStyleSpec {14, 700}.font();
        p.setFont(label);
        p.setPen(white);
        // With a width of 240 and a tail 66 wide, the tail starts at 240 - 16 - 66 = 158, so the
        // label starts at 40 and may take 158 - 8 - 40 = 110. The clamp to 0 keeps the width from
        // going negative when the tail needs nearly the whole button.
        const QRectF labelBox(r.left() + 40, r.top(), std::max(0.0, tailBox.left() - 8 - (r.left() + 40)), r.height());
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(label).elidedText(_entry.label, Qt::ElideRight, labelBox.width()));
    }

private:
    OutdoorPhotoEntry _entry;
};

// The round gallery button beside the main one, offered only where the platform has a camera.
class GalleryPhotoButton final : public QAbstractButton
{
public:
    GalleryPhotoButton()
    {
        setObjectName(QStringLiteral("outdoor-photo-gallery"));
        setAccessibleName(QStringLiteral("从相册选择"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : kBusyOpacity);
        // Half a pixel in on each side keeps the 1-wide outline whole: the circle's edge runs from
        // 0.5 to 41.5 and its stroke fills 0 to 42, where without the inset the outer half would
        // be cut off.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(kGalleryGreen, 0.45), 1));
        p.setBrush(withOpacity(kGalleryGreen, 0.12));
        p.drawEllipse(r);
        MaterialIcons::paint(p, QStringLiteral("photo_library"), r, 20, kGalleryGreen);
    }
};

// One staged tile with its remove badge over the top-right corner, 5 beyond the tile's edges.
class StagedTile final : public QWidget
{
public:
    static constexpr int kOut = 5;
    static constexpr int kBadge = 15;

    // The index is fixed when the tile is built, so it matches the caller's list only until that
    // list changes. After a removal the strip has to be built anew, or later tiles would report
    // the wrong position.
    StagedTile(int index, AttachmentsCompanion row, std::function<void(int)> onRemove)
        : _row(std::move(row))
        , _isPicture(stagedRowIsPicture(_row))
    {
        const int tile = OutdoorStagedPhotoStrip::kTile;
        // The extra 5 is added only at the top and the right. The thumbnail therefore sits at (0,
        // 5), and the 15-wide badge starts 10 inside the tile's right edge and ends 5 beyond it.
        setFixedSize(tile + kOut, tile + kOut);
        setAttribute(Qt::WA_TranslucentBackground);
        const QString name = _row.name.present() ? _row.name.value() : QString();
        _thumb = new TileFace(this);
        _thumb->setObjectName(QStringLiteral("outdoor-staged-thumb-") + QString::number(index));
        _thumb->setAccessibleName(name.isEmpty() ? QStringLiteral("文件") : name);
        _thumb->setGeometry(0, kOut, tile, tile);
        connect(_thumb, &QAbstractButton::clicked, this, [this] {
            // The strip may be rebuilt while the preview is open; the row travels by value.
            showPreview(this, _row);
        });
        auto *badge = new RemoveBadge(this);
        badge->setObjectName(QStringLiteral("outdoor-staged-remove-") + QString::number(index));
        badge->setAccessibleName(QStringLiteral("移除 ") + (name.isEmpty() ? QStringLiteral("文件") : name));
        badge->setGeometry(tile + kOut - kBadge, 0, kBadge, kBadge);
        // Told after the tap has finished: the caller rebuilds the strip, which deletes this tile.
        connect(badge, &QAbstractButton::clicked, this, [onRemove = std::move(onRemove), index] {
            // The receiver is qApp and not the tile, because Qt drops a queued call whose receiver
            // has been destroyed. The inner lambda holds its own copies of onRemove and the index,
            // so it needs nothing from the tile when it runs.
            if (onRemove)
                QMetaObject::invokeMethod(
                    qApp, [onRemove, index] { onRemove(index); }, Qt::QueuedConnection);
        });
    }

    // Static, so that nothing of the tile is used beyond the context pointer and the copied row.
    // The click handler cannot await, so the coroutine is handed to async::spawn.
    static void showPreview(QWidget *context, AttachmentsCompanion row)
    {
        async::spawn(showStagedPhotoPreview(context, std::move(row)), QStringLiteral("[outdoor-photo]"));
    }

    bool isPicture() const { return _isPicture; }
    const AttachmentsCompanion &row() const { return _row; }

private:
    class TileFace final : public QAbstractButton
    {
    public:
        explicit TileFace(StagedTile *tile)
            : QAbstractButton(tile)
            , _tile(tile)
        {
            setCursor(Qt::PointingHandCursor);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppPalette &palette = PaletteContextExt::palette(this);
            const QRectF r = QRectF(rect());
            QPainterPath clip;
            clip.addRoundedRect(r, 7, 7);
            std::optional<QPixmap> pix;
            // isPicture() is true only for a row with a non-empty path, which is what allows
            // path.value() here. A file whose header reads well but whose pixels do not decode
            // gives no pixmap and gets the file face below.
            if (_tile->isPicture())
                pix = stagedThumbnail(_tile->row().path.value(), devicePixelRatioF());
            if (pix) {
                p.setClipPath(clip);
                // The pixmap is sized in device pixels and carries no pixel ratio of its own, so
                // the source rectangle is given in full. At a ratio of 2, a pixmap twice the
                // tile's side is drawn into the tile's logical rectangle and stays sharp.
                p.drawPixmap(r, *pix, QRectF(QPointF(0, 0), QSizeF(pix->size())));
                return;
            }
            p.setPen(QPen(palette.hairline, 1));
            p.setBrush(palette.subtleFill);
            p.drawPath(clip);
            MaterialIcons::paint(p, QStringLiteral("insert_drive_file"), r, 18, palette.textTertiary);
        }

    private:
        // The tile is also this button's parent, so the pointer stays valid for as long as the
        // button exists.
        StagedTile *_tile;
    };

    class RemoveBadge final : public QAbstractButton
    {
    public:
        using QAbstractButton::QAbstractButton;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 190));
            p.drawEllipse(r);
            MaterialIcons::paint(p, QStringLiteral("close"), r, 11, QColor(Qt::white));
        }
    };

    // Must stay declared before _isPicture, whose initializer reads it: members are initialized in
    // the order of declaration, whatever order the constructor lists.
    AttachmentsCompanion _row;
    bool _isPicture;
    TileFace *_thumb;
};

// Thumbnails and picture tests by file (see fileKey).
struct ThumbCache
{
    // Each pixmap is inserted at the default cost of 1, so the limit means 256 thumbnails, with
    // the least recently used dropped first. The cache owns the pixmaps it holds.
    QCache<QString, QPixmap> pixmaps {256};
    // Holds negative answers too, so a file that is no picture is not opened again each time the
    // strip is rebuilt.
    QHash<QString, bool> pictures;
};
// Built on first use. It has no lock and holds QPixmaps, so use it from the GUI thread only.
ThumbCache &thumbCache()
{
    static ThumbCache cache;
    return cache;
}

// The preview dialog: the picture fitted and zoomable, or the file form, with the close button.
class StagedPreviewFrame final : public QWidget
{
public:
    explicit StagedPreviewFrame(const AttachmentsCompanion &row)
    {
        setObjectName(QStringLiteral("staged-preview"));
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const QString name = row.name.present() && !row.name.value().isEmpty() ? row.name.value() : QStringLiteral("文件");
        setAccessibleName(name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // Stays empty when the row is not marked as an image, has no path or cannot be loaded, and
        // all three cases lead to the file form. Exactly one of _view and _fileIcon is set
        // afterwards, and paintEvent relies on that to know which form it is in.
        std::optional<QImage> image;
        if (row.isImage.present() && row.isImage.value() && row.path.present())
            image = attachmentImageProvider(row.path.value());
        if (image) {
            _view = new AttachmentZoomView(std::move(image), QStringLiteral("insert_drive_file"));
            _view->setObjectName(QStringLiteral("staged-preview-image"));
            _view->setAccessibleName(name);
            _view->installEventFilter(this);
            column->addWidget(_view);
        } else {
            column->addStretch(1);
            // Only reserves room in the column. The plain widget paints nothing, and the frame's
            // paintEvent draws the glyph, 64 in size, at the place the layout gave this 72 by 72
            // box.
            auto *icon = new QWidget;
            icon->setFixedSize(72, 72);
            icon->setObjectName(QStringLiteral("staged-preview-file-icon"));
            icon->installEventFilter(this);
            _fileIcon = icon;
            column->addWidget(icon, 0, Qt::AlignHCenter);
            column->addSpacing(12);
            auto *title = new AppText(name, {15, 600}, fixedColor(0xFFFFFFFF));
            title->setObjectName(QStringLiteral("staged-preview-name"));
            title->setAccessibleName(name);
            title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            title->setOverflow(AppText::Overflow::Wrap);
            title->setMaximumHeight(46); // two lines at most
            title->setContentsMargins(32, 0, 32, 0);
            column->addWidget(title);
            column->addSpacing(6);
            const QString hint = QStringLiteral("非图片文件 · 保存记录后进附件区管理");
            auto *sub = new AppText(hint, {12, 400}, fixedColor(0xB3FFFFFF));
            sub->setObjectName(QStringLiteral("staged-preview-hint"));
            sub->setAccessibleName(hint);
            sub->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            column->addWidget(sub);
            column->addStretch(1);
        }
        // Kept out of the column so that it floats over the content; resizeEvent places it. It
        // must exist before the frame is first resized, since that handler uses it unchecked.
        _close = new taskedit::IconButton(QStringLiteral("close"), QStringLiteral("关闭"), 36, 22, this);
        _close->setObjectName(QStringLiteral("staged-preview-close"));
        connect(_close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    }

    // The whole window, whatever its wrapped texts would ask for.
    QSize sizeHint() const override
    {
        if (ui::Navigator *nav = ui::Navigator::of(this))
            return nav->size();
        // Used while the frame is not yet under a navigator, as is the case right after
        // construction.
        return {390, 844};
    }
    // The wrapping title can make the column's height depend on its width. Reporting false keeps a
    // parent layout on sizeHint() instead of asking the column for a height.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool event(QEvent *event) override
    {
        // sizeHint() finds the navigator through the parent chain, so a hint taken before the
        // frame was placed is out of date and has to be asked for again.
        if (event->type() == QEvent::ParentChange)
            updateGeometry();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // fromRgba keeps the alpha byte, where the QColor constructor taking a QRgb would ignore
        // it: 0xF2 is 242 of 255, so about 5% of the page shows through.
        p.fillRect(rect(), QColor::fromRgba(0xF20A0D10));
        if (_fileIcon) {
            p.setRenderHint(QPainter::Antialiasing);
            // geometry() is in the parent's coordinates, and the icon box is a direct child of the
            // frame, so the rectangle can be used here unconverted.
            MaterialIcons::paint(p, QStringLiteral("insert_drive_file"), QRectF(_fileIcon->geometry()), 64,
                withOpacity(QColor(Qt::white), 0.7));
        }
    }
    void resizeEvent(QResizeEvent *) override
    {
        // 8 below the top edge and 10 from the right edge (the window has no safe-area inset here).
        _close->move(width() - 10 - _close->width(), 8);
        _close->raise();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        _pressAt = event->position();
        _pressed = true;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Tells a tap from a drag by the sum of both distances: 5 across and 2 down make 7 and
        // close the preview, 4 and 4 make 8 and do not. _pressed makes sure that the press was
        // seen here as well.
        if (_pressed && (event->position() - _pressAt).manhattanLength() < 8)
            ui::closeEnclosingRoute(this);
        _pressed = false;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A tap on the picture closes too; a drag pans it and a wheel zooms it.
        if (watched == _view || watched == _fileIcon) {
            if (event->type() == QEvent::MouseButtonPress) {
                _pressAt = static_cast<QMouseEvent *>(event)->position();
                _pressed = true;
            } else if (event->type() == QEvent::MouseButtonRelease) {
                const QPointF at = static_cast<QMouseEvent *>(event)->position();
                if (_pressed && (at - _pressAt).manhattanLength() < 8) {
                    _pressed = false;
                    ui::closeEnclosingRoute(this);
                    return true;
                }
                _pressed = false;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    AttachmentZoomView *_view = nullptr;
    QWidget *_fileIcon = nullptr;
    taskedit::IconButton *_close = nullptr;
    QPointF _pressAt;
    bool _pressed = false;
};

} // namespace

// ---- the section ---------------------------------------------------------------------------------

OutdoorPhotoSection::OutdoorPhotoSection(
    std::function<void(QString source)> onPick, bool galleryAllowed, bool busy, QWidget *parent)
    : QWidget(parent)
    , _onPick(std::move(onPick))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const OutdoorPhotoEntry entry = outdoorPhotoPrimaryEntry();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *main = new MainPhotoButton(entry);
    // The source string is captured on its own, so the handler does not depend on the local entry.
    // _busy and _onPick are read at the time of the click, and an empty callback makes the click
    // do nothing.
    connect(main, &QAbstractButton::clicked, this, [this, source = entry.source] {
        if (!_busy && _onPick)
            _onPick(source);
    });
    row->addWidget(main, 1);
    _buttons.append(main);
    // Both must agree: the entry says whether a second button makes sense, and the caller may
    // still rule it out.
    if (entry.showGalleryButton && galleryAllowed) {
        auto *gallery = new GalleryPhotoButton;
        connect(gallery, &QAbstractButton::clicked, this, [this] {
            if (!_busy && _onPick)
                _onPick(QStringLiteral("gallery"));
        });
        row->addWidget(gallery);
        _buttons.append(gallery);
    }
    // Comes last because setBusy walks _buttons; called earlier, it would leave the buttons added
    // afterwards enabled.
    setBusy(busy);
}

void OutdoorPhotoSection::setBusy(bool busy)
{
    // The click handlers check this flag as well as relying on the disabled state, so both are set
    // together here.
    _busy = busy;
    for (QAbstractButton *b : std::as_const(_buttons)) {
        b->setEnabled(!busy);
        b->update();
    }
}

// ---- the strip -----------------------------------------------------------------------------------

namespace {

// The file's identity for the caches: its path, size and time, so a file written anew under the
// same path is looked at again.
QString fileKey(const QFileInfo &info)
{
    // A file /tmp/a.jpg of 2048 bytes gives "/tmp/a.jpg|2048|" followed by its modification time
    // in milliseconds. Entries under an older key are never matched again once the size or time
    // has changed.
    return info.filePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

bool stagedRowIsPicture(const AttachmentsCompanion &row)
{
    // Each present() is tested before its value() is read. The row's own isImage mark is necessary
    // but not enough, since the file's header has the last word below.
    if (!row.isImage.present() || !row.isImage.value() || !row.path.present() || row.path.value().isEmpty())
        return false;
    const QFileInfo info(row.path.value());
    // A missing file or a directory is answered without being remembered, so a file that appears
    // later under this path is still examined.
    if (!info.isFile())
        return false;
    const QString key = fileKey(info);
    auto &known = thumbCache().pictures;
    if (auto hit = known.constFind(key); hit != known.cend())
        return *hit;
    // The header tells whether the file is a picture; the pixels wait for the first paint.
    QImageReader reader(info.filePath());
    const bool picture = reader.canRead();
    known.insert(key, picture);
    return picture;
}

std::optional<QPixmap> stagedThumbnail(const QString &path, double devicePixelRatio)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // Rounded up, so that at a fractional pixel ratio the pixmap is never smaller than the area it
    // has to cover.
    const int side = int(std::ceil(OutdoorStagedPhotoStrip::kTile * devicePixelRatio));
    // The side is part of the key, so a tile moved to a screen with another pixel ratio gets a
    // thumbnail of its own instead of a stretched one.
    const QString key = fileKey(info) + QLatin1Char('|') + QString::number(side);
    // The pointer belongs to the cache and a later insert may delete its target, so the caller
    // gets a copy, which is cheap because QPixmap shares its data.
    if (QPixmap *hit = thumbCache().pixmaps.object(key))
        return *hit;
    QImageReader reader(path);
    // Turns the photo as its orientation data asks, during read(). size() and setScaledSize()
    // still work on the unturned picture, but the target is a square and the shorter side is
    // fitted to it, so a quarter turn changes nothing: for a side of 100, 133 by 100 simply
    // becomes 100 by 133.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Some formats cannot tell their size before decoding. Those are read in full and brought down
    // by the scaling after read().
    if (full.isValid() && !full.isEmpty()) {
        // Decoding straight at tile size keeps a 12-megapixel photo cheap (JPEG scales while decoding).
        const QSize scaled = full.scaled(side, side, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    // A failed decode is not cached, so the next paint tries again.
    if (image.isNull())
        return std::nullopt;
    // Does the real work for pictures read at full size and evens out a decoder that did not hit
    // the requested size exactly. The shorter side equals side afterwards, which the crop needs.
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the middle square: a picture of 4000 by 3000 at a side of 100 was scaled to 133 by 100,
    // so the crop starts at x = 33 / 2 = 16 and y = 0.
    const QRect crop((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    QPixmap pix = QPixmap::fromImage(image.copy(crop));
    // The cache takes ownership of the new object, while pix is a separate handle to the same data
    // and stays valid whatever the cache evicts.
    thumbCache().pixmaps.insert(key, new QPixmap(pix));
    return pix;
}

OutdoorStagedPhotoStrip::OutdoorStagedPhotoStrip(
    const QList<AttachmentsCompanion> &rows, std::function<void(int index)> onRemove, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("outdoor-staged-strip"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Each cell holds the tile and the 5 its badge reaches beyond it, so 1 between cells keeps the
    // tiles 6 apart.
    auto *flow = new taskedit::FlowLayout(this, 6 - StagedTile::kOut, 6 - StagedTile::kOut);
    flow->setContentsMargins(0, 0, 0, 0);
    // The position in rows becomes the tile's index, and each tile holds its own copy of its row
    // and of the callback. The strip does not follow later changes to the list.
    for (int i = 0; i < rows.size(); ++i)
        flow->addWidget(new StagedTile(i, rows[i], onRemove));
}

// ---- the preview ---------------------------------------------------------------------------------

QCoro::Task<> showStagedPhotoPreview(QWidget *context, AttachmentsCompanion row)
{
    // With no context widget or no dialog service the coroutine ends at once and nothing is shown.
    // The context is not touched after this lookup, so it may go away while the preview is open.
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::DialogOptions options;
    options.modal.objectName = kStagedPreviewName;
    // The frame paints the near-black barrier itself, edge to edge.
    options.modal.barrierColor = Qt::transparent;
    options.insets = QMargins(0, 0, 0, 0);
    // The builder captures its own copy of the row, so it does not depend on when the service
    // calls it. The frame is created without a parent.
    auto showing = dialogs->showDialog(
        kStagedPreviewName, [row]() -> QWidget * { return new StagedPreviewFrame(row); }, options);
    co_await showing;
}

// ---- text recognition ----------------------------------------------------------------------------

QCoro::Task<> showOcrCaptureFlow(
    QWidget *context, std::optional<qint64>, std::optional<QString>, std::optional<qint64>)
{
    // The three trailing parameters are unnamed because nothing here uses them: this flow only
    // tells the user that text recognition is not supported on this platform.
    AppToast::show(context, QStringLiteral("当前平台不支持文字识别"), {QStringLiteral("info_outline")});
    // Nothing is awaited, so this statement is what makes the function a coroutine and lets it
    // return a QCoro::Task. Such a task starts running when called, so the toast is requested
    // before the caller gets the task back.
    co_return;
}
