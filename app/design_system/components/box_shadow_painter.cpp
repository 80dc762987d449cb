#include "design_system/components/box_shadow_painter.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace shadowpaint {

double sigmaOf(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

QMarginsF extentOf(const BoxShadow &shadow)
{
    const double reach = std::ceil(3 * sigmaOf(shadow.blur));
    return QMarginsF(std::max(0.0, reach - shadow.offset.x()), std::max(0.0, reach - shadow.offset.y()),
        std::max(0.0, reach + shadow.offset.x()), std::max(0.0, reach + shadow.offset.y()));
}

namespace {

// Box sizes of three passes whose combination approximates a Gaussian of sigma.
std::array<int, 3> boxSizes(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4);
    const int mi = static_cast<int>(std::lround(m));
    std::array<int, 3> sizes {};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < mi ? lower : upper;
    return sizes;
}

// One box pass of radius r along rows (or columns), edges clamped, over pixels of Channels bytes
// each (a premultiplied ARGB word, or one coverage byte). In whole numbers: the mean of 2r + 1 bytes
// rounded half up is what the floating-point form gave, at a fraction of its cost (a first paint of
// a screen with new shadow shapes blurs several of them at once).
template<int Channels, typename Pixel>
void boxPass(const std::vector<Pixel> &src, std::vector<Pixel> &dst, int w, int h, int r, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int stride = horizontal ? 1 : w;
    const quint64 d = quint64(2 * r + 1);
    const quint64 half = (d - 1) / 2;
    // n / d as (n * m) >> 40: exact for every n below 2^40 / d, far above the 256 d sums here.
    const quint64 m = ((quint64(1) << 40) + d - 1) / d;
    for (int line = 0; line < lines; ++line) {
        const int base = horizontal ? line * w : line;
        const Pixel *in = src.data() + base;
        Pixel *out = dst.data() + base;
        const auto at = [&](int i) { return quint32(in[std::clamp(i, 0, len - 1) * stride]); };
        quint32 sum[Channels] = {};
        for (int i = -r - 1; i < r; ++i) {
            const quint32 px = at(i);
            for (int c = 0; c < Channels; ++c)
                sum[c] += (px >> (8 * c)) & 0xFF;
        }
        for (int i = 0; i < len; ++i) {
            const quint32 add = at(i + r);
            const quint32 drop = at(i - r - 1);
            quint32 result = 0;
            for (int c = 0; c < Channels; ++c) {
                sum[c] += ((add >> (8 * c)) & 0xFF);
                sum[c] -= ((drop >> (8 * c)) & 0xFF);
                const auto v = quint32(((sum[c] + half) * m) >> 40);
                result |= std::min<quint32>(v, 255) << (8 * c);
            }
            out[i * stride] = Pixel(result);
        }
    }
}

// Three box passes each way over an image whose pixels are Channels bytes of type Pixel (its format
// chosen by the caller), in place.
template<int Channels, typename Pixel> void blurPixels(QImage &image, double sigma)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<Pixel> a(static_cast<std::size_t>(w) * h);
    std::vector<Pixel> b(a.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const Pixel *>(image.constScanLine(y)), w, a.begin() + y * w);
    for (int size : boxSizes(sigma)) {
        const int r = (size - 1) / 2;
        if (r <= 0)
            continue;
        boxPass<Channels>(a, b, w, h, r, true);
        boxPass<Channels>(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(a.begin() + y * w, w, reinterpret_cast<Pixel *>(image.scanLine(y)));
}

} // namespace

void gaussianBlur(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurPixels<4, quint32>(image, sigma);
}

void applyColorMatrix(QImage &image, const std::array<double, 20> &m)
{
    if (image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double in[4]
                = {double(qRed(line[x])), double(qGreen(line[x])), double(qBlue(line[x])), double(qAlpha(line[x]))};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                const double *f = &m[row * 5];
                const double v = f[0] * in[0] + f[1] * in[1] + f[2] * in[2] + f[3] * in[3] + f[4] * 255.0;
                out[row] = static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
            }
            line[x] = qRgba(out[0], out[1], out[2], out[3]);
        }
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// The Gaussian blur of gaussianBlur over the one channel of an Alpha8 image.
void blurCoverage(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    blurPixels<1, quint8>(image, sigma);
}

// The blurred shape of a box of that size, pad pixels of blur around it, cached per shape.
QPixmap shadowPixmap(QSizeF size, double radius, const BoxShadow &shadow, double sigma, int pad, double dpr)
{
    const QString key = QStringLiteral("tv-shadow:%1x%2:%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(shadow.color.rgba(), 8, 16)
                            .arg(shadow.blur)
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QSizeF logical(size.width() + 2 * pad, size.height() + 2 * pad);
    // The shape is one colour, so only its coverage is blurred, one byte a pixel, and coloured
    // afterwards: a quarter of the work of blurring the four channels, which a first paint of a
    // screen with several new shapes would otherwise feel.
    QImage coverage((logical * dpr).toSize(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter ip(&coverage);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr, dpr);
        ip.setPen(Qt::NoPen);
        ip.setBrush(QColor(0, 0, 0, 255));
        const double r = std::min(radius, std::min(size.width(), size.height()) / 2);
        ip.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), r, r);
    }
    blurCoverage(coverage, sigma * dpr);
    QImage image(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb colour = shadow.color.rgba();
    const quint32 ca = qAlpha(colour);
    const quint32 cr = qRed(colour);
    const quint32 cg = qGreen(colour);
    const quint32 cb = qBlue(colour);
    const auto times = [](quint32 a, quint32 b) { return (a * b + 127) / 255; };
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar *in = coverage.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            const quint32 a = times(in[x], ca);
            out[x] = qRgba(int(times(cr, a)), int(times(cg, a)), int(times(cb, a)), int(a));
        }
    }
    pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow)
{
    if (shadow.color.alpha() == 0 || box.isEmpty())
        return;
    const double sigma = sigmaOf(shadow.blur);
    const int pad = static_cast<int>(std::ceil(3 * sigma));
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
    // A long box (a card of a thousand rows) is drawn from the shadow of a short one: past the
    // corners and the blur the shadow does not change along the box, so its middle is stretched.
    // Blurring the whole box instead costs seconds and outgrows the pixmap cache.
    const double core = std::ceil(2 * r + 4 * pad + 2);
    const QSizeF small(std::min(box.width(), core), std::min(box.height(), core));
    const QPointF origin = box.topLeft() + shadow.offset - QPointF(pad, pad);
    const QPixmap pixmap = shadowPixmap(small, radius, shadow, sigma, pad, dpr);
    if (small == box.size()) {
        painter.drawPixmap(origin, pixmap);
        return;
    }
    // Nine slices: the ends keep their size, the middles stretch to the box.
    const double sw = small.width() + 2 * pad;
    const double sh = small.height() + 2 * pad;
    const double tw = box.width() + 2 * pad;
    const double th = box.height() + 2 * pad;
    const double ax = small.width() < box.width() ? std::floor(sw / 2 - 1) : sw / 2;
    const double ay = small.height() < box.height() ? std::floor(sh / 2 - 1) : sh / 2;
    const double sxs[4] = {0, ax, sw - ax, sw};
    const double sys[4] = {0, ay, sh - ay, sh};
    const double txs[4] = {0, ax, tw - ax, tw};
    const double tys[4] = {0, ay, th - ay, th};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QRectF target(origin.x() + txs[i], origin.y() + tys[j], txs[i + 1] - txs[i], tys[j + 1] - tys[j]);
            const QRectF source(sxs[i] * dpr, sys[j] * dpr, (sxs[i + 1] - sxs[i]) * dpr, (sys[j + 1] - sys[j]) * dpr);
            if (target.width() > 0 && target.height() > 0 && source.width() > 0 && source.height() > 0)
                painter.drawPixmap(target, pixmap, source);
        }
}

} // namespace shadowpaint

