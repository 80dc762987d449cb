/*
 * Supplies the panes with small widgets and factory functions that take colours as functions of
 * the palette rather than as fixed values. The pill is the central piece: a Look describes its
 * size and colours, the chip and button factories fill in a Look, and sizeHint() and paintEvent()
 * both work from it. FlowBox wraps children into lines with one routine that serves measuring as
 * well as placing. Widgets that are replaced go through retire(), which keeps them alive until
 * control is back in the event loop.
 */
#include "pages/file_manager/fm_widgets.h"

#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_icon.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace fm {

namespace {

const AppPalette &pal(const QWidget *w)
{
    return PaletteContextExt::palette(w);
}

// Measuring and painting share this font; if they differed, a pill could be too narrow for its own
// text.
QFont pillFont(const FmPill::Look &look)
{
    return appfonts::textFont(look.fontSize, look.weight);
}

} // namespace

PaletteColor tint(QColor AppPalette::*role, double opacity)
{
    // The returned function keeps the role and opacity, not a colour, so each call works from the
    // palette it is given.
    return [role, opacity](const AppPalette &p) { return withOpacity(p.*role, opacity); };
}

AppText *label(const QString &text, TextStyleSpec style, PaletteColor colour, QWidget *parent)
{
    auto *t = new AppText(text, std::move(style), std::move(colour), parent);
    t->setAccessibleName(text);
    return t;
}

void setLabelText(AppText *t, const QString &text)
{
    // Equal text returns early, which spares callers that refresh often a needless update.
    if (t->text() == text)
        return;
    t->setText(text);
    t->setAccessibleName(text);
}

// ---- FmPill --------------------------------------------------------------------------------------

FmPill::FmPill(QString text, QString icon, Look look, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
    , _look(std::move(look))
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FmPill::setLabel(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    // The size policy is fixed, so the width comes from sizeHint(). Without this call the layout
    // would keep the old width and the new text would be elided or leave a gap.
    updateGeometry();
    update();
}

void FmPill::setIconName(const QString &icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    updateGeometry();
    update();
}

void FmPill::setLook(Look look)
{
    _look = std::move(look);
    updateGeometry();
    update();
}

void FmPill::setPassive(bool passive)
{
    // Mouse events pass through to the widget beneath, so a passive chip lying on a clickable row
    // does not block the row's clicks. It also leaves the Tab order.
    setAttribute(Qt::WA_TransparentForMouseEvents, passive);
    setCursor(passive ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(passive ? Qt::NoFocus : Qt::TabFocus);
}

void FmPill::setSelectedMark(bool selected)
{
    // QAbstractButton ignores setChecked() while it is not checkable, so this must come first. As
    // nextCheckState() is overridden to do nothing, making the pill checkable does not let clicks
    // flip the mark.
    setCheckable(true);
    setChecked(selected);
}

QColor FmPill::currentForeground() const
{
    // A Look without a foreground falls back to the primary text colour.
    return _look.fg ? _look.fg(pal(this)) : pal(this).textPrimary;
}

QSize FmPill::sizeHint() const
{
    const QFontMetricsF fm(pillFont(_look));
    // The 3 is the gap between icon and text, left out when there is no text. With padX 8, text 40
    // wide and an icon of 15 the width is 16 + 40 + 15 + 3 = 74. The sum is rounded up, as a lost
    // fraction would be enough to elide the text. paintEvent() repeats this arithmetic, so a
    // change belongs in both.
    double w = _look.padX * 2 + (text().isEmpty() ? 0 : fm.horizontalAdvance(text()));
    if (_look.iconSize > 0 && !_icon.isEmpty())
        w += _look.iconSize + (text().isEmpty() ? 0 : 3);
    return {int(std::ceil(w)), _look.height};
}

void FmPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    const AppPalette &palette = pal(this);
    // Half a pixel is taken off each side so that the 1-pixel border lies inside the widget
    // instead of being cut at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative radius gives round ends: a pill 22 high has a box of 21 and a radius of 10.5.
    const double r = _look.radius < 0 ? box.height() / 2 : _look.radius;
    if (_look.bg || _look.border) {
        p.setBrush(_look.bg ? QBrush(_look.bg(palette)) : Qt::NoBrush);
        p.setPen(_look.border ? QPen(_look.border(palette), 1) : Qt::NoPen);
        p.drawRoundedRect(box, r, r);
    }
    const QColor fg = currentForeground();
    const QFont font = pillFont(_look);
    const QFontMetricsF fm(font);
    const double textW = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const bool hasIcon = _look.iconSize > 0 && !_icon.isEmpty();
    const double contentW = textW + (hasIcon ? _look.iconSize + (text().isEmpty() ? 0 : 3) : 0);
    // Content is centred when the pill is wider than it needs, and never starts left of the
    // padding. At width 200 with content 90 it starts at 55; at width 60 the centred start would
    // be -15, so padX is used and the text is elided instead.
    double x = std::max<double>(_look.padX, (width() - contentW) / 2);
    if (hasIcon) {
        MaterialIcons::paint(
            p, _icon, QRectF(x, (height() - _look.iconSize) / 2, _look.iconSize, _look.iconSize), _look.iconSize, fg);
        x += _look.iconSize + 3;
    }
    if (!text().isEmpty()) {
        p.setFont(font);
        p.setPen(fg);
        // The extra pixel absorbs rounding, so text that just fits is not elided.
        const QRectF tr(x, 0, width() - x - _look.padX + 1, height());
        p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, tr.width()));
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(palette.primary, 0.6), 1.5));
        p.drawRoundedRect(box, r, r);
    }
}

