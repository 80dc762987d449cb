/*
 * Paints a gradient and two halos behind a single child that fills the widget, unless a scope
 * among its ancestors says the host has painted them already. That is decided at each paint by
 * walking up the parents, so moving a page into or out of a scope needs no call here. Both holders
 * own their child and delete it when another takes its place.
 */
#include "design_system/components/app_page_background.h"

#include "design_system/theme_scope.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

QVBoxLayout *fillLayout(QWidget *w)
{
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

} // namespace

AppPageBackgroundScope::AppPageBackgroundScope(QWidget *parent)
    : QWidget(parent)
{
    fillLayout(this);
}

void AppPageBackgroundScope::setContent(QWidget *content)
{
    if (_content == content)
        return;
    delete _content.data();
    _content = content;
    if (content)
        layout()->addWidget(content);
}

AppPageBackground::AppPageBackground(QWidget *child, bool safeArea, QWidget *parent)
    : QWidget(parent)
    , _safeArea(safeArea)
{
    fillLayout(this);
    setChild(child);
}

void AppPageBackground::setChild(QWidget *child)
{
    if (_child == child)
        return;
    // The check above must come first: setting the same child again would otherwise delete the
    // widget about to be added. A null child just empties the page.
    delete _child.data();
    _child = child;
    if (child)
        layout()->addWidget(child);
}

bool AppPageBackground::paintsBackground() const
{
    for (const QObject *o = parent(); o; o = o->parent())
        if (qobject_cast<const AppPageBackgroundScope *>(o))
            return false;
    return true;
}

void AppPageBackground::paintHalo(QPainter &p, const QRectF &circle, const QColor &colour)
{
    QRadialGradient g(circle.center(), circle.width() / 2);
    g.setColorAt(0, colour);
    g.setColorAt(0.65, withOpacity(colour, 0));
    g.setColorAt(1, withOpacity(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(circle);
}

void AppPageBackground::paintPageBackground(QPainter &p, const QRectF &r, const AppPalette &pal)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, pal.background.toQt(r));
    p.setClipRect(r);
    // The halo's centre lies 40 right of and 50 below the corner (-110 + 150, -100 + 150); the
    // clip cuts off what falls outside r.
    paintHalo(p, QRectF(r.left() - 110, r.top() - 100, 300, 300), pal.primaryHalo);
    paintHalo(p, QRectF(r.right() + 120 - 320, r.bottom() + 90 - 320, 320, 320), pal.warmHalo);
    p.restore();
}

void AppPageBackground::paintEvent(QPaintEvent *)
{
    if (!paintsBackground())
        return;
    QPainter p(this);
    paintPageBackground(p, QRectF(rect()), PaletteContextExt::palette(this));
}
