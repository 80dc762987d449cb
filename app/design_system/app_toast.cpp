/*
 * Shows short notices as a stack of cards in the root overlay of a window. show() finds that
 * overlay and hands the text to ToastHost, which keeps one shared handle per text and sees that a
 * ToastLayer is in the overlay. The layer builds the cards later, on the next turn of the event
 * loop, from the handles that fit the current window width. Each card runs its own countdown and
 * fade; when its exit ends it calls finalize(), which drops the handle and, after the last one,
 * the layer too. So the handle list decides what is live, and the widgets only follow it.
 */
#include "design_system/app_toast.h"

#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/app_palette.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_layer.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

namespace {

// Not owned: the sink sets and clears this itself, and show() records nothing while it is null.
AppToast::TestSink *g_sink = nullptr;

// Card geometry and look.
constexpr double kMaxCardWidth = 420;
constexpr double kPadLeft = 13;
constexpr double kPadTop = 9;
constexpr double kPadRight = 11;
constexpr double kPadBottom = 9;
constexpr double kIconSize = 14;
constexpr double kIconGap = 7;
constexpr double kActionGap = 10;
// Padding around the action label that counts as part of its tap area. naturalSize() and
// actionRect() both include it, so change the two together or the label no longer fits its space.
constexpr double kActionTouchX = 2;
constexpr double kActionTouchY = 4;
constexpr double kTextSize = 12;
constexpr double kTextLineHeight = 1.35;
constexpr double kRadius = 14;
constexpr QRgb kAccent = 0xFF409CFF;

// Stack placement.
constexpr double kWideGap = 8;
constexpr double kNarrowGap = 7;
// Distances from the edges of the overlay's host: the wide stack hangs from the top right, the
// narrow one stands on a line above the bottom edge.
constexpr double kWideTop = 12;
constexpr double kWideRight = 14;
constexpr double kNarrowSide = 24;
constexpr double kNarrowBottom = 88;

// Used twice: paintEvent() of the layer draws it, and place() asks for its extent to widen the
// layer. Keep both on the same constant, or the shadow is cut off at the layer's edge.
const BoxShadow kCardShadow {argb(0x73000000), QPointF(0, 6), 16};

QFont messageFont()
{
    return appfonts::textFont(kTextSize, 600);
}
QFont actionFont()
{
    return appfonts::textFont(kTextSize, 800);
}

class ToastCard;
class ToastLayer;

// One live toast, shared by the host's list and its card. The link back to the card is weak
// because a card may be disposed while its toast stays live, as when the window changes between
// wide and narrow; a new card is then built from this data if the width fits again.
struct ToastHandle
{
    QString message;
    bool wide = true;
    QString icon;
    QString actionLabel;
    std::function<void()> onAction;
    QPointer<ToastCard> card;

    // False while no card exists, so a toast that was pushed but not yet built counts as staying.
    bool leaving() const;
};

// The process-wide keeper of the live toasts.
class ToastHost
{
public:
    static ToastHost &instance()
    {
        static ToastHost host;
        return host;
    }

    void push(ui::OverlayLayer *overlay, const QString &message, bool wide, ToastOptions options);
    void finalize(const std::shared_ptr<ToastHandle> &handle);
    void changed();
    void layerGone(ToastLayer *layer);

    const QList<std::shared_ptr<ToastHandle>> &handles() const { return _handles; }
    // Returns null when no live toast has this text. Leaving toasts are found as well, since they
    // stay in the list until finalize().
    std::shared_ptr<ToastHandle> find(const QString &message) const
    {
        for (const auto &h : _handles)
            if (h->message == message)
                return h;
        return nullptr;
    }

private:
    void ensureEntry(ui::OverlayLayer *overlay);

