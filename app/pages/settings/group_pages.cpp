/*
 * Builds the second-level settings pages as scrolling columns of cards, and a dialog frame that
 * takes its height from such a column. The constructors lay out the fixed parts and leave inner
 * columns for rows that depend on state. On the first parent change or show at which a provider
 * container can be found, the account, data and general pages subscribe once, and their callbacks
 * rebuild just those inner columns. Rows take their colours when they are built, so a theme change
 * has to get past the checks that skip an unchanged rebuild.
 */
#include "pages/settings/group_pages.h"

#include "pages/route_names.h"
#include "pages/weekly/llm_config_dialog.h"
#include "core/sync/sync_status.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "providers/theme_controllers.h"
#include "design_system/theme_scope.h"
#include "pages/settings/account_dialogs.h"
#include "pages/settings/agent_access_section.h"
#include "pages/settings/category_rules_section.h"
#include "pages/settings/data_cleanup_section.h"
#include "pages/settings/duty_row.h"
#include "pages/settings/pkg_space_section.h"
#include "pages/settings/settings_accent_picker_sheet.h"
#include "pages/settings/settings_hub.h"
#include "pages/settings/desktop_import_section.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "pages/settings/update_section.h"
#include "pages/widgets/sync_status_sheet.h"
#include "providers/auth_providers.h"
#include "providers/sync_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[settings]");

// True at a parent change or show when nothing is bound yet and a container is reachable from the
// widget. The caller has to set its own flag on true, or the next show would subscribe a second
// time.
bool bindsNow(QEvent *event, bool bound, QWidget *self)
{
    return !bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(self);
}

// Looks the navigator up at the time of the tap and does nothing when there is none. The push is
// started, not awaited, so the tap handler returns at once.
void pushRoute(QWidget *context, const QString &name)
{
    if (auto *nav = ui::Navigator::of(context))
        async::spawn(nav->pushNamed(name), kTag);
}

