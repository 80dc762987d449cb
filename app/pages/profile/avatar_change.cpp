/*
 * Changes the avatar through a chain of coroutines and shows the current one full-screen.
 * changeAvatarWithMenu opens the pick sheet, whose rows close their route with a source id, and
 * hands that id to runAvatarChange, which picks the picture, updates the account state and passes
 * the resulting profile to storeSyncedProfile. The viewer gets nothing back from this chain: it
 * watches the account state and redraws when that changes. A widget may vanish while a coroutine
 * waits, so the flow holds its context in a QPointer and checks it before using it again.
 */
#include "pages/profile/avatar_change.h"

#include "providers/controllers/auth_controller.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/profile/avatar_image.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/avatar_bubble.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/kv_push_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"
#include "core/logic/settings/settings_rows.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[avatar]");
const QString kSheetName = QStringLiteral("avatar-pick-sheet");
const QString kViewerName = QStringLiteral("avatar-viewer");

// One row of the sheet: a glyph and a label; a tap closes the sheet with the row's answer.
class PickRow : public QWidget
{
public:
    // The cancel flag only selects the muted colours; what the row answers is decided by onTap
    // alone.
    PickRow(QString icon, QString label, bool cancel, std::function<void()> onTap)
        : _icon(std::move(icon))
        , _label(std::move(label))
        , _cancel(cancel)
        , _onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        setAccessibleName(_label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.textPrimary, 0.06));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        MaterialIcons::paint(
            p, _icon, QRectF(16, 0, 22, height()), 22, _cancel ? palette.textTertiary : palette.primary);
        p.setFont(TextStyleSpec {15, 600}.font());
        p.setPen(_cancel ? palette.textSecondary : palette.textPrimary);
        // The label starts at 52, clear of the glyph that ends at 38 (16 + 22); taking 60 off the
        // width leaves 8 free at the right edge.
        p.drawText(QRectF(52, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            _pressed = true;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A tap needs an earlier left press on this row and a release inside it. Dragging off the
        // row before letting go only removes the pressed tint.
        if (!_pressed)
            return;
        _pressed = false;
        update();
        if (rect().contains(e->position().toPoint()) && _onTap) {
            // The callback closes the sheet, which may destroy this row and _onTap with it, so a
            // local copy is called and no member is touched afterwards.
            const auto onTap = _onTap;
            onTap();
        }
    }

private:
    QString _icon;
    QString _label;
    bool _cancel;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// Closes the route that holds the widget, with result as the answer for whoever opened it. With no
// Navigator above the widget nothing happens.
void closeWith(QWidget *inside, QVariant result)
{
    if (ui::Navigator *nav = ui::Navigator::of(inside))
        nav->closeRouteOf(inside, std::move(result));
}

} // namespace

// The id serves three ends: it completes the row's object name, it is the sheet's answer, and
// runAvatarChange passes it unchanged to pickAvatarImage.
QList<AvatarSource> avatarSources()
{
    return {{QStringLiteral("gallery"), QStringLiteral("photo_library"), QStringLiteral("从文件选择")}};
}

// ---- AvatarPickSheet ----------------------------------------------------------------------------

AvatarPickSheet::AvatarPickSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatar-pick-sheet-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    for (const AvatarSource &s : avatarSources()) {
        // The id is copied into the callback because s refers to an element of a temporary list
        // that is gone once the loop ends, long before a tap.
        auto *row = new PickRow(s.icon, s.label, false, [this, id = s.id] { closeWith(this, id); });
        row->setObjectName(QStringLiteral("avatar-pick-") + s.id);
        column->addWidget(row);
    }
    // This widget paints nothing itself. It reserves one pixel of height in the column, and
    // paintEvent finds it by its object name and draws the line at its place.
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("avatar-pick-divider"));
    divider->setAutoFillBackground(false);
    column->addWidget(divider);
    // The empty answer is an invalid QVariant, which showAvatarPickSheet turns into nullopt.
    auto *cancel = new PickRow(QStringLiteral("close"), QStringLiteral("取消"), true, [this] { closeWith(this, {}); });
    cancel->setObjectName(QStringLiteral("avatar-pick-cancel"));
    column->addWidget(cancel);
}

// Paints the ground under the rows and then the divider's line, inset by 12 on both sides. In a
// sheet 400 wide the divider spans 8 to 392, so the line runs from 20 to 380. The name looked up
// must match the one set in the constructor, or the line is not drawn.
void AvatarPickSheet::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    const GlassLook look = glassLook(palette, GlassLevel::g3);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.border, 1));
    p.setBrush(look.fill);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the border stays sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    // The divider between the sources and "取消".
    if (auto *divider = findChild<QWidget *>(QStringLiteral("avatar-pick-divider")))
        p.fillRect(QRectF(divider->geometry()).adjusted(12, 0, -12, 0), palette.hairline);
}

