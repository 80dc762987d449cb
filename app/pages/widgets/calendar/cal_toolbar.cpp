/*
 * Builds the three pieces above the calendar view out of hand-painted widgets: a four-way
 * switcher, a breadcrumb and a date banner. The switcher and the breadcrumb only report taps
 * through the callbacks they were given; what they show changes when their owner calls setMode or
 * setData. In the switcher _mode decides the colours and the checked state, while _pos, driven by
 * the slide animation, decides where the thumb is. The banner keeps its spans without breaks and
 * lays them out for its width, so a new date and a resize both end in flow.
 */
#include "pages/widgets/calendar/cal_toolbar.h"

#include "design_system/accessibility.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_card_parts.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// indexOf casts the enum value, so the enumerators must run in this order from 0, and kLabels must
// follow the same order: index 2 is month in both.
const CalViewMode kModes[] = {CalViewMode::day, CalViewMode::week, CalViewMode::month, CalViewMode::year};
const QString kLabels[] = {QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月"), QStringLiteral("年")};

int indexOf(CalViewMode mode)
{
    return int(mode);
}

// A plain tap target that paints through a callback.
class TapArea : public QWidget
{
public:
    TapArea(std::function<void(QPainter &, const QRectF &)> paint, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _paint(std::move(paint))
        , _onTap(std::move(onTap))
    {
        // Without a handler it is a picture (a chevron, the sliding thumb), not a control.
        if (_onTap) {
            setCursor(Qt::PointingHandCursor);
            a11y::setRole(this, A11yRole::radioButton);
        } else {
            a11y::setRole(this, A11yRole::graphic);
        }
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_paint)
            _paint(p, QRectF(rect()));
    }
    // Accepting the press makes this widget the mouse grabber, so the release comes back here, and
    // keeps the press from going on to the parent.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        // The tap counts on release, so a press that slides off the widget before letting go does
        // nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void(QPainter &, const QRectF &)> _paint;
    std::function<void()> _onTap;
};

} // namespace

// ---- switcher ------------------------------------------------------------------------------------

CalSegmentedSwitcher::CalSegmentedSwitcher(int height, std::function<void(CalViewMode)> onChanged, QWidget *parent)
    : QWidget(parent)
    , _slide(new QVariantAnimation(this))
    , _onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("cal-seg"));
    setFixedHeight(height);
    setAttribute(Qt::WA_TranslucentBackground);
    _thumb = new TapArea(
        [this](QPainter &p, const QRectF &box) {
            const AppPalette &palette = PaletteContextExt::palette(this);
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, palette.accentStart);
            g.setColorAt(1, palette.accentEnd);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        },
        {}, this);
    _thumb->setObjectName(QStringLiteral("cal-seg-thumb"));
    // TapArea accepts presses even without a handler, so the thumb must be taken out of mouse
    // handling to let them through.
    _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < 4; ++i) {
        const CalViewMode mode = kModes[i];
        auto *seg = new TapArea(
            [this, i](QPainter &p, const QRectF &box) {
                const AppPalette &palette = PaletteContextExt::palette(this);
                // Read at paint time, so the same painter serves both states and a repaint is
                // enough after _mode changes.
                const bool on = indexOf(_mode) == i;
                p.setPen(on ? QColor(Qt::white) : palette.textSecondary);
                // A switcher of height 32 gets 13.0 text, one of height 30 gets 12.5.
                p.setFont(TextStyleSpec {this->height() > 30 ? 13.0 : 12.5, 700}.font());
                p.drawText(box, Qt::AlignCenter, kLabels[i]);
            },
            [this, mode] {
                if (_onChanged)
                    _onChanged(mode);
            },
            this);
        seg->setObjectName(QStringLiteral("cal-seg-") + kLabels[i]);
        seg->setAccessibleName(kLabels[i]);
        _segments.append(seg);
    }
    // setMode returns early for the initial month, so the first checked state is set here.
    markChosen();
    _slide->setDuration(240);
    _slide->setEasingCurve(cpCubic(0.4, 1.3, 0.6, 1.0));
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _pos = v.toDouble();
        placeThumb();
    });
}

