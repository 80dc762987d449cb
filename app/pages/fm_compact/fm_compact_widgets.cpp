/*
 * Builds the parts of the phone file manager's screens and sheets: tappable rows, type blocks, due
 * badges, the search field, empty states and the sheet frame. FmTapArea underlies the tappable
 * ones: it takes the mouse for everything inside it and settles each press as a tap, a long press
 * or nothing. Theme colours are looked up while painting, so a repaint is enough to follow a
 * palette change. Widgets whose size depends on text measure it with the same font they paint
 * with, and the two must be changed together. The empty-state and action-tile builders return
 * widgets without a parent, which the caller has to place in a layout or delete.
 */
#include "pages/fm_compact/fm_compact_widgets.h"

#include "design_system/components/app_icon.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/ui/gestures.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

// ---- FmTapArea ----------------------------------------------------------------------------------

FmTapArea::FmTapArea(QWidget *parent)
    : QWidget(parent)
    , _longPress(new ui::LongPressRecognizer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint) {
        // Dropping the press here keeps the release that follows a long press from counting as a
        // tap as well.
        _pressed = false;
        if (_onLongPress) {
            // The handler is copied before the call, so it stays alive even if it replaces the
            // stored one or destroys this widget while running.
            const auto act = _onLongPress;
            act();
        }
    });
}

// Stores colour functions, not colours; paintEvent calls them with the palette in force. An empty
// function means no fill or no border.
void FmTapArea::setBackground(
    PaletteColor colour, double opacity, double radius, PaletteColor border, double borderOpacity)
{
    _fill = std::move(colour);
    _fillOpacity = opacity;
    _radius = radius;
    _border = std::move(border);
    _borderOpacity = borderOpacity;
    update();
}

void FmTapArea::setOpacity(double opacity)
{
    // Full opacity removes the effect altogether instead of keeping one at 1, which spares the
    // widget the detour through an offscreen image. opacity() reads a missing effect as 1.
    if (opacity >= 1) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(opacity);
    // The widget takes ownership of the effect and deletes the one it had before, so repeated
    // calls do not pile up.
    setGraphicsEffect(effect);
}

double FmTapArea::opacity() const
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Applies to any widget added later too, including another FmTapArea: nested inside this one it
// gets no taps of its own. Children that are not widgets, such as the opacity effect, are passed
// over by the cast.
void FmTapArea::childEvent(QChildEvent *event)
{
    // The labels and icons inside only draw; the row takes the presses.
    if (event->added())
        if (auto *w = qobject_cast<QWidget *>(event->child()))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget::childEvent(event);
}

void FmTapArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignoring the event lets the parent widget have presses of the other buttons.
        event->ignore();
        return;
    }
    _pressed = true;
    event->accept();
}

void FmTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared before any early return, so a cancelled press cannot leak into the next
    // release.
    const bool wasPressed = _pressed;
    _pressed = false;
    event->accept();
    // A tap needs a press that began here, no long press in between, and a release still inside
    // the widget; dragging off before letting go cancels it.
    if (!wasPressed || _longPress->consumedClick() || !rect().contains(event->position().toPoint()))
        return;
    if (_onTap) {
        // Copied for the same reason as the long-press handler: a tap may close the screen that
        // holds this row.
        const auto act = _onTap;
        act();
    }
}

void FmTapArea::paintEvent(QPaintEvent *)
{
    if (!_fill && !_border)
        return;
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border, which is centred on the outline, wholly inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius beyond half the height gives a pill: radius 99 in a widget 33 high becomes 32 / 2 =
    // 16.
    const double r = std::min(_radius, box.height() / 2);
    p.setPen(_border ? QPen(withOpacity(_border(palette), _borderOpacity), 1) : QPen(Qt::NoPen));
    p.setBrush(_fill ? QBrush(withOpacity(_fill(palette), _fillOpacity)) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(box, r, r);
}

// ---- FmTypeBlock --------------------------------------------------------------------------------

void FmFoldPainter::setColor(const QColor &colour, QWidget *owner)
{
    if (colour == _colour)
        return;
    _colour = colour;
    if (owner)
        owner->update();
}

// Fills the half of the square above its falling diagonal, which puts the right angle in the top
// right corner.
void FmFoldPainter::paint(QPainter &painter, const QRectF &square) const
{
    QPainterPath tri;
    tri.moveTo(square.topLeft());
    tri.lineTo(square.topRight());
    tri.lineTo(square.bottomRight());
    tri.closeSubpath();
    painter.fillPath(tri, _colour);
}

FmTypeBlock::FmTypeBlock(QString fileName, double size, QWidget *parent)
    : QWidget(parent)
    , _geometry(fmTypeBlockGeometry(size))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The size comes from _geometry, which the initializer list has already filled, and does not
    // change afterwards whatever the file name.
    setFixedSize(sizeHint());
    setFileName(fileName);
}

