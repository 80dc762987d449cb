/*
 * Opens a round menu of sectors over the whole window and runs the action of the sector that is
 * let go on. A session object holds the state (centre, items, highlight, dwell, closing) and
 * reports a change by its changed() signal; the host widget answers that signal by updating the
 * disc, adding or dropping the input barrier and starting the closing fade. Input reaches the
 * session from the opener's gesture or from the barrier, and hit testing and painting share the
 * same angles, with item 0 straight up and the rest clockwise. The host owns the session, so the
 * session goes when the host does. Separate functions build the task list's items and wrap the
 * menu as an awaitable pick.
 */
#include "pages/share/radial_action_menu.h"

#include "core/models/task_enums.h"
#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"
#include "platform/ui/completer.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_layer.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

// ---- the session -------------------------------------------------------------------------------

RadialMenuSession::RadialMenuSession(QPoint centre, QString hubLabel, QList<RadialActionItem> items, QObject *parent)
    : QObject(parent)
    , _centre(centre)
    , _hubLabel(std::move(hubLabel))
    , _items(std::move(items))
{
}

void RadialMenuSession::handleMove(QPoint globalPoint)
{
    // Two empty results compare equal, so a pointer wandering outside the ring emits nothing, and
    // neither does movement within one sector.
    const std::optional<int> next = radialSectorAt(_centre, globalPoint, int(_items.size()));
    if (next == _active)
        return;
    _active = next;
    Q_EMIT changed();
}

void RadialMenuSession::handleUp()
{
    if (_closing)
        return;
    // The highlight is copied first because close() resets _active; reading it afterwards would
    // find no item to run.
    const std::optional<int> picked = _active;
    // The menu is closed before the action runs, so a dialog the action opens is not under a live menu.
    close();
    if (picked && *picked >= 0 && *picked < _items.size() && _items.at(*picked).onTap)
        _items.at(*picked).onTap();
}

// Turns a drag session into one that stays open and takes taps on its own barrier. Nothing sets
// _dwell back, so the change lasts until the session closes.
void RadialMenuSession::startDwell()
{
    if (_closing || _dwell)
        return;
    // The flag is set before changed() goes out, because the host reads dwelling() inside that
    // signal to decide whether to put up its barrier.
    _dwell = true;
    _active.reset();
    Q_EMIT changed();
}

void RadialMenuSession::clearActive()
{
    if (!_active)
        return;
    _active.reset();
    Q_EMIT changed();
}

void RadialMenuSession::close()
{
    if (_closing)
        return;
    // Set before the signal for the same reason: the host looks at closing() while handling it and
    // starts the fade. The early return above makes a second close() silent, so the fade is asked
    // for once.
    _closing = true;
    _active.reset();
    Q_EMIT changed();
}

// ---- geometry ----------------------------------------------------------------------------------

std::optional<int> radialSectorAt(QPointF centre, QPointF point, int n)
{
    if (n <= 0)
        return std::nullopt;
    const double dx = point.x() - centre.x();
    const double dy = point.y() - centre.y();
    const double d = std::hypot(dx, dy);
    // Both limits belong to the ring: a distance of exactly 36 or 112 still hits a sector.
    if (d < RadialMenuSession::kInnerRadius || d > RadialMenuSession::kOuterRadius)
        return std::nullopt;
    // atan2 gives 0 for a point to the right and grows clockwise because y points down; adding 90
    // moves zero to straight up. The sum lies between -90 and 270, so only negative values need a
    // turn added.
    double a = std::atan2(dy, dx) * 180.0 / std::numbers::pi + 90.0;
    if (a < 0)
        a += 360.0;
    // Half a sector is added so that item 0 is centred on the upward direction instead of starting
    // there. With n = 4 a sector is 90 wide: a point due right has a = 90, becomes 135, and 135 /
    // 90 floors to 1. A point slightly left of straight up, at 350, becomes 395, wraps to 35 and
    // gives item 0.
    const double s = 360.0 / n;
    a += s / 2;
    if (a >= 360.0)
        a -= 360.0;
    // The clamp catches a quotient that rounding pushes up to n, which would be an index past the
    // last item.
    return std::clamp(int(std::floor(a / s)), 0, n - 1);
}