    // The order is also the stacking order, top to bottom, and push() takes the first staying
    // entry as the oldest.
    QList<std::shared_ptr<ToastHandle>> _handles; // insertion order, one per message
    quint64 _changes = 0;
    // Weak, because the overlay may destroy the layer together with its window.
    QPointer<ToastLayer> _entry;
    QPointer<ui::OverlayLayer> _entryOverlay;
};

// Draws one toast and times its life. It paints everything but its shadow, which would be cut off
// at the widget's own edge and is therefore left to the layer.
class ToastCard : public QWidget
{
public:
    ToastCard(std::shared_ptr<ToastHandle> handle, QWidget *parent)
        : QWidget(parent)
        , _handle(std::move(handle))
        , _anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("app-toast-") + _handle->message);
        setAttribute(Qt::WA_Hover);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        _anim->setEasingCurve(QEasingCurve::Linear);
        // The parent is repainted as well, because the layer draws this card's shadow at the
        // card's current opacity.
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _t = v.toDouble();
            update();
            if (auto *p = parentWidget())
                p->update();
        });
        // The same animation serves entry and exit, so this also fires when the fade-in ends. Only
        // the end of an exit may remove the toast.
        connect(_anim, &QVariantAnimation::finished, this, [this] {
            if (_leaving)
                ToastHost::instance().finalize(_handle);
        });
        // First built: linked into its handle, fading in, its countdown running.
        _handle->card = this;
        _anim->setDuration(AppToast::kEnterMs);
        _anim->start();
        armTimer();
    }

    const std::shared_ptr<ToastHandle> &handle() const { return _handle; }
    bool leaving() const { return _leaving; }
    // The eased animation value, which is the card's opacity.
    double opacityValue() const { return appEase(_t); }

    // Starts the full display time from now, replacing a countdown that is still running. push()
    // calls it when the same text is shown again.
    void armTimer()
    {
        _timer = async::Subscription();
        const int ms = _handle->wide ? AppToast::kWideDisplayMs : AppToast::kNarrowDisplayMs;
        _timer = async::Clock::current().schedule(ms, this, [this] { beginExit(); });
    }

    // Starts the fade-out. Timer, tap and the limit in push() may all ask for it; the first call
    // wins, so an exit is never restarted halfway. The flag is set at once, which is what lets the
    // loop in push() count this card as gone.
    void beginExit()
    {
        if (_leaving)
            return;
        _leaving = true;
        _timer = async::Subscription();
        // Back from wherever the entry got to, at the exit's pace.
        const double from = _t;
        // The duration shrinks with the distance left: from 0.5 the exit takes 75 ms, from 1.0 the
        // full 150. The lower bound of 1 covers an exit asked for before the first animation step,
        // when the value is still 0.
        _anim->stop();
        _anim->setStartValue(from);
        _anim->setEndValue(0.0);
        _anim->setDuration(std::max(1, static_cast<int>(std::lround(AppToast::kExitMs * from))));
        _anim->start();
    }

    // The size the content asks for, rounded up to whole pixels and capped at 420 wide. A text
    // 100.2 wide without icon or action gives 13 + 100.2 + 11 = 124.2, so 125, and a height of
    // 16.2 + 18 = 34.2, so 35. An action label raises the line to 24.2 and the card to 43. Text
    // beyond the cap is elided when painted.
    QSizeF naturalSize() const
    {
        double w = kPadLeft + textWidth() + kPadRight;
        if (!_handle->icon.isEmpty())
            w += kIconSize + kIconGap;
        if (!_handle->actionLabel.isEmpty())
            w += kActionGap + actionWidth() + 2 * kActionTouchX;
        return QSizeF(std::min(kMaxCardWidth, std::ceil(w)), std::ceil(contentHeight() + kPadTop + kPadBottom));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double opacity = opacityValue();
        if (opacity <= 0)
            return;
        p.setOpacity(opacity);
        // The start offset times (1 − value): a fraction of a pixel, so the motion reads as a fade.
        const double rest = 1 - opacity;
        p.translate(_handle->wide ? 0.16 * rest : 0, _handle->wide ? 0 : 0.5 * rest);

        const QRectF r = rect();
        QPainterPath clip;
        clip.addRoundedRect(r, kRadius, kRadius);
        p.setClipPath(clip);
        const bool dark = PaletteContextExt::palette(this).isDark();
        p.fillPath(clip, dark ? withOpacity(argb(0xFF1E2430), 0.96) : withOpacity(argb(0xFF1C1F26), 0.94));
        p.setPen(QPen(argb(0x1AFFFFFF), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

        const double mid = r.height() / 2;
        double x = kPadLeft;
        if (!_handle->icon.isEmpty()) {
            MaterialIcons::paint(
                p, _handle->icon, QRectF(x, mid - kIconSize / 2, kIconSize, kIconSize), kIconSize, argb(kAccent));
            x += kIconSize + kIconGap;
        }
        // Empty without a label; the text then runs up to the right padding instead of stopping
        // before the action.
        const QRectF action = actionRect();
        const double textRight = _handle->actionLabel.isEmpty() ? r.width() - kPadRight : action.left() - kActionGap;
        const QFontMetricsF fm(messageFont());
        p.setFont(messageFont());
        p.setPen(argb(0xFFFFFFFF));
        // drawText() takes a baseline, so the line is centred by going up half the font height and
        // down again by the ascent.
        const double baseline = mid - fm.height() / 2 + fm.ascent();
        p.drawText(QPointF(x, baseline), fm.elidedText(_handle->message, Qt::ElideRight, std::max(0.0, textRight - x)));
        if (!_handle->actionLabel.isEmpty()) {
            const QFontMetricsF am(actionFont());
            p.setFont(actionFont());
            p.setPen(argb(kAccent));
            p.drawText(
                QPointF(action.left() + kActionTouchX, mid - am.height() / 2 + am.ascent()), _handle->actionLabel);
        }
    }

    // Accepting the press makes this widget receive the matching release; the default handler
    // would pass the press on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    // A tap counts on release, and only if the pointer is still over the card, so dragging off it
    // cancels.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        if (!_handle->actionLabel.isEmpty() && actionRect().contains(event->position())) {
            // The exit starts before the action runs, so whatever the action does, such as showing
            // another toast, already sees this one as leaving.
            beginExit();
            if (_handle->onAction) {
                // Called through a copy, which stays valid even if the handle or the card goes
                // away during the call.
                const auto action = _handle->onAction;
                action();
            }
            return;
        }
        // A toast with an action leaves only by its timer or its action.
        if (!_handle->onAction)
            beginExit();
    }

