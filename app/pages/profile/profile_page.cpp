/*
 * Builds the profile tab as one scrolling column: the user card, three status pills, and cards of
 * rows that push named routes onto the navigator. Widgets are assembled in the constructors; taps
 * later go through small lambdas that look the navigator up at that moment, so nothing here keeps
 * a navigator pointer. Only the user card follows live state: it starts with a default AuthState
 * and watches the auth provider once a state container can be found from its place in the widget
 * tree. The avatar widget knows nothing of routes or accounts and reports taps and long presses
 * through two handlers that its owner assigns.
 */
#include "pages/profile/profile_page.h"

#include "pages/route_names.h"
#include "core/auth/auth_state.h"
#include "core/logic/records/module_schemas.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/avatar_bubble.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/modules/module_widgets.h"
#include "pages/profile/avatar_change.h"
#include "pages/settings/backup_import_page.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/auth_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QtMath>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[profile]");

// Starts the navigation without waiting for it. With a null context, or when no navigator is found
// from it, the tap does nothing.
void pushRoute(QWidget *context, const QString &route)
{
    if (ui::Navigator *nav = context ? ui::Navigator::of(context) : nullptr)
        async::spawn(nav->pushNamed(route), kTag);
}

// One of the three fixed pills: a dot, a small caption and a bold value.
QWidget *authPill(const QString &caption, const QString &value, PaletteColor dot, const QString &key)
{
    // An empty value gives a pill with the dot and caption alone, and the accessible name then
    // drops the separator too. Otherwise the name is the caption, a full-width colon and the
    // value, so the pill is announced as one phrase.
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *mark = new ModuleIconMark(QStringLiteral("circle"), 8, std::move(dot));
    top->addWidget(mark, 0, Qt::AlignVCenter);
    auto *cap = new AppText(caption, {11.5, 500}, paletteRole(&AppPalette::textTertiary));
    top->addWidget(cap, 1);
    column->addLayout(top);
    if (!value.isEmpty())
        column->addWidget(new AppText(value, {14, 800}, paletteRole(&AppPalette::textPrimary)));
    auto *card = new GlassContainer(GlassLevel::g2, 14, QMargins(12, 10, 12, 10), false);
    card->setObjectName(key);
    card->setAccessibleName(value.isEmpty() ? caption : caption + QStringLiteral("：") + value);
    card->setChild(inner);
    return card;
}

} // namespace

namespace {

// The round camera badge, a child above the bubble.
class CameraBadge : public QWidget
{
public:
    CameraBadge(int size, QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The badge covers part of the avatar. Letting mouse events through keeps a press on it a
        // press on the avatar entry, which does the tap and long-press handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.surface, 1.5));
        p.setBrush(palette.primary);
        // A pen is centred on its path, so half of the 1.5 outline falls outside the ellipse. The
        // 0.75 inset keeps that half within the widget; without it the rim would be cut flat at
        // the four sides.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        MaterialIcons::paint(p, QStringLiteral("photo_camera"), QRectF(rect()), width() * 0.58, Qt::white);
    }
};

} // namespace

// ---- ProfileAvatarEntry -------------------------------------------------------------------------

ProfileAvatarEntry::ProfileAvatarEntry(int diameter, int badge, bool ring, QString key, QWidget *parent)
    : QWidget(parent)
    , _diameter(diameter)
    , _badge(badge)
    , _ring(ring)
    , _bubble(new AvatarBubble(QString(), QString(), diameter, false, this))
    , _longPress(new ui::LongPressRecognizer(this))
{
    setObjectName(key);
    setAccessibleName(QStringLiteral("头像（点按查看，长按更换）"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // Room around the circle for its shadow (and the ring), which a tighter widget would cut square.
    const int pad = int(std::ceil(diameter * 0.36)) + (ring ? 4 : 0);
    // The widget is larger than the circle by the pad on every side. For a diameter of 44 without
    // a ring, 44 * 0.36 = 15.84 rounds up to 16, so the widget is 76 by 76 and the bubble sits at
    // (16, 16). With a ring the pad is 20 and the side 84.
    setFixedSize(diameter + 2 * pad, diameter + 2 * pad);
    _bubble->setGeometry(pad, pad, diameter, diameter);
    // The long-press recognizer and mouseReleaseEvent both work on this outer widget, so the
    // bubble must not take the mouse itself.
    _bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (badge > 0) {
        auto *mark = new CameraBadge(badge, this);
        const int inset = int(diameter * 0.02);
        // Lines the badge up with the lower right corner of the bubble's square, pushed out by 2%
        // of the diameter. For 44 and a badge of 16 the inset truncates to 0 and the badge starts
        // at 16 + 44 - 16 = 44, ending flush with the bubble at 60; a diameter of 100 would let it
        // stick out by 2.
        mark->move(pad + diameter - badge + inset, pad + diameter - badge + inset);
    }
    connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint) {
        if (onLongPress) {
            // The handler is copied before the call, so it stays alive even if it reassigns
            // onLongPress or leads to this widget being deleted. Nothing may touch members after
            // the call for the same reason.
            const auto handler = onLongPress;
            handler();
        }
    });
}

