#include "platform/ui/modal_route_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ui {

namespace {

// Opens to the right of and below the anchor; flips to the other side where that would leave the
// area, and is pushed back inside when neither side has room.
QRect anchoredRect(QPoint anchor, QSize size, const QRect &area)
{
    int x = anchor.x();
    int y = anchor.y();
    if (x + size.width() > area.right() + 1)
        x = anchor.x() - size.width();
    if (y + size.height() > area.bottom() + 1)
        y = anchor.y() - size.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

} // namespace

ModalRouteHost::ModalRouteHost(
    QWidget *content, Placement placement, DialogOptions dialog, BottomSheetOptions sheet, QWidget *parent)
    : QWidget(parent)
    , _content(content)
    , _placement(placement)
    , _modal(placement == Placement::Centred ? dialog.modal : sheet.modal)
    , _dialog(std::move(dialog))
    , _sheet(std::move(sheet))
{
    setObjectName(_modal.objectName.isEmpty() ? QStringLiteral("modal-route") : _modal.objectName);
    setFocusPolicy(Qt::StrongFocus);
    // The barrier swallows every click so the page beneath stays untouched while the route is up.
    setAttribute(Qt::WA_NoMousePropagation);
    if (_content) {
        _content->setParent(this);
        _content->installEventFilter(this);
        _content->show();
    }
}

QRect ModalRouteHost::contentRect() const
{
    if (!_content)
        return {};
    const QRect area = rect();
    if (_placement == Placement::Centred) {
        const QRect avail = area.marginsRemoved(_dialog.insets);
        int w = avail.width();
        if (_dialog.maxWidth > 0)
            w = std::min(w, _dialog.maxWidth);
        // An anchored menu is as wide as its content asks, within its own bounds.
        if (_dialog.anchor)
            w = std::min(w, std::max(_content->sizeHint().width(), _content->minimumWidth()));
        w = std::max(w, 0);
        int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
        h = std::clamp(h, 0, std::max(avail.height(), 0));
        if (_dialog.anchor)
            return anchoredRect(*_dialog.anchor, QSize(w, h), avail);
        return QRect(avail.x() + (avail.width() - w) / 2, avail.y() + (avail.height() - h) / 2, w, h);
    }
    const QRect avail
        = area.marginsRemoved(QMargins(_sheet.margins.left(), 0, _sheet.margins.right(), _sheet.margins.bottom()));
    int w = avail.width();
    if (_sheet.maxWidth > 0)
        w = std::min(w, _sheet.maxWidth);
    w = std::max(w, 0);
    const int maxH = std::max(0, std::min(avail.height(), static_cast<int>(area.height() * _sheet.maxHeightFactor)));
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    h = std::clamp(h, 0, maxH);
    return QRect(avail.x() + (avail.width() - w) / 2, avail.bottom() + 1 - h, w, h);
}

void ModalRouteHost::placeContent()
{
    if (_content)
        _content->setGeometry(contentRect());
}

bool ModalRouteHost::event(QEvent *event)
{
    // A content widget whose size hint changed asks its parent to lay it out again.
    if (event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::event(event);
}

void ModalRouteHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), _modal.barrierColor);
}

void ModalRouteHost::resizeEvent(QResizeEvent *)
{
    placeContent();
}

void ModalRouteHost::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (_modal.barrierDismissible && !contentRect().contains(event->position().toPoint()))
        Q_EMIT dismissRequested();
}

void ModalRouteHost::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (_modal.barrierDismissible)
            Q_EMIT dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalRouteHost::focusNextPrevChild(bool next)
{
    QList<QWidget *> stops;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    if (stops.isEmpty())
        return false;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ModalRouteHost::eventFilter(QObject *watched, QEvent *event)
{
    // The content asks for a new size when its layout changes (a message grows, an error shows).
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