QPoint clampRadialCentre(QPoint centre, QSize area, int topInset)
{
    constexpr int kEdge = 24 + int(RadialMenuSession::kOuterRadius);
    const int minX = kEdge;
    // In an area narrower than two edges the lower bound wins, since std::clamp needs its low
    // limit not to exceed its high one. A width of 360 allows x from 136 to 224; a width of 200
    // would give 64 as the upper limit, so it is raised to 136 and the centre is fixed there.
    const int maxX = std::max(kEdge, area.width() - kEdge);
    const int minY = topInset + kEdge;
    const int maxY = std::max(minY, area.height() - kEdge);
    return {std::clamp(centre.x(), minX, maxX), std::clamp(centre.y(), minY, maxY)};
}

bool radialDiscShouldRepaint(
    std::optional<int> oldActive, const AppPalette &oldPalette, std::optional<int> newActive, const AppPalette &newPalette)
{
    return oldActive != newActive || !(oldPalette == newPalette);
}

// ---- the host and the disc ---------------------------------------------------------------------

namespace {

// Twice the session's outer radius of 112, so the widget's edge and the hit area agree.
constexpr int kDiscSize = 224;
// Distance of the icons and labels from the centre, between the inner radius of 36 and the outer
// one of 112.
constexpr double kLabelRadius = 78;
// A diameter: the hub's radius of 33 stays just inside the inner radius of 36, so no sector is hit
// over the hub.
constexpr int kHubSize = 66;
constexpr int kOpenMs = 200;
constexpr int kCloseMs = 120;
constexpr int kFrameMs = 16;

// Degrees grow clockwise on screen because y points down, and -90 is straight up: from the centre
// (112, 112) a radius of 78 at -90 gives (112, 34).
QPointF polar(QPointF c, double radius, double degrees)
{
    const double r = degrees * std::numbers::pi / 180.0;
    return {c.x() + radius * std::cos(r), c.y() + radius * std::sin(r)};
}

// A keyed, invisible stand-in for a painted part, so tests and screen readers find it by name.
class PaintedPart : public QWidget
{
public:
    PaintedPart(const QString &key, const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(key);
        setAccessibleName(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
};

QStringList hubLines(const QString &text, const QFont &font, double width)
{
    // At most two lines; the second ends in an ellipsis when the text goes on.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The unshown rest is joined to the last line before eliding, so the ellipsis falls where the
    // width runs out and not at the line break. A text that fits in the two lines is left as it
    // was broken.
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = QFontMetricsF(font).elidedText(lines.last() + text.mid(consumed), Qt::ElideRight, width);
    return lines;
}

// Draws the menu and takes no input itself. It keeps the highlight and palette it last painted, so
// a session change that would give the same picture costs no repaint.
class RadialDisc : public QWidget
{
public:
    RadialDisc(RadialMenuSession *session, QWidget *parent)
        : QWidget(parent)
        , _session(session)
    {
        setObjectName(QStringLiteral("radial-menu"));
        setAccessibleName(session->hubLabel());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kDiscSize, kDiscSize);
        const int n = int(session->items().size());
        const QPointF c(kDiscSize / 2.0, kDiscSize / 2.0);
        for (int i = 0; i < n; ++i) {
            const RadialActionItem &item = session->items().at(i);
            auto *part = new PaintedPart(QStringLiteral("radial-item-") + item.id, item.label, this);
            // The same angle and radius as in paintEvent(), so each named part lies over its
            // painted label. With four items, item 1 is at angle 0, centred on (190, 112), and its
            // box starts at (160, 90).
            const QPointF at = polar(c, kLabelRadius, i * 360.0 / n - 90.0);
            part->setGeometry(QRectF(at.x() - 30, at.y() - 22, 60, 44).toRect());
            _labels.append(part);
        }
        _hub = new PaintedPart(QStringLiteral("radial-hub"), session->hubLabel(), this);
        _hub->setGeometry(QRect((kDiscSize - kHubSize) / 2, (kDiscSize - kHubSize) / 2, kHubSize, kHubSize));
        _paintedActive = session->active();
        _paintedPalette = PaletteContextExt::palette(this);
    }

    void setProgress(double v)
    {
        _v = v;
        update();
    }

    // Called on every change of the session; the disc repaints only when its picture changes.
    void sessionChanged()
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        // The highlight is only painted, so the description is what tells a screen reader which
        // item is current.
        for (int i = 0; i < _labels.size(); ++i) {
            const bool on = _session->active() == i;
            _labels.at(i)->setAccessibleDescription(on ? QStringLiteral("当前") : QString());
        }
        if (radialDiscShouldRepaint(_paintedActive, _paintedPalette, _session->active(), palette))
            update();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // A theme switch reaches the widget as one of these events, with no signal from the
        // session, so the palette is compared again here.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            sessionChanged();
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = PaletteContextExt::palette(this);
        // Recorded at the moment of painting, as sessionChanged() compares against what is really
        // on screen.
        _paintedActive = _session->active();
        _paintedPalette = pal;
        const bool dark = pal.isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::clamp(_v, 0.0, 1.0));
        const QPointF c(kDiscSize / 2.0, kDiscSize / 2.0);
        // The disc grows from 92% to full size as it fades in; at a progress of 0.5 the scale is
        // 0.96. Moving the origin to the centre and back keeps the centre still while it grows.
        const double scale = 0.92 + 0.08 * _v;
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);