// Sets what is shown without calling _onChanged, so an owner that answers a tap by calling setMode
// does not set off a loop.
void CalSegmentedSwitcher::setMode(CalViewMode mode)
{
    if (mode == _mode)
        return;
    _mode = mode;
    _slide->stop();
    // Starting from _pos rather than from the old mode keeps a change in mid-slide smooth: at 1.4
    // on the way from month to day, a tap on year slides from 1.4 to 3.
    _slide->setStartValue(_pos);
    _slide->setEndValue(double(indexOf(mode)));
    _slide->start();
    for (QWidget *s : std::as_const(_segments))
        s->update();
    markChosen();
}

// Gives assistive tools the choice that others read from the colours: one segment checked, and the
// thumb named, for example, 当前视图：月. Needs _mode to be set already.
void CalSegmentedSwitcher::markChosen()
{
    for (qsizetype i = 0; i < _segments.size(); ++i)
        a11y::setChecked(_segments[i], i == indexOf(_mode));
    a11y::setName(_thumb, QStringLiteral("当前视图：") + kLabels[indexOf(_mode)]);
}

double CalSegmentedSwitcher::thumbX() const
{
    return _thumb->x();
}

void CalSegmentedSwitcher::resizeEvent(QResizeEvent *)
{
    // With 4 px kept free at each end, a width of 238 gives slots of 57.5: the first segment
    // covers 4 to 62 and the second starts at 61. Rounding the width up may let neighbours overlap
    // by a pixel, but leaves no gap that takes no taps.
    const double w = (width() - 8) / 4.0;
    for (int i = 0; i < _segments.size(); ++i)
        _segments[i]->setGeometry(int(4 + w * i), 4, int(std::ceil(w)), height() - 8);
    placeThumb();
}

void CalSegmentedSwitcher::placeThumb()
{
    const double w = (width() - 8) / 4.0;
    // A fractional _pos lands between slots: in a width of 238, index 2 gives x 119 and 1.5 gives
    // 90.
    _thumb->setGeometry(int(std::round(4 + w * _pos)), 4, int(std::round(w)), height() - 8);
    // The labels are drawn by the segments, so the thumb has to stay below them in the stacking
    // order.
    _thumb->lower();
}

void CalSegmentedSwitcher::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.glass2Border, 1));
    p.setBrush(palette.glass2Fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- breadcrumb ----------------------------------------------------------------------------------

class CalChip : public QWidget
{
public:
    CalChip(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        a11y::setRole(this, A11yRole::button);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(22);
    }
    void set(const QString &text, bool active)
    {
        _text = text;
        _active = active;
        setAccessibleName(text);
        a11y::setSelected(this, active);
        // The font must be the one paintEvent draws with, or the width would not fit the text; 18
        // px leave 9 on either side.
        const QFontMetrics m(TextStyleSpec {9.5, 700}.font());
        setFixedWidth(m.horizontalAdvance(text) + 18);
        update();
    }
    const QString &text() const { return _text; }
    bool active() const { return _active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_active) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.success);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, palette.isDark() ? 40 : 200), 1));
            p.setBrush(palette.subtleFill);
        }
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(_active ? QColor(Qt::white) : palette.textTertiary);
        p.setFont(TextStyleSpec {9.5, 700}.font());
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    QString _text;
    bool _active = false;
};

CalBreadcrumb::CalBreadcrumb(std::function<void(CalViewMode)> onJump, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cal-breadcrumb"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Week has no chip of its own, so it cannot be reached from here; setData lights the day chip
    // for it.
    const CalViewMode targets[] = {CalViewMode::year, CalViewMode::month, CalViewMode::day};
    const QString keys[]
        = {QStringLiteral("cal-crumb-year"), QStringLiteral("cal-crumb-month"), QStringLiteral("cal-crumb-day")};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto *chevron = new TapArea(
                [this](QPainter &p, const QRectF &box) {
                    MaterialIcons::paint(
                        p, QStringLiteral("chevron_right"), box, 12, PaletteContextExt::palette(this).textTertiary);
                },
                {}, this);
            chevron->setFixedSize(12, 22);
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(chevron);
        }
        const CalViewMode target = targets[i];
        auto *chip = new CalChip(
            [onJump, target] {
                if (onJump)
                    onJump(target);
            },
            this);
        chip->setObjectName(keys[i]);
        _chips.append(chip);
        row->addWidget(chip);
    }
}

