/*
 * Builds the navigation pane and keeps it in step with the app's state. bind() makes the entries
 * and then subscribes to the providers, each callback pushing its value into the child that shows
 * it. Clicks on entries run the other way: they write the section to its provider, and the
 * highlight moves when the watch answers. The update check and the download state are stored side
 * by side, since updateFooter needs both to create, relabel or remove the pill. The account menu
 * is a coroutine that checks after its waits whether the pane still exists.
 */
#include "pages/desktop/desktop_side_nav.h"

#include "pages/route_names.h"
#include "pages/settings/update_hooks.h"
#include "core/logic/records/module_schemas.h"
#include "core/update/version_label.h"
#include "design_system/app_motion.h"
#include "design_system/components/app_text.h"
#include "design_system/components/avatar_bubble.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/components/brand_mark.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/account_dialogs.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/auth_providers.h"
#include "providers/sync_providers.h"
#include "providers/task_providers.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

// A name of nothing but blanks counts as no name and shows the guest label; " abc " shows as
// "abc".
QString accountDisplayName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("游客") : trimmed;
}

// Builds a base label from the offered version and, when the download concerns that same build,
// adds how far it has come. A finished download replaces the whole label, because the click then
// installs instead of fetching.
QString desktopUpdateButtonLabel(const UpdateCheckState &checkState, const PredownloadState &predownloadState)
{
    const QString v = checkState.manifest ? checkState.manifest->version : QString();
    const QString base
        = v.isEmpty() ? QStringLiteral("发现新版本 · 更新") : QStringLiteral("发现新版本 v") + v + QStringLiteral(" · 更新");
    const std::optional<qint64> checkBuild
        = checkState.manifest ? std::optional<qint64>(checkState.manifest->build) : std::nullopt;
    const std::optional<qint64> preBuild
        = predownloadState.manifest ? std::optional<qint64>(predownloadState.manifest->build) : std::nullopt;
    // A download of another build says nothing about this offer: build 42 offered while 41 is
    // being fetched gives the plain label. One missing manifest counts as different too, while two
    // missing ones compare equal and go on to the phase.
    if (checkBuild != preBuild)
        return base;
    switch (predownloadState.phase) {
    case PredownloadPhase::idle:
        return base;
    case PredownloadPhase::downloading: {
        const std::optional<double> progress = predownloadState.progress();
        // No progress value means that no percentage can be given yet, so the label says the
        // download is being prepared. A progress of 0.376 is shown as 38%.
        if (!progress)
            return base + QStringLiteral("（准备中）");
        return base + QStringLiteral("（") + QString::number(qRound(*progress * 100)) + QStringLiteral("%）");
    }
    case PredownloadPhase::ready:
        return v.isEmpty() ? QStringLiteral("新版已就绪 · 点击安装")
                           : QStringLiteral("新版 v") + v + QStringLiteral(" 已就绪 · 点击安装");
    case PredownloadPhase::failed:
        return base + QStringLiteral("（下载失败）");
    }
    // Reached only by a phase value that none of the cases handles; the function still has to
    // return a label.
    return base;
}

namespace {

struct EntrySpec
{
    DesktopSection section;
    QString text;
    QString icon;
};

// The result becomes part of the entry's object name, so renaming a section in the enum can rename
// its widget as well.
QString memberName(DesktopSection section)
{
    return enumName(section);
}

} // namespace