        // The backdrop cannot be blurred in a widget overlay; a denser glass fill takes its place.
        const QRectF disc(0.5, 0.5, kDiscSize - 1, kDiscSize - 1);
        QColor fill = pal.glass1Fill;
        // The palette's alpha is raised to at least 0.86 so the page beneath does not show through
        // the labels; a denser fill keeps its own value.
        fill.setAlphaF(std::max(0.86f, fill.alphaF()));
        p.setPen(QPen(pal.glass1Border, 1));
        p.setBrush(fill);
        p.drawEllipse(disc);

        const int n = int(_session->items().size());
        if (n == 0)
            return;
        const double s = 360.0 / n;
        const std::optional<int> active = _session->active();
        if (active && *active < n) {
            const RadialActionItem &item = _session->items().at(*active);
            // The clockwise start angle of the sector, half a sector before the item's own
            // direction. For n = 4 and item 1 it is -90 - 45 + 90 = -45, and the sweep of 90 ends
            // at 45, which matches radialSectorAt().
            const double start = -90.0 - s / 2 + *active * s;
            QPainterPath ring;
            const QRectF outer(c.x() - 111, c.y() - 111, 222, 222);
            const QRectF inner(c.x() - 36, c.y() - 36, 72, 72);
            // Qt's angles run anticlockwise; the screen angles here run clockwise.
            ring.arcMoveTo(outer, -start);
            ring.arcTo(outer, -start, -s);
            // The inner arc runs back the other way, so closing the path joins its end to the
            // start of the outer arc and leaves a ring segment, not a pie slice.
            ring.arcTo(inner, -(start + s), s);
            ring.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(item.color, dark ? 0.22 : 0.16));
            p.drawPath(ring);
            QPen arc(withOpacity(item.color, 0.9), 2.5);
            arc.setCapStyle(Qt::FlatCap);
            p.setPen(arc);
            p.setBrush(Qt::NoBrush);
            // drawArc() counts in sixteenths of a degree: the sector starting at -45 is passed as
            // 720 with a sweep of -1440.
            p.drawArc(QRectF(c.x() - 109, c.y() - 109, 218, 218), int(-start * 16), int(-s * 16));
        }
        p.setPen(QPen(dark ? argb(0x26FFFFFF) : argb(0x241C1F26), 1));
        for (int i = 0; i < n; ++i) {
            // Dividers lie half a sector past each item, on the boundary with the next one; for
            // four items the first is at -45.
            const double a = (i + 0.5) * s - 90.0;
            p.drawLine(polar(c, 36, a), polar(c, 110, a));
        }
        for (int i = 0; i < n; ++i) {
            const RadialActionItem &item = _session->items().at(i);
            // An empty highlight equals no index, so every item is then drawn in the plain colour.
            const bool on = active == i;
            const QColor colour = on ? item.color : pal.textSecondary;
            const QPointF at = polar(c, kLabelRadius, i * 360.0 / n - 90.0);
            MaterialIcons::paint(p, item.icon, QRectF(at.x() - 12, at.y() - 20, 24, 22), 20, colour);
            const QFont font = appfonts::textFont(10.5, on ? 800 : 600);
            p.setFont(font);
            p.setPen(colour);
            const QString text = QFontMetricsF(font).elidedText(item.label, Qt::ElideRight, 64);
            p.drawText(QRectF(at.x() - 34, at.y() + 3, 68, 16), Qt::AlignHCenter | Qt::AlignTop, text);
        }
        const QRectF hub(c.x() - kHubSize / 2.0, c.y() - kHubSize / 2.0, kHubSize, kHubSize);
        p.setPen(QPen(pal.hairline, 0.5));
        p.setBrush(dark ? QColor(0, 0, 0, 56) : QColor(255, 255, 255, 128));
        p.drawEllipse(hub);
        const QFont hf = appfonts::textFont(9.5, 600);
        const QStringList lines = hubLines(_session->hubLabel(), hf, kHubSize - 12);
        const double lh = 9.5 * 1.25;
        // Centres the block of lines: each is 11.875 high, so two lines begin at 112 - 11.875 =
        // 100.125.
        double y = c.y() - lh * lines.size() / 2;
        p.setFont(hf);
        p.setPen(pal.textTertiary);
        for (const QString &line : lines) {
            p.drawText(QRectF(hub.left() + 4, y, kHubSize - 8, lh), Qt::AlignCenter, line);
            y += lh;
        }
    }

