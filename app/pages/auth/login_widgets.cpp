#include "pages/auth/login_widgets.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QVariantAnimation>

#include <cmath>

namespace login {

namespace {

constexpr int kFieldHeight = 52;
constexpr double kFieldRadius = 15;
constexpr double kIconSize = 16;

// Hidden text shows "•" for every letter, whatever the platform's style would pick.
class BulletStyle : public QProxyStyle
{
public:
    BulletStyle()
        : QProxyStyle(nullptr)
    {
    }
    int styleHint(
        StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle *bulletStyle()
{
    static BulletStyle *style = new BulletStyle;
    return style;
}

// The eye of a secret field.
class EyeToggle : public QWidget
{
public:
    EyeToggle(DemoField *field)
        : QWidget(field)
        , _field(field)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        a11y::setRole(this, A11yRole::button);
        nameFor(field->isTextHidden());
        // A click on the eye leaves the focus in the field; Tab still reaches it.
        setFocusPolicy(Qt::TabFocus);
    }
    std::function<void()> onTap;
    // What a press does: show the text while it is hidden, hide it while it is shown.
    void nameFor(bool textHidden)
    {
        a11y::setName(this, textHidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Open while the text is hidden, crossed out while it is shown.
        MaterialIcons::paint(p,
            _field->isTextHidden() ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), QRectF(rect()),
            kIconSize, PaletteContextExt::palette(this).textTertiary);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }

private:
    DemoField *_field;
};

} // namespace

// ---- DemoField ----

DemoField::DemoField(QString hint, QString icon, bool withToggle, QWidget *parent)
    : QWidget(parent)
    , _hint(std::move(hint))
    , _icon(std::move(icon))
    , _edit(new QLineEdit(this))
{
    setFixedHeight(kFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16 + static_cast<int>(kIconSize) + 10, 0, 12, 0);
    row->setSpacing(6);
    _edit->setFrame(false);
    _edit->setStyle(bulletStyle());
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    _edit->setPalette(pal);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    _edit->setAccessibleName(_hint);
    setAccessibleName(_hint);
    _edit->installEventFilter(this);
    connect(_edit, &QLineEdit::textChanged, this, [this] { update(); });
    row->addWidget(_edit, 1);
    if (withToggle) {
        auto *eye = new EyeToggle(this);
        eye->onTap = [this] {
            if (_onToggle)
                _onToggle();
        };
        _toggle = eye;
        row->addWidget(eye);
    }
    applyFont();

    _caster = ShadowCaster::attach(this, [this] {
        const AppPalette &p = PaletteContextExt::palette(this);
        ShadowCaster::Shape s {QMarginsF(), kFieldRadius, p.shadow2, 1.0};
        if (focused()) {
            s.ringColor = withOpacity(p.primary, 0.12);
            s.ringSpread = 3;
        }
        return s;
    });
}

QString DemoField::text() const
{
    return _edit->text();
}

void DemoField::setText(const QString &text)
{
    _edit->setText(text);
}

void DemoField::setHidden(bool hidden)
{
    _hidden = hidden;
    _edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    applyFont();
    if (auto *eye = static_cast<EyeToggle *>(_toggle))
        eye->nameFor(hidden);
    if (_toggle)
        _toggle->update();
}

void DemoField::applyFont()
{
    _edit->setFont(appfonts::textFont(13.5, 600, _hidden ? 3 : 0.5));
}

bool DemoField::focused() const
{
    return _edit->hasFocus();
}

bool DemoField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
        if (_caster)
            _caster->refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void DemoField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    const bool focus = focused();
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(pal.glass2Fill);
    p.drawRoundedRect(r, kFieldRadius, kFieldRadius);
    const double bw = focus ? 1.2 : 1.0;
    p.setPen(QPen(focus ? withOpacity(pal.primary, 0.45) : pal.glass2Border, bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), kFieldRadius - bw / 2, kFieldRadius - bw / 2);

    MaterialIcons::paint(p, _icon, QRectF(16, (height() - kIconSize) / 2, kIconSize, kIconSize), kIconSize,
        focus ? pal.primary : pal.textTertiary);