private:
    double lineHeight() const { return kTextSize * kTextLineHeight; }
    // The tallest of the text line, the icon and the action's tap area. The icon's 14 is below the
    // line height of 16.2, so at these sizes only an action makes the card taller.
    double contentHeight() const
    {
        double h = lineHeight();
        if (!_handle->icon.isEmpty())
            h = std::max(h, kIconSize);
        if (!_handle->actionLabel.isEmpty())
            h = std::max(h, lineHeight() + 2 * kActionTouchY);
        return h;
    }
    double textWidth() const { return QFontMetricsF(messageFont()).horizontalAdvance(_handle->message); }
    double actionWidth() const { return QFontMetricsF(actionFont()).horizontalAdvance(_handle->actionLabel); }
    // The action label's touch area, at the card's right.
    QRectF actionRect() const
    {
        if (_handle->actionLabel.isEmpty())
            return {};
        const double w = actionWidth() + 2 * kActionTouchX;
        const double h = lineHeight() + 2 * kActionTouchY;
        return QRectF(width() - kPadRight - w, height() / 2 - h / 2, w, h);
    }

    std::shared_ptr<ToastHandle> _handle;
    QVariantAnimation *_anim;
    // Linear progress from 0 to 1, before easing. beginExit() starts from this raw value, so the
    // opacity does not jump when an entry is cut short.
    double _t = 0;
    bool _leaving = false;
    async::Subscription _timer;
};