private:
    RadialMenuSession *_session;
    QList<PaintedPart *> _labels;
    PaintedPart *_hub = nullptr;
    std::optional<int> _paintedActive;
    AppPalette _paintedPalette;
    double _v = 0;
};

// A full-window barrier of the dwell (touch) or of tap mode (mouse).
class RadialBarrier : public QWidget
{
public:
    RadialBarrier(RadialMenuSession *session, bool mouse, QWidget *parent)
        : QWidget(parent)
        , _session(session)
        , _mouse(mouse)
    {
        setObjectName(mouse ? QStringLiteral("radial-mouse-barrier") : QStringLiteral("radial-dwell-barrier"));
        setAccessibleName(QStringLiteral("关闭菜单"));
        setAttribute(Qt::WA_NoSystemBackground);
        // Tracking delivers moves with no button held, which lets the mouse highlight sectors by
        // hovering. A touch needs contact, so the dwell barrier does without it.
        setMouseTracking(mouse);
        if (mouse)
            setCursor(Qt::ArrowCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // A finger gives no hover before it lands, so the press itself must set the highlight; in
        // tap mode the preceding moves have done so.
        if (!_mouse && e->button() == Qt::LeftButton)
            _session->handleMove(e->globalPosition().toPoint());
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (_mouse || (e->buttons() & Qt::LeftButton))
            _session->handleMove(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (e->button() == Qt::RightButton) {
            if (_mouse)
                _session->close();
            return;
        }
        if (e->button() != Qt::LeftButton)
            return;
        // The release point decides, whatever was highlighted before: on a sector its action runs,
        // in the hub or off the disc the menu just closes.
        _session->handleMove(e->globalPosition().toPoint());
        if (_session->active())
            _session->handleUp();
        else
            _session->close();
    }
    bool event(QEvent *e) override
    {
        // A touch taken away (a system gesture, a second finger) cancels the tap.
        if (e->type() == QEvent::TouchCancel || e->type() == QEvent::UngrabMouse) {
            // Only the highlight goes; the session stays open for another tap. A closing session
            // has already dropped its highlight.
            if (!_session->closing())
                _session->clearActive();
        }
        return QWidget::event(e);
    }

private:
    RadialMenuSession *_session;
    bool _mouse;
};

// Fills the overlay and ties the parts together: it owns the session, disc and barrier, dims the
// page, drives the fade and takes itself out of the overlay when the menu is over.
class RadialMenuHost : public QWidget
{
public:
    RadialMenuHost(ui::OverlayLayer *overlay, RadialMenuSession *session, bool interactive)
        : _overlay(overlay)
        , _session(session)
        , _interactive(interactive)
    {
        setObjectName(QStringLiteral("radial-menu-host"));
        setAttribute(Qt::WA_NoSystemBackground);
        // The session lives as long as the host, so an opener's QPointer to it turns null once the
        // host is deleted.
        session->setParent(this);
        _disc = new RadialDisc(session, this);
        connect(session, &RadialMenuSession::changed, this, [this] { onChanged(); });
        // Watches the widget the overlay lies over for new children; finish() removes the filter
        // again.
        overlay->host()->installEventFilter(this);
    }

    void start()
    {
        rebuild();
        animateTo(1.0, kOpenMs);
    }

    QPoint localCentre() const { return mapFromGlobal(_session->centre()); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The disc is positioned only here. The session's centre is a global point, so it is
        // mapped again after every resize.
        const QPoint c = localCentre();
        _disc->move(c.x() - kDiscSize / 2, c.y() - kDiscSize / 2);
        if (_barrier)
            _barrier->setGeometry(rect());
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = PaletteContextExt::palette(this);
        QPainter p(this);
        p.fillRect(rect(), withOpacity(pal.textPrimary, (pal.isDark() ? 0.10 : 0.06) * std::clamp(_v, 0.0, 1.0)));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A dialog opened by the picked action is a new route under the overlay: a fading menu
        // must not lie over it, so it goes at once. (While the window is taken down the overlay
        // may be gone before the widget it lies over, whose events still come here.)
        if (_overlay && _session->closing() && watched == _overlay->host() && event->type() == QEvent::ChildAdded) {
            auto *child = static_cast<QChildEvent *>(event)->child();
            if (child != this && child->isWidgetType())
                finish();
        }
        return false;
    }

private:
    // Once closing has begun, later signals are ignored: the fade starts a single time and the
    // disc keeps its picture while it disappears.
    void onChanged()
    {
        if (_session->closing()) {
            if (!_closingStarted) {
                _closingStarted = true;
                rebuild();
                animateTo(0.0, kCloseMs);
            }
            return;
        }
        rebuild();
        _disc->sessionChanged();
    }

    // Makes the barrier match the session's state and may be called at any time. A plain drag
    // session has no barrier and lets the mouse through, since its opener feeds the moves; tap
    // mode has one from the start, and a dwell gets one when it begins.
    void rebuild()
    {
        const bool takesInput = !_session->closing() && (_interactive || _session->dwelling());
        setAttribute(Qt::WA_TransparentForMouseEvents, !takesInput);
        const bool mouse = _interactive;
        if (takesInput && !_barrier) {
            _barrier = new RadialBarrier(_session, mouse, this);
            _barrier->setGeometry(rect());
            _barrier->show();
            _barrier->raise();
        } else if (!takesInput && _barrier) {
            _barrier->hide();
            // Deletion waits for the event loop because closing is often started by the barrier's
            // own release handler, which is still running at this point.
            _barrier->deleteLater();
            _barrier = nullptr;
        }
    }

    void animateTo(double target, int ms)
    {
        // Starting from the current value avoids a jump when the menu is closed while still
        // opening: at 0.5 it fades from 0.5 to 0 over the closing time.
        _from = _v;
        _target = target;
        _duration = ms;
        _startedAt = async::Clock::current().nowMs();
        tick();
    }

    void tick()
    {
        const qint64 elapsed = async::Clock::current().nowMs() - _startedAt;
        // Progress comes from elapsed time, not from a count of frames, so a late frame skips
        // ahead and the fade still ends on time. 50 ms into the opening t is 0.25; a duration of 0
        // ends at once.
        const double t = _duration > 0 ? std::clamp(double(elapsed) / _duration, 0.0, 1.0) : 1.0;
        _v = _from + (_target - _from) * appEase(t);
        _disc->setProgress(_v);
        update();
        if (t >= 1.0) {
            // The end of the closing fade removes the host; the end of the opening fade merely
            // stops the ticking.
            if (_target == 0.0)
                finish();
            return;
        }
        _frame = async::Clock::current().schedule(kFrameMs, this, [this] { tick(); });
    }

    // Reached from the end of the fade and from eventFilter(), so a flag lets only the first call
    // act. The overlay is a QPointer because it can be gone before the host.
    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        _frame = {};
        if (!_overlay)
            return;
        _overlay->host()->removeEventFilter(this);
        if (_overlay->contains(this))
            _overlay->remove(this);
    }

    QPointer<ui::OverlayLayer> _overlay;
    RadialMenuSession *_session;
    bool _interactive;
    RadialDisc *_disc;
    RadialBarrier *_barrier = nullptr;
    async::Subscription _frame;
    double _v = 0;
    // The running animation: _v goes from _from to _target over _duration ms, counted from
    // _startedAt.
    double _from = 0;
    double _target = 1;
    int _duration = 0;
    qint64 _startedAt = 0;
    bool _closingStarted = false;
    bool _finished = false;
};

// Climbs from the nearest navigator to the outermost one, so the menu lies above nested routes
// too. The search restarts at the parent widget, and finding the same navigator again ends the
// loop.
ui::Navigator *rootNavigatorOf(const QWidget *context)
{
    ui::Navigator *nav = ui::Navigator::of(context);
    while (nav && nav->parentWidget()) {
        ui::Navigator *outer = ui::Navigator::of(nav->parentWidget());
        if (!outer || outer == nav)
            break;
        nav = outer;
    }
    return nav;
}

} // namespace

