/*
 * Draws the controls and card frames of the settings screens by hand, and holds the layout and
 * plugin lookup helpers that go with them. Colours are taken from the widget's palette at paint
 * time, so a setter stores its value and asks for a repaint, and for a new geometry where the size
 * hint depends on it. The dialog frame and the sheet card share one painter, paintDialogCard.
 * FlowLayout::clear and clearLayout both drop widgets through retireWidget, so a handler still
 * running inside a removed widget can finish.
 */
#include "pages/settings/settings_widgets.h"

#include "design_system/accessibility.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/plugins/file_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/url_launcher.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/modal_options.h"
#include "providers/host_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The text a button shows is also what a screen reader speaks; the key names it when there is one.
void labelButton(QAbstractButton *button, const QString &text, const QString &key)
{
    button->setText(text);
    button->setAccessibleName(text);
    if (!key.isEmpty())
        button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace

// ---- PillButton ---------------------------------------------------------------------------------

PillButton::PillButton(QString text, PillTone tone, QString key, QWidget *parent)
    : QAbstractButton(parent)
    , _tone(tone)
{
    labelButton(this, text, key);
    // The fixed vertical policy holds the pill at the hint's height, which is _height; the width
    // may still grow with the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PillButton::setTone(PillTone tone)
{
    _tone = tone;
    // A repaint is enough: sizeHint measures the same bold weight for every tone, so the width
    // does not depend on it.
    update();
}

void PillButton::setIcon(QString icon)
{
    _icon = std::move(icon);
    // An icon widens the hint by 22, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void PillButton::setHeight(int height)
{
    _height = height;
    updateGeometry();
}

QSize PillButton::sizeHint() const
{
    const QFontMetrics m(TextStyleSpec {_textSize, 700}.font());
    const int icon = _icon.isEmpty() ? 0 : 22;
    // The 32 is 16 of padding on each side. A text 60 wide gives 92, or 114 with an icon.
    return {m.horizontalAdvance(text()) + icon + 32, _height};
}

QSize PillButton::minimumSizeHint() const
{
    // The minimum equals the hint, so a tight layout does not squeeze the pill below the width of
    // its text.
    return sizeHint();
}

void PillButton::changeEvent(QEvent *event)
{
    // Qt also sends this event when an ancestor is disabled, so the cursor follows the inherited
    // state too.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

void PillButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the fill, the border, the icon and the text all fade
    // together.
    if (!isEnabled())
        p.setOpacity(0.45);
    // Half a pixel of inset keeps a pen of width 1 inside the widget. At a height of 36 the shape
    // is 35 high and its radius 17.5, which makes the ends full half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    QColor fg;
    switch (_tone) {
    case PillTone::primary:
    case PillTone::danger: {
        const QColor fill = _tone == PillTone::primary ? palette.primary : palette.danger;
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? fill.darker(112) : fill);
        p.drawRoundedRect(r, radius, radius);
        fg = QColor(Qt::white);
        break;
    }
    case PillTone::dangerOutline:
        p.setPen(QPen(withOpacity(palette.danger, 0.45), 1));
        p.setBrush(withOpacity(palette.danger, isDown() ? 0.16 : 0.08));
        p.drawRoundedRect(r, radius, radius);
        fg = palette.danger;
        break;
    case PillTone::plain:
        p.setPen(QPen(palette.hairline, 1));
        p.setBrush(withOpacity(palette.textPrimary, isDown() ? 0.08 : 0.04));
        p.drawRoundedRect(r, radius, radius);
        fg = palette.textSecondary;
        break;
    case PillTone::text:
        // This tone has no shape at rest; the faint fill is its pressed state.
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.textPrimary, 0.06));
            p.drawRoundedRect(r, radius, radius);
        }
        fg = palette.textSecondary;
        break;
    }
    const QFont font = TextStyleSpec {_textSize, _tone == PillTone::text ? 500 : 700}.font();
    const QFontMetricsF m(font);
    const double textWidth = m.horizontalAdvance(text());
    const double iconWidth = _icon.isEmpty() ? 0 : 22;
    // Icon and text are centred as one block. For a width of 114, a text of 60 and an icon, x is
    // (114 - 60 - 22) / 2 = 16; the icon box covers 16 to 34 and the text starts at 38.
    double x = (width() - textWidth - iconWidth) / 2;
    if (!_icon.isEmpty()) {
        MaterialIcons::paint(p, _icon, QRectF(x, 0, 18, height()), 17, fg);
        x += iconWidth;
    }
    p.setFont(font);
    p.setPen(fg);
    // The extra unit leaves room for rounding, so the last glyph is not clipped.
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- ChoiceChip ---------------------------------------------------------------------------------

