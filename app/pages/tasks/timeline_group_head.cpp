/*
 * Draws the heading row of one timeline group and turns a click on it into a fold request.
 * setState takes in the group's data, names the widgets for lookup and accessibility, and starts
 * the chevron's turn; paintEvent then draws everything from the stored fields. A click only calls
 * the callback: the fold shown here changes when the owner answers with another setState. The
 * pill's rectangle is worked out in one place, so the painted pill and the child widget laid over
 * it agree.
 */
#include "pages/tasks/timeline_group_head.h"

#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr double kHeadHeight = 22;

// Filled by position in coloursFor, so the order of the fields matters. An empty glow means that
// none is painted.
struct HeadColours
{
    QColor dot;
    QColor title;
    QColor pillFill;
    QColor pillBorder;
    QColor count;
    QColor rule;
    double ruleWidth = 1;
    std::optional<QColor> pillGlow;
    std::optional<QColor> ruleGlow;
};

HeadColours coloursFor(TimelineBucket bucket, const AppPalette &p)
{
    const bool d = p.isDark();
    switch (bucket) {
    case TimelineBucket::overdue:
        return {p.danger, p.dangerStyle.fg, p.danger, withOpacity(p.dangerStyle.fg, d ? 0.32 : 0.35), Qt::white,
            withOpacity(p.danger, d ? 0.32 : 0.45), 1, withOpacity(p.danger, d ? 0.45 : 0.38), std::nullopt};
    case TimelineBucket::today:
        return {p.primary, p.primary, withOpacity(p.primary, d ? 0.14 : 0.12), withOpacity(p.primary, d ? 0.32 : 0.35),
            p.primary, p.primary, 2, std::nullopt, withOpacity(p.primary, 0.4)};
    case TimelineBucket::later:
        return {p.success, p.successStyle.fg, withOpacity(p.success, d ? 0.13 : 0.10),
            withOpacity(p.successStyle.fg, d ? 0.32 : 0.35), p.successStyle.fg, withOpacity(p.success, d ? 0.32 : 0.35),
            1, std::nullopt, std::nullopt};
    // The done bucket leaves the switch and takes the neutral colours below, as would a value
    // without a case.
    case TimelineBucket::done:
        break;
    }
    return {p.neutral, p.textSecondary, p.neutralStyle.bg, p.neutralStyle.bg, p.textSecondary, p.neutralStyle.bg, 1,
        std::nullopt, std::nullopt};
}

QFont titleFont()
{
    return appfonts::textFont(11.5, 800, 1.2);
}
// Used both to measure and to paint the count; a different font in either place would make the
// number misfit its pill.
QFont countFont(TimelineBucket bucket)
{
    return appfonts::textFont(bucket == TimelineBucket::overdue ? 11.5 : 10.5, 900);
}

} // namespace

TimelineGroupHead::TimelineGroupHead(bool isFirst, std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent)
    , _isFirst(isFirst)
    , _onToggle(std::move(onToggle))
    , _turnAnim(new QVariantAnimation(this))
    , _pill(new QWidget(this))
{
    // The child carries the count's name and place, while paintEvent draws the pill. Clicks must
    // pass through it, or that part of the head would not fold.
    _pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    _turnAnim->setDuration(150);
    connect(_turnAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _turn = v.toDouble();
        update();
    });
}