namespace {

const char *const kSeeThrough = "_tolvane_see_through";

bool isScrollViewport(const QWidget *w)
{
    const auto *area = w->parentWidget() ? qobject_cast<const QAbstractScrollArea *>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// A container the shadow may be drawn across: it paints nothing of its own and does not clip.
bool seeThrough(const QWidget *w)
{
    if (w->isWindow() || isScrollViewport(w) || w->autoFillBackground())
        return false;
    return w->metaObject() == &QWidget::staticMetaObject || w->property(kSeeThrough).toBool();
}

} // namespace

void markSeeThrough(QWidget *container)
{
    if (container)
        container->setProperty(kSeeThrough, true);
}

ShadowCaster *ShadowCaster::attach(QWidget *target, ShapeSource shape)
{
    return new ShadowCaster(target, std::move(shape));
}

ShadowCaster::ShadowCaster(QWidget *target, ShapeSource shape)
    : QWidget(target->parentWidget())
    , _target(target)
    , _shape(std::move(shape))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("shadow"));
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void ShadowCaster::refresh()
{
    follow();
    update();
}

QRectF ShadowCaster::shadowArea(const Shape &s) const
{
    const QRectF box = QRectF(_target->geometry()) - s.inset;
    const QMarginsF reach = shadowpaint::extentOf(s.shadow);
    const double ring = s.ringSpread + 1;
    return box
        + QMarginsF(std::max(reach.left(), ring), std::max(reach.top(), ring), std::max(reach.right(), ring),
            std::max(reach.bottom(), ring));
}