void FmTypeBlock::setFileName(const QString &fileName)
{
    // Compares what would be drawn, not the names: renaming "a.pdf" to "b.pdf" causes no repaint.
    FmTypeVisual v = fmTypeVisual(fileName);
    if (v == _visual)
        return;
    _visual = std::move(v);
    setAccessibleName(_visual.label);
    update();
}

QSize FmTypeBlock::sizeHint() const
{
    // Rounded up so the fractional block is not cut off: size 40 is 34.4 wide and asks for 35 by
    // 40 pixels.
    return {int(std::ceil(_geometry.width)), int(std::ceil(_geometry.height))};
}

double FmTypeBlock::labelFontSize() const
{
    // The label is measured at the largest allowed size, from which the fitting size follows by
    // proportion. Weight and spacing must match the font in paintEvent, or the label may overrun
    // the block.
    QFont f = TextStyleSpec {_geometry.fontSize, 800, 0.3}.font();
    return fmTypeBlockLabelSize(_geometry, QFontMetricsF(f).horizontalAdvance(_visual.label));
}

// Paints from back to front: the coloured block, the fold over its corner, then the label, which
// thus stays readable where it meets the fold.
void FmTypeBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, _geometry.width, _geometry.height);
    p.setPen(Qt::NoPen);
    p.setBrush(_visual.color);
    p.drawRoundedRect(box, _geometry.radius, _geometry.radius);
    FmFoldPainter fold;
    // No owner is passed, because asking for an update from inside a paint would schedule another
    // paint.
    fold.setColor(withOpacity(Qt::white, _geometry.foldOpacity), nullptr);
    fold.paint(p, QRectF(box.right() - _geometry.fold, 0, _geometry.fold, _geometry.fold));
    p.setPen(Qt::white);
    p.setFont(TextStyleSpec {labelFontSize(), 800, 0.3}.font());
    p.drawText(box.adjusted(_geometry.sidePadding, 0, -_geometry.sidePadding, 0), Qt::AlignCenter, _visual.label);
}

// ---- FmDueBadgeChip -----------------------------------------------------------------------------

FmDueBadgeChip::FmDueBadgeChip(FmRecordsDueBadge badge, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setBadge(badge);
}

void FmDueBadgeChip::setBadge(const FmRecordsDueBadge &badge)
{
    _badge = badge;
    setAccessibleName(badge.text);
    // A new text changes the size hint, and the fixed size policy makes the layout follow it
    // exactly; without this call the chip would keep its old width.
    updateGeometry();
    update();
}

// One tone per kind; it colours the text in full and, thinned out, the border and the fill.
QColor FmDueBadgeChip::toneOf(FmDueBadgeKind kind, const AppPalette &palette)
{
    switch (kind) {
    case FmDueBadgeKind::overdue:
        return palette.danger;
    case FmDueBadgeKind::soon:
        return palette.warning;
    case FmDueBadgeKind::done:
        return palette.success;
    case FmDueBadgeKind::ignored:
        break;
    }
    return palette.textSecondary;
}

QSize FmDueBadgeChip::sizeHint() const
{
    const QFontMetricsF fm(TextStyleSpec {9, 700}.font());
    // Leaves 6 px on either side of the text and 2 px above and below: a text 30.2 wide gives 31 +
    // 12 = 43.
    return {int(std::ceil(fm.horizontalAdvance(_badge.text))) + 12, int(std::ceil(fm.height())) + 4};
}

void FmDueBadgeChip::paintEvent(QPaintEvent *)
{
    const QColor tone = toneOf(_badge.kind, PaletteContextExt::palette(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(tone, 0.35), 1));
    p.setBrush(withOpacity(tone, 0.12));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    QFont f = TextStyleSpec {9, 700}.font();
    p.setFont(f);
    p.setPen(tone);
    p.drawText(rect(), Qt::AlignCenter, _badge.text);
}

// ---- titles and empty states --------------------------------------------------------------------

AppText *fmSectionTitle(const QString &text, QWidget *parent)
{
    auto *t = new AppText(text, {10.5, 800, 0.6}, paletteRole(&AppPalette::textTertiary), parent);
    t->setAccessibleName(text);
    return t;
}