// The small danger link under the account page's logout button.
class DeleteAccountLink : public QWidget
{
public:
    DeleteAccountLink()
    {
        setObjectName(QStringLiteral("account-delete-link"));
        setAccessibleName(QStringLiteral("注销账号"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = TextStyleSpec {12.5, 500}.font();
        font.setUnderline(true);
        const QString text = QStringLiteral("注销账号");
        // The width includes 20 for the icon and its gap, so icon and text are centred as one
        // block: a text 50 wide in a link 300 wide gives w = 70 and x = 115, with the text
        // starting at 135.
        const double w = QFontMetricsF(font).horizontalAdvance(text) + 20;
        const double x = (width() - w) / 2;
        MaterialIcons::paint(p, QStringLiteral("delete_forever"), QRectF(x, 0, 16, height()), 15, palette.danger);
        p.setFont(font);
        p.setPen(palette.danger);
        p.drawText(QRectF(x + 20, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // Acts on release and only inside the link, so dragging off before letting go takes the tap
    // back.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            showDeleteAccountDialog(this);
    }
};

} // namespace

// The system mode leaves the switch by break, so a number that matches no mode gets the same label
// instead of an empty one.
QString themeModeLabel(int mode)
{
    switch (static_cast<AppThemeMode>(mode)) {
    case AppThemeMode::light:
        return QStringLiteral("浅色");
    case AppThemeMode::dark:
        return QStringLiteral("深色");
    case AppThemeMode::system:
        break;
    }
    return QStringLiteral("跟随系统");
}

// ---- GroupPageScaffold --------------------------------------------------------------------------

GroupPageScaffold::GroupPageScaffold(QString title, QString subtitle, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("settings-group-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so rows stretch with the page and only vertical
    // scrolling is left.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(16, 8, 16, 20);
    _column->setSpacing(10);
    CompactTopBarOptions bar;
    bar.title = title;
    bar.subtitle = subtitle;
    // The navigator is looked up when the button is tapped, as the page is not yet in its final
    // place while it is being built. With nothing to go back to, the button does nothing.
    bar.onBack = [this] {
        if (auto *nav = ui::Navigator::of(this); nav && nav->canPop())
            nav->pop();
    };
    _column->addWidget(new CompactTopBar(bar));
    _scroll->setWidget(_content);
    // The scroll area turns the fill on; the page beneath shows through.
    _content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // In the dialog frame (a background scope) the background paints nothing of its own.
    _background = new AppPageBackground(_scroll);
    outer->addWidget(_background);
}

// Meant to be called before the first show: placeInFrame then closes the column with a stretch,
// and a child added later would end up below that empty space.
void GroupPageScaffold::addChild(QWidget *child)
{
    _column->addWidget(child);
}

// Activates the layout first so that rows just added or swapped are counted. Wrapping text makes
// the height depend on the width; a layout without such items answers with its plain size hint.
int GroupPageScaffold::contentHeightFor(int width) const
{
    QLayout *layout = _content->layout();
    layout->activate();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

bool GroupPageScaffold::event(QEvent *event)
{
    // A page can be shown many times, for instance after returning to it; without the flag each
    // show would append one more stretch.
    if (event->type() == QEvent::Show && !_placed) {
        _placed = true;
        placeInFrame();
    }
    return QWidget::event(event);
}

void GroupPageScaffold::placeInFrame()
{
    // A page fills the window; in the dialog the stretch at the end keeps rows at the top.
    _column->addStretch(1);
}

// ---- SettingsGroupPageDialog --------------------------------------------------------------------

SettingsGroupPageDialog::SettingsGroupPageDialog(QWidget *child, QWidget *parent)
    : AppPageBackgroundScope(parent)
    , _child(child)
{
    setObjectName(QStringLiteral("settings-page-dialog-clip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setContent(child);
    // The list lives in a scroll area, which keeps its changes to itself: the dialog follows them.
    if (auto *scaffold = qobject_cast<GroupPageScaffold *>(child))
        scaffold->contentWidget()->installEventFilter(this);
}

// The content widget gets a layout request whenever its rows change. Passing it on as
// updateGeometry makes the surrounding layout ask heightForWidth again; the event itself still
// goes on to the content.
bool SettingsGroupPageDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return AppPageBackgroundScope::eventFilter(watched, event);
}

// Asks for the full width and the height that belongs to it; a narrower place gets its height
// through heightForWidth.
QSize SettingsGroupPageDialog::sizeHint() const
{
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

// Keeps the content's height between the minimum and a share of the window. In a window 815 high
// the limit is 700.9, cut to 700: content of 900 gets 700, 500 stays 500 and 300 becomes 420. In a
// window 400 high the share would be 344, so the limit is raised to 420; clamp needs its upper
// bound not to lie below the lower one. A child that is no GroupPageScaffold gets the minimum.
int SettingsGroupPageDialog::heightForWidth(int width) const
{
    int wanted = kMinHeight;
    if (auto *scaffold = qobject_cast<GroupPageScaffold *>(_child))
        wanted = scaffold->contentHeightFor(width);
    const QWidget *top = window();
    // When the dialog is itself the top window, its own height cannot serve as the measure, since
    // the result would depend on itself; a fixed 800 is used then.
    const int screenHeight = top && top != this ? top->height() : 800;
    const int maxHeight = std::max(kMinHeight, int(screenHeight * kMaxHeightFactor));
    return std::clamp(wanted, kMinHeight, maxHeight);
}

// The mask also cuts the children, which the clip in paintEvent cannot do. It is tied to the size,
// so it is built anew at each resize.
void SettingsGroupPageDialog::resizeEvent(QResizeEvent *event)
{
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 20, 20);
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
    AppPageBackgroundScope::resizeEvent(event);
}

void SettingsGroupPageDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The same radius as in the mask of resizeEvent; the two have to change together, or the
    // painted corners and the cut ones no longer match.
    clip.addRoundedRect(QRectF(rect()), 20, 20);
    p.setClipPath(clip);
    AppPageBackground::paintPageBackground(p, QRectF(rect()), PaletteContextExt::palette(this));
}

// ---- AccountSecurityPage ------------------------------------------------------------------------

AccountSecurityPage::AccountSecurityPage(QWidget *parent)
    : GroupPageScaffold(QStringLiteral("账号与安全"), QStringLiteral("头像昵称 · 密码 · 手机号 · 注销"), parent)
{
    setObjectName(QStringLiteral("account-security-page"));
    const AppPalette &palette = PaletteContextExt::palette(this);
    addChild(new SectionHeader(QStringLiteral("个人资料")));
    addChild(settingsCard({new SettingRow({QStringLiteral("face"), palette.primary, QStringLiteral("头像与昵称"),
        QStringLiteral("去编辑"), true, [this] { pushRoute(this, routes::profileEdit); },
        QStringLiteral("account-profile-entry")})}));
    addChild(new SectionHeader(QStringLiteral("登录与安全")));
    // An inner column inside the card: renderPhone can replace the rows while the card and its
    // place on the page stay.
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _securityRows = new QVBoxLayout(body);
    _securityRows->setContentsMargins(0, 0, 0, 0);
    _securityRows->setSpacing(0);
    addChild(settingsCard({body}));
    // Shows the rows with no phone bound until the signed-in state is reported. Nothing has been
    // rendered before, so the check in renderPhone lets this first call through.
    renderPhone(std::nullopt);
    addChild(new LogoutButton);
    addChild(new DeleteAccountLink);
}

bool AccountSecurityPage::event(QEvent *event)
{
    // The rows hold colours of the former theme. Forgetting what is shown makes renderPhone build
    // them again for the same phone, which has to be copied out before the reset destroys it.
    if (isThemeChangeEvent(event) && _shownPhone) {
        const std::optional<QString> phone = *_shownPhone;
        _shownPhone.reset();
        renderPhone(phone);
    }
    if (bindsNow(event, _bound, this)) {
        _bound = true;
        _consumer.watch(authStateProvider, [this](const AuthState &s) { renderPhone(s.phone); });
    }
    return GroupPageScaffold::event(event);
}

// _shownPhone is an optional within an optional: the outer one tells whether anything was
// rendered, the inner one whether there was a number. After the constructor's call, a report
// without a phone returns here, while one with a number rebuilds all three rows.
void AccountSecurityPage::renderPhone(const std::optional<QString> &phone)
{
    if (_shownPhone && *_shownPhone == phone)
        return;
    _shownPhone = phone;
    clearLayout(_securityRows);
    const AppPalette &palette = PaletteContextExt::palette(this);
    const bool bound = isPhoneBound(phone);
    _securityRows->addWidget(new SettingRow({QStringLiteral("lock"), palette.primary, QStringLiteral("修改密码"),
        QStringLiteral("已设置"), false, [this] { showSettingsChangePasswordDialog(this); },
        QStringLiteral("account-password-row")}));
    // The number is dereferenced only when isPhoneBound has accepted it. _phoneRow is set again on
    // each rebuild because the former row has left the column.
    _phoneRow = new SettingRow({QStringLiteral("phone"), palette.success,
        bound ? QStringLiteral("更换手机号") : QStringLiteral("绑定手机号"),
        bound ? maskPhone(*phone) : QStringLiteral("未绑定 · 可用于登录"), false,
        [this] { showSettingsPhoneDialog(this); }, QStringLiteral("account-phone-row")});
    _securityRows->addWidget(_phoneRow);
    _securityRows->addWidget(new SettingRow({QStringLiteral("chat_bubble"), palette.success, QStringLiteral("微信登录"),
        QStringLiteral("即将开放"), true,
        [this] {
            AppToast::show(this, QStringLiteral("微信登录即将开放，敬请期待"), ToastOptions {QStringLiteral("chat_bubble")});
        },
        QStringLiteral("account-wechat-row")}));
}

// ---- DataManagementPage -------------------------------------------------------------------------

DataManagementPage::DataManagementPage(bool showRecycleBin, bool showDesktopImport, QWidget *parent)
    : GroupPageScaffold(QStringLiteral("数据管理"), QStringLiteral("同步 · 备份 · 清空 · 存储"), parent)
{
    setObjectName(QStringLiteral("data-management-page"));
    const AppPalette &palette = PaletteContextExt::palette(this);
    addChild(new SectionHeader(QStringLiteral("同步")));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _syncRows = new QVBoxLayout(body);
    _syncRows->setContentsMargins(0, 0, 0, 0);
    addChild(settingsCard({body}));
    // Fills the card from the defaults (no guest, an empty badge, phase 0) until the watches in
    // event report.
    renderSync();
    // The constructor's two flags decide once which optional parts the page has; no later event
    // adds or removes them.
    if (showRecycleBin) {
        addChild(settingsCard({new SettingRow({QStringLiteral("auto_delete"), palette.warning, QStringLiteral("回收站"),
            QStringLiteral("删除 30 天内可恢复"), true, [this] { pushRoute(this, routes::recycleBin); },
            QStringLiteral("settings-recycle-bin-entry")})}));
    }
    if (showDesktopImport)
        addChild(new DesktopImportSection);
    addChild(new DataCleanupSection);
    addChild(new PkgSpaceSection);
}

bool DataManagementPage::event(QEvent *event)
{
    if (isThemeChangeEvent(event)) {
        // A key made by renderSync contains at least the separator, so an empty one never matches
        // and the row is rebuilt in the new colours.
        _shownKey.clear();
        renderSync();
    }
    if (bindsNow(event, _bound, this)) {
        _bound = true;
        // Each of the two watches stores its own part and then renders from all fields, so it does
        // not matter which of them reports first.
        _consumer.watch(authStateProvider, [this](const AuthState &s) {
            _guest = s.guest;
            renderSync();
        });
        _consumer.watch(syncStatusProvider, [this](const SyncStatus &s) {
            _phase = int(s.phase);
            _badge = s.badgeText();
            renderSync();
        });
    }
    return GroupPageScaffold::event(event);
}

// Rebuilds only when the text or the phase differs from what is shown. The phase belongs to the
// key because it picks the tint: the same badge text in another phase still needs a new row. For a
// guest the key starts with the fixed guest text, so a new badge alone changes nothing.
void DataManagementPage::renderSync()
{
    const QString value = _guest ? QStringLiteral("游客本地模式") : _badge;
    const QString key = value + QLatin1Char('|') + QString::number(_phase);
    if (key == _shownKey && _syncRows->count() > 0)
        return;
    _shownKey = key;
    clearLayout(_syncRows);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // The success colour stands for the phases not named below; only offline and idle differ.
    QColor tint = palette.success;
    switch (static_cast<SyncPhase>(_phase)) {
    case SyncPhase::offline:
        tint = palette.warning;
        break;
    case SyncPhase::idle:
        tint = palette.neutral;
        break;
    default:
        break;
    }
    _syncRows->addWidget(new SettingRow({QStringLiteral("sync"), tint, QStringLiteral("多端同步"), value, true,
        [this] { async::spawn(showSyncStatusSheet(this), QStringLiteral("[settings]")); }, QStringLiteral("data-sync-row")}));
}

// ---- GeneralPage --------------------------------------------------------------------------------

GeneralPage::GeneralPage(QWidget *parent)
    : GroupPageScaffold(QStringLiteral("通用"), QStringLiteral("外观 · 偏好 · AI"), parent)
{
    setObjectName(QStringLiteral("general-page"));
    addChild(new SectionHeader(QStringLiteral("通用偏好")));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _prefRows = new QVBoxLayout(body);
    _prefRows->setContentsMargins(0, 0, 0, 0);
    _prefRows->setSpacing(0);
    addChild(settingsCard({body}));
    // Holds the place between the preferences and the sections below for a part that comes and
    // goes: renderAgent fills it once it is known whether the user is a guest.
    auto *agent = new QWidget;
    agent->setAttribute(Qt::WA_TranslucentBackground);
    _agentSlot = new QVBoxLayout(agent);
    _agentSlot->setContentsMargins(0, 0, 0, 0);
    addChild(agent);
    addChild(new LlmConfigSection);
    addChild(new CategoryRulesSection);
}

bool GeneralPage::event(QEvent *event)
{
    if (bindsNow(event, _bound, this)) {
        _bound = true;
        _consumer.watch(themeControllerProvider, [this](AppThemeMode mode) {
            _mode = int(mode);
            renderPrefs();
        });
        _consumer.watch(accentControllerProvider, [this](AppAccent accent) {
            _accent = int(accent);
            renderPrefs();
        });
        _consumer.watch(authStateProvider, [this](const AuthState &s) { renderAgent(s.guest); });
    }
    return GroupPageScaffold::event(event);
}

// Waits until both the mode and the accent are known, with -1 meaning not yet reported. If the
// mode comes first, this returns without rows, and the accent's callback then builds them all in
// one go.
void GeneralPage::renderPrefs()
{
    if (_mode < 0 || _accent < 0)
        return;
    clearLayout(_prefRows);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // The tap only calls the controller; the label changes when the watch reports the new mode and
    // the rows are built again.
    _prefRows->addWidget(new SettingRow({QStringLiteral("public"), palette.danger, QStringLiteral("主题外观"),
        themeModeLabel(_mode), false,
        [this] { _consumer.read(themeControllerProvider.notifier()).toggle(); },
        QStringLiteral("general-theme-row")}));
    // The duty row reads its value from the preferences when it is created, so replacing it here
    // loses nothing.
    _prefRows->addWidget(new DutyRow(argb(0xFFAF52DE)));
    _prefRows->addWidget(new SettingRow({QStringLiteral("palette"), palette.primary, QStringLiteral("强调色"),
        enumLabel(static_cast<AppAccent>(_accent)), true, [this] { showSettingsAccentPickerSheet(this); },
        QStringLiteral("settings-accent-row")}));
}

// An empty _shownGuest equals neither true nor false, so the first report is carried out in either
// case. After that, reports that leave the guest flag alone do not replace the agent section,
// which would lose whatever the user was doing in it.
void GeneralPage::renderAgent(bool guest)
{
    if (_shownGuest == guest)
        return;
    _shownGuest = guest;
    clearLayout(_agentSlot);
    if (!guest)
        _agentSlot->addWidget(new AgentAccessSection);
}

// ---- UpdatePage ---------------------------------------------------------------------------------

UpdatePage::UpdatePage(QWidget *parent)
    : GroupPageScaffold(QStringLiteral("版本与更新"), QStringLiteral("当前版本 · 检查更新 · 自动预下载"), parent)
{
    setObjectName(QStringLiteral("update-page"));
    addChild(new UpdateSection);
}
