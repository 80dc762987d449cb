/*
 * Shows one attachment on a dark page whose body is either a picture viewer or a file note.
 * rebuild() picks the body from the attachment and the current token, first in the constructor and
 * again when the watched sign-in state brings another token. The page owns the matrix and the
 * quarter turns; the viewer turns gestures into new matrices, hands them to setMatrix() and reads
 * them back when it paints. Fetching, deleting and opening are coroutines that test a QPointer
 * before touching the page after a wait, since it may have been closed meanwhile.
 */
#include "pages/widgets/attachments/attachment_preview_page.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/files/owned_folders.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/network/http_client.h"
#include "core/upload/attachment_upload.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/file_opener_providers.h"
#include "providers/network_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigator.h"

#include <QFileInfo>
#include <QFile>
#include <QGesture>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[attachment-preview]");

// The viewer is a dark room whatever the theme: near-black ground, white text and icons.
QColor groundColour()
{
    // The alpha is 0.96 × 255 = 244.8, cut to 244, so the ground is not quite opaque.
    return QColor(0x0B, 0x0D, 0x12, int(255 * 0.96));
}
QColor inkColour(double opacity = 1)
{
    return withOpacity(QColor(Qt::white), opacity);
}

// A round icon button of the top bar.
class BarButton : public QWidget
{
public:
    BarButton(QString icon, QString label, std::function<void()> onTap)
        : _icon(std::move(icon))
        , _onTap(std::move(onTap))
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setToolTip(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 9 px inset leaves 40 − 18 = 22 px, the icon size passed beside it.
        MaterialIcons::paint(p, _icon, QRectF(rect()).adjusted(9, 9, -9, -9), 22, inkColour(0.92));
    }
    // Accepting the left press is what brings the matching release here; any other button goes on
    // to the parent widget.
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Letting go outside the button cancels the tap. Nothing follows the callback, which may
        // close the page this button sits on.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _icon;
    std::function<void()> _onTap;
};

class BigFileIcon : public QWidget
{
public:
    BigFileIcon()
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(p, QStringLiteral("insert_drive_file"), QRectF(rect()), 64, inkColour(0.8));
    }
};

