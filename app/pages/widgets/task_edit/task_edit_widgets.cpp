/*
 * Small controls and helpers for building a form: text labels, a wrapping layout, a growing text
 * input, chips, action buttons and a submit pill. The buttons paint themselves and look the
 * palette up on each paint, so changing their state means storing values and calling update().
 * FormField wraps a native editor, so its colours have to be pushed into that editor again
 * whenever the theme changes. Buttons sized by their text repeat the same fonts and offsets in
 * sizeHint() and paintEvent(); change one without the other and text gets cut or padding goes
 * uneven. retire() and clearLayout() take widgets out of a layout that is to be refilled.
 */
#include "pages/widgets/task_edit/task_edit_widgets.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace taskedit {

namespace {

constexpr int kFieldMinHeight = 36;
// Horizontal padding comes from the layout margins alone; the vertical padding is split between
// the constructor's top margin and the sum in fitHeight().
constexpr int kFieldPadX = 10;
constexpr int kFieldPadY = 8;

// Half a pixel in on each side puts a one-pixel pen on pixel centres: a 100 x 28 rect becomes 99 x
// 27 starting at (0.5, 0.5), and its stroke covers exactly the outer pixel row without being
// clipped or blurred.
QRectF inset(const QRect &r)
{
    return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace

// The label is created without a parent, so the caller has to put it into a layout or widget that
// will own it. The colour is passed as a palette role, not as a fixed value.
AppText *caption(const QString &text)
{
    auto *label = new AppText(text, {11.5, 600, 0.6}, paletteRole(&AppPalette::textSecondary));
    label->setAccessibleName(text);
    return label;
}

// Like caption(), returns a label without a parent. A non-empty key becomes its object name; an
// empty one leaves the name unset.
AppText *note(const QString &text, const QString &key)
{
    auto *label = new AppText(text, {11, 400}, paletteRole(&AppPalette::textTertiary));
    label->setOverflow(AppText::Overflow::Wrap);
    // A wrapping text's own minimum is its height at two characters' width: far too tall for a
    // column that is laid out by height for width.
    label->setMinimumSize(20, 16);
    label->setAccessibleName(text);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

// ---- FlowLayout -----------------------------------------------------------------------------------

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , _h(hSpacing)
    , _v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass must free its own items. This deletes the items only; the widgets they refer
// to belong to their parent widget.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// Takes ownership of the item until takeAt() hands it out again.
void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(_items.size());
}

// value() yields null for an index out of range, which is how Qt's own walks over a layout find
// the end.
QLayoutItem *FlowLayout::itemAt(int index) const
{
    return _items.value(index);
}

// The bounds check is needed because QList::takeAt() does not accept a bad index, while callers
// loop until they get null. The caller owns the returned item.
QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// A dry run of the same pass that places the items, so the measured height and the real
// arrangement cannot drift apart.
int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// Each item may end up on a line of its own, so the narrowest usable width is that of the widest
// item, not the sum. The height covers one line only; the height of wrapped lines comes from
// heightForWidth().
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The preferred size is everything on one line. The gap is added only before items after the
// first: widths 40, 60 and 50 with a spacing of 6 give 40, 106, then 162.
QSize FlowLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        w += s.width() + (w > 0 ? _h : 0);
        h = std::max(h, s.height());
    }
    return QSize(w, h);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Places items left to right and wraps when the next one does not fit; apply false only measures.
// With width 100, spacings 8 and 6 and three 40 x 28 items, the first two sit at x 0 and 48, the
// third would end at 136 and moves to y 34, and the result is 62.
int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : _items) {
        // Hidden widgets count as empty and leave no gap behind.
        if (item->isEmpty())
            continue;
        QSize s = item->sizeHint();
        // An item wider than the area is squeezed to it; the floor of 1 keeps the width positive
        // when a layout is asked about width 0.
        s.setWidth(std::min(s.width(), std::max(area.width(), 1)));
        // The first item of a line never wraps, or an over-wide one would leave an empty line
        // above it. QRect::right() is x + width - 1, hence the + 1: in a width of 100, an item of
        // 40 at x 60 still fits.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + _v;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + _h;
        lineHeight = std::max(lineHeight, s.height());
    }
    // y started below the top margin, so subtracting rect.y() leaves that margin in the height and
    // only the bottom one has to be added.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

