/*
 * Shows the settings groups as tappable rows and takes the user to their pages, the about dialog
 * or the logout. SettingsHub rebuilds its column when the guest flag or the theme changes, and the
 * rows get their colours from the palette at that moment. Most taps pass a page builder to
 * pushSettingsGroupPage, which picks a dialog or a pushed route by window width. SettingsPage
 * wraps the hub in a scrolling page with a top bar. Opening pages and logging out are spawned
 * coroutines that hold their widget by QPointer, since it may be gone after a wait.
 */
#include "pages/settings/settings_hub.h"

#include "pages/route_names.h"
#include "design_system/accessibility.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/group_pages.h"
#include "pages/settings/settings_about_dialog.h"
#include "pages/settings/settings_widgets.h"
#include "providers/auth_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[settings]");

// Opens a group page and waits until the dialog or route task finishes. It takes a builder so that
// no page is created when the context or its navigator is missing.
QCoro::Task<> openGroupPage(QPointer<QWidget> context, std::function<QWidget *()> buildPage)
{
    ui::Navigator *nav = context ? ui::Navigator::of(context) : nullptr;
    if (!nav)
        co_return;
    // The comparison is strict: a window exactly kGroupPageDialogMinWidth wide still gets a pushed
    // page, and one pixel more gets the dialog.
    if (nav->windowWidth() > kGroupPageDialogMinWidth) {
        ui::DialogOptions options;
        options.maxWidth = SettingsGroupPageDialog::kMaxWidth;
        options.insets = QMargins(24, 24, 24, 24);
        options.modal.objectName = QStringLiteral("settings-page-dialog");
        // The builder is copied into the factory, so the page is made only when the service asks
        // for the dialog's content.
        auto showing = nav->dialogs().showDialog(
            QStringLiteral("settings-page-dialog"),
            [buildPage] { return new SettingsGroupPageDialog(buildPage()); }, options);
        co_await showing;
    } else {
        auto pushing = nav->push(buildPage());
        co_await pushing;
    }
}

// The confirmation before signing out.
QCoro::Task<bool> askLogout(ui::DialogService *dialogs)
{
    ui::ConfirmRequest request;
    request.title = QStringLiteral("退出登录");
    request.message = QStringLiteral("确定退出当前账号？本地缓存将保留，可直接重新登录");
    request.confirmText = QStringLiteral("退出");
    request.cancelText = QStringLiteral("取消");
    request.confirmKey = QStringLiteral("logout-confirm");
    request.cancelKey = QStringLiteral("logout-cancel");
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    co_return yes;
}

// Runs the logout in order: confirm, sign out, go to the login route. Each await can outlast the
// button, so the pointer is tested again before it is next used to look something up.
QCoro::Task<> runLogout(QPointer<QWidget> button)
{
    ui::DialogService *dialogs = button ? ui::dialogServiceFor(button) : nullptr;
    if (!dialogs)
        co_return;
    auto asking = askLogout(dialogs);
    const bool yes = co_await asking;
    // Stops on a refusal, and also when the button vanished while the question was open; in that
    // case nobody is signed out.
    if (!yes || !button)
        co_return;
    state::ProviderContainer *scope = state::findContainer(button);
    if (!scope)
        co_return;
    AuthController &auth = scope->read(authStateProvider.notifier());
    auto leaving = auth.logout();
    // Signing out has to finish before the navigation starts, so the login page does not open on a
    // session that is still ending. An exception from it would leave the coroutine here and skip
    // the navigation.
    co_await leaving;
    if (!button)
        co_return;
    if (ui::Navigator *nav = ui::Navigator::of(button)) {
        auto replacing = nav->pushNamedAndRemoveAll(routes::login);
        // Spawned and not awaited: the logout is complete at this point and need not stay
        // suspended for as long as the navigation task lasts.
        async::spawn(std::move(replacing), kTag);
    }
}

} // namespace

void pushSettingsGroupPage(QWidget *context, std::function<QWidget *()> buildPage)
{
    // Returns at once. The QPointer lets the coroutine notice a context that has been destroyed.
    async::spawn(openGroupPage(QPointer<QWidget>(context), std::move(buildPage)), kTag);
}

// ---- SettingGroupRow ----------------------------------------------------------------------------