bool ToastHandle::leaving() const
{
    return card && card->leaving();
}

// The stack of cards: one widget in the overlay, as large as the cards plus room for their shadows,
// placed at the top right (wide) or above the bottom edge (narrow).
class ToastLayer : public QWidget
{
public:
    explicit ToastLayer(ui::OverlayLayer *overlay)
        : _overlay(overlay)
        , _sizeAnim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("app-toast-layer"));
        setFocusPolicy(Qt::NoFocus);
        _sizeAnim->setDuration(AppToast::kStackResizeMs);
        _sizeAnim->setEasingCurve(appEaseCurve());
        connect(_sizeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _shownSize = v.toSizeF();
            place();
        });
        connect(overlay, &ui::OverlayLayer::hostResized, this, [this] { scheduleRebuild(); });
    }

    // Tells the host, which must not keep toasts alive for a layer that no longer exists.
    ~ToastLayer() override { ToastHost::instance().layerGone(this); }

    void scheduleRebuild()
    {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        // Like a frame: every change of this turn of the loop is built at once, afterwards.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so a change that arrives during it queues another one
            // instead of being lost.
            _rebuildQueued = false;
            rebuild();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (ToastCard *card : _cards) {
            if (!card)
                continue;
            const double o = card->opacityValue();
            if (o <= 0)
                continue;
            p.setOpacity(o);
            shadowpaint::paintBoxShadow(p, QRectF(card->geometry()), kRadius, kCardShadow);
        }
    }