void TimelineGroupHead::setState(TimelineBucket bucket, QString title, int count, bool expanded, bool collapsible)
{
    // A null title marks a head not yet filled, so the first state appears without a turn.
    const bool first = _title.isNull();
    // A repeated state returns early, which also leaves a running turn undisturbed.
    if (!first && bucket == _bucket && title == _title && count == _count && expanded == _expanded
        && collapsible == _collapsible)
        return;
    _bucket = bucket;
    _title = std::move(title);
    _count = count;
    _collapsible = collapsible;
    const QString name = enumName(bucket);
    setObjectName(QStringLiteral("tl-head-") + name);
    _pill->setObjectName(QStringLiteral("tl-count-") + name);
    _pill->setAccessibleName(QString::number(count));
    setCursor(collapsible ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const double target = expanded ? 0 : -90;
    // If the fold is unchanged, say when just the count differs, the chevron goes straight to its
    // end angle, even in mid-turn.
    if (first || _expanded == expanded) {
        _turnAnim->stop();
        _turn = target;
    } else {
        _turnAnim->stop();
        // Starting from the present angle avoids a jump when the fold is reversed midway, for
        // example from -40 back to 0.
        _turnAnim->setStartValue(_turn);
        _turnAnim->setEndValue(target);
        _turnAnim->start();
    }
    _expanded = expanded;
    // foldWord reads _collapsible and _expanded, so both must be stored before this.
    setAccessibleName(_title + QLatin1Char(' ') + QString::number(count)
        + (collapsible ? QLatin1Char(' ') + foldWord() : QString()));
    _pill->setGeometry(pillRect().toAlignedRect());
    update();
}

QString TimelineGroupHead::foldWord() const
{
    if (!_collapsible)
        return {};
    return _expanded ? QStringLiteral("收起") : QStringLiteral("展开");
}

// Depends on the stored title, count and bucket, so setState calls it after storing them. A count
// 6 wide gives 20 and is raised to 22; one 20 wide gives 34.
QRectF TimelineGroupHead::pillRect() const
{
    const double top = _isFirst ? 2 : 6;
    const double titleX = 14;
    const double titleW = QFontMetricsF(titleFont()).horizontalAdvance(_title);
    const double countW = QFontMetricsF(countFont(_bucket)).horizontalAdvance(QString::number(_count));
    const double pillW = std::max(22.0, countW + 14);
    return QRectF(titleX + titleW + 7, top + (kHeadHeight - 16) / 2, pillW, 16);
}

void TimelineGroupHead::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    const HeadColours c = coloursFor(_bucket, pal);
    const double top = _isFirst ? 2 : 6;
    const double mid = top + kHeadHeight / 2;

    // The square dot sits on the axis.
    p.setPen(Qt::NoPen);
    p.setBrush(c.dot);
    p.drawRoundedRect(QRectF(2.5, mid - 3, 6, 6), 1.5, 1.5);

    p.setFont(titleFont());
    p.setPen(c.title);
    const QRectF titleBox(14, top, width(), kHeadHeight);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, _title);

    const QRectF pill = pillRect();
    if (c.pillGlow) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(*c.pillGlow, c.pillGlow->alphaF() * 0.5));
        p.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), pill.height() / 2 + 2, pill.height() / 2 + 2);
    }
    p.setBrush(c.pillFill);
    p.setPen(QPen(c.pillBorder, 1));
    // The half-pixel inset keeps the one-pixel border inside the pill's rectangle.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
    p.setFont(countFont(_bucket));
    p.setPen(c.count);
    p.drawText(pill, Qt::AlignCenter, QString::number(_count));

    double ruleEnd = width() - 4;
    if (_collapsible) {
        const QFont wf = appfonts::textFont(10.5, 600);
        const QString word = foldWord();
        const double ww = QFontMetricsF(wf).horizontalAdvance(word);
        const QRectF chevron(width() - 4 - 14, top + (kHeadHeight - 14) / 2, 14, 14);
        p.save();
        // With the origin at the icon's centre the chevron turns in place: 0 points down, -90
        // points right. The restore keeps the word upright.
        p.translate(chevron.center());
        p.rotate(_turn);
        MaterialIcons::paint(p, QStringLiteral("expand_more"), QRectF(-7, -7, 14, 14), 14, pal.textTertiary);
        p.restore();
        p.setFont(wf);
        p.setPen(pal.textTertiary);
        const QRectF wordBox(chevron.left() - 2 - ww, top, ww, kHeadHeight);
        p.drawText(wordBox, Qt::AlignVCenter | Qt::AlignLeft, word);
        // The rule stops short of the word. At width 300 with a word 21 wide, the chevron starts
        // at 282, the word at 259, and the rule ends at 251.
        ruleEnd = wordBox.left() - 8;
    }
    const double ruleStart = pill.right() + 8;
    // A long title or a narrow head can leave no room, and then the rule is left out.
    if (ruleEnd > ruleStart) {
        if (c.ruleGlow) {
            p.setPen(QPen(withOpacity(*c.ruleGlow, c.ruleGlow->alphaF() * 0.5), c.ruleWidth + 3));
            p.drawLine(QPointF(ruleStart, mid), QPointF(ruleEnd, mid));
        }
        p.setPen(QPen(c.rule, c.ruleWidth));
        p.drawLine(QPointF(ruleStart, mid), QPointF(ruleEnd, mid));
    }
}

// Accepting the press also makes Qt send the matching release to this widget.
void TimelineGroupHead::mousePressEvent(QMouseEvent *event)
{
    // A head is no blank space of the list: it takes the press, and only a foldable one acts on it.
    event->accept();
}

void TimelineGroupHead::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!_collapsible || event->button() != Qt::LeftButton)
        return;
    // Dragging off the head before letting go cancels the click, and an empty callback is skipped.
    if (rect().contains(event->position().toPoint()) && _onToggle)
        _onToggle();
}