// ---- FormField ------------------------------------------------------------------------------------

FormField::FormField(Kind kind, const QString &hint, double fontSize, int minLines, QWidget *parent)
    : QWidget(parent)
    , _fontSize(fontSize)
    , _minLines(std::max(1, minLines))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The height is set by the field itself through setFixedHeight(), so the layout may stretch
    // the width only.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *box = new QVBoxLayout(this);
    // A line edit centres its text vertically and needs no top margin; the multi-line editor
    // starts at the top and gets 4 pixels.
    box->setContentsMargins(kFieldPadX, kind == Kind::line ? 0 : kFieldPadY - 4, kFieldPadX, 0);
    box->setSpacing(0);
    const QFont font = appfonts::textFont(fontSize);
    if (kind == Kind::line) {
        // Exactly one of the two editors is created, and the other methods tell the kind of field
        // by which pointer is set.
        _line = new QLineEdit;
        _line->setFrame(false);
        _line->setPlaceholderText(hint);
        _line->setFont(font);
        _line->setAccessibleName(hint);
        // The field paints its own focus border, so the native macOS ring would be a second one.
        _line->setAttribute(Qt::WA_MacShowFocusRect, false);
        connect(_line, &QLineEdit::returnPressed, this, &FormField::submitted);
        connect(_line, &QLineEdit::textEdited, this, &FormField::edited);
        box->addWidget(_line);
        // Never below the common minimum: a font height of 17 gives 33 and is raised to 36, one of
        // 24 gives 40.
        setFixedHeight(std::max(kFieldMinHeight, QFontMetrics(font).height() + 16));
        setFocusProxy(_line);
    } else {
        _multi = new QPlainTextEdit;
        _multi->setFrameShape(QFrame::NoFrame);
        _multi->setPlaceholderText(hint);
        _multi->setFont(font);
        _multi->setAccessibleName(hint);
        // Tab moves on to the next input of the form instead of typing a tab character.
        _multi->setTabChangesFocus(true);
        _multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // fitHeight() counts this margin twice, as its 2 * 2; keep the two in step.
        _multi->document()->setDocumentMargin(2);
        _multi->installEventFilter(this);
        // The height is fitted before the signal goes out, so a listener that lays out again
        // already sees the new size.
        connect(_multi, &QPlainTextEdit::textChanged, this, [this] {
            fitHeight();
            Q_EMIT edited();
        });
        box->addWidget(_multi);
        setFocusProxy(_multi);
    }
    applyColours();
    fitHeight();
}

QString FormField::text() const
{
    return _line ? _line->text() : _multi->toPlainText();
}

// The two kinds differ in signalling: a line edit reports textEdited only for the user's typing,
// so this stays silent, while setPlainText() fires textChanged and therefore edited().
void FormField::setText(const QString &text)
{
    if (_line)
        _line->setText(text);
    else
        _multi->setPlainText(text);
}

QWidget *FormField::editor() const
{
    return _line ? static_cast<QWidget *>(_line) : _multi;
}

// This is a hint to the input method, not a validator: text() can still return something that is
// not a number.
void FormField::setNumeric(bool numeric)
{
    editor()->setInputMethodHints(numeric ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
}

void FormField::applyColours()
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPalette pal = editor()->palette();
    // The transparent base lets the rounded fill from paintEvent() show through the editor.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, palette.textPrimary);
    pal.setColor(QPalette::PlaceholderText, palette.textTertiary);
    pal.setColor(QPalette::Highlight, withOpacity(palette.primary, 0.3));
    pal.setColor(QPalette::HighlightedText, palette.textPrimary);
    editor()->setPalette(pal);
    if (_multi)
        _multi->viewport()->setAutoFillBackground(false);
}