QCoro::Task<std::optional<QString>> showAvatarPickSheet(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return std::nullopt;
    ui::BottomSheetOptions options;
    options.modal.objectName = kSheetName;
    options.margins = QMargins(12, 0, 12, 12);
    options.maxWidth = 520;
    auto showing = dialogs->showBottomSheet(kSheetName, [] { return new AvatarPickSheet; }, options);
    const QVariant result = co_await showing;
    // The type is tested as well as the content because toString() would also convert other
    // values, such as a number. An invalid answer fails the first test and counts as no choice.
    if (result.metaType() == QMetaType::fromType<QString>() && !result.toString().isEmpty())
        co_return result.toString();
    co_return std::nullopt;
}

QCoro::Task<> changeAvatarWithMenu(QWidget *context)
{
    QPointer<QWidget> ctx(context);
    auto asking = showAvatarPickSheet(context);
    const std::optional<QString> source = co_await asking;
    // The widget that asked may have been destroyed while the sheet was open; the change then
    // stops before anything is picked.
    if (!source || !ctx)
        co_return;
    auto running = runAvatarChange(ctx, *source);
    co_await running;
}

// Takes before and profile by value, since the coroutine can outlive the caller's copies while it
// waits. The container is used again after the wait and must still exist then.
QCoro::Task<> storeSyncedProfile(state::ProviderContainer *container, AuthState before, std::optional<UserProfileKv> profile)
{
    if (!container || !profile || !before.loggedIn || before.guest)
        co_return;
    AppDatabase *db = container->read(dbProvider);
    auto saving = settingsrows::saveUserProfileKv(db->taskDao(), *profile);
    // The row is saved before the push is requested, so that the push finds the new profile and
    // not the previous one.
    co_await saving;
    requestKvPush(container->read(kvPushRequesterProvider), QStringLiteral("user_profile"));
}

QCoro::Task<> runAvatarChange(QWidget *context, QString source)
{
    // From here on the context serves only to show toasts. If it disappears during the flow, the
    // picture is still stored, only without a message.
    QPointer<QWidget> ctx(context);
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!container)
        co_return;
    const ui::EngineContext host = container->read(engineContextProvider);
    std::optional<QString> avatar;
    try {
        plugins::FilePicker *files = host.plugins ? host.plugins->find<plugins::FilePicker>() : nullptr;
        plugins::ImagePicker *images = host.plugins ? host.plugins->find<plugins::ImagePicker>() : nullptr;
        // A missing plugin is thrown as an error so that it takes the same path as a failed pick:
        // one toast, and the avatar stays as it was.
        if (!files || !images)
            throw AppError(QStringLiteral("当前设备不支持选择图片"));
        auto picking = pickAvatarImage(*files, *images, source);
        avatar = co_await picking;
    } catch (...) {
        if (ctx)
            AppToast::show(ctx, QStringLiteral("选择图片失败"), ToastOptions {QStringLiteral("error_outline")});
        co_return;
    }
    // No picture and no error means that nothing was picked, so the flow ends without a message.
    if (!avatar)
        co_return;
    // Read ahead of the update: whether the profile is synchronised depends on who was signed in
    // when the change began, not on the state after the wait.
    const AuthState before = container->read(authStateProvider);
    AuthController &auth = container->read(authStateProvider.notifier());
    auto updating = auth.updateAvatar(*avatar);
    const std::optional<UserProfileKv> profile = co_await updating;
    auto storing = storeSyncedProfile(container, before, profile);
    co_await storing;
    if (ctx)
        AppToast::show(ctx, QStringLiteral("头像已更新"), ToastOptions {QStringLiteral("account_circle")});
}

// ---- AvatarZoomImage ----------------------------------------------------------------------------

AvatarZoomImage::AvatarZoomImage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatar-viewer-image"));
    setAccessibleName(QStringLiteral("头像"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(300, 300);
}

// Puts the zoom back to 1. The viewer calls this for an account state that holds a readable
// picture, so such a change while it is open also undoes the zoom.
void AvatarZoomImage::setImage(QImage image)
{
    _image = std::move(image);
    _scale = 1.0;
    update();
}

// Keeps the scale within 1 to kMaxScale, so callers may pass the raw result of their own sum.
void AvatarZoomImage::setScale(double scale)
{
    _scale = std::clamp(scale, 1.0, kMaxScale);
    update();
}

void AvatarZoomImage::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for one notch of a common wheel. Each notch multiplies the scale by 1.15, so
    // five notches from 1.0 give about 2.01 and the twelfth reaches the limit of 5. Finer devices
    // send smaller deltas and get a matching fraction of a step.
    const double steps = event->angleDelta().y() / 120.0;
    setScale(_scale * std::pow(1.15, steps));
    event->accept();
}

