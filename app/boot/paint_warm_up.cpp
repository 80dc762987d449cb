#include "boot/paint_warm_up.h"

#include <QPainter>
#include <QWidget>

namespace {

// Whether the widget's paint covers all of its rectangle, so that what lies beneath it is not
// drawn by the window either.
bool isOpaque(const QWidget *w)
{
    if (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->testAttribute(Qt::WA_NoSystemBackground))
        return !w->testAttribute(Qt::WA_TranslucentBackground);
    return w->autoFillBackground() && w->palette().brush(w->backgroundRole()).isOpaque();
}

} // namespace

PaintWarmUp::PaintWarmUp(QWidget *root, QObject *parent)
    : QObject(parent)
    , _root(root)
{
    // A timer, not a queued call: queued calls made in a turn run in the same pass over the posted
    // events, so the whole drawing would again be one stretch of the thread.
    _next.setSingleShot(true);
    _next.setInterval(0);
    _next.setTimerType(Qt::PreciseTimer);
    connect(&_next, &QTimer::timeout, this, &PaintWarmUp::turn);
}

void PaintWarmUp::start()
{
    if (_done || _next.isActive() || _turns)
        return;
    _next.start();
}

void PaintWarmUp::turn()
{
    if (!_root) {
        finish();
        return;
    }
    if (!_turns && _pending.empty()) {
        const QSize size = _root->size();
        if (!_root->isVisible() || size.isEmpty()) {
            finish();
            return;
        }
        const qreal dpr = _root->devicePixelRatioF();
        _scratch = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        _scratch.setDevicePixelRatio(dpr);
        _pending.push_back({_root, QRegion(_root->rect())});
    }
    ++_turns;
    QElapsedTimer spent;
    spent.start();
    {
        QPainter painter(&_scratch);
        while (!_pending.empty() && spent.elapsed() < kTurnBudgetMs) {
            const Pending next = std::move(_pending.back());
            _pending.pop_back();
            draw(painter, next);
        }
    }
    if (_pending.empty())
        finish();
    else
        _next.start();
}

void PaintWarmUp::draw(QPainter &painter, const Pending &next)
{
    QWidget *w = next.widget.data();
    if (!w || !w->isVisible() || next.visible.isEmpty() || !_root)
        return;
    const QPoint at = w->mapTo(_root, QPoint(0, 0));
    // Only its own paint: its children follow as widgets of their own, each clipped as the window
    // would clip it, and each can end a turn.
    w->render(&painter, next.visible.boundingRect().topLeft(), next.visible.translated(-at), {});

    // The children, bottom first, as the window stacks them; each loses what an opaque sibling
    // above it covers.
    const QObjectList &children = w->children();
    std::vector<Pending> below;
    QRegion covered;
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *child = qobject_cast<QWidget *>(*it);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const QRect rect(at + child->pos(), child->size());
        const QRegion visible = next.visible.intersected(rect).subtracted(covered);
        if (isOpaque(child))
            covered += rect;
        if (!visible.isEmpty())
            below.push_back({child, visible});
    }
    // The stack takes the topmost first, so the bottom one is drawn next.
    _pending.insert(_pending.end(), below.begin(), below.end());
}

void PaintWarmUp::finish()
{
    if (_done)
        return;
    _done = true;
    _pending.clear();
    _scratch = QImage();
    Q_EMIT done();
}