SettingGroupRow::SettingGroupRow(QColor color, QString icon, QString title, QString subtitle, bool isLast,
    std::function<void()> onTap, QString key, QWidget *parent)
    : QWidget(parent)
    , _color(std::move(color))
    , _icon(std::move(icon))
    , _title(std::move(title))
    , _subtitle(std::move(subtitle))
    , _isLast(isLast)
    , _onTap(std::move(onTap))
    , _ripple(new QVariantAnimation(this))
{
    setObjectName(key);
    // Title and subtitle are painted by hand, so no child label exposes them; the name and the
    // button role give them to assistive technology.
    setAccessibleName(_title + QStringLiteral("，") + _subtitle);
    a11y::setRole(this, A11yRole::button);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _ripple->setStartValue(0.0);
    _ripple->setEndValue(1.0);
    _ripple->setDuration(380);
    _ripple->setEasingCurve(QEasingCurve::OutCubic);
    // The animation draws nothing itself. Each new value only asks for a repaint, and paintEvent
    // reads the current value.
    connect(_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize SettingGroupRow::sizeHint() const
{
    return {320, kHeight};
}

// Paints from back to front: ripple, icon tile, chevron, title, subtitle, hairline. The ripple
// comes first so that its tint lies beneath the text.
void SettingGroupRow::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_pressed || _ripple->state() == QAbstractAnimation::Running) {
        // While pressed, v is 1 and the radius equals the row's diagonal, so the circle covers the
        // row from any touch point with an even 8% tint. After the release the circle grows from
        // nothing while it fades: at v = 0.5 it has half the diagonal as radius and an opacity of
        // 0.04.
        const double v = _pressed ? 1.0 : _ripple->currentValue().toDouble();
        const double reach = std::hypot(double(width()), double(height()));
        p.save();
        p.setClipRect(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.textPrimary, 0.08 * (_pressed ? 1.0 : 1.0 - v)));
        p.drawEllipse(_ripplePoint, reach * v, reach * v);
        p.restore();
    }
    const QRectF tile(14, (kHeight - 30) / 2.0, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(_color, 0.14));
    p.drawRoundedRect(tile, 9, 9);
    MaterialIcons::paint(p, _icon, tile, 17, _color);

    const double chevronLeft = width() - 14 - 18;
    MaterialIcons::paint(
        p, QStringLiteral("chevron_right"), QRectF(chevronLeft, 0, 18, kHeight), 18, palette.textTertiary);
    const QFont titleFont = TextStyleSpec {15, 700}.font();
    const QFont subFont = TextStyleSpec {12, 400}.font();
    const double left = tile.right() + 12;
    // Space shared by title and subtitle. At a width of 320 the chevron starts at 288 and the text
    // at 56, which leaves 288 - 6 - 56 = 226. The lower bound of 0 covers rows too narrow for any
    // text.
    const double room = std::max(0.0, chevronLeft - 6 - left);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    const double titleWidth = std::min(tm.horizontalAdvance(_title), room);
    p.setFont(titleFont);
    p.setPen(palette.textPrimary);
    // The title is served first and may use all the room. The extra pixel leaves slack for
    // fractional glyph widths.
    p.drawText(QRectF(left, 0, titleWidth + 1, kHeight), Qt::AlignLeft | Qt::AlignVCenter,
        tm.elidedText(_title, Qt::ElideRight, room));
    p.setFont(subFont);
    p.setPen(palette.textTertiary);
    // Right-aligned in the same room and cut to what the title leaves, less a 12 px gap: with 226
    // of room and a title of 80 the subtitle gets 134. A title that fills the room leaves it 0.
    p.drawText(QRectF(left, 0, room, kHeight), Qt::AlignRight | Qt::AlignVCenter,
        sm.elidedText(_subtitle, Qt::ElideRight, std::max(0.0, room - titleWidth - 12)));
    if (!_isLast) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette.hairline);
    }
}

void SettingGroupRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    // Kept for the release as well: the ripple grows from where the press began, not from where it
    // ended.
    _ripplePoint = event->position();
    // Ends a ripple still running from an earlier tap, so that it cannot go on behind the pressed
    // tint.
    _ripple->stop();
    update();
}

void SettingGroupRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The pressed state ends and the ripple starts even when the pointer was dragged off the row;
    // only the tap depends on the release being inside.
    _pressed = false;
    _ripple->start();
    if (rect().contains(event->position().toPoint()) && _onTap) {
        // The handler may lead to the row being deleted, for example by a rebuild of the hub. It
        // therefore runs from a copy, as the last step, with no member used after it.
        const auto onTap = _onTap;
        onTap();
    }
}

// ---- SettingsHub --------------------------------------------------------------------------------

SettingsHub::SettingsHub(bool showLogout, bool showRecycleBin, bool showDesktopImport, QWidget *parent)
    : QWidget(parent)
    , _showLogout(showLogout)
    , _showRecycleBin(showRecycleBin)
    , _showDesktopImport(showDesktopImport)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-hub"));
    setAttribute(Qt::WA_TranslucentBackground);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
    // Fills the column at once as for a signed-in user, so the hub has its rows before any auth
    // state is known.
    render(false);
    // A hub created under a parent may find its container here. One created without a parent, as
    // in SettingsPage, gets another chance in event(), and _bound makes sure that only one of the
    // two registers the watch.
    if (state::findContainer(this)) {
        _bound = true;
        _consumer.watch(authStateProvider, [this](const AuthState &s) { render(s.guest); });
    }
}