ChoiceChip::ChoiceChip(QString text, bool selected, QString key, QWidget *parent)
    : QAbstractButton(parent)
    , _selected(selected)
{
    labelButton(this, text, key);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip is not made checkable, so a click leaves its look as it is until the owner calls
    // setSelected. The check-box role and state therefore have to be given to accessibility by
    // hand, here and in setSelected.
    a11y::setRole(this, A11yRole::checkBox);
    a11y::setChecked(this, _selected);
}

void ChoiceChip::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    a11y::setChecked(this, selected);
    // With the check mark switched on, being selected adds 16 to the width, so the neighbours may
    // have to move.
    updateGeometry();
    update();
}

QSize ChoiceChip::sizeHint() const
{
    const QFontMetrics m(TextStyleSpec {12.5, 600}.font());
    // One weight is measured for both states, so without a check mark the width stays the same
    // when the selection changes. A text 40 wide gives 64, or 80 while the check mark shows.
    return {m.horizontalAdvance(text()) + 24 + (_check && _selected ? 16 : 0), 30};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QColor tone = _toneColor ? _toneColor(palette) : palette.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // The inset is half of the 1.5 pen of the selected state, so the thicker border stays inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (_selected) {
        p.setPen(QPen(tone, 1.5));
        p.setBrush(withOpacity(tone, 0.12));
    } else {
        p.setPen(QPen(palette.hairline, 1));
        p.setBrush(palette.subtleFill);
    }
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = 12;
    const QColor fg = _selected ? tone : palette.textSecondary;
    if (_check && _selected) {
        // The mark's box runs from 10 to 26, and the text then starts at 28 instead of 12.
        MaterialIcons::paint(p, QStringLiteral("check"), QRectF(x - 2, 0, 16, height()), 14, fg);
        x += 16;
    }
    p.setFont(TextStyleSpec {12.5, _selected ? 700 : 500}.font());
    p.setPen(fg);
    // In a chip 64 wide the text gets 64 - 12 - 10 = 42 for a measured 40; the slack takes up the
    // bolder weight of the selected state.
    p.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- FlowLayout ---------------------------------------------------------------------------------

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , _h(hSpacing)
    , _v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, so it has to delete them itself. Deleting a widget's item does
    // not delete the widget, which stays with its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Returning nullptr past the end is part of Qt's layout contract: callers walk the items until
    // they get it. The takeAt(0) loops here stop in the same way.
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    // A dry run of the placement: nothing is moved and just the height comes back. The rectangle's
    // own height of 0 plays no part, as lines are broken by width alone.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The widest and the tallest minimum among the items, since in the narrowest case each line
    // holds a single item.
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    for (const QLayoutItem *item : _items) {
        w += item->sizeHint().width() + _h;
        h = std::max(h, item->sizeHint().height());
    }
    // The preferred size is one unbroken line. Items 50 and 70 wide with a spacing of 8 add up to
    // 58 + 78 = 136, less the trailing 8 is 128. Without items the sum would be -8, hence the
    // lower bound of 0.
    return {std::max(0, w - _h), h};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    // The base class stores the rectangle that geometry() returns, so this call must stay.
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

void FlowLayout::clear()
{
    while (QLayoutItem *item = takeAt(0)) {
        if (QWidget *w = item->widget())
            retireWidget(w);
        delete item;
    }
}