// One entry: icon and text; the current one on a raised card, the others plain. The change fades
// over 150 ms on the system's easing.
class SideEntry : public QAbstractButton
{
public:
    SideEntry(const EntrySpec &spec)
        : _spec(spec)
        , _anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("side-entry-") + memberName(spec.section));
        setAccessibleName(spec.text);
        setCursor(Qt::PointingHandCursor);
        // Clicking an entry leaves the keyboard focus where it was, for example in the search
        // field.
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(38);
        _anim->setDuration(150);
        _anim->setEasingCurve(appEaseCurve());
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _t = v.toDouble();
            update();
        });
    }
    DesktopSection section() const { return _spec.section; }

    // The section watch calls this on every entry, and the early return leaves the entries whose
    // state is unchanged alone. At most the old and the new entry of a switch fade.
    void setSelected(bool selected, bool animate)
    {
        if (_selected == selected)
            return;
        _selected = selected;
        _anim->stop();
        if (!animate) {
            // The animation is already stopped here, so no late tick can overwrite the final
            // value.
            _t = selected ? 1 : 0;
            update();
            return;
        }
        // Starts from the present blend, so a click back during the fade turns it round without a
        // jump.
        _anim->setStartValue(_t);
        _anim->setEndValue(selected ? 1.0 : 0.0);
        _anim->start();
    }
    bool selected() const { return _selected; }

    // The badge is an empty child widget that carries the position and the accessible name; the
    // red pill and the number are drawn by the entry's own paintEvent from that geometry. Zero or
    // less removes the badge.
    void setBadge(int count)
    {
        if (_badgeCount == count)
            return;
        _badgeCount = count;
        if (count > 0 && !_badge) {
            _badge = new QWidget(this);
            _badge->setObjectName(QStringLiteral("side-workbench-badge"));
            // Lets a click on the badge reach the entry beneath it.
            _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            _badge->show();
        } else if (count <= 0 && _badge) {
            // The delete takes effect at once and the QPointer turns null, so the layout and
            // painting below already see no badge.
            delete _badge.data();
        }
        if (_badge)
            _badge->setAccessibleName(QString::number(count));
        layoutBadge();
        // The whole entry is repainted because the space left for its text depends on the badge
        // too.
        update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        layoutBadge();
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(2, 3, -2, -3);
        // The card and its shadow fade in through the painter's opacity, which goes back to 1
        // before the icon and the text; those blend by colour instead and stay fully visible.
        if (_t > 0) {
            p.setOpacity(_t);
            BoxShadow soft = palette.shadow1;
            soft.blur = 10;
            soft.offset = {0, 3};
            shadowpaint::paintBoxShadow(p, card, 14, soft);
            p.setPen(Qt::NoPen);
            p.setBrush(palette.isDark() ? argb(0xFF263041) : QColor(Qt::white));
            p.drawRoundedRect(card, 14, 14);
            p.setOpacity(1);
        }
        const QColor iconColour = mix(palette.textSecondary, palette.primary, _t);
        const QColor textColour = mix(palette.textSecondary, palette.textPrimary, _t);
        MaterialIcons::paint(p, _spec.icon, QRectF(12, 0, 18, height()), 16, iconColour);
        // The text ends 6 px before the badge, or 12 px before the edge without one. In an entry
        // 200 px wide an 18-px badge starts at 170, so the text box is 164 - 38 = 126 px wide
        // instead of 150.
        const int right = _badge ? _badge->x() - 6 : width() - 12;
        const QFont font = TextStyleSpec {13.5, 600}.font();
        p.setFont(font);
        p.setPen(textColour);
        const QRect textBox(38, 0, std::max(0, right - 38), height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(_spec.text, Qt::ElideRight, textBox.width()));
        if (_badge) {
            const QRectF pill = _badge->geometry();
            p.setPen(Qt::NoPen);
            p.setBrush(palette.danger);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            p.setPen(Qt::white);
            p.setFont(TextStyleSpec {10.5, 700}.font());
            p.drawText(pill, Qt::AlignCenter, QString::number(_badgeCount));
        }
    }

private:
    // Blends each channel and the alpha in a straight line: t = 0 gives a, t = 1 gives b, and
    // halfway between 0.2 and 0.6 lies 0.4.
    static QColor mix(const QColor &a, const QColor &b, double t)
    {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
            float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    }
    void layoutBadge()
    {
        if (!_badge)
            return;
        const QFontMetrics m(TextStyleSpec {10.5, 700}.font());
        // A short number keeps the width at 18, equal to the height, so the pill is a circle;
        // longer numbers widen it to the left because its right edge is fixed. The font must match
        // the one paintEvent draws the number with.
        const int w = std::max(18, m.horizontalAdvance(QString::number(_badgeCount)) + 10);
        _badge->setGeometry(width() - 12 - w, (height() - 18) / 2, w, 18);
    }

    EntrySpec _spec;
    QVariantAnimation *_anim;
    // The blend between plain (0) and selected (1); fractions occur while the fade runs.
    double _t = 0;
    bool _selected = false;
    int _badgeCount = 0;
    QPointer<QWidget> _badge;
};