// ---- TypeBadge -----------------------------------------------------------------------------------

TypeBadge::TypeBadge(QString ext, int width, int height, double labelSize, QWidget *parent)
    : QWidget(parent)
    , _ext(std::move(ext))
    , _labelSize(labelSize)
{
    setFixedSize(width, height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(label());
}

void TypeBadge::setExt(const QString &ext)
{
    if (ext == _ext)
        return;
    _ext = ext;
    // The accessible name is derived from _ext, so it has to be set again after the new value is
    // stored.
    setAccessibleName(label());
    update();
}

QString TypeBadge::label() const
{
    return typeLabelOf(_ext);
}

void TypeBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners scale with the badge: one 36 wide gets a radius of 6.
    const double r = width() / 6.0;
    p.setPen(Qt::NoPen);
    p.setBrush(FmTokens::typeColorOf(_ext));
    p.drawRoundedRect(QRectF(rect()), r, r);
    QFont f = appfonts::textFont(_labelSize, 800, 0.2);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetricsF fm(f);
    p.drawText(QRectF(rect()), Qt::AlignCenter, fm.elidedText(label(), Qt::ElideNone, width()));
}

// ---- pills ---------------------------------------------------------------------------------------

QColor dueTone(const AppPalette &p, FmDueBadgeStyle style)
{
    // There is no default case, so a compiler that checks enum switches can point out a style
    // without a tone. The return after the switch covers values outside the enum.
    switch (style) {
    case FmDueBadgeStyle::overdue:
        return p.danger;
    case FmDueBadgeStyle::soon:
        return p.warning;
    case FmDueBadgeStyle::done:
        return p.success;
    case FmDueBadgeStyle::ignored:
        return p.textSecondary;
    }
    return p.textSecondary;
}

FmPill *makeDueChip(const std::optional<FmDueBadge> &badge, QWidget *parent)
{
    // Callers must be ready for nullptr and add nothing to their layout then.
    if (!badge)
        return nullptr;
    const FmDueBadgeStyle style = badge->style;
    FmPill::Look look;
    // The style is captured, not its colour, so the tone is looked up again at each paint.
    look.fg = [style](const AppPalette &p) { return dueTone(p, style); };
    look.bg = [style](const AppPalette &p) { return withOpacity(dueTone(p, style), 0.12); };
    look.fontSize = 9;
    look.weight = 700;
    look.height = 16;
    look.padX = 6;
    look.tabular = true;
    auto *chip = new FmPill(badge->text, {}, look, parent);
    chip->setObjectName(QStringLiteral("fm-due-chip-") + enumName(style));
    chip->setPassive(true);
    return chip;
}

FmPill *makeRedPill(const QString &text, QWidget *parent)
{
    FmPill::Look look;
    look.fg = paletteRole(&AppPalette::danger);
    look.bg = tint(&AppPalette::danger, 0.12);
    look.fontSize = 9;
    look.height = 16;
    look.padX = 6;
    auto *pill = new FmPill(text, {}, look, parent);
    pill->setPassive(true);
    return pill;
}

FmPill *makeMiniActionButton(
    const QString &label, const QString &icon, PaletteColor colour, std::function<void()> onClick, QWidget *parent)
{
    FmPill::Look look;
    look.fg = colour;
    // The background calls colour directly, so colour must not be empty here; KvRow, by contrast,
    // accepts an empty one. The same goes for onClick, which is called without a check.
    look.bg = [colour](const AppPalette &p) { return withOpacity(colour(p), 0.12); };
    look.fontSize = 10;
    look.weight = 700;
    look.iconSize = 11;
    look.height = 22;
    look.padX = 8;
    auto *b = new FmPill(label, icon, look, parent);
    // The button is also the context of the connection, so the callback and what it captured go
    // away together with the button.
    QObject::connect(b, &QAbstractButton::clicked, b, [onClick = std::move(onClick)] { onClick(); });
    return b;
}

AppText *makeSectionHeader(const QString &emoji, const QString &title, int count, QWidget *parent)
{
    TextStyleSpec style {11, 700};
    return label(emoji + QLatin1Char(' ') + title + QStringLiteral("（") + QString::number(count) + QStringLiteral("）"),
        style, paletteRole(&AppPalette::textTertiary), parent);
}

// ---- KvRow ---------------------------------------------------------------------------------------