namespace {

// Stacks an icon and two wrapping lines in the middle of a column. The object names of the lines
// are derived from the key, "-title" for the first and "-line" for the second, so renaming a key
// renames them as well.
QWidget *centredBlock(const QString &key, const QString &icon, int gap, const QString &line1, const QString &line2)
{
    auto *box = new QWidget;
    box->setObjectName(key);
    box->setAttribute(Qt::WA_TranslucentBackground);
    box->setAccessibleName(line1 + QLatin1Char(' ') + line2);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, gap, 12, gap);
    column->setSpacing(6);
    auto *mark = new AppIcon(icon, 34, [](const AppPalette &p) { return withOpacity(p.textTertiary, 0.7); });
    mark->setFixedSize(36, 36);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto *first = new AppText(line1, {13, 700}, paletteRole(&AppPalette::textSecondary));
    first->setObjectName(key + QStringLiteral("-title"));
    first->setAlignment(Qt::AlignCenter);
    first->setOverflow(AppText::Overflow::Wrap);
    first->setAccessibleName(line1);
    column->addWidget(first);
    auto *second = new AppText(line2, {11, 400}, paletteRole(&AppPalette::textTertiary));
    second->setObjectName(key + QStringLiteral("-line"));
    second->setAlignment(Qt::AlignCenter);
    second->setOverflow(AppText::Overflow::Wrap);
    second->setAccessibleName(line2);
    column->addWidget(second);
    return box;
}

} // namespace

QWidget *fmSearchEmpty(const QString &searchText)
{
    return centredBlock(QStringLiteral("fm-search-empty"), QStringLiteral("search_off"), 34,
        QStringLiteral("未找到与「") + searchText + QStringLiteral("」相关的文件"),
        QStringLiteral("换个关键词试试（搜索范围：全部文件夹的文件名）"));
}

// Both cases carry the same object name, so only the texts tell an empty cabinet from an empty
// folder.
QWidget *fmEmpty(bool cabinetEmpty)
{
    if (cabinetEmpty)
        return centredBlock(QStringLiteral("fm-empty"), QStringLiteral("folder_open"), 42,
            QStringLiteral("文件柜还是空的"), QStringLiteral("长按文件夹可新建子文件夹；右上 + 添加"));
    return centredBlock(QStringLiteral("fm-empty"), QStringLiteral("folder_open"), 42,
        QStringLiteral("此文件夹暂无内容"), QStringLiteral("用「＋ 添加」收录文件，或长按上方文件夹名新建子文件夹"));
}

// ---- FmRecordsSearchField -----------------------------------------------------------------------

FmRecordsSearchField::FmRecordsSearchField(QWidget *parent)
    : QWidget(parent)
    , _field(new QLineEdit)
    , _clear(new FmTapArea)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(6);
    auto *icon = new AppIcon(QStringLiteral("search"), 16, paletteRole(&AppPalette::textTertiary));
    icon->setFixedSize(16, 16);
    row->addWidget(icon);
    _field->setObjectName(QStringLiteral("fm-records-search"));
    _field->setPlaceholderText(QStringLiteral("搜索文件名…"));
    _field->setAccessibleName(QStringLiteral("搜索文件名…"));
    _field->setFrame(false);
    _field->setFont(TextStyleSpec {13, 400}.font());
    _field->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = _field->palette();
    // A line edit fills itself with its Base colour; making that transparent lets the pill drawn
    // by paintEvent show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(pal);
    row->addWidget(_field, 1);
    _clear->setObjectName(QStringLiteral("fm-records-search-clear"));
    _clear->setAccessibleName(QStringLiteral("清除"));
    _clear->setFixedSize(20, 20);
    auto *x = new AppIcon(QStringLiteral("close"), 14, paletteRole(&AppPalette::textTertiary), _clear);
    // Centres the 14 px icon in the 20 px button: (20 - 14) / 2 = 3. Being a child of the tap
    // area, it lets the presses through to it.
    x->setGeometry(3, 3, 14, 14);
    row->addWidget(_clear);
    _clear->setVisible(false);
    _clear->setOnTap([this] {
        _field->clear();
        _clear->setVisible(false);
        Q_EMIT edited(QString());
    });
    // This signal also fires when code sets the text, not only when the user types, so edited
    // follows both and the clear button always matches the content.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        _clear->setVisible(!text.isEmpty());
        Q_EMIT edited(text);
    });
}

// Lets others reach the button; this widget keeps ownership of it.
QWidget *FmRecordsSearchField::clearButton() const
{
    return _clear;
}

void FmRecordsSearchField::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette.glass2Border, 1));
    p.setBrush(palette.surface);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- FmSheetShell -------------------------------------------------------------------------------