// The chips are addressed by position, in the order the constructor made them. For 2025 and 6 the
// first two read 2025 年 and 6 月, and the third takes its label as given.
void CalBreadcrumb::setData(CalViewMode mode, int year, int month, const QString &dayLabel)
{
    _chips[0]->set(QString::number(year) + QStringLiteral(" 年"), mode == CalViewMode::year);
    _chips[1]->set(QString::number(month) + QStringLiteral(" 月"), mode == CalViewMode::month);
    _chips[2]->set(dayLabel, mode == CalViewMode::day || mode == CalViewMode::week);
}

// ---- lunar banner --------------------------------------------------------------------------------

LunarBanner::LunarBanner(double fontSize, QWidget *parent)
    : QWidget(parent)
    , _fontSize(fontSize)
{
    setObjectName(QStringLiteral("cal-lunar-banner"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    // The 10 px on the left and right are the 20 that flow takes off the width.
    layout->setContentsMargins(10, 5, 10, 5);
    _text = new AppText(QString(), {fontSize, 400, 0, 1.7}, paletteRole(&AppPalette::textSecondary));
    _text->setOverflow(AppText::Overflow::Wrap);
    layout->addWidget(_text);
}

void LunarBanner::setDate(const QDate &date)
{
    if (date == _date)
        return;
    _date = date;
    const LunarBannerTexts t = lunarBannerTexts(date);
    // Each part is one piece of the flow; a piece that does not fit moves to the next line.
    QList<TextSpan> spans;
    // flow goes by position and never breaks before indexes 0 and 1, so the head and the lunar
    // date must stay in front.
    spans.append({t.head, paletteRole(&AppPalette::textSecondary), 400});
    spans.append({t.lunar, paletteRole(&AppPalette::textPrimary), 800});
    if (!t.term.isEmpty())
        spans.append({QStringLiteral(" · ") + t.term,
            t.isTermDay ? paletteRole(&AppPalette::success) : paletteRole(&AppPalette::textSecondary),
            t.isTermDay ? 800 : 600});
    if (!t.holiday.isEmpty())
        spans.append({QStringLiteral(" · ") + t.holiday, fixedColor(0xFFB23328), 700});
    // Kept without line breaks, so every flow starts from the same text and a wider banner can
    // take a break back.
    _spans = spans;
    flow();
    // Joined from the spans before any break goes in, since text() hands this name back.
    QString all;
    for (const TextSpan &s : spans)
        all += s.text;
    setAccessibleName(all);
    updateGeometry();
}

void LunarBanner::resizeEvent(QResizeEvent *)
{
    flow();
}

void LunarBanner::flow()
{
    // With room 200, a head of 80 and a lunar date of 70 leave 50: a term of 60 starts the second
    // line, and a holiday of 50 then joins it at 110. A width of 20 or less leaves no room, and
    // then nothing is broken.
    const double room = width() - 20;
    QList<TextSpan> spans = _spans;
    double used = 0;
    for (int i = 0; i < spans.size(); ++i) {
        QFont f = TextStyleSpec {_fontSize, spans[i].weight}.font();
        const double w = QFontMetricsF(f).horizontalAdvance(spans[i].text);
        // The date and the lunar date stay together; the term and the holiday move down when short of room.
        if (i >= 2 && room > 0 && used + w > room) {
            // The break replaces the leading space, so " · 立夏" becomes a line beginning with the
            // dot.
            spans[i].text = QStringLiteral("\n") + spans[i].text.mid(1);
            used = w;
        } else {
            used += w;
        }
    }
    _text->setSpans(spans);
    updateGeometry();
}

QString LunarBanner::text() const
{
    return accessibleName();
}

void LunarBanner::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, withOpacity(palette.success, 0.08));
    g.setColorAt(1, withOpacity(palette.primary, 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