namespace {

// The group label style, also used by the records toggle.
TextStyleSpec groupLabelStyle()
{
    return TextStyleSpec {10.5, 600, 2};
}

AppText *groupLabel(const QString &text)
{
    auto *label = new AppText(text, groupLabelStyle(), paletteRole(&AppPalette::textTertiary));
    label->setAccessibleName(text);
    label->setContentsMargins(12, 10, 12, 4);
    return label;
}

// "记录" with a chevron that points down while the group is open and a quarter turn anticlockwise
// while it is closed; a tap anywhere on the row flips the group.
class RecordsToggle : public QAbstractButton
{
public:
    RecordsToggle()
        : _anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("side-records-toggle"));
        setAccessibleName(QStringLiteral("记录"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(30);
        _anim->setDuration(150);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _turn = v.toDouble();
            update();
        });
    }
    // The angle is 0 when open and -90 when closed. Qt turns clockwise for positive angles, so -90
    // makes the downward chevron point right. The caller decides whether the state has really
    // flipped and should be animated.
    void setExpanded(bool expanded, bool animate)
    {
        const double target = expanded ? 0 : -90;
        _anim->stop();
        if (!animate) {
            _turn = target;
            update();
            return;
        }
        _anim->setStartValue(_turn);
        _anim->setEndValue(target);
        _anim->start();
    }
    double turn() const { return _turn; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = groupLabelStyle().font();
        p.setFont(font);
        p.setPen(palette.textTertiary);
        p.drawText(QRect(12, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("记录"));
        p.save();
        // The origin moves to the chevron's centre, so the rotation turns the icon about itself
        // and not about the corner of the row.
        p.translate(width() - 20, height() / 2.0);
        p.rotate(_turn);
        MaterialIcons::paint(p, QStringLiteral("expand_more"), QRectF(-9, -9, 18, 18), 16, palette.textTertiary);
        p.restore();
    }

private:
    QVariantAnimation *_anim;
    double _turn = 0;
};

// The update pill: an icon, the label and a breathing white dot on a blue gradient.
class UpdatePill : public QAbstractButton
{
public:
    // The dot's opacity is read through a pointer to a value the pane animates. The pointed-to
    // value must exist whenever the pill paints, and the pane has to call update() as the value
    // changes.
    UpdatePill(const QString &label, const double *dot)
        : _dot(dot)
    {
        setObjectName(QStringLiteral("side-update-pill"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(30);
        setLabel(label);
    }
    void setLabel(const QString &label)
    {
        setText(label);
        setAccessibleName(label);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, argb(0xFF0A84FF));
        g.setColorAt(1, argb(0xFF0A5BFF));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        MaterialIcons::paint(p, QStringLiteral("system_update_alt"), QRectF(10, 0, 16, height()), 14, Qt::white);
        const QFont font = TextStyleSpec {11, 700}.font();
        p.setFont(font);
        p.setPen(Qt::white);
        // Leaves 30 px for the icon and 22 px for the dot, which spans from 17.5 to 10.5 px before
        // the right edge.
        const QRect textBox(30, 0, width() - 30 - 22, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
        // Set last, so that only the dot breathes while the gradient, the icon and the label stay
        // solid.
        p.setOpacity(*_dot);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(width() - 14, height() / 2.0), 3.5, 3.5);
    }

private:
    const double *_dot;
};

} // namespace