bool SettingsHub::event(QEvent *event)
{
    // The tints are the palette's of the moment: a new theme or accent draws them again.
    if (isThemeChangeEvent(event) && _shownGuest) {
        // render() returns early for an unchanged flag, so the stored one is cleared to force the
        // rebuild. It is copied first because reset() discards it.
        const bool guest = *_shownGuest;
        _shownGuest.reset();
        render(guest);
    }
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        _consumer.watch(authStateProvider, [this](const AuthState &s) { render(s.guest); });
    }
    return QWidget::event(event);
}

// Rebuilds the column for a guest or a signed-in user. The account row is left out for a guest;
// the other rows are the same for both.
void SettingsHub::render(bool guest)
{
    // Auth changes that leave the guest flag alone stop here and keep the existing rows. An empty
    // _shownGuest equals neither value, so the first call and the one after a theme change pass
    // through.
    if (_shownGuest == guest)
        return;
    _shownGuest = guest;
    clearLayout(_column);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // Local copies, so that the page builder can capture the two flags by value. It runs later,
    // from a coroutine or a dialog factory, and so does not depend on the hub still being there.
    const bool recycle = _showRecycleBin;
    const bool import = _showDesktopImport;
    // Each row gets a card of its own; the column's spacing separates the cards.
    auto add = [this](QWidget *row) { _column->addWidget(settingsCard({row})); };
    if (!guest) {
        add(new SettingGroupRow(palette.primary, QStringLiteral("person"), QStringLiteral("账号与安全"),
            QStringLiteral("头像昵称 · 密码 · 手机号"), false,
            [this] { pushSettingsGroupPage(this, [] { return new AccountSecurityPage; }); },
            QStringLiteral("settings-group-account")));
    }
    add(new SettingGroupRow(palette.warning, QStringLiteral("storage"), QStringLiteral("数据管理"),
        QStringLiteral("同步 · 清空 · 存储空间"), false,
        [this, recycle, import] {
            pushSettingsGroupPage(this, [recycle, import] { return new DataManagementPage(recycle, import); });
        },
        QStringLiteral("settings-group-data")));
    add(new SettingGroupRow(palette.success, QStringLiteral("tune"), QStringLiteral("通用"),
        QStringLiteral("外观 · 偏好 · AI"), false,
        [this] { pushSettingsGroupPage(this, [] { return new GeneralPage; }); },
        QStringLiteral("settings-group-general")));
    add(new SettingGroupRow(palette.primary, QStringLiteral("system_update"), QStringLiteral("版本与更新"),
        QStringLiteral("检查更新 · 自动预下载"), false,
        [this] { pushSettingsGroupPage(this, [] { return new UpdatePage; }); },
        QStringLiteral("settings-group-update")));
    add(new SettingGroupRow(palette.neutral, QStringLiteral("help"), QStringLiteral("帮助与反馈"),
        QStringLiteral("关于Tolvane"), true, [this] { showSettingsAboutDialog(this); },
        QStringLiteral("settings-group-help")));
    if (_showLogout) {
        _column->addSpacing(6);
        _column->addWidget(new LogoutButton);
    }
}

// ---- SettingsPage -------------------------------------------------------------------------------

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-page"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings-page-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);
    CompactTopBarOptions bar;
    bar.title = QStringLiteral("设置");
    bar.subtitle = QStringLiteral("账号 · 数据 · 通用 · 版本");
    // The navigator is looked up at the time of the tap, when the page is in its route. Nothing is
    // popped if this is the bottom page.
    bar.onBack = [this] {
        if (auto *nav = ui::Navigator::of(this); nav && nav->canPop())
            nav->pop();
    };
    column->addWidget(new CompactTopBar(bar));
    // This page shows the logout button; the recycle bin and desktop import are off, and the hub
    // passes those two flags on to the data page.
    column->addWidget(new SettingsHub(true, false, false));
    // Takes up spare height, so the rows stay at the top in a tall window.
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area turns the fill on; the page beneath shows through.
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(scroll));
}

// ---- LogoutButton -------------------------------------------------------------------------------

LogoutButton::LogoutButton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-logout-btn"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *pill = new PillButton(QStringLiteral("退出登录"), PillTone::dangerOutline, QStringLiteral("logout-button"));
    pill->setIcon(QStringLiteral("logout"));
    pill->setHeight(40);
    // Fills the width of the column while the height stays as set above.
    pill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->addWidget(pill);
    // The coroutine outlives the click handler and may outlive this widget, so it gets a QPointer
    // to test after each wait.
    connect(pill, &QAbstractButton::clicked, this,
        [this] { async::spawn(runLogout(QPointer<QWidget>(this)), kTag); });
}