// Both heightForWidth and setGeometry come through here, so the height promised for a width and
// the actual placement cannot drift apart. Change the line breaking for both or not at all.
int FlowLayout::doLayout(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : _items) {
        // A hidden widget takes neither room nor spacing, so the items after it close up.
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1. In a width of 200 with a
        // spacing of 8, three items of 90 start at 0, 98 and 196; the third would end at 286 and
        // wraps. A lineHeight of 0 means the line is still empty, so an item wider than the area
        // stays there instead of leaving a blank line above it.
        if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + _v;
            lineHeight = 0;
        }
        // An item wider than the whole area is cut down to the area's width.
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
        x += hint.width() + _h;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The top margin is already in y, so just the bottom one is added. Two lines of 30 with a
    // spacing of 8 and no margins give 38 + 30 = 68.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

// ---- Spinner ------------------------------------------------------------------------------------

Spinner::Spinner(int size, double stroke, QWidget *parent)
    : QWidget(parent)
    , _turn(new QVariantAnimation(this))
    , _stroke(stroke)
{
    setObjectName(QStringLiteral("spinner"));
    setAccessibleName(QStringLiteral("加载中"));
    setFixedSize(size, size);
    _turn->setStartValue(0.0);
    _turn->setEndValue(360.0);
    _turn->setDuration(900);
    // Loops without end. 0 and 360 degrees look the same, so the restart of each 900 ms turn does
    // not show.
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The animation runs just while the spinner is shown and hideEvent stops it, so a hidden
    // spinner causes no repaints.
    _turn->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    _turn->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = PaletteContextExt::palette(this).primary;
    const QRectF r = QRectF(rect()).adjusted(_stroke, _stroke, -_stroke, -_stroke);
    p.setPen(QPen(withOpacity(tone, 0.18), _stroke));
    p.drawEllipse(r);
    p.setPen(QPen(tone, _stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise; the minus sign makes the arc
    // turn clockwise. At 90 degrees the start is -1440. The span stays at 100 degrees.
    const int start = int(-_turn->currentValue().toDouble() * 16);
    p.drawArc(r, start, 100 * 16);
}

// ---- cards, fields, frames ----------------------------------------------------------------------

GlassContainer *settingsCard(const QList<QWidget *> &rows, const QString &key)
{
    auto *card = new GlassContainer(GlassLevel::g1, 16, QMargins(0, 0, 0, 0), false);
    if (!key.isEmpty())
        card->setObjectName(key);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adding a row to the column also makes it a child of body, so it leaves the parent it had
    // before.
    for (QWidget *row : rows)
        column->addWidget(row);
    card->setChild(body);
    return card;
}

SettingsField::SettingsField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // Turns off the focus ring of macOS, as paintEvent shows the focus in the border.
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void SettingsField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // The border's colour and width depend on the focus, so the whole field is redrawn, not just
    // the cursor.
    update();
}

void SettingsField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

// The inner block ends the painter before the base class opens its own on the same widget, as two
// may not be active at once. The order also puts the fill under the text and the cursor.
void SettingsField::paintEvent(QPaintEvent *event)
{
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(hasFocus() ? withOpacity(palette.primary, 0.8) : palette.hairline, hasFocus() ? 1.5 : 1));
        p.setBrush(palette.subtleFill);
        p.drawRoundedRect(r, 10, 10);
    }
    QLineEdit::paintEvent(event);
}

QLineEdit *settingsField(const QString &hint, const QString &key)
{
    auto *field = new SettingsField;
    // The fill is painted by the field itself, rounded; the standard panel would square it off.
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colours);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    if (!key.isEmpty())
        field->setObjectName(key);
    field->setMinimumHeight(38);
    field->setFont(TextStyleSpec {14, 400}.font());
    field->setTextMargins(6, 0, 6, 0);
    return field;
}

SettingsAlertFrame::SettingsAlertFrame(QString title, QWidget *parent)
    : QWidget(parent)
{
    // Leaves the corners outside the rounded card see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    _title = new AppText(title, {17, 700}, paletteRole(&AppPalette::textPrimary));
    _title->setObjectName(QStringLiteral("settings-dialog-title"));
    _title->setAccessibleName(title);
    _title->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(_title);
    _content = new QVBoxLayout;
    _content->setSpacing(10);
    column->addLayout(_content);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The stretch comes first, so buttons appended through actions() end up on the right.
    _actions->addStretch(1);
    column->addSpacing(4);
    column->addLayout(_actions);
}