namespace {

// A scroll area that asks for its content's whole height, so the sheet is only as tall as it needs
// and scrolls once the window caps it.
class FmNaturalScroll : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        QWidget *w = widget();
        // Without content there is nothing to measure, so the ordinary hint is used. Otherwise the
        // content's full height counts, where a plain scroll area would limit its hint to a few
        // dozen text lines.
        if (!w)
            return QScrollArea::sizeHint();
        const QSize inner = w->sizeHint();
        return {inner.width(), inner.height() + 2 * frameWidth()};
    }
    // A minimum of zero lets the layout squeeze the area below its content's height, which is what
    // makes it scroll instead of pushing the sheet past its cap.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

// Handle, title and subtitle sit above the scroll area, so they stay in place while the content
// moves. The content must not be null: it is used at once, and the scroll area becomes its owner.
FmSheetShell::FmSheetShell(QString title, QString subtitle, QWidget *content, double heightFactor, QWidget *parent)
    : GlassContainer(GlassLevel::g3, 26, QMargins(16, 12, 16, 14), false, parent)
    , _content(content)
    , _heightFactor(heightFactor)
{
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The grip at the top of the sheet; its radius of 2 is half its height of 4, which rounds the
    // ends fully.
    class Handle : public QWidget
    {
    public:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(PaletteContextExt::palette(this).textTertiary, 0.35));
            p.drawRoundedRect(QRectF(rect()), 2, 2);
        }
    };
    auto *bar = new Handle;
    bar->setFixedSize(34, 4);
    bar->setAttribute(Qt::WA_TranslucentBackground);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    _title = new AppText(title, {14.5, 800}, paletteRole(&AppPalette::textPrimary));
    _title->setObjectName(QStringLiteral("fm-sheet-title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setAccessibleName(title);
    column->addWidget(_title);
    column->addSpacing(3);
    _subtitle = new AppText(subtitle, {10, 400}, paletteRole(&AppPalette::textTertiary));
    _subtitle->setObjectName(QStringLiteral("fm-sheet-subtitle"));
    _subtitle->setAlignment(Qt::AlignCenter);
    _subtitle->setAccessibleName(subtitle);
    column->addWidget(_subtitle);
    column->addSpacing(10);
    auto *scroll = new FmNaturalScroll;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the width of the area, so with the horizontal bar switched off
    // it has to fit by wrapping or eliding.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    // The only stretched entry in the column: spare height goes here, and the parts of fixed
    // height above keep theirs.
    column->addWidget(scroll, 1);
    setChild(inner);
}

// The margins keep the sheet 12 px from the sides and 22 px from the bottom. The height factor
// sets the cap past which the content of FmSheetShell starts to scroll.
ui::BottomSheetOptions fmSheetOptions(const QString &name, double heightFactor)
{
    ui::BottomSheetOptions options;
    options.modal.objectName = name;
    options.margins = QMargins(12, 0, 12, 22);
    options.maxHeightFactor = heightFactor;
    return options;
}

// ---- action tiles -------------------------------------------------------------------------------

FmTapArea *fmActionTile(const FmActionTileSpec &spec, std::function<void()> onTap)
{
    auto *tile = new FmTapArea;
    tile->setObjectName(spec.key);
    // The trailing text is joined to the tile's name so that a screen reader speaks both in one
    // go.
    tile->setAccessibleName(spec.trailing.isEmpty() ? spec.label : spec.label + QLatin1Char(' ') + spec.trailing);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 9, 4, 9);
    row->setSpacing(11);
    // A tap area used only for its rounded background. It has no handlers, and once in the tile's
    // layout it lets presses through, so a tap on the icon counts for the whole tile.
    auto *box = new FmTapArea;
    box->setCursor(Qt::ArrowCursor);
    box->setBackground(spec.colour, 0.13, 9);
    box->setFixedSize(28, 28);
    auto *icon = new AppIcon(spec.icon, 14, spec.colour, box);
    icon->setGeometry(7, 7, 14, 14);
    row->addWidget(box);
    auto *label = new AppText(spec.label, {13, 700}, paletteRole(&AppPalette::textPrimary));
    label->setObjectName(spec.key + QStringLiteral("-label"));
    label->setAccessibleName(spec.label);
    // The stretch gives the label all the spare width, which pushes the trailing text to the right
    // edge.
    row->addWidget(label, 1);
    if (!spec.trailing.isEmpty()) {
        auto *trail = new AppText(spec.trailing, {10, 400}, paletteRole(&AppPalette::textTertiary));
        trail->setObjectName(spec.key + QStringLiteral("-trailing"));
        trail->setAccessibleName(spec.trailing);
        row->addWidget(trail);
    }
    // An empty function is allowed: the tile then takes presses and does nothing.
    tile->setOnTap(std::move(onTap));
    return tile;
}