// The text button under the note: icon and label in white.
class CloudButton : public QWidget
{
public:
    CloudButton(QString text, std::function<void()> onTap)
        : _text(std::move(text))
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_text);
        // This must be the font paintEvent uses, or the fixed width no longer fits the label. The
        // 44 px are 34 before the text and 10 after it: a label 80 px wide gives a button of 124.
        const QFontMetrics fm(appfonts::textFont(13, 600));
        setFixedSize(fm.horizontalAdvance(_text) + 44, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        MaterialIcons::paint(p, QStringLiteral("open_in_new"), QRectF(10, 9, 18, 18), 17, inkColour(0.92));
        p.setPen(inkColour(0.92));
        p.setFont(appfonts::textFont(13, 600));
        p.drawText(QRectF(34, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _text;
    std::function<void()> _onTap;
};

} // namespace

// Example: a tap at (100, 40) on an unzoomed picture gives the translation (100 − 250, 40 − 100) =
// (−150, −60), and 2.5 × 100 − 150 = 100 puts the point back under the finger.
QTransform m24ZoomToMatrix(QPointF scenePoint, QPointF localPoint)
{
    const double s = AttachmentPreviewPage::kDoubleTapScale;
    // p ↦ s·p + (local − s·scene): the scene point lands on the local point.
    return QTransform(s, 0, 0, s, localPoint.x() - s * scenePoint.x(), localPoint.y() - s * scenePoint.y());
}

// Measures the length of each row of the linear part, so the translation plays no role. The
// identity gives 1 and a 2.5 times zoom gives 2.5, wherever the picture has been panned.
double matrixMaxScale(const QTransform &m)
{
    return std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

// The local file wins over the server copy, and the last note is left for an attachment with
// neither. The remote address alone decides the second note; whether it can be opened now is up to
// cloudOpenable().
QString attachmentFileNote(const Attachment &attachment)
{
    // A stored path whose file is gone (a row synced from another device, a file deleted since) is
    // no local copy: naming it would send the user to look for nothing.
    if (!attachment.path.isEmpty() && QFileInfo(attachment.path).isFile())
        return QStringLiteral("非图片文件 · 已存本地\n") + attachment.path;
    if (!attachment.remoteUrl.value_or(QString()).isEmpty())
        return QStringLiteral("非图片文件 · 云端副本（其他设备可见）");
    return QStringLiteral("仅存在于原设备（未上传云端，其他设备不可见）");
}

// ---- page ------------------------------------------------------------------------------------

AttachmentPreviewPage::AttachmentPreviewPage(Attachment attachment, QWidget *parent)
    : QWidget(parent)
    , _attachment(std::move(attachment))
{
    setObjectName(QStringLiteral("attachment-preview-page"));
    setAccessibleName(_attachment.name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("m24-top-bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(2);
    auto *back = new BarButton(QStringLiteral("arrow_back"), QStringLiteral("返回"), [this] {
        if (ui::Navigator *nav = ui::Navigator::of(this))
            nav->pop();
    });
    back->setObjectName(QStringLiteral("m24-back-btn"));
    row->addWidget(back);
    auto *title = new AppText(_attachment.name, {15, 700}, [](const AppPalette &) { return inkColour(); });
    title->setObjectName(QStringLiteral("m24-title"));
    title->setAccessibleName(_attachment.name);
    title->setOverflow(AppText::Overflow::Ellipsis);
    // With the width hint ignored and the stretch below, a long name is cut with an ellipsis
    // instead of pushing the buttons out of the bar.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    _rotate = new BarButton(QStringLiteral("rotate_right"), QStringLiteral("旋转 90°"), [this] { rotate(); });
    _rotate->setObjectName(QStringLiteral("m24-rotate-btn"));
    row->addWidget(_rotate);
    auto *remove = new BarButton(QStringLiteral("delete_outline"), QStringLiteral("删除"),
        [this] { async::spawn(deleteAttachment(), kTag); });
    remove->setObjectName(QStringLiteral("m24-delete-btn"));
    row->addWidget(remove);
    column->addWidget(bar);

    auto *bodyHost = new QWidget;
    _bodyBox = new QVBoxLayout(bodyHost);
    _bodyBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bodyHost, 1);
    // Must come last, as rebuild() uses _rotate and _bodyBox. No token is known yet, so this first
    // body is chosen without one and bind() may replace it.
    rebuild();
}

AttachmentPreviewPage::~AttachmentPreviewPage() = default;

void AttachmentPreviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void AttachmentPreviewPage::bind()
{
    // A widget can be shown many times; the flag keeps a second watcher from being added.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(authStateProvider, [this](const AuthState &auth) {
        // The first state always passes, even one without a token, which would otherwise equal the
        // initial empty _token. Later states count only when the token differs, so other changes
        // of the sign-in state cost no rebuild.
        if (_tokenKnown && auth.token == _token)
            return;
        _tokenKnown = true;
        _token = auth.token;
        rebuild();
    });
}

void AttachmentPreviewPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), groundColour());
}

// Gives the stored address when the server copy can be asked for right now: there is an address, a
// non-empty token, and attachmentRemoteImageUrl accepts the pair. rebuild() uses it to decide on
// the button, openCloudCopy() to get the address.
std::optional<QString> AttachmentPreviewPage::cloudOpenable() const
{
    const QString remote = _attachment.remoteUrl.value_or(QString());
    if (remote.isEmpty() || !_token || _token->isEmpty())
        return std::nullopt;
    // The built address serves only as a test; openCloudCopy() sends the stored one and passes the
    // token as a parameter.
    if (!attachmentRemoteImageUrl(remote, *_token))
        return std::nullopt;
    return remote;
}