// The sync badge: a dot and the badge text on a pill of the phase's colour; it takes no taps.
class SyncBadge : public QWidget
{
public:
    SyncBadge()
    {
        setObjectName(QStringLiteral("side-sync-badge"));
        setFixedHeight(22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setStatus(const SyncStatus &status)
    {
        _text = status.badgeText();
        _phase = status.phase;
        setAccessibleName(_text);
        const QFontMetrics m(TextStyleSpec {10.5, 600}.font());
        // The 26 px are the 19 before the text, where the dot sits, the 6 after it and one to
        // spare. Changing the insets or the font in paintEvent means changing this sum too, or the
        // text is cut.
        setFixedWidth(m.horizontalAdvance(_text) + 26);
        update();
    }
    QString text() const { return _text; }
    QColor colour() const
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Phases other than offline and idle share the success colour. fillOpacity splits the
        // phases the same way, so a phase given its own colour probably needs its own opacity
        // there.
        switch (_phase) {
        case SyncPhase::offline:
            return palette.warning;
        case SyncPhase::idle:
            return palette.neutral;
        default:
            return palette.success;
        }
    }
    double fillOpacity() const
    {
        switch (_phase) {
        case SyncPhase::offline:
            return 0.14;
        case SyncPhase::idle:
            return 0.12;
        default:
            return 0.13;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = colour();
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c, fillOpacity()));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setBrush(c);
        p.drawEllipse(QPointF(11, r.height() / 2), 3, 3);
        p.setPen(c);
        p.setFont(TextStyleSpec {10.5, 600}.font());
        p.drawText(r.adjusted(19, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _text;
    SyncPhase _phase = SyncPhase::idle;
};

// The account card: the account entry (avatar, name, chevron) that opens the menu, and the gear.
class AccountCard : public QWidget
{
public:
    AccountCard(std::function<void()> onMenu, std::function<void()> onGear)
    {
        setObjectName(QStringLiteral("side-account-card"));
        setFixedHeight(54);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 10, 8);
        row->setSpacing(8);
        // The whole left part is one button with a layout inside. The avatar, the name and the
        // chevron let mouse events through, so a click on any of them is a click on the button.
        _entry = new Entry(std::move(onMenu));
        _entry->setObjectName(QStringLiteral("side-account-entry"));
        auto *entryRow = new QHBoxLayout(_entry);
        entryRow->setContentsMargins(0, 0, 0, 0);
        entryRow->setSpacing(8);
        _avatar = new AvatarBubble(QString(), QString(), 34, false);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        entryRow->addWidget(_avatar);
        _name = new AppText(QString(), {13, 700}, paletteRole(&AppPalette::textPrimary));
        _name->setObjectName(QStringLiteral("side-account-name"));
        _name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The text's width is ignored as a size hint, so a long name cannot demand more room than
        // the row has left.
        _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        entryRow->addWidget(_name, 1);
        auto *chevron = new IconLabel(QStringLiteral("chevron_right"), 16);
        entryRow->addWidget(chevron);
        row->addWidget(_entry, 1);
        // The gear sits beside the entry button and not within it, so clicking it does not open
        // the menu as well.
        auto *gear = new Gear(std::move(onGear));
        gear->setObjectName(QStringLiteral("side-account-gear"));
        row->addWidget(gear, 0, Qt::AlignVCenter);
    }
    // One cleaned-up name feeds the avatar, the label and the accessible names, so a blank account
    // name reads as guest in all of them.
    void setAccount(const AuthState &auth)
    {
        const QString shown = accountDisplayName(auth.name);
        _avatar->setUser(shown, auth.avatar);
        _avatar->setOnline(auth.loggedIn);
        _name->setText(shown);
        _name->setAccessibleName(shown);
        _entry->setAccessibleName(shown);
    }
    QString shownName() const { return _name->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Scales the alpha the theme's colour already has instead of replacing it: 0.6 becomes
        // 0.51.
        p.setBrush(withOpacity(palette.glass2Fill, palette.glass2Fill.alphaF() * 0.85));
        p.setPen(QPen(withOpacity(QColor(Qt::white), palette.isDark() ? 0.12 : 0.8), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    class Entry : public QAbstractButton
    {
    public:
        explicit Entry(std::function<void()> onTap)
        {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::NoFocus);
            connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        }

    protected:
        // QAbstractButton leaves painting to its subclass. This one draws nothing, because the
        // child widgets and the card behind them are all there is to see.
        void paintEvent(QPaintEvent *) override { }
    };
    class IconLabel : public QWidget
    {
    public:
        IconLabel(QString icon, double size)
            : _icon(std::move(icon))
            , _size(size)
        {
            // The box is 2 px larger than the icon each way, so a 16-px icon gets 18 by 18.
            setFixedSize(int(size) + 2, int(size) + 2);
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            MaterialIcons::paint(p, _icon, QRectF(rect()), _size, PaletteContextExt::palette(this).textTertiary);
        }

    private:
        QString _icon;
        double _size;
    };
    class Gear : public QAbstractButton
    {
    public:
        explicit Gear(std::function<void()> onTap)
        {
            setFixedSize(28, 28);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::NoFocus);
            setAccessibleName(QStringLiteral("设置"));
            setToolTip(QStringLiteral("设置"));
            connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(PaletteContextExt::palette(this).primary);
            p.drawEllipse(QRectF(rect()));
            MaterialIcons::paint(p, QStringLiteral("settings"), QRectF(rect()), 16, Qt::white);
        }
    };

    Entry *_entry;
    AvatarBubble *_avatar;
    AppText *_name;
};

DesktopSideNav::DesktopSideNav(QWidget *parent)
    : QWidget(parent)
    , _breath(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("side-nav"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 18, 10, 14);
    column->setSpacing(0);

    // The brand header.
    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(6, 0, 0, 0);
    brand->setSpacing(10);
    brand->addWidget(new BrandMark(BrandMarkSize::s36));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *title = new AppText(QStringLiteral("Tolvane"), {16, 700}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(title->text());
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *edition = new AppText(
        QStringLiteral("个人Tolvane · Quarel Edition"), {10, 400}, paletteRole(&AppPalette::textTertiary));
    edition->setAccessibleName(edition->text());
    edition->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(title);
    names->addWidget(edition);
    brand->addLayout(names, 1);
    column->addLayout(brand);
    column->addSpacing(22);

    // The entries, scrolling when they do not fit.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("side-entries"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wheel scrolls the entries; a bar would only crowd the narrow pane.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // QScrollArea makes its content widget fill its own background, which would hide the frame's
    // backdrop; the rule clears the area and that content widget.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    _entries = new QVBoxLayout(list);
    _entries->setContentsMargins(0, 0, 2, 0);
    _entries->setSpacing(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // The footer.
    _footer = new QWidget;
    auto *foot = new QVBoxLayout(_footer);
    foot->setContentsMargins(0, 10, 0, 0);
    foot->setSpacing(10);
    _pillSlot = new QWidget;
    auto *pillBox = new QVBoxLayout(_pillSlot);
    pillBox->setContentsMargins(0, 0, 0, 0);
    foot->addWidget(_pillSlot);
    // A hidden widget takes neither room nor spacing in the layout, so the footer closes up while
    // no update is offered.
    _pillSlot->hide();
    auto *syncRow = new QHBoxLayout;
    syncRow->setContentsMargins(4, 0, 0, 0);
    syncRow->setSpacing(6);
    _sync = new SyncBadge;
    syncRow->addWidget(_sync);
    _version = new AppText(QString(), {10.5, 500}, paletteRole(&AppPalette::textTertiary));
    _version->setObjectName(QStringLiteral("side-version"));
    _version->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    syncRow->addWidget(_version, 1);
    foot->addLayout(syncRow);
    QPointer<DesktopSideNav> self(this);
    // The card knows nothing of the providers; the pane hands it both actions. The gear selects
    // the same section as the settings entry in the list, so that entry lights up as well.
    _account = new AccountCard(
        [self] {
            if (self)
                async::spawn(self->_showAccountMenu(), QStringLiteral("[desktop-account]"));
        },
        [self] {
            if (self)
                self->_consumer.read(desktopSectionProvider.notifier()).set(DesktopSection::profile);
        });
    foot->addWidget(_account);
    column->addWidget(_footer);

    _breath->setDuration(kPillBreathMs);
    _breath->setStartValue(0.45);
    _breath->setEndValue(1.0);
    _breath->setEasingCurve(QEasingCurve::InOutSine);
    connect(_breath, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _dotOpacity = v.toDouble();
        // The pill holds only a pointer to the opacity and cannot notice the change itself.
        if (_pill)
            _pill->update();
    });
    // 0.45 → 1 and back, 1200 ms each way, for as long as the pill shows.
    connect(_breath, &QVariantAnimation::finished, this, [this] {
        if (!_pill)
            return;
        // finished comes when a run plays to its end and not after stop(), so the loop turns round
        // at the ends only. A backward run starts at the end value, so the dot goes from 1 down to
        // 0.45 without a jump.
        _breath->setDirection(_breath->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
        _breath->start();
    });

    // The pane binds only here, so it must be built with a parent that already lies under a
    // provider container, as the shell does.
    if (state::findContainer(this))
        bind();
}

DesktopSideNav::~DesktopSideNav() = default;

void DesktopSideNav::bind()
{
    // The entries must exist before the watches below, whose callbacks loop over them and reach
    // for the toggle.
    rebuildEntries();
    _consumer.watch(desktopSectionProvider, [this](DesktopSection section) {
        _section = section;
        for (SideEntry *entry : entries())
            entry->setSelected(entry->section() == section, true);
    });
    _consumer.watch(desktopLayoutProvider, [this](const DesktopLayoutState &layout) {
        // Compared before the new value is stored. The layout also changes with every step of a
        // width drag, and only a real flip of the group should animate the chevron.
        const bool changed = layout.recordsExpanded != _recordsExpanded;
        _recordsExpanded = layout.recordsExpanded;
        if (_toggle)
            static_cast<RecordsToggle *>(_toggle.data())->setExpanded(_recordsExpanded, changed);
        // Entries whose section belongs to a work module form the collapsible group. They are
        // hidden and not removed, so they keep their selection state while the group is closed.
        for (SideEntry *entry : entries())
            if (DesktopSectionX::module(entry->section()))
                entry->setVisible(_recordsExpanded);
    });
    _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &tasks) {
        int open = 0;
        // While the tasks are loading or after a failed read the count stays 0 and the badge
        // disappears, even if an older value is still at hand. Five tasks with two done give 3.
        if (tasks.hasValue() && !tasks.hasError())
            for (const Task &t : tasks.value())
                if (t.status != TaskStatus::done)
                    ++open;
        updateBadge(open);
    });
    _consumer.watch(syncStatusProvider, [this](const SyncStatus &status) { _sync->setStatus(status); });
    _consumer.watch(packageInfoProvider, [this](const state::AsyncValue<plugins::PackageInfo> &info) {
        const QString text = QStringLiteral("v") + versionLabel(info.optionalValue());
        _version->setText(text);
        _version->setAccessibleName(text);
    });
    _consumer.watch(authStateProvider, [this](const AuthState &auth) { _account->setAccount(auth); });
    // Either of these two states can change first, so each callback stores its part and lets
    // updateFooter work from the pair.
    _consumer.watch(updateCheckProvider, [this](const UpdateCheckState &check) {
        _check = check;
        updateFooter();
    });
    _consumer.watch(predownloadProvider, [this](const PredownloadState &predownload) {
        _predownload = predownload;
        updateFooter();
    });
}

// The cast holds because addEntry is the only place that appends to _entryWidgets and it appends
// nothing but SideEntry objects. The toggle and the group labels are not in that list.
QList<SideEntry *> DesktopSideNav::entries() const
{
    QList<SideEntry *> list;
    for (const QPointer<QWidget> &w : _entryWidgets)
        if (w)
            list.append(static_cast<SideEntry *>(w.data()));
    return list;
}

// Adds widgets without clearing earlier ones, so it must run once per pane; bind() sees to that.
// The order of the calls is the order on screen.
void DesktopSideNav::rebuildEntries()
{
    // Module names come from the module schemas, so a label changed there changes here without an
    // edit.
    const auto moduleLabel = [](WorkModule m) { return kModuleSchemas().at(m).label; };
    auto addEntry = [this](const EntrySpec &spec) {
        auto *entry = new SideEntry(spec);
        // The first state is set without a fade, since nothing has changed for the user yet.
        entry->setSelected(spec.section == _section, false);
        QPointer<DesktopSideNav> self(this);
        const DesktopSection section = spec.section;
        // The click does not select the entry itself. The section watch does, so a section changed
        // from elsewhere moves the highlight in the same way.
        connect(entry, &QAbstractButton::clicked, this, [self, section] {
            if (self)
                self->_consumer.read(desktopSectionProvider.notifier()).set(section);
        });
        _entries->addWidget(entry);
        _entryWidgets.append(entry);
    };
    _entries->addWidget(groupLabel(QStringLiteral("常用")));
    addEntry({DesktopSection::workbench, QStringLiteral("工作台"), QStringLiteral("home")});
    addEntry({DesktopSection::calendar, QStringLiteral("日历"), QStringLiteral("calendar_today")});
    addEntry({DesktopSection::records, QStringLiteral("记录"), QStringLiteral("checklist")});
    auto *toggle = new RecordsToggle;
    _toggle = toggle;
    QPointer<DesktopSideNav> self(this);
    connect(toggle, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->_consumer.read(desktopLayoutProvider.notifier()).toggleRecords();
    });
    _entries->addWidget(toggle);
    addEntry({DesktopSection::moduleMeeting, moduleLabel(WorkModule::meeting), QStringLiteral("desktop_windows")});
    addEntry({DesktopSection::moduleDocument, moduleLabel(WorkModule::document), QStringLiteral("description")});
    addEntry({DesktopSection::moduleTrip, moduleLabel(WorkModule::trip), QStringLiteral("place")});
    addEntry({DesktopSection::moduleSeal, moduleLabel(WorkModule::seal), QStringLiteral("approval")});
    addEntry({DesktopSection::moduleSupply, moduleLabel(WorkModule::supply), QStringLiteral("inventory_2")});
    addEntry({DesktopSection::moduleSchedule, moduleLabel(WorkModule::schedule), QStringLiteral("event")});
    _entries->addWidget(groupLabel(QStringLiteral("资料")));
    addEntry({DesktopSection::cabinet, QStringLiteral("文件管理"), QStringLiteral("folder")});
    addEntry({DesktopSection::knowledge, QStringLiteral("知识库"), QStringLiteral("menu_book")});
    _entries->addWidget(groupLabel(QStringLiteral("数据")));
    addEntry({DesktopSection::dataStats, QStringLiteral("统计"), QStringLiteral("bar_chart")});
    addEntry({DesktopSection::dataWeekly, QStringLiteral("周报"), QStringLiteral("article")});
    _entries->addWidget(groupLabel(QStringLiteral("其他")));
    addEntry({DesktopSection::profile, QStringLiteral("设置"), QStringLiteral("settings")});
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    _entries->addStretch(1);
}

void DesktopSideNav::updateBadge(int count)
{
    _openTasks = count;
    for (SideEntry *entry : entries())
        if (entry->section() == DesktopSection::workbench)
            entry->setBadge(count);
}

// There are three cases: no notice removes a pill that is there, a notice with a pill only changes
// its label, and a notice without one builds it. Relabelling keeps the breathing in step while
// download progress comes in.
void DesktopSideNav::updateFooter()
{
    if (!_check.showsNotice()) {
        if (_pill) {
            _breath->stop();
            // Deleting the pill also empties the QPointer, which makes the next notice build a new
            // one and would end the breathing loop.
            delete _pill.data();
            _pillSlot->hide();
        }
        return;
    }
    const QString label = desktopUpdateButtonLabel(_check, _predownload);
    if (_pill) {
        static_cast<UpdatePill *>(_pill.data())->setLabel(label);
        return;
    }
    auto *pill = new UpdatePill(label, &_dotOpacity);
    _pill = pill;
    QPointer<DesktopSideNav> self(this);
    connect(pill, &QAbstractButton::clicked, this, [self] {
        // The manifest is checked at the click and not when the pill is built, because the check
        // state can change while the pill is showing.
        if (!self || !self->_check.manifest)
            return;
        const StartupUpdateHooks hooks = self->_consumer.read(startupUpdateHooksProvider);
        // The hook may be unset, and then the click does nothing.
        if (hooks.showUpdateDialog)
            async::spawn(hooks.showUpdateDialog(self, *self->_check.manifest), QStringLiteral("[desktop-update]"));
    });
    _pillSlot->layout()->addWidget(pill);
    _pillSlot->show();
    // Matches the start value of the animation, so a pill shown a second time does not flash the
    // opacity left over from the first.
    _dotOpacity = 0.45;
    _breath->setDirection(QAbstractAnimation::Forward);
    _breath->start();
}

QCoro::Task<> DesktopSideNav::_showAccountMenu()
{
    // A second click while the menu is open is dropped instead of stacking another menu.
    if (_menuOpen)
        co_return;
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    const AuthState auth = _consumer.read(authStateProvider);
    // Above the card at its left edge, by an estimate of the menu's height.
    const QRect card(_account->mapTo(window(), QPoint(0, 0)), _account->size());
    // A guest's menu has one action and a signed-in user's has two, hence the two heights. For a
    // card at y = 700 the menu starts at 700 - 96 - 20 = 584 for a guest and at 540 otherwise, but
    // no higher than 8.
    const int estimate = auth.guest ? 96 : 140;
    const int top = std::max(8, card.top() - estimate - 12 - 8);
    const int room = window()->width() - card.left() - 16;
    ui::MenuRequest request;
    request.name = QStringLiteral("account-menu");
    request.globalPos = window()->mapToGlobal(QPoint(card.left(), top));
    request.minWidth = 176;
    // The room to the right of the card limits the width, within 176 to 320: with the card at 12
    // in a 1280-px window there are 1252 px and the limit is 320. In a very narrow window the
    // minimum wins.
    request.maxWidth = std::clamp(room, 176, 320);
    ui::SheetAction logout;
    logout.id = QStringLiteral("account-menu-logout");
    logout.label = QStringLiteral("退出登录");
    logout.icon = QStringLiteral("logout");
    request.actions.append(logout);
    // Deleting the account is offered only to users who are not guests.
    if (!auth.guest) {
        ui::SheetAction remove;
        remove.id = QStringLiteral("account-menu-delete");
        remove.label = QStringLiteral("注销账号");
        remove.icon = QStringLiteral("delete_forever");
        remove.destructive = true;
        request.actions.append(remove);
    }
    QPointer<DesktopSideNav> self(this);
    _menuOpen = true;
    std::optional<QString> chosen;
    try {
        auto opening = dialogs->showMenu(std::move(request));
        chosen = co_await opening;
    } catch (...) {
        // Without this reset a failed menu would leave the flag set and block the account entry
        // for as long as the pane lives. The exception then goes on to whoever awaits or spawned
        // this task.
        if (self)
            self->_menuOpen = false;
        throw;
    }
    // The pane can be collapsed and deleted while the menu is open, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    _menuOpen = false;
    // A menu closed without a choice leaves chosen empty, which equals neither id, so nothing more
    // happens.
    if (chosen == QStringLiteral("account-menu-logout")) {
        auto asking = confirmLogout(this);
        const bool confirmed = co_await asking;
        // The pane is checked again because the question was another wait.
        if (!confirmed || !self || !ui::Navigator::of(self))
            co_return;
        // Signing out turns the screen under "/" into the sign-in page at once, taking this card
        // out of the tree; the navigator it was shown in is the one that is left with "/login".
        QPointer<ui::Navigator> navigator = ui::Navigator::of(self);
        AuthController &controller = _consumer.read(authStateProvider.notifier());
        auto leaving = controller.logout();
        // The pane may be gone after this wait, so what follows uses only the local navigator
        // pointer and none of the members.
        co_await leaving;
        if (navigator)
            async::spawn(navigator->pushNamedAndRemoveAll(routes::login), QStringLiteral("[desktop-account]"));
    } else if (chosen == QStringLiteral("account-menu-delete")) {
        showDeleteAccountDialog(this);
    }
}

void DesktopSideNav::paintEvent(QPaintEvent *)
{
    // The pane itself is see-through: the frame's backdrop shows beneath it.
}