void AvatarZoomImage::paintEvent(QPaintEvent *)
{
    if (_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The circle grows with the zoom around the widget's centre. At scale 2 it is 600 across, so
    // in a widget 300 wide it starts at -150 and the widget's edges cut it.
    const double side = 300 * _scale;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    // The picture covers the circle and keeps its proportions; the longer side overhangs. At scale
    // 1 a 400 × 200 image becomes 600 × 300, and 150 is cut off at the left and at the right.
    const QSizeF fitted = QSizeF(_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center().x() - fitted.width() / 2, circle.center().y() - fitted.height() / 2,
        fitted.width(), fitted.height());
    p.drawImage(target, _image);
}

// ---- AvatarViewerPage ---------------------------------------------------------------------------

AvatarViewerPage::AvatarViewerPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatar-viewer-page"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 24);
    auto *bar = new QHBoxLayout;
    auto *title = new AppText(QStringLiteral("头像"), {17, 700}, fixedColor(0xFFFFFFFF));
    title->setAccessibleName(title->text());
    bar->addWidget(title, 1);
    auto *change = new QPushButton(QStringLiteral("更换头像"));
    change->setObjectName(QStringLiteral("avatar-viewer-change"));
    change->setAccessibleName(change->text());
    change->setFlat(true);
    change->setIcon(QIcon());
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-size: 14px; font-weight: 600; }"));
    // The page itself is the context of the flow, so it stays open under the sheet and shows the
    // new picture through its subscription.
    connect(change, &QPushButton::clicked, this, [this] { async::spawn(changeAvatarWithMenu(this), kTag); });
    bar->addWidget(change);
    column->addLayout(bar);

    auto *centre = new QWidget;
    centre->setAttribute(Qt::WA_TranslucentBackground);
    _stack = new QStackedLayout(centre);
    _image = new AvatarZoomImage;
    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("avatar-viewer-placeholder"));
    placeholder->setAttribute(Qt::WA_TranslucentBackground);
    auto *pc = new QVBoxLayout(placeholder);
    pc->addStretch(1);
    _bubble = new AvatarBubble(QString(), QString(), 96);
    pc->addWidget(_bubble, 0, Qt::AlignHCenter);
    pc->addSpacing(14);
    auto *none = new AppText(QStringLiteral("尚未设置头像"), {15, 600}, fixedColor(0xFFFFFFFF));
    none->setAccessibleName(none->text());
    none->setAlignment(Qt::AlignHCenter);
    pc->addWidget(none);
    auto *hint = new AppText(QStringLiteral("点击右上「更换头像」拍照或从相册选择"), {12.5, 400}, fixedColor(0xB3FFFFFF));
    hint->setAccessibleName(hint->text());
    hint->setAlignment(Qt::AlignHCenter);
    pc->addWidget(hint);
    pc->addStretch(1);
    // The order matters: show() selects the placeholder by its index, 1.
    _stack->addWidget(_image);
    _stack->addWidget(placeholder);
    column->addWidget(centre, 1);
    // Succeeds only if the parent already leads to a container; otherwise event() tries again.
    bind();
}

// Asks for the size of the Navigator's whole area. Before the page is placed under one, a fixed
// phone-like size stands in.
QSize AvatarViewerPage::sizeHint() const
{
    if (ui::Navigator *nav = ui::Navigator::of(this))
        return nav->size();
    return {390, 844};
}

bool AvatarViewerPage::showsPicture() const
{
    return _stack->currentWidget() == _image;
}

// Retries the subscription when the page gets a parent or is shown, since the container is found
// through the widget's ancestors.
bool AvatarViewerPage::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        bind();
    // The size hint depends on the Navigator above, so a new parent makes the earlier hint stale.
    if (event->type() == QEvent::ParentChange)
        updateGeometry();
    return QWidget::event(event);
}

void AvatarViewerPage::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    // Set before the subscription, so that an event arriving during it cannot subscribe a second
    // time.
    _bound = true;
    _consumer.watch(authStateProvider, [this](const AuthState &s) { show(s); });
}

void AvatarViewerPage::show(const AuthState &state)
{
    const std::optional<QByteArray> bytes = decodeAvatarBase64(state.avatar);
    QImage image;
    if (bytes)
        image.loadFromData(*bytes);
    // An avatar that is absent, fails to decode or is not a readable image ends in the
    // placeholder, with the bubble showing the user's name.
    if (!image.isNull()) {
        _image->setImage(image);
        _stack->setCurrentWidget(_image);
    } else {
        _bubble->setUser(state.name, QString());
        _stack->setCurrentIndex(1);
    }
}

// Supplies the dark ground itself, at about 95 % opacity (alpha 0xF2, 242 of 255), because
// openAvatarViewer makes the dialog's barrier transparent.
void AvatarViewerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xF20A0D10));
}

// Receives the releases that the children do not handle, such as those on the picture. The change
// button takes its own clicks, so pressing it does not close the page.
void AvatarViewerPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (ui::Navigator *nav = ui::Navigator::of(this))
        nav->closeRouteOf(this);
}

QCoro::Task<QVariant> openAvatarViewer(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return QVariant();
    ui::DialogOptions options;
    options.modal.objectName = kViewerName;
    options.modal.barrierColor = Qt::transparent;
    // Without insets the page can fill the window, as its size hint asks.
    options.insets = QMargins(0, 0, 0, 0);
    auto showing = dialogs->showDialog(kViewerName, [] { return new AvatarViewerPage; }, options);
    co_return co_await showing;
}
