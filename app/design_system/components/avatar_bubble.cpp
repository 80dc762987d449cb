/*
 * Draws a user's avatar as a circle in a fixed square widget. setUser decodes the avatar text once
 * and keeps the image, and paintEvent chooses between that image and the name's initial by whether
 * the image is null. The online flag is shown twice, as a painted dot and as the accessible
 * description, so setOnline updates both. The shadow is painted by a ShadowCaster attached in the
 * constructor, not by paintEvent.
 */
#include "design_system/components/avatar_bubble.h"

#include "core/logic/profile/avatar_image.h"
#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/components/box_shadow_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

AvatarBubble::AvatarBubble(QString name, QString avatar, double size, bool online, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _online(online)
{
    // Rounded up so that a fractional size still fits: 30.5 gives a 31 pixel widget, while
    // painting keeps using 30.5.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    a11y::setRole(this, A11yRole::graphic);
    setUser(std::move(name), std::move(avatar));
    a11y::setDescription(this, _online ? QStringLiteral("在线") : QString());
    // The colours are the avatar's own: they follow neither the accent nor the palette.
    ShadowCaster::attach(this, [this] {
        return ShadowCaster::Shape {QMarginsF(), _size / 2,
            BoxShadow {withOpacity(argb(0xFF0A84FF), 0.32), QPointF(0, 0.09 * _size), 0.27 * _size}, 1.0};
    });
}

void AvatarBubble::setUser(QString name, QString avatar)
{
    _name = std::move(name);
    // Cleared first, so that text which does not decode shows the initial instead of the previous
    // user's picture.
    _picture = QImage();
    if (const auto bytes = decodeAvatarBase64(avatar))
        _picture = QImage::fromData(*bytes);
    a11y::setName(this, _name.isEmpty() ? QStringLiteral("游客头像") : _name + QStringLiteral("的头像"));
    update();
}

void AvatarBubble::setOnline(bool online)
{
    _online = online;
    a11y::setDescription(this, _online ? QStringLiteral("在线") : QString());
    update();
}

QString AvatarBubble::initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("游");
    // Cutting at a grapheme boundary keeps a surrogate pair or a letter with combining marks
    // whole; left(1) alone could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? name.left(end) : name.left(1);
}

void AvatarBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, _size, _size);
    QPainterPath clip;
    clip.addEllipse(circle);

    p.save();
    p.setClipPath(clip);
    QLinearGradient g(circle.topLeft(), circle.bottomRight());
    g.setColorAt(0, argb(0xFF0A84FF));
    g.setColorAt(1, argb(0xFF0A5BFF));
    p.fillRect(circle, g);
    if (!_picture.isNull()) {
        // Cover: the picture's shorter side fills the circle, the rest is cut off evenly.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 × 100 picture in a circle of 50 scales to 100 × 50 and starts at x = -25, so the
        // clip cuts 25 from each side.
        const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, _picture);
    } else {
        p.setFont(appfonts::textFont(0.39 * _size, 700));
        p.setPen(argb(0xFFFFFFFF));
        p.drawText(circle, Qt::AlignCenter, initialOf(_name));
    }
    // Drops the circular clip, which would otherwise cut the dot at the corner.
    p.restore();

    if (_online) {
        // Reaches 1 beyond the circle's box; the widget's own edge cuts that sliver.
        const double d = 0.29 * _size;
        const QRectF dot(_size + 1 - d, _size + 1 - d, d, d);
        p.setPen(QPen(argb(0xFFFFFFFF), 2));
        p.setBrush(argb(0xFF30D158));
        p.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }
}