// The text goes below what the content column already holds. The label belongs to the frame; the
// returned pointer is for changing it later.
AppText *SettingsAlertFrame::addText(const QString &text, PaletteColor color, double size)
{
    auto *t = new AppText(text, {size, 400, 0, 1.45}, std::move(color));
    t->setOverflow(AppText::Overflow::Wrap);
    t->setAccessibleName(text);
    _content->addWidget(t);
    return t;
}

void SettingsAlertFrame::paintEvent(QPaintEvent *)
{
    paintDialogCard(this, 20);
}

// Call this from the paintEvent of w, since Qt lets a widget be painted just there. No other
// painter may be active on w meanwhile.
void paintDialogCard(QWidget *w, double radius)
{
    const AppPalette &palette = PaletteContextExt::palette(w);
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The glass fill is translucent: a surface below keeps the text readable over the barrier.
    p.setPen(Qt::NoPen);
    p.setBrush(palette.surface);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(palette.glass3Border, 1));
    p.setBrush(palette.glass3Fill);
    p.drawRoundedRect(r, radius, radius);
}

void retireWidget(QWidget *w)
{
    // Hidden before it is detached, because a widget without a parent counts as a window of its
    // own. Detaching takes it out of the layout at once, while the deletion waits for the event
    // loop.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

void clearLayout(QLayout *layout)
{
    // Taking item 0 until none is left empties the layout whatever its length. Nested layouts are
    // emptied first by the recursive call; spacers need nothing but the delete.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            retireWidget(w);
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout object itself, so this deletes it, by now
        // empty. A widget's item goes without its widget, which retireWidget has already
        // scheduled.
        delete item;
    }
}

ui::DialogOptions alertDialogOptions(int width, const QString &name, bool barrierDismissible)
{
    ui::DialogOptions options;
    options.maxWidth = width;
    options.modal.objectName = name;
    options.modal.barrierDismissible = barrierDismissible;
    return options;
}

// Gives nullptr in either of two cases, no state scope around the context or a host without
// plugins, so callers must test the result. The shared pointer lets them hold the launcher across
// a wait.
std::shared_ptr<plugins::UrlLauncher> urlLauncherFor(const QWidget *context)
{
    state::ProviderContainer *scope = state::findContainer(context);
    if (!scope)
        return nullptr;
    const ui::EngineContext host = scope->read(engineContextProvider);
    return host.plugins ? host.plugins->share<plugins::UrlLauncher>() : nullptr;
}

// Follows the same path as urlLauncherFor, with the same two empty cases.
std::shared_ptr<plugins::FilePicker> filePickerFor(const QWidget *context)
{
    state::ProviderContainer *scope = state::findContainer(context);
    if (!scope)
        return nullptr;
    const ui::EngineContext host = scope->read(engineContextProvider);
    return host.plugins ? host.plugins->share<plugins::FilePicker>() : nullptr;
}

IconButton::IconButton(QString icon, QString key, QString accessibleName, PaletteColor color, int size, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
    , _color(std::move(color))
    , _size(size)
{
    setObjectName(key);
    setAccessibleName(accessibleName);
    // The button shows no text, so the accessible name doubles as the tooltip.
    setToolTip(accessibleName);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void IconButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

void IconButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc behind the icon is drawn just while an enabled button is held down.
    if (isDown() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.textPrimary, 0.08));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (!isEnabled())
        p.setOpacity(0.3);
    // An empty colour function, the default, falls back to the secondary text colour.
    const QColor c = _color ? _color(palette) : palette.textSecondary;
    // The glyph takes 0.6 of the button: 18 in one of 30.
    MaterialIcons::paint(p, _icon, QRectF(rect()), _size * 0.6, c);
}

SheetCard::SheetCard(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Callers fill the card through column(); the margins keep their content off the rounded edge.
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 16, 20, 20);
    _column->setSpacing(10);
}

void SheetCard::paintEvent(QPaintEvent *)
{
    paintDialogCard(this, 22);
}