private:
    // Judged by the window's present width, whereas a handle keeps the width class it was pushed
    // with. Without a host the width is 0, which means narrow.
    bool wideNow() const
    {
        const QWidget *host = _overlay ? _overlay->host() : nullptr;
        return AppToast::isWide(host ? host->window()->width() : 0);
    }

    // Brings the cards in line with the host's handles: picks the toasts of the current width
    // class, disposes cards that no longer match, reuses the others and builds the missing ones,
    // then sets the stack's size going towards its new target.
    void rebuild()
    {
        if (!_overlay)
            return;
        const bool wide = wideNow();
        QList<std::shared_ptr<ToastHandle>> shown;
        for (const auto &h : ToastHost::instance().handles())
            if (h->wide == wide)
                shown.append(h);

        // Cards of toasts that are gone, or of the other width, are disposed (their timers stop).
        QList<QPointer<ToastCard>> kept;
        for (const auto &card : _cards) {
            if (!card)
                continue;
            // Both tests are needed: the toast must still be shown, and its handle must still name
            // this very card.
            if (shown.contains(card->handle()) && card->handle()->card == card) {
                kept.append(card);
            } else {
                // Deletion waits for the event loop, so the card is hidden and taken out of the
                // layer right away.
                card->hide();
                card->deleteLater();
                card->setParent(nullptr);
            }
        }
        QList<QPointer<ToastCard>> ordered;
        for (const auto &h : shown) {
            ToastCard *card = nullptr;
            for (const auto &k : kept)
                if (k && k->handle() == h)
                    card = k;
            if (!card) {
                card = new ToastCard(h, this);
                card->show();
            }
            ordered.append(card);
        }
        _cards = ordered;
        _wide = wide;
        const QSizeF target = contentSize();
        // The first layout takes its size at once. Later ones animate from the size now on screen,
        // and only when the target has changed, so an unrelated rebuild does not restart a resize
        // in progress.
        if (_shownSize.isEmpty() || !isVisible()) {
            _sizeAnim->stop();
            _shownSize = target;
        } else if (target != _targetSize) {
            _sizeAnim->stop();
            _sizeAnim->setStartValue(_shownSize);
            _sizeAnim->setEndValue(target);
            _sizeAnim->start();
        }
        _targetSize = target;
        place();
    }

    // Size of the whole stack without shadows. Two wide cards of 35 give 35 + 8 + 35 = 78. A
    // narrow stack takes the host's width less both side margins, whatever its cards need: 360
    // gives 312.
    QSizeF contentSize() const
    {
        const double gap = _wide ? kWideGap : kNarrowGap;
        double w = 0;
        double h = 0;
        for (qsizetype i = 0; i < _cards.size(); ++i) {
            const QSizeF s = _cards[i]->naturalSize();
            w = std::max(w, s.width());
            h += (i ? gap : 0) + s.height();
        }
        if (!_wide && _overlay)
            w = std::max(0.0, _overlay->host()->width() - 2 * kNarrowSide);
        return QSizeF(w, h);
    }

    // Sets the layer's geometry from the animated size and lays the cards out at their natural
    // size inside it, anchored at the top right (wide) or the bottom centre (narrow).
    void place()
    {
        if (!_overlay)
            return;
        const QWidget *host = _overlay->host();
        const QMarginsF g = shadowpaint::extentOf(kCardShadow);
        const QSizeF box = _shownSize;
        QRectF content;
        if (_wide)
            content = QRectF(host->width() - kWideRight - box.width(), kWideTop, box.width(), box.height());
        else
            content = QRectF(kNarrowSide, host->height() - kNarrowBottom - box.height(), box.width(), box.height());
        // Rounded outwards to whole pixels, so the shadows fit. The origin below takes up both the
        // shadow margin and that rounding.
        const QRect outer = (content + g).toAlignedRect();
        setGeometry(outer);
        const QPointF origin = content.topLeft() - QPointF(outer.topLeft());

        const double gap = _wide ? kWideGap : kNarrowGap;
        const QSizeF natural = _targetSize;
        // In the narrow stack the cards are aligned to the bottom while the box grows. Going from
        // one card of 35 to two (77 with the gap), y starts at 35 - 77 = -42: the new card lies at
        // 0 on the fixed bottom line, and the older one comes into view above it as the box grows.
        double y = _wide ? 0 : box.height() - natural.height();
        for (const auto &card : _cards) {
            const QSizeF s = card->naturalSize();
            const double cw = _wide ? s.width() : std::min(kMaxCardWidth, box.width());
            const double x = _wide ? box.width() - cw : (box.width() - cw) / 2;
            card->setGeometry(QRectF(origin + QPointF(x, y), QSizeF(cw, s.height())).toRect());
            y += s.height() + gap;
        }
        update();
    }

    QPointer<ui::OverlayLayer> _overlay;
    QVariantAnimation *_sizeAnim;
    QList<QPointer<ToastCard>> _cards;
    QSizeF _shownSize;
    QSizeF _targetSize;
    bool _wide = true;
    bool _rebuildQueued = false;
};

// Registers a toast, or only restarts the countdown of one whose card already shows the text. An
// existing toast without a card is replaced by a new handle at the end of the list, with the new
// options.
void ToastHost::push(ui::OverlayLayer *overlay, const QString &message, bool wide, ToastOptions options)
{
    if (auto existing = find(message)) {
        if (existing->card) {
            existing->card->armTimer();
            return;
        }
        _handles.removeAll(existing);
    }
    auto handle = std::make_shared<ToastHandle>();
    handle->message = message;
    handle->wide = wide;
    handle->icon = std::move(options.icon);
    handle->actionLabel = std::move(options.actionLabel);
    handle->onAction = std::move(options.onAction);
    _handles.append(handle);

    // No more than four that are not leaving: the oldest of them leaves, or goes at once when its
    // card was never built.
    while (true) {
        // Counted afresh on each pass. Every pass either marks the oldest as leaving or removes
        // it, so the count falls by one until it reaches four and the loop ends.
        qsizetype staying = 0;
        std::shared_ptr<ToastHandle> oldest;
        for (const auto &h : _handles) {
            if (!h->leaving()) {
                ++staying;
                if (!oldest)
                    oldest = h;
            }
        }
        if (staying <= AppToast::kMaxShown || !oldest)
            break;
        if (oldest->card)
            oldest->card->beginExit();
        else
            _handles.removeAll(oldest);
    }
    changed();
    ensureEntry(overlay);
}