void ProfileAvatarEntry::setUser(const QString &name, const QString &avatar)
{
    _bubble->setUser(name, avatar);
}

void ProfileAvatarEntry::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_ring) {
        p.setPen(QPen(withOpacity(palette.primary, 0.55), 1.6));
        p.setBrush(Qt::NoBrush);
        // The ring runs 3.5 outside the bubble and its pen adds 0.8 more, 4.3 in all. That fits
        // because the constructor's pad grows by 4 for a ring on top of the shadow room.
        p.drawEllipse(QRectF(_bubble->geometry()).adjusted(-3.5, -3.5, 3.5, 3.5));
    }
    // The camera badge overlaps the lower right of the circle; it is drawn in the children's pass.
}

void ProfileAvatarEntry::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that ends a long press must not count as a tap as well, or the avatar menu and the
    // profile view would both open. Such releases, and those of other buttons, go to the default
    // handling.
    if (event->button() != Qt::LeftButton || _longPress->consumedClick())
        return QWidget::mouseReleaseEvent(event);
    // Dragging off the widget before letting go cancels the tap. The test uses the whole square,
    // so the shadow room around the circle is tappable too. The handler is copied first, as for
    // the long press.
    if (rect().contains(event->position().toPoint()) && onTap) {
        const auto handler = onTap;
        handler();
    }
}

// ---- ProfileUserCard ----------------------------------------------------------------------------