// Replaces the body when what it should show has changed, and otherwise returns with the old one
// untouched. An image attachment without a source to display gets the file body too.
void AttachmentPreviewPage::rebuild()
{
    std::optional<AttachmentImageSource> source;
    if (_attachment.isImage)
        source = attachmentDisplayImage(_attachment, _token.value_or(QString()));
    const bool imageMode = source.has_value();
    // The same picture stays on screen (and keeps its zoom) when a new token changes nothing of it.
    QString shape;
    // The remote key holds the whole address, so an address that changes with the token starts a
    // new fetch, while a local picture keeps the same key under any token. For files, "file:cloud"
    // differs from "file" so that the button appears or goes as the copy becomes openable or not.
    if (imageMode)
        shape = source->local ? QStringLiteral("local") : QStringLiteral("remote:") + source->remote->toString();
    else
        shape = cloudOpenable() ? QStringLiteral("file:cloud") : QStringLiteral("file");
    if (_body && shape == _shape)
        return;
    _shape = shape;
    _imageMode = imageMode;
    _rotate->setVisible(imageMode);
    if (_body) {
        // Leaving the parent takes the old body out of the layout at once. The deletion waits for
        // the event loop, so a handler of that body that is still running does not lose its
        // object.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
        _body = nullptr;
    }
    if (imageMode) {
        // The new viewer starts with the zoom and turns of the page, as those are not reset here.
        auto *viewer = new AttachmentPreviewViewer(this);
        viewer->setObjectName(QStringLiteral("m24-image-viewer"));
        viewer->setAccessibleName(_attachment.name);
        _viewer = viewer;
        if (source->local) {
            _image = source->local;
            viewer->setImage(_image, QString());
        } else {
            _image.reset();
            viewer->setImage(std::nullopt, QStringLiteral("加载中…"));
            // Set before the coroutine starts, which compares its own address with this one when
            // the answer comes.
            _fetching = source->remote;
            async::spawn(fetchRemoteImage(*source->remote), kTag);
        }
        _body = viewer;
        _bodyBox->addWidget(viewer);
        return;
    }
    auto *file = new QWidget;
    file->setObjectName(QStringLiteral("m24-file-body"));
    auto *column = new QVBoxLayout(file);
    column->setContentsMargins(28, 24, 28, 48);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new BigFileIcon;
    icon->setAccessibleName(QStringLiteral("文件"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *name = new AppText(_attachment.name, {15, 600}, [](const AppPalette &) { return inkColour(); });
    name->setObjectName(QStringLiteral("m24-file-name"));
    name->setAccessibleName(_attachment.name);
    name->setOverflow(AppText::Overflow::Wrap);
    name->setAlignment(Qt::AlignHCenter);
    // Leaves room for two lines and 2 px more: a line spacing of 18 gives 38. A longer name does
    // not push the note down further.
    name->setMaximumHeight(int(QFontMetricsF(appfonts::textFont(15, 600)).lineSpacing() * 2 + 2));
    column->addWidget(name);
    const QString noteText = attachmentFileNote(_attachment);
    auto *note = new AppText(noteText, {12, 500, 0, 1.4}, [](const AppPalette &) { return inkColour(0.5); });
    note->setObjectName(QStringLiteral("m24-file-note"));
    note->setAccessibleName(noteText);
    note->setOverflow(AppText::Overflow::Wrap);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    if (cloudOpenable()) {
        auto *open = new CloudButton(QStringLiteral("打开云端副本"), [this] { async::spawn(openCloudCopy(), kTag); });
        open->setObjectName(QStringLiteral("m24-cloud-open"));
        column->addWidget(open, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    _image.reset();
    _body = file;
    _bodyBox->addWidget(file);
}

// Loads the server's picture and hands it to the viewer, or the failure text in its place. The
// address comes by value because the frame outlives the caller's reference; it only identifies the
// fetch, while the request itself is built from the stored address and the token.
QCoro::Task<> AttachmentPreviewPage::fetchRemoteImage(QUrl url)
{
    QPointer<AttachmentPreviewPage> self(this);
    std::shared_ptr<HttpClient> client = state::containerOf(this).read(httpClientProvider);
    // Copied before the wait, after which the page and its token may be gone.
    const QString token = _token.value_or(QString());
    std::optional<QImage> image;
    try {
        // Thrown inside the try so that a missing client ends like a failed request, with the
        // failure text in the viewer.
        if (!client)
            throw AppError(QStringLiteral("网络不可用"));
        auto getting = client->get(_attachment.remoteUrl.value_or(QString()), {{QStringLiteral("token"), token}});
        const HttpReply reply = co_await getting;
        QImage decoded = QImage::fromData(reply.raw);
        // Bytes that do not decode leave the picture empty, which counts as a failure below.
        if (!decoded.isNull())
            image = std::move(decoded);
    } catch (...) {
        // The address is not logged: it carries the token.
        qDebug().noquote() << kTag << "remote picture not loaded:" << errorMessage(std::current_exception());
    }
    // Drops the answer when the page is closed or has since begun to fetch another address, so an
    // old picture cannot overwrite a newer one.
    if (!self || self->_fetching != url)
        co_return;
    self->_image = image;
    // The viewer may have been replaced by a file body during the wait; its QPointer is then null
    // once it is deleted.
    if (self->_viewer)
        self->_viewer->setImage(image, image ? QString() : QStringLiteral("图片加载失败"));
}

// The single way the matrix changes. It takes the value as given, so limits on the scale are the
// caller's work, as zoomAt() does; the viewer reads the matrix while painting and needs only a
// repaint.
void AttachmentPreviewPage::setMatrix(const QTransform &matrix)
{
    _matrix = matrix;
    if (_viewer)
        _viewer->update();
}

void AttachmentPreviewPage::onDoubleTap(QPointF localPos)
{
    // The margin above 1 absorbs rounding left by earlier zooming, so a picture that looks
    // unzoomed is zoomed in and not reset.
    if (matrixMaxScale(_matrix) > 1.01) {
        setMatrix(QTransform());
        return;
    }
    // Takes the tap back through the current matrix to the picture's own coordinates; with the
    // identity both points are the same.
    const QPointF scene = _matrix.inverted().map(localPos);
    setMatrix(m24ZoomToMatrix(scene, localPos));
}

void AttachmentPreviewPage::rotate()
{
    // Runs 0, 1, 2, 3 and back to 0.
    _quarterTurns = (_quarterTurns + 1) % 4;
    // A quarter turn changes the fitted box, so an old pan would point at another part of the
    // picture. This call also triggers the repaint that shows the turn.
    setMatrix(QTransform());
}

// Asks, deletes the row, removes the stage binding, then the file, and closes the page. Once
// confirmed, the deletion runs on even if the page is closed, working from the copies taken before
// the first wait.
QCoro::Task<> AttachmentPreviewPage::deleteAttachment()
{
    // The flag is shared with openCloudCopy(), so neither starts while the other is under way.
    if (_busy)
        co_return;
    QPointer<AttachmentPreviewPage> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const Attachment attachment = _attachment;
    // Asked as the task detail asks: the page is one tap from destroying the file.
    ui::ConfirmRequest request;
    request.title = deleteQuestionTitle;
    request.message = QStringLiteral("删除「") + attachment.name + QStringLiteral("」？文件本体将一并移除。");
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    // Set before the question is shown, so a second tap cannot stack another dialog.
    _busy = true;
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (self)
        self->_busy = false;
    if (!yes)
        co_return;
    // Taken again for the database work; there is no wait between the release above and this line,
    // so nothing can slip in.
    if (self)
        self->_busy = true;
    try {
        auto deleting = db->taskDao().deleteAttachment(attachment.id);
        co_await deleting;
        // Only an attachment that belongs to a task can have a stage binding. The record that
        // comes back is passed on through the container, so the stage state in memory follows the
        // database.
        if (attachment.taskId) {
            const QString key = taskKeyOf(*attachment.taskId);
            auto unbinding = removeAttachmentBinding(*db, key, attachment.id);
            const std::optional<TaskStageRecord> record = co_await unbinding;
            applyStageRecord(*ref, key, record);
        }
    } catch (...) {
        // Releasing the flag lets the user try again; with the page gone there is nowhere to show
        // the message.
        if (self) {
            self->_busy = false;
            AppToast::show(self, QStringLiteral("删除失败：") + errorMessage(std::current_exception()),
                {QStringLiteral("error")});
        }
        co_return;
    }
    // The file goes last: an error in the steps above returns before this line and leaves it on
    // disk.
    if (!attachment.path.isEmpty())
        deleteAttachmentFile(attachment.path);
    if (!self)
        co_return;
    self->_busy = false;
    ui::closeEnclosingRoute(self);
}

// Downloads the server copy into a file of the program's own folder and gives that path to the
// system. Every failure inside the try ends as one text in failure, shown as a toast if the page
// is still there.
QCoro::Task<> AttachmentPreviewPage::openCloudCopy()
{
    const std::optional<QString> remote = cloudOpenable();
    if (!remote || _busy)
        co_return;
    QPointer<AttachmentPreviewPage> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    std::shared_ptr<HttpClient> client = ref->read(httpClientProvider);
    std::shared_ptr<OwnedFileOpener> opener = ref->read(ownedFileOpenerProvider);
    const QString token = _token.value_or(QString());
    _busy = true;
    QString failure;
    try {
        // Checked before the request, so an unsupported type costs no download.
        const std::optional<QString> ext = uploadableExtOf(*remote);
        if (!ext)
            throw AppError(QStringLiteral("文件类型不支持"));
        if (!client || !opener)
            throw AppError(QStringLiteral("当前设备不支持打开文件"));
        // Through the server client, so the token stays inside the program; the copy gets a name
        // of our own in a folder of our own.
        auto getting = client->get(*remote, {{QStringLiteral("token"), token}});
        const HttpReply reply = co_await getting;
        const QString path = ownedfs::createUniqueFile(ownedfs::cloudCopiesDir(), QStringLiteral("cloud-"),
            QString::number(async::Clock::current().nowMs()), QLatin1Char('.') + *ext);
        QFile out(path);
        // An incomplete write removes the file, so the system is not given a truncated copy.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(reply.raw) != reply.raw.size()) {
            out.remove();
            throw AppError(QStringLiteral("无法写入文件"));
        }
        // Closing flushes the buffered bytes, which must be on disk before another program reads
        // the path.
        out.close();
        auto opening = opener->open(path);
        const bool opened = co_await opening;
        if (!opened)
            throw AppError(QStringLiteral("系统未能打开该文件"));
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    // The file has already been handed over by now; a closed page only loses the message.
    if (!self)
        co_return;
    self->_busy = false;
    if (!failure.isEmpty())
        AppToast::show(self, QStringLiteral("打开失败：") + failure, {QStringLiteral("error")});
}

// ---- viewer ----------------------------------------------------------------------------------

AttachmentPreviewViewer::AttachmentPreviewViewer(AttachmentPreviewPage *page, QWidget *parent)
    : QWidget(parent)
    , _page(page)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt sends pinch events to event() only after the gesture has been grabbed.
    grabGesture(Qt::PinchGesture);
    setCursor(Qt::OpenHandCursor);
    auto *taps = new ui::DoubleTapRecognizer(this);
    // The page decides what a double tap does, because it owns the matrix.
    connect(taps, &ui::DoubleTapRecognizer::doubleTapped, this, [this](QPoint local) { _page->onDoubleTap(local); });
}

void AttachmentPreviewViewer::setImage(std::optional<QImage> image, QString status)
{
    _image = std::move(image);
    _status = std::move(status);
    update();
}

// Example: a 400 × 200 picture in a 300 × 300 viewer gets 300 × 150 at (0, 75). After one quarter
// turn its sides are swapped first, which gives 150 × 300 at (75, 0).
QRectF AttachmentPreviewViewer::fittedBox() const
{
    if (!_image || _image->isNull())
        return {};
    const bool sideways = _page->quarterTurns() % 2 == 1;
    QSizeF size = _image->size();
    if (sideways)
        size.transpose();
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void AttachmentPreviewViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_image || _image->isNull()) {
        p.setPen(inkColour(0.6));
        p.setFont(appfonts::textFont(13, 500));
        p.drawText(rect(), Qt::AlignCenter, _status);
        return;
    }
    const QRectF box = fittedBox();
    // Painter steps apply to the picture in reverse order: it is turned about its own centre,
    // moved to the centre of the box, and only then zoomed and panned by the page's matrix.
    p.setTransform(_page->matrix());
    p.translate(box.center());
    p.rotate(90.0 * _page->quarterTurns());
    const bool sideways = _page->quarterTurns() % 2 == 1;
    // The box is already turned, but the rectangle is drawn before the rotation, so its sides are
    // swapped back: a box of 150 × 300 is drawn as 300 × 150 and the turn makes it fit.
    const QSizeF drawn = sideways ? box.size().transposed() : box.size();
    p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), *_image);
}

