/*
 * Paints a small day square whose fill follows a level number, and builds the row of swatches that
 * explains such fills. A cell works out its today flag and holiday facts once, in the constructor;
 * after that only setLevel changes its look and asks for a repaint. Painting reads the palette
 * afresh, and a left release inside the square runs the callback given at construction.
 */
#include "pages/widgets/calendar/heat_cell.h"

#include "core/logic/calendar/holiday_calendar.h"
#include "design_system/accessibility.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Month and day are not padded, so 5 March 2026 gives 2026-3-5 and not the ISO form. Object names
// are built from it, so a lookup by name must use the same form.
QString keyOf(const QDate &d)
{
    return QString::number(d.year()) + QLatin1Char('-') + QString::number(d.month()) + QLatin1Char('-')
        + QString::number(d.day());
}

} // namespace

HeatCell::HeatCell(QDate date, QDate today, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _date(date)
    , _today(date == today)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("cal-heat-") + keyOf(date));
    setAccessibleName(QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day())
        + QStringLiteral("日 ") + QLocale(QLocale::Chinese).dayName(date.dayOfWeek()));
    a11y::setRole(this, A11yRole::cell);
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // A date that holidayOf knows sets exactly one of the two flags; with no result both stay
    // false.
    if (const auto h = holidayOf(date)) {
        _makeup = h->makeupWorkday;
        _holiday = !h->makeupWorkday;
    }
    // The keyed parts of the square, for tests and readers; the cell paints them.
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("cal-heat-box-") + keyOf(date));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setGeometry(0, 0, 0, 0);
    if (_today) {
        auto *tint = new QWidget(this);
        tint->setObjectName(QStringLiteral("cal-heat-today-tint"));
        tint->setAttribute(Qt::WA_TransparentForMouseEvents);
        tint->setGeometry(0, 0, 0, 0);
    }
    if (_makeup) {
        auto *badge = new QWidget(this);
        badge->setObjectName(QStringLiteral("cal-heat-makeup-") + keyOf(date));
        badge->setAccessibleName(QStringLiteral("班"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setGeometry(0, 0, 0, 0);
    }
}

// The accessible state is set before the comparison, so it is passed on even when nothing needs
// painting. A new cell starts at level 0 and unselected, so a first call with those values asks
// for no repaint.
void HeatCell::setLevel(int level, bool selected)
{
    a11y::setSelected(this, selected);
    if (level == _level && selected == _selected)
        return;
    _level = level;
    _selected = selected;
    update();
}

void HeatCell::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const HeatLevelStyle style = heatLevelStyle(_level, palette);
    // Level 4 takes a gradient in place of the style's fill. The style is still needed for it,
    // since lightText below decides the number's colour.
    if (_level == 4) {
        QLinearGradient g(square.topLeft(), square.bottomRight());
        g.setColorAt(0, palette.primary);
        g.setColorAt(1, palette.accentEnd);
        p.setBrush(g);
    } else {
        p.setBrush(style.fill);
    }
    p.setPen(_selected ? QPen(withOpacity(palette.primary, 0.65), 1.4) : Qt::NoPen);
    p.drawRoundedRect(square, 6, 6);
    // Laid over the level's fill at 10% so that the level still shows through. The pen is dropped
    // first, or a selected square would have its translucent outline drawn twice.
    if (_today) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, 0.1));
        p.drawRoundedRect(square, 6, 6);
    }
    QColor colour = palette.textSecondary;
    int weight = 600;
    // Light text wins over the holiday colour: a holiday whose level asks for it shows a white,
    // heavier number.
    if (style.lightText) {
        colour = Qt::white;
        weight = 800;
    } else if (_holiday) {
        colour = palette.danger;
    }
    p.setPen(colour);
    p.setFont(TextStyleSpec {9.5, weight}.font());
    p.drawText(square, Qt::AlignCenter, QString::number(_date.day()));
    if (_makeup) {
        const QRectF badge(width() - 11, -1, 11, 10);
        calPaintPill(p, badge, argb(0xFFB23328), QStringLiteral("班"), Qt::white, TextStyleSpec {6.5, 800}.font());
    }
}

// Accepting the press keeps it from passing to the parent, so this widget also gets the matching
// release.
void HeatCell::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void HeatCell::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    // Dragging out of the square before letting go cancels the tap. The callback may be empty.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

HeatLegend::HeatLegend(double fontSize, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cal-heat-legend"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    using Swatch = std::function<QColor(const AppPalette &)>;
    // Each swatch is a function of the palette, so its colour is worked out at paint time. The
    // values stand here apart from heatLevelStyle, so a change there does not reach the legend.
    const std::pair<QString, Swatch> items[] = {
        {QStringLiteral("闲 0"), [](const AppPalette &p) { return withOpacity(p.textPrimary, 0.06); }},
        {QStringLiteral("常 1"), [](const AppPalette &p) { return withOpacity(p.primary, 0.15); }},
        {QStringLiteral("忙 2"), [](const AppPalette &p) { return withOpacity(p.primary, 0.3); }},
        {QStringLiteral("满 3"), [](const AppPalette &p) { return withOpacity(p.primary, 0.48); }},
        {QStringLiteral("满+"), [](const AppPalette &p) { return p.primary; }},
        {QStringLiteral("假"), [](const AppPalette &p) { return withOpacity(p.danger, 0.55); }},
        {QStringLiteral("今日"), [](const AppPalette &p) { return withOpacity(p.primary, 0.12); }},
    };
    for (const auto &[label, swatch] : items) {
        // The swatch function is captured by value, because the array is gone once the constructor
        // returns and painting goes on after that.
        auto *box = new CalPainted([swatch](QPainter &p, const QRectF &r, const AppPalette &palette) {
            p.setPen(Qt::NoPen);
            p.setBrush(swatch(palette));
            p.drawRoundedRect(r, 3, 3);
        });
        box->setFixedSize(10, 10);
        row->addWidget(box, 0, Qt::AlignVCenter);
        auto *text = new AppText(label, {fontSize, 600}, paletteRole(&AppPalette::textSecondary));
        text->setAccessibleName(label);
        row->addWidget(text);
        row->addSpacing(6);
    }
    row->addStretch(1);
}