QRectF ShadowCaster::boxInHost(const Shape &s) const
{
    QWidget *host = parentWidget();
    const QPoint at = host ? _target->mapTo(host, QPoint(0, 0)) : QPoint();
    return QRectF(QPointF(at), QSizeF(_target->size())) - s.inset;
}

void ShadowCaster::watch(const QList<QWidget *> &chain)
{
    for (const auto &w : _watched)
        if (w)
            w->removeEventFilter(this);
    _watched.clear();
    for (QWidget *w : chain) {
        w->installEventFilter(this);
        _watched.append(w);
    }
}

void ShadowCaster::follow()
{
    if (!_target || _following)
        return;
    _following = true;
    QWidget *parent = _target->parentWidget();
    if (!parent) {
        watch({});
        hide();
        _following = false;
        return;
    }
    const Shape s = _shape();
    // Climb while the shadow does not fit and the container lets it be drawn across.
    QRectF area = shadowArea(s);
    QWidget *host = parent;
    QWidget *branch = _target;
    QList<QWidget *> chain;
    while (!QRectF(host->rect()).contains(area) && seeThrough(host) && host->parentWidget()) {
        chain.append(host);
        area.translate(host->pos());
        branch = host;
        host = host->parentWidget();
    }
    // The host too: it may grow, or be put into a larger tree later.
    chain.append(host);
    watch(chain);
    if (parentWidget() != host)
        setParent(host);
    _branch = branch;
    if (!_target->isVisibleTo(host)) {
        hide();
        _following = false;
        return;
    }
    setGeometry(area.toAlignedRect());
    show();
    stackUnder(branch);
    _following = false;
}

bool ShadowCaster::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        follow();
        break;
    case QEvent::ZOrderChange:
        // Restacking from inside a z-order change would recurse; do it on the next turn.
        if (!_restackQueued) {
            _restackQueued = true;
            QTimer::singleShot(0, this, [this] {
                _restackQueued = false;
                if (_target && _branch && isVisible() && _branch->parentWidget() == parentWidget())
                    stackUnder(_branch);
            });
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ShadowCaster::paintEvent(QPaintEvent *)
{
    if (!_target)
        return;
    const Shape s = _shape();
    if (s.opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(s.opacity);
    const QRectF box = boxInHost(s).translated(-QPointF(pos()));
    if (s.ringSpread > 0 && s.ringColor.alpha() > 0) {
        const QRectF ring = box.adjusted(-s.ringSpread, -s.ringSpread, s.ringSpread, s.ringSpread);
        const double r = s.radius + s.ringSpread;
        p.setPen(Qt::NoPen);
        p.setBrush(s.ringColor);
        p.drawRoundedRect(ring, r, r);
    }
    shadowpaint::paintBoxShadow(p, box, s.radius, s.shadow);
}