RadialMenuSession *RadialActionMenu::show(
    QWidget *context, QPoint globalCentre, QString hubLabel, QList<RadialActionItem> items, bool interactive)
{
    // Without a navigator or an overlay nothing is opened and the result is null, which callers
    // must check.
    ui::Navigator *nav = rootNavigatorOf(context);
    if (!nav || !nav->overlay())
        return nullptr;
    ui::OverlayLayer *overlay = nav->overlay();
    QWidget *area = overlay->host();
    // The disc is drawn in the window's overlay, so it is kept inside that, not inside the screen.
    const QPoint local = clampRadialCentre(area->mapFromGlobal(globalCentre), area->size());
    // The clamped centre goes back to global coordinates because the session compares it with
    // global pointer positions. In an overlay 360 wide, a press at x = 20 opens the disc around x
    // = 136.
    auto *session = new RadialMenuSession(area->mapToGlobal(local), std::move(hubLabel), std::move(items));
    auto *host = new RadialMenuHost(overlay, session, interactive);
    overlay->insert(host, ui::OverlayFit::Fill);
    host->setGeometry(area->rect());
    // Started only after the host has its geometry, since start() may create the barrier, which
    // takes the host's rectangle.
    host->start();
    QAccessibleEvent shown(host, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&shown);
    return session;
}