// Called by a card whose exit has ended. The handle is compared as well as the text, so another
// toast with the same text is not removed. The caller's reference stays valid after the removal,
// because the card holds its own share.
void ToastHost::finalize(const std::shared_ptr<ToastHandle> &handle)
{
    if (auto current = find(handle->message); current == handle)
        _handles.removeAll(handle);
    changed();
    if (_handles.isEmpty() && _entry) {
        ToastLayer *entry = _entry;
        // Cleared before the layer is removed, so nothing that runs during the removal can still
        // reach it through the host.
        _entry = nullptr;
        if (_entryOverlay && _entryOverlay->contains(entry))
            _entryOverlay->remove(entry);
        else
            entry->deleteLater();
    }
}

void ToastHost::changed()
{
    ++_changes;
    if (_entry)
        _entry->scheduleRebuild();
}

void ToastHost::layerGone(ToastLayer *layer)
{
    // The window (and its overlay) went: nothing of its toasts can still be shown.
    if (_entry == layer || !_entry) {
        _entry = nullptr;
        _handles.clear();
    }
}

// Reuses the layer as long as its overlay still contains it; otherwise it creates one, which
// positions itself in place().
void ToastHost::ensureEntry(ui::OverlayLayer *overlay)
{
    if (_entry && _entryOverlay && _entryOverlay->contains(_entry)) {
        changed();
        return;
    }
    auto *layer = new ToastLayer(overlay);
    _entry = layer;
    _entryOverlay = overlay;
    overlay->insert(layer, ui::OverlayFit::Manual);
    layer->scheduleRebuild();
}

// The overlay of the root navigator above the context: the outermost one.
ui::OverlayLayer *rootOverlayOf(const QWidget *context)
{
    // Each step continues from the parent of the navigator just found, so the last one found is
    // the outermost. Null when the context is under no navigator.
    ui::Navigator *root = nullptr;
    for (ui::Navigator *nav = ui::Navigator::of(context); nav;
         nav = nav->parentWidget() ? ui::Navigator::of(nav->parentWidget()) : nullptr)
        root = nav;
    return root ? root->overlay() : nullptr;
}

} // namespace

void AppToast::show(const QWidget *context, const QString &message, ToastOptions options)
{
    if (!context)
        return;
    ui::OverlayLayer *overlay = rootOverlayOf(context);
    if (!overlay)
        return;
    // Recorded only once it has a place on screen: a toast asked of a widget that already left
    // the tree is never seen, and a test must not count it.
    if (g_sink)
        g_sink->_shown.append({message, options.icon, options.actionLabel, options.onAction});
    // Fixed at the time of the call and stored with the toast; the layer later shows only toasts
    // of its own width class.
    const bool wide = isWide(context->window()->width());
    // The options are moved only here, after the sink has taken its copies.
    ToastHost::instance().push(overlay, message, wide, std::move(options));
}

QStringList AppToast::liveMessages()
{
    QStringList out;
    for (const auto &h : ToastHost::instance().handles())
        out.append(h->message);
    return out;
}

// False for a text that is not live, as well as for one that is staying.
bool AppToast::isLeaving(const QString &message)
{
    const auto h = ToastHost::instance().find(message);
    return h && h->leaving();
}

AppToast::TestSink::TestSink()
{
    g_sink = this;
}

// Clears the pointer only if no later sink has taken it over, so destroying an older sink does not
// silence a newer one.
AppToast::TestSink::~TestSink()
{
    if (g_sink == this)
        g_sink = nullptr;
}

QStringList AppToast::TestSink::messages() const
{
    QStringList out;
    for (const Shown &s : _shown)
        out.append(s.message);
    return out;
}