// Multiplies the current scale by factor around a point in widget coordinates, within 1 to
// kMaxScale. The wheel, the trackpad gesture and the pinch all end here.
void AttachmentPreviewViewer::zoomAt(double factor, QPointF at)
{
    const QTransform m = _page->matrix();
    const double scale = matrixMaxScale(m);
    const double target = std::clamp(scale * factor, 1.0, AttachmentPreviewPage::kMaxScale);
    // Back at the fitted size the pan is dropped as well, so the picture returns to its centred
    // place.
    if (target <= 1.0) {
        _page->setMatrix(QTransform());
        return;
    }
    // The factor left after clamping: at 2.5 a factor of 1.2 gives 3 and f = 1.2, while at 7.5 it
    // would give 9, is held at 8, and f is about 1.07.
    const double f = target / scale;
    // Scale about the point: the scene point under it stays under it.
    QTransform next = m * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(f, f)
        * QTransform::fromTranslate(at.x(), at.y());
    _page->setMatrix(next);
}

void AttachmentPreviewViewer::wheelEvent(QWheelEvent *event)
{
    // One usual wheel notch is 120 units, so it zooms by 1.2, two by 1.44, and one notch back
    // divides by 1.2. The power keeps small trackpad deltas in proportion.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll is left to the parent.
    if (steps == 0) {
        event->ignore();
        return;
    }
    zoomAt(std::pow(1.2, steps), event->position());
    event->accept();
}

void AttachmentPreviewViewer::mousePressEvent(QMouseEvent *event)
{
    _lastDrag = event->position();
    event->setAccepted(event->button() == Qt::LeftButton);
}

void AttachmentPreviewViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = event->position() - _lastDrag;
    // Updated even when the picture is not zoomed, so that zooming in the middle of a drag does
    // not make the next move jump by the whole distance.
    _lastDrag = event->position();
    const QTransform m = _page->matrix();
    if (matrixMaxScale(m) <= 1.01)
        return; // an unzoomed picture fills its place: nothing to pan to
    // The shift is applied after the zoom, so it counts in widget pixels: a drag of 10 px moves
    // the picture 10 px at any scale.
    _page->setMatrix(m * QTransform::fromTranslate(delta.x(), delta.y()));
}

bool AttachmentPreviewViewer::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change, so 0.1 means a factor of 1.1.
            zoomAt(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // scaleFactor is the change since the last pinch event, which suits a function that
            // multiplies the current scale. The centre comes in global coordinates and zoomAt()
            // needs the widget's.
            zoomAt(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            return true;
        }
    }
    return QWidget::event(event);
}