// ---- the task list's action set ----------------------------------------------------------------

RadialActionSet taskListRadialActions(bool batch, const QList<qint64> &targets,
    const QHash<qint64, TaskStatus> &statuses, TaskStatus pressedStatus, const AppPalette &palette,
    RadialActionHandlers h)
{
    // Splits the targets by status so that a mixed selection offers both completing and undoing,
    // each acting on its own ids. Three targets of which two are done give "办结 1", "撤销办结 2" and
    // "删除 3" in a batch.
    QList<qint64> done;
    QList<qint64> notDone;
    for (qint64 id : targets) {
        const auto it = statuses.constFind(id);
        (it != statuses.cend() && *it == TaskStatus::done ? done : notDone).append(id);
    }
    const auto counted = [batch](const QString &label, qsizetype n) {
        return batch ? label + QLatin1Char(' ') + QString::number(n) : label;
    };
    RadialActionSet out;
    out.hubLabel = batch ? QStringLiteral("已选 ") + QString::number(targets.size()) : QStringLiteral("取消");
    const bool pressedDone = pressedStatus == TaskStatus::done;
    // Items are added in clockwise order from the top. For a single row, completing also requires
    // that the pressed row itself is not done.
    if (!notDone.isEmpty() && (batch || !pressedDone))
        out.items.append({QStringLiteral("done"), counted(QStringLiteral("办结"), notDone.size()),
            QStringLiteral("check_circle_outline"), palette.success, [f = h.complete, notDone] {
                // The handler and the ids are captured by copy, as the action runs long after this
                // function has returned. An unset handler makes the item do nothing.
                if (f)
                    f(notDone);
            }});
    if (!done.isEmpty())
        out.items.append({QStringLiteral("undo_done"), counted(QStringLiteral("撤销办结"), done.size()),
            QStringLiteral("replay"), palette.primary, [f = h.resume, done] {
                if (f)
                    f(done);
            }});
    if (!batch && !pressedDone)
        out.items.append({QStringLiteral("postpone"), QStringLiteral("延期"), QStringLiteral("event_repeat"),
            palette.warning, h.postpone});
    // These act on one row only, so a batch leaves them out; their handlers go in as they are, and
    // handleUp() skips an empty one.
    if (!batch) {
        out.items.append(
            {QStringLiteral("select"), QStringLiteral("多选"), QStringLiteral("checklist"), palette.primary, h.select});
        out.items.append(
            {QStringLiteral("share"), QStringLiteral("分享"), QStringLiteral("share"), palette.primary, h.share});
    }
    out.items.append({QStringLiteral("delete"), counted(QStringLiteral("删除"), targets.size()),
        QStringLiteral("delete_outline"), palette.danger, [f = h.remove, targets] {
            if (f)
                f(targets);
        }});
    return out;
}

QCoro::Task<std::optional<QString>> RadialActionMenu::pick(
    QWidget *context, QPoint globalCentre, QString hubLabel, QList<RadialActionItem> items)
{
    ui::Completer<std::optional<QString>> done;
    // Replaces whatever action the item carried: here a tap only reports the item's id.
    for (RadialActionItem &item : items)
        item.onTap = [done, id = item.id]() mutable { done.complete(id); };
    RadialMenuSession *session = show(context, globalCentre, std::move(hubLabel), std::move(items), true);
    if (!session)
        co_return std::nullopt;
    // A pick completes first (the item runs while the session closes); a close without one
    // completes with none once the closing has run its course.
    QObject::connect(session, &RadialMenuSession::changed, session, [done, session]() mutable {
        // Must be queued: handleUp() emits changed() from close() before it calls onTap, so
        // completing here directly would report none even for a pick.
        if (session->closing())
            QMetaObject::invokeMethod(session, [done]() mutable { done.complete(std::nullopt); }, Qt::QueuedConnection);
    });
    // Covers a session destroyed before the queued call is delivered, for example with its window;
    // the awaiting caller would otherwise never resume.
    QObject::connect(session, &QObject::destroyed, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}