KvRow::KvRow(QString labelText, QString value, PaletteColor colour, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 5);
    row->setSpacing(0);
    // The fm:: is needed: inside the class, label would name the member function KvRow::label().
    _label = fm::label(labelText, TextStyleSpec {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    _label->setFixedWidth(62);
    _value = fm::label(value, TextStyleSpec {11, 600}, colour ? colour : paletteRole(&AppPalette::textPrimary));
    _value->setOverflow(AppText::Overflow::Wrap);
    _value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Top alignment keeps the label level with the first line when the value wraps onto several.
    row->addWidget(_label, 0, Qt::AlignTop);
    row->addWidget(_value, 1, Qt::AlignTop);
    setAccessibleName(labelText + QLatin1Char(' ') + value);
}

QString KvRow::label() const
{
    return _label->text();
}

QString KvRow::value() const
{
    return _value->text();
}

QColor KvRow::valueColor() const
{
    return _value->currentColor();
}

// ---- the empty hint ------------------------------------------------------------------------------

QWidget *makeEmptyFolderHint(bool filtered, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("fm-empty-hint"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 40, 0, 40);
    col->setSpacing(6);
    // This stretch and the one at the end share the spare height, which centres the hint
    // vertically.
    col->addStretch(1);
    auto *icon = new AppIcon(QStringLiteral("folder_open"), 30, paletteRole(&AppPalette::textTertiary));
    icon->setFixedSize(30, 30);
    // The icon and labels are made without a parent; adding them to the layout gives them to box,
    // which then owns them.
    col->addWidget(icon, 0, Qt::AlignHCenter);
    const QString title = filtered ? QStringLiteral("没有匹配的文件") : QStringLiteral("这个文件夹还是空的");
    const QString line = filtered ? QStringLiteral("换个搜索词或标签试试")
                                  : QStringLiteral("用右上「收录」添加文件，或左栏新建子文件夹");
    auto *t = label(title, TextStyleSpec {13, 600}, paletteRole(&AppPalette::textPrimary));
    t->setObjectName(QStringLiteral("fm-empty-title"));
    t->setAlignment(Qt::AlignCenter);
    auto *l = label(line, TextStyleSpec {11, 400}, paletteRole(&AppPalette::textTertiary));
    l->setObjectName(QStringLiteral("fm-empty-line"));
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    col->addWidget(l);
    col->addStretch(1);
    return box;
}

// ---- FlowBox -------------------------------------------------------------------------------------

FlowBox::FlowBox(int spacing, QWidget *parent)
    : QWidget(parent)
    , _spacing(spacing)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only of items whose policy says so. Without this flag the box
    // would keep its hinted height when a narrower width needs more lines.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void FlowBox::addItem(QWidget *w)
{
    w->setParent(this);
    _items.append(w);
    // setParent() hides the widget, so it has to be shown again.
    w->show();
    updateGeometry();
    // Placed at once, because no resize event comes if the box keeps its size.
    place(width(), true);
}

void FlowBox::clearItems()
{
    // The retired widgets still exist for a while, but once the list is cleared place() no longer
    // counts them.
    for (QWidget *w : std::as_const(_items))
        retire(w);
    _items.clear();
    updateGeometry();
}

// Walks the items once and returns the height they need; only with apply does it move them. With
// spacing 6, width 100 and items 40, 50 and 30 wide, all 20 high, the second ends at 46 + 50 = 96
// and fits. The third would start at 102, so it wraps to y = 26, and the height is 26 + 20 = 46.
int FlowBox::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int lineH = 0;
    for (QWidget *w : _items) {
        const QSize s = w->sizeHint().expandedTo(w->minimumSize());
        // The test for x > 0 keeps an item wider than the box on its current line; otherwise it
        // would wrap from an empty line and leave a blank gap above.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + _spacing;
            lineH = 0;
        }
        if (apply)
            w->setGeometry(x, y, s.width(), s.height());
        x += s.width() + _spacing;
        lineH = std::max(lineH, s.height());
    }
    return _items.isEmpty() ? 0 : y + lineH;
}

int FlowBox::heightForWidth(int width) const
{
    return place(width, false);
}

QSize FlowBox::sizeHint() const
{
    // Before the first layout the width may be tiny, which would put each item on its own line and
    // ask for far too much height. 400 is the least width assumed.
    return {400, place(std::max(width(), 400), false)};
}

QSize FlowBox::minimumSizeHint() const
{
    // Lets a layout make the box narrower than its hint, so that items wrap instead of forcing the
    // window wider.
    return {0, 0};
}

void FlowBox::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

// ---- misc ----------------------------------------------------------------------------------------

namespace {
class Hairline : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PaletteContextExt::palette(this).hairline);
    }
};
} // namespace

QWidget *makeHairline(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new Hairline(parent);
    // Only the thickness is fixed; the length is left to the layout.
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
}

void retire(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    w->setParent(nullptr);
    // Once detached, the widget has no parent to delete it, so this call is what frees it. The
    // caller must drop its own pointer, which dangles after the event loop has run.
    w->deleteLater();
}

} // namespace fm