ProfileUserCard::ProfileUserCard(std::function<void()> settingsAction, QWidget *parent)
    : QWidget(parent)
    , _settingsAction(std::move(settingsAction))
{
    setObjectName(QStringLiteral("profile-user-card"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _avatar = new ProfileAvatarEntry(44, 16, false, QStringLiteral("profile-avatar-entry"));
    _avatar->onTap = [this] { pushRoute(this, routes::profileView); };
    _avatar->onLongPress = [this] { async::spawn(changeAvatarWithMenu(this), kTag); };
    row->addWidget(_avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    _name = new AppText(QString(), {17, 800}, paletteRole(&AppPalette::textPrimary));
    _name->setObjectName(QStringLiteral("profile-card-name"));
    nameRow->addWidget(_name, 0);
    _guestTag = new ModuleTagPill(QStringLiteral("游客试用"));
    _guestTag->setObjectName(QStringLiteral("profile-guest-tag"));
    _guestTag->hide();
    nameRow->addWidget(_guestTag, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the guest tag right beside the name instead
    // of at the far end of the row.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    _subtitle = new AppText(QString(), {12.5, 400}, paletteRole(&AppPalette::textSecondary));
    _subtitle->setObjectName(QStringLiteral("profile-card-subtitle"));
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);

    auto *archive = new ModulePillButton(QStringLiteral("个人档案"), ModulePillButton::Look::outline);
    archive->setObjectName(QStringLiteral("profile-archive-entry"));
    archive->setHeight(30);
    archive->setTextSize(12.5);
    connect(archive, &QAbstractButton::clicked, this, [this] { pushRoute(this, routes::profileView); });
    row->addWidget(archive);
    // Whether there is a gear is settled here once; a card built without an action has none for
    // its whole life.
    if (_settingsAction) {
        auto *gear = new ModulePillButton(QString(), ModulePillButton::Look::gradient, QStringLiteral("settings"));
        gear->setObjectName(QStringLiteral("profile-settings-button"));
        gear->setAccessibleName(QStringLiteral("设置"));
        gear->setFixedSize(34, 34);
        connect(gear, &QAbstractButton::clicked, this, [this] {
            const auto action = _settingsAction;
            action();
        });
        row->addWidget(gear);
    }
    auto *card = new GlassContainer(GlassLevel::g1, 20, QMargins(14, 14, 14, 14), true);
    card->setObjectName(QStringLiteral("profile-user-card-glass"));
    card->setChild(inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Fills the labels from a default state so the card is complete before any provider is
    // reached. It has to come after the avatar, name, tag and subtitle exist, since show() uses
    // all four.
    show(AuthState {});
    bind();
}

bool ProfileUserCard::event(QEvent *event)
{
    // A card is often built without a parent, as ProfilePage does, so the attempt in the
    // constructor may find no container. Being given a parent is the next chance. That event is
    // not sent when only an ancestor moves, so being shown serves as a further one.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        bind();
    return QWidget::event(event);
}

void ProfileUserCard::bind()
{
    // Leaving _bound false when no container is found is what lets a later event try again.
    if (_bound || !state::findContainer(this))
        return;
    // Set before watching, so an event that arrives meanwhile cannot register a second watch.
    _bound = true;
    _consumer.watch(authStateProvider, [this](const AuthState &s) { show(s); });
}

// Called with the default state and then with each state the watch delivers, so every field is
// written each time and nothing of a previous user remains. The name hides QWidget::show() within
// this class; a call without arguments needs the QWidget:: qualifier.
void ProfileUserCard::show(const AuthState &state)
{
    _avatar->setUser(state.name, state.avatar);
    _name->setText(state.name);
    _name->setAccessibleName(state.name);
    _guestTag->setVisible(state.guest);
    const QString subtitle = state.subtitle();
    _subtitle->setText(subtitle);
    _subtitle->setAccessibleName(subtitle);
}

// ---- ProfilePage --------------------------------------------------------------------------------

ProfilePage::ProfilePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profile-page"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profile-page-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, so rows fill the page and, with the
    // horizontal bar off, only vertical scrolling is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, kBottomRoom);
    column->setSpacing(12);

    column->addWidget(new ProfileUserCard([this] { pushRoute(this, routes::settings); }));

    // The three pills are fixed texts. The local database is not encrypted, so its pill claims no
    // encryption.
    auto *pills = new QHBoxLayout;
    pills->setSpacing(10);
    pills->addWidget(authPill(QStringLiteral("本地库"), QString(), fixedColor(0xFF30B15C), QStringLiteral("profile-pill-local")), 1);
    pills->addWidget(authPill(QStringLiteral("多端同步"), QStringLiteral("已就绪"), paletteRole(&AppPalette::primary),
                         QStringLiteral("profile-pill-sync")), 1);
    pills->addWidget(authPill(QStringLiteral("数据权限"), QStringLiteral("本单位"), paletteRole(&AppPalette::warning),
                         QStringLiteral("profile-pill-scope")), 1);
    column->addLayout(pills);

    column->addWidget(new SectionHeader(QStringLiteral("数据服务")));
    const AppPalette &palette = PaletteContextExt::palette(this);
    // Makes a row that pushes its route when tapped. The route is captured by value because the
    // lambda outlives this constructor. The last flag is set by hand, so it must move along when a
    // row is added at the end of a card.
    auto row = [this](QString icon, QColor color, QString title, QString value, QString route, QString key, bool last) {
        SettingRowOptions o;
        o.icon = std::move(icon);
        o.color = std::move(color);
        o.title = std::move(title);
        o.value = std::move(value);
        o.isLast = last;
        o.key = std::move(key);
        o.onTap = [this, route] { pushRoute(this, route); };
        auto *r = new SettingRow(o);
        // Rows given no key get a name from their route without its first character:
        // "/profile-edit" would become "profile-row-profile-edit".
        if (r->objectName().isEmpty())
            r->setObjectName(QStringLiteral("profile-row-") + route.mid(1));
        return r;
    };
    column->addWidget(settingsCard({
        row(QStringLiteral("bar_chart"), palette.primary, QStringLiteral("数据统计"), QStringLiteral("月/年窗口 · 图表"),
            routes::stats, {}, false),
        row(QStringLiteral("article"), argb(0xFF5856D6), QStringLiteral("周报生成"), QStringLiteral("素材汇集 · 导出 Word"),
            routes::weekly, {}, false),
        row(QStringLiteral("folder"), palette.warning, QStringLiteral("文件柜"), QStringLiteral("入库文件 · 检索"),
            routes::cabinet, QStringLiteral("profile-cabinet-entry"), false),
        row(QStringLiteral("menu_book"), palette.success, QStringLiteral("知识库"), QStringLiteral("办公知识 · 检索"),
            routes::knowledge, QStringLiteral("profile-knowledge-entry"), true),
    }));
    // The work modules' ledgers: the phone has no side navigation, so each module's list is
    // reached from here, as the data services are.
    column->addWidget(new SectionHeader(QStringLiteral("工作台账")));
    QList<QWidget *> moduleRows;
    // The rows follow the schema table, so a module added there appears here without a change. An
    // empty table skips the loop, and last() is then never called on an empty list.
    const QList<WorkModule> modules = kModuleSchemas().keys();
    for (WorkModule module : modules) {
        const ModuleSchema &schema = kModuleSchemas().at(module);
        SettingRowOptions o;
        o.icon = schema.icon;
        o.color = argb(schema.color);
        o.title = schema.label;
        o.value = QStringLiteral("记录 · 检索");
        o.isLast = module == modules.last();
        o.key = QStringLiteral("profile-module-") + enumName(module);
        // All modules share one route and differ by the argument, which pushRoute cannot carry, so
        // the navigator is called directly with the same guard against its absence.
        o.onTap = [this, module] {
            if (ui::Navigator *nav = ui::Navigator::of(this))
                async::spawn(nav->pushNamed(routes::module, QVariant::fromValue(module)), kTag);
        };
        moduleRows << new SettingRow(o);
    }
    column->addWidget(settingsCard(moduleRows));
    column->addWidget(new BackupSection);
    column->addWidget(settingsCard({
        row(QStringLiteral("auto_delete"), palette.warning, QStringLiteral("回收站"), QStringLiteral("删除 30 天内可恢复"),
            routes::recycleBin, QStringLiteral("profile-recycle-bin-entry"), false),
        row(QStringLiteral("settings"), palette.primary, QStringLiteral("设置"), QStringLiteral("账号 · 同步 · 通用 · 版本"),
            routes::settings, {}, true),
    }));
    column->addStretch(1);
    scroll->setWidget(content);
    // Must stay after setWidget(), which turns background filling on for the widget it receives.
    // Filled content would cover the page background that wraps the scroll area.
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(scroll));
}