    if (_edit->text().isEmpty()) {
        const QFont f = appfonts::textFont(13, 400);
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(pal.textTertiary);
        const QRect er = _edit->geometry();
        const double baseline = er.center().y() + 0.5 - fm.height() / 2 + fm.ascent();
        p.drawText(QPointF(er.left() + 2, baseline), _hint);
    }
}

// ---- ModeTabs ----

namespace {
const QString kSignInTab = QStringLiteral("账号登录");
const QString kRegisterTab = QStringLiteral("注册新账号");
constexpr double kTabGap = 28;
constexpr double kBarHeight = 2.5;
constexpr double kLabelToBar = 9;
QFont tabFont()
{
    return appfonts::textFont(14.5, 700, 2);
}
} // namespace

ModeTabs::ModeTabs(std::function<void(bool)> onSelect, QWidget *parent)
    : QWidget(parent)
    , _onSelect(std::move(onSelect))
    , _bar(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(kSignInTab + QStringLiteral(" / ") + kRegisterTab);
    a11y::setTargets(this, A11yRole::graphic, A11yRole::pageTab);
    _bar->setDuration(kBarMs);
    _bar->setEasingCurve(appEaseCurve());
    _bar->setStartValue(0.0);
    _bar->setEndValue(0.0);
    connect(_bar, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ModeTabs::sizeHint() const
{
    const QFontMetricsF fm(tabFont());
    const double w = fm.horizontalAdvance(kSignInTab) + kTabGap + fm.horizontalAdvance(kRegisterTab);
    const double h = 14.5 * 1.4 + kLabelToBar + kBarHeight + 1;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void ModeTabs::setRegisterMode(bool registerMode)
{
    if (registerMode == _register)
        return;
    _register = registerMode;
    const double from = _bar->currentValue().toDouble();
    _bar->stop();
    _bar->setStartValue(from);
    _bar->setEndValue(registerMode ? 1.0 : 0.0);
    _bar->start();
    update();
}

double ModeTabs::barScale(bool registerTab) const
{
    const double v
        = _bar->state() == QAbstractAnimation::Running ? _bar->currentValue().toDouble() : (_register ? 1.0 : 0.0);
    return registerTab ? v : 1 - v;
}

QString ModeTabs::targetName(int index) const
{
    return index == 1 ? kRegisterTab : kSignInTab;
}

void ModeTabs::pressTarget(int index)
{
    if (_onSelect)
        _onSelect(index == 1);
}

QRectF ModeTabs::tabRect(bool registerTab) const
{
    const QFontMetricsF fm(tabFont());
    const double first = fm.horizontalAdvance(kSignInTab);
    if (!registerTab)
        return QRectF(0, 0, first, height());
    return QRectF(first + kTabGap, 0, fm.horizontalAdvance(kRegisterTab), height());
}

void ModeTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    const QFontMetricsF fm(tabFont());
    const double lineBox = 14.5 * 1.4;
    const double baseline = (lineBox - fm.height()) / 2 + fm.ascent();
    p.fillRect(QRectF(0, height() - 1, width(), 1), pal.hairline);
    for (bool reg : {false, true}) {
        const QRectF tab = tabRect(reg);
        const bool selected = reg == _register;
        p.setFont(tabFont());
        p.setPen(selected ? pal.textPrimary : pal.textTertiary);
        p.drawText(QPointF(tab.left(), baseline), reg ? kRegisterTab : kSignInTab);
        const double scale = barScale(reg);
        if (scale > 0.001) {
            // The label's trailing letter space is not part of the bar.
            const double w = (tab.width() - 2) * scale;
            const QRectF bar(tab.left() + ((tab.width() - 2) - w) / 2, lineBox + kLabelToBar, w, kBarHeight);
            QLinearGradient g(bar.topLeft(), bar.bottomRight());
            g.setColorAt(0, argb(0xFFB23328));
            g.setColorAt(1, argb(0xFF8C211B));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
        }
    }
}

void ModeTabs::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ModeTabs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (bool reg : {false, true})
        if (tabRect(reg).contains(event->position()) && _onSelect)
            return _onSelect(reg);
}

// ---- SubmitButton ----

SubmitButton::SubmitButton(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
    , _spin(new QVariantAnimation(this))
{
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    a11y::setRole(this, A11yRole::button);
    _spin->setStartValue(0.0);
    _spin->setEndValue(360.0);
    _spin->setDuration(900);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    ShadowCaster::attach(this, [this] {
        return ShadowCaster::Shape {QMarginsF(), 15, PaletteContextExt::palette(this).accentShadow, _busy ? 0.88 : 1.0};
    });
}

void SubmitButton::setLabel(const QString &label)
{
    _label = label;
    a11y::setName(this, label);
    update();
}

void SubmitButton::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    if (busy)
        _spin->start();
    else
        _spin->stop();
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void SubmitButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    p.setOpacity(_busy ? 0.88 : 1.0);
    const QRectF r(rect());
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, pal.accentStart);
    g.setColorAt(1, pal.accentEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 15, 15);

    const QFont f = appfonts::textFont(14, 800, 6);
    const QFontMetricsF fm(f);
    const double labelW = fm.horizontalAdvance(_label);
    const double ring = 14;
    const double gap = 10;
    const double total = labelW + (_busy ? ring + gap : 0);
    double x = (r.width() - total) / 2 - 3;
    if (_busy) {
        const QRectF box(x + 1, r.center().y() - ring / 2 + 1, ring - 2, ring - 2);
        p.setPen(QPen(argb(0xFFFFFFFF), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const int start = static_cast<int>(-_spin->currentValue().toDouble() * 16);
        p.drawArc(box, start, 270 * 16);
        x += ring + gap;
    }
    p.setFont(f);
    p.setPen(argb(0xFFFFFFFF));
    p.drawText(QPointF(x, r.center().y() - fm.height() / 2 + fm.ascent()), _label);
}

void SubmitButton::mousePressEvent(QMouseEvent *event)
{
    if (_busy || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    event->accept();
}

void SubmitButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = _pressed;
    _pressed = false;
    if (!wasPressed || _busy || !rect().contains(event->position().toPoint()))
        return;
    if (_onTap) {
        const auto onTap = _onTap;
        onTap();
    }
}

// ---- AltCard ----

namespace {

class AltContent : public QWidget
{
public:
    AltContent(QString icon, std::function<QColor(const AppPalette &)> colour, QString title, QString subtitle,
        GlassContainer *card)
        : _icon(std::move(icon))
        , _colour(std::move(colour))
        , _title(std::move(title))
        , _subtitle(std::move(subtitle))
        , _card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(_title);
        setAccessibleDescription(_subtitle);
        card->setAccessibleName(_title);
        card->setAccessibleDescription(_subtitle);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setOpacity(_card->opacity());
        const AppPalette &pal = PaletteContextExt::palette(this);
        const QFont tf = appfonts::textFont(12.5, 700, 1);
        const QFont sf = appfonts::textFont(9, 400);
        const QFontMetricsF tm(tf);
        const QFontMetricsF sm(sf);
        const double iconBox = 15;
        const double gap = 8;
        const double mid = height() / 2.0;
        const double subW = _subtitle.isEmpty() ? 0 : sm.horizontalAdvance(_subtitle);
        double x = 0;
        double room = width() - iconBox - gap - (subW > 0 ? subW + 10 : 0);
        QString title = tm.elidedText(_title, Qt::ElideRight, std::max(0.0, room));
        if (_subtitle.isEmpty()) {
            // Without a subtitle the row is centred.
            const double total = iconBox + gap + tm.horizontalAdvance(title);
            x = (width() - total) / 2;
        }
        MaterialIcons::paint(p, _icon, QRectF(x, mid - iconBox / 2, iconBox, iconBox), 15, _colour(pal));
        x += iconBox + gap;
        p.setFont(tf);
        p.setPen(pal.textPrimary);
        p.drawText(QPointF(x, mid - tm.height() / 2 + tm.ascent()), title);
        if (!_subtitle.isEmpty()) {
            p.setFont(sf);
            p.setPen(pal.textTertiary);
            p.drawText(QPointF(width() - subW, mid - sm.height() / 2 + sm.ascent()), _subtitle);
        }
    }

private:
    QString _icon;
    std::function<QColor(const AppPalette &)> _colour;
    QString _title;
    QString _subtitle;
    GlassContainer *_card;
};

} // namespace

AltCard::AltCard(QString icon, std::function<QColor(const AppPalette &)> colour, QString title, QString subtitle,
    std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _card(new GlassContainer(GlassLevel::g2, 13, QMargins(14, 0, 14, 0), true))
{
    markSeeThrough(this);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_card);
    _card->setFixedCardSize(std::nullopt, 44);
    _card->setChild(new AltContent(std::move(icon), std::move(colour), std::move(title), std::move(subtitle), _card));
    if (onTap)
        _card->setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AltCard::setShownOpacity(double opacity)
{
    _card->setOpacity(opacity);
    if (auto *content = _card->child())
        content->update();
}

} // namespace login