void FormField::fitHeight()
{
    if (!_multi)
        return;
    // One line at first and growing with the text, so the field never scrolls inside the sheet.
    const QFontMetrics m(_multi->font());
    int lines = 0;
    // A block counts with its wrapped lines, and at least one, since an empty or not yet laid out
    // block may report none.
    for (QTextBlock b = _multi->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::max(lines, _minLines);
    // Text lines, both document margins and 6 pixels of slack. With a line spacing of 18, one line
    // gives 28 and a field of 40; three lines give 64 and 76.
    const int h = lines * m.lineSpacing() + 2 * 2 + 6;
    _multi->setFixedHeight(h);
    setFixedHeight(std::max(kFieldMinHeight, h + kFieldPadY * 2 - 4));
}

bool FormField::event(QEvent *event)
{
    // Made before it was put into a theme's scope: its colours are taken again when first shown.
    if (isThemeChangeEvent(event) || event->type() == QEvent::Show) {
        applyColours();
        update();
    }
    // A new width wraps the text differently. The height set here depends on width and text only,
    // so the resize it causes settles at once.
    if (event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::event(event);
}

bool FormField::eventFilter(QObject *watched, QEvent *event)
{
    // The border is drawn by the field but focus lives in the editor, so the field has to be
    // repainted by hand. The event itself is passed on to the editor.
    if (watched == _multi && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void FormField::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = editor()->hasFocus();
    p.setPen(QPen(focused ? withOpacity(palette.primary, 0.55) : palette.glass3Border, 1));
    p.setBrush(palette.subtleFill);
    p.drawRoundedRect(inset(rect()), 10, 10);
}

// ---- EditChip -------------------------------------------------------------------------------------

EditChip::EditChip(const QString &text, bool selected, std::optional<QColor> dot, QWidget *parent)
    : QAbstractButton(parent)
    , _selected(selected)
    , _dot(dot)
{
    setText(text);
    setAccessibleName(text);
    // A click does not flip the chip: what it shows is _selected, and accessibility is told that
    // state explicitly because the button has no checked state of its own.
    setCheckable(false);
    a11y::setRole(this, A11yRole::checkBox);
    a11y::setChecked(this, _selected);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// 12 pixels of padding on each side plus 12 for the dot: a text of 40 with a dot gives 76. The
// weight follows the selection, so a selected chip can be wider than the same chip unselected.
QSize EditChip::sizeHint() const
{
    const QFontMetrics m(appfonts::textFont(12.5, _selected ? 600 : 500));
    return QSize(m.horizontalAdvance(text()) + 24 + (_dot ? 12 : 0), 28);
}

void EditChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = inset(rect());
    p.setPen(QPen(_selected ? palette.primary : palette.glass3Border, 1));
    p.setBrush(_selected ? withOpacity(palette.primary, 0.12) : palette.subtleFill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = 12;
    if (_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*_dot);
        p.drawEllipse(QPointF(x + 3, box.center().y()), 3.5, 3.5);
        x += 12;
    }
    p.setFont(appfonts::textFont(12.5, _selected ? 600 : 500));
    p.setPen(_selected ? palette.primary : palette.textSecondary);
    p.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- DateCap --------------------------------------------------------------------------------------

DateCap::DateCap(const QString &key, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Every argument replaces the previous state, so callers pass the full look each time. faintAccent
// shows only while the cap is not lit. The width depends on both texts and the arrow, hence
// updateGeometry().
void DateCap::set(const QString &label, const QString &small, bool lit, bool arrow, bool faintAccent)
{
    setText(label);
    _small = small;
    _lit = lit;
    _arrow = arrow;
    _faintAccent = faintAccent;
    setAccessibleName(small.isEmpty() ? label : label + QLatin1Char(' ') + small);
    updateGeometry();
    update();
}

// A label of 30 and a small text of 25 give 30 + (25 + 5) + 24 = 84, or 98 with the arrow.
QSize DateCap::sizeHint() const
{
    const int label = QFontMetrics(appfonts::textFont(13, 600)).horizontalAdvance(text());
    const int small = _small.isEmpty() ? 0 : QFontMetrics(appfonts::textFont(10.5, 500)).horizontalAdvance(_small) + 5;
    return QSize(label + small + (_arrow ? 14 : 0) + 24, 32);
}

void DateCap::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = inset(rect());
    if (_lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.primary);
    } else {
        p.setPen(QPen(_faintAccent ? withOpacity(palette.primary, 0.35) : palette.glass3Border, 1));
        p.setBrush(palette.subtleFill);
    }
    p.drawRoundedRect(box, 10, 10);
    const QColor fg = _lit ? QColor(Qt::white) : palette.textSecondary;
    const QFont labelFont = appfonts::textFont(13, 600);
    const QFont smallFont = appfonts::textFont(10.5, 500);
    double x = 12;
    p.setFont(labelFont);
    p.setPen(fg);
    const int lw = QFontMetrics(labelFont).horizontalAdvance(text());
    // The spare pixel makes up for the advance being rounded to a whole number, which could
    // otherwise clip the last glyph.
    p.drawText(QRectF(x, 0, lw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += lw;
    if (!_small.isEmpty()) {
        x += 5;
        p.setFont(smallFont);
        p.setPen(_lit ? withOpacity(Qt::white, 0.85) : palette.textTertiary);
        const int sw = QFontMetrics(smallFont).horizontalAdvance(_small);
        p.drawText(QRectF(x, 1, sw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _small);
        x += sw;
    }
    // The arrow's box is 16 wide although sizeHint() reserves 14; the other 2 come out of the
    // right padding.
    if (_arrow)
        MaterialIcons::paint(p, QStringLiteral("arrow_drop_down"), QRectF(x, 0, 16, height()), 16, fg);
}

// ---- TextAction -----------------------------------------------------------------------------------

TextAction::TextAction(const QString &key, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Leaves _dot and _trailing as they are; both affect the painting, and _dot also the width.
void TextAction::set(const QString &text, const QString &icon, bool accent, bool tinted)
{
    setText(text);
    setAccessibleName(text);
    _icon = icon;
    _accent = accent;
    _tinted = tinted;
    updateGeometry();
    update();
}

// An icon takes 18, its 16 plus a gap of 2, whether it leads or trails. A text of 50 with an icon
// gives 50 + 18 + 16 = 84.
QSize TextAction::sizeHint() const
{
    const int w = QFontMetrics(appfonts::textFont(12.5, 600)).horizontalAdvance(text());
    return QSize(w + (_icon.isEmpty() ? 0 : 18) + (_dot ? 12 : 0) + 16, 28);
}

void TextAction::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = inset(rect());
    // A tinted action keeps its fill and border; an untinted one gets a fainter fill, without a
    // border, only while pressed.
    if (_tinted || isDown()) {
        p.setPen(_tinted ? QPen(withOpacity(palette.primary, 0.6), 1) : Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, _tinted ? 0.16 : 0.10));
        p.drawRoundedRect(box, 9, 9);
    }
    const QColor fg = _accent || _tinted ? palette.primary : palette.textSecondary;
    double x = 8;
    if (_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*_dot);
        p.drawEllipse(QPointF(x + 3.5, height() / 2.0), 3.5, 3.5);
        x += 12;
    }
    if (!_icon.isEmpty() && !_trailing) {
        MaterialIcons::paint(p, _icon, QRectF(x, 0, 16, height()), 16, fg);
        x += 18;
    }
    const QFont f = appfonts::textFont(12.5, 600);
    p.setFont(f);
    p.setPen(fg);
    const int tw = QFontMetrics(f).horizontalAdvance(text());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Placed from the measured text, not the right edge: with a text of 50 the icon spans 60 to 76
    // and leaves 8 of the 84 as padding.
    if (!_icon.isEmpty() && _trailing)
        MaterialIcons::paint(p, _icon, QRectF(x + tw + 2, 0, 16, height()), 16, fg);
}

// ---- IconButton -----------------------------------------------------------------------------------

IconButton::IconButton(const QString &icon, const QString &what, int size, double iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(icon)
    , _iconSize(iconSize)
{
    setFixedSize(size, size);
    // The button has no text, so this string is its only name for both the tooltip and screen
    // readers.
    setToolTip(what);
    setAccessibleName(what);
    setCursor(Qt::PointingHandCursor);
}

void IconButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.subtleFill);
        p.drawEllipse(inset(rect()));
    }
    MaterialIcons::paint(p, _icon, QRectF(rect()), _iconSize, palette.textTertiary);
}

// ---- SubmitButton ---------------------------------------------------------------------------------

SubmitButton::SubmitButton(QWidget *parent)
    : QAbstractButton(parent)
    , _spin(new QVariantAnimation(this))
{
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // 0 and 360 degrees look the same, so the endless loop has no visible jump.
    _spin->setStartValue(0.0);
    _spin->setEndValue(360.0);
    _spin->setDuration(900);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void SubmitButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    // Screen readers hear the saving state in place of the label, which comes back when the save
    // ends.
    setAccessibleName(busy ? QStringLiteral("保存中") : text());
    if (busy)
        _spin->start();
    else
        _spin->stop();
    update();
}

void SubmitButton::mouseReleaseEvent(QMouseEvent *event)
{
    // While a save runs the pill keeps its look but does not react.
    if (_busy) {
        // The base handler, which would clear the pressed state and emit clicked(), is skipped, so
        // the press has to be cleared here or the pill would stay down after the save.
        setDown(false);
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void SubmitButton::keyPressEvent(QKeyEvent *event)
{
    // The event stays accepted, so keys that reach the pill during a save do not travel on to its
    // parents either.
    if (_busy)
        return;
    QAbstractButton::keyPressEvent(event);
}

void SubmitButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = inset(rect());
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, palette.accentStart);
    fill.setColorAt(1, palette.accentEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Only the fill is dimmed by a press; the opacity is restored before the label or ring is
    // drawn.
    p.setOpacity(isDown() && !_busy ? 0.85 : 1);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setOpacity(1);
    if (_busy) {
        const QRectF ring(box.center() - QPointF(8, 8), QSizeF(16, 16));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, counter-clockwise, so the negative sign
        // makes the ring turn clockwise: 90 degrees becomes -1440. The arc spans 270 degrees and
        // leaves a quarter open.
        const int start = static_cast<int>(-_spin->currentValue().toDouble() * 16);
        p.drawArc(ring, start, 270 * 16);
        return;
    }
    p.setFont(appfonts::textFont(14, 700));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- helpers --------------------------------------------------------------------------------------

void retire(QWidget *w)
{
    // Hidden first, because a visible widget without a parent would become a window. Detaching
    // takes it out of the parent's children at once, while the deferred delete lets a widget be
    // retired from within its own signal handler.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Empties the layout, nested ones included. Widgets in keep are taken out of the layout but keep
// their parent and visibility, so the caller must place them again.
void clearLayout(QLayout *layout, const QList<QWidget *> &keep)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (!keep.contains(w))
                retire(w);
        } else if (QLayout *inner = item->layout()) {
            // Deleting a nested layout does not delete the widgets it managed, so they are retired
            // first.
            clearLayout(inner, keep);
        }
        // For a widget this frees just the wrapper item; for a nested layout or a spacer the item
        // is the object itself.
        delete item;
    }
}

} // namespace taskedit
