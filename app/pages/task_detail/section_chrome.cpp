/*
 * Builds and paints the shared parts of the detail cards, and carries the pointer from a title row
 * to the section list. A SectionDragHandle wraps a title row, looks up its parents for a
 * SectionDragScope and forwards press, move and release to it in global coordinates; without a
 * scope it neither drags nor shows a tip. SectionCollapseBox drives its height from one animated
 * progress value, which its size hints and its height cap both read. The painted widgets measure
 * and draw with the same fonts, so a font changed in one place must be changed in the other.
 */
#include "pages/task_detail/section_chrome.h"

#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/components/app_text.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

class DragIndicator : public QWidget
{
public:
    explicit DragIndicator(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(15, 15);
        // A press on the icon goes to the title row behind it, so a drag can start there as well.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(p, QStringLiteral("drag_indicator"), QRectF(rect()), 15,
            PaletteContextExt::palette(this).textSecondary);
    }
};

// The floating tip of a section's title row.
class DragTip : public QWidget
{
public:
    explicit DragTip(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("section-drag-tip"));
        setAccessibleName(text());
        // Near a window edge the tip can be pushed under the pointer. If it took mouse events, the
        // handle would then get a leave event and remove the tip at once.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFontMetricsF fm(appfonts::textFont(11.5, 600));
        // The text gets 10 px of padding at the left and right and 5 px above and below; the extra
        // 12 each way is the 6 px shadow margin on both sides, which paintEvent takes off again.
        setFixedSize(int(fm.horizontalAdvance(text()) + 20 + 12), int(fm.height() + 10 + 12));
    }
    static QString text() { return QStringLiteral("拖拽排序"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        shadowpaint::paintBoxShadow(p, box, 7, BoxShadow {withOpacity(argb(0xFF1F3A66), 0.25), QPointF(0, 0), 10});
        QPainterPath path;
        path.addRoundedRect(box, 7, 7);
        p.fillPath(path, argb(0xEE1C2333));
        p.setFont(appfonts::textFont(11.5, 600));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text());
    }
};

} // namespace

// The card is made without a parent, so the caller has to put it into a layout or give it one.
GlassContainer *detailCardFrame(bool elevated, QWidget *content, const QString &desktopKey)
{
    auto *card = elevated ? new GlassContainer(GlassLevel::g1, 22, QMargins(16, 13, 16, 14), false)
                          : new GlassContainer(GlassLevel::g2, 15, QMargins(13, 8, 13, 9), false);
    card->setBlur(false);
    card->setMargin(QMargins(0, 0, 0, elevated ? 12 : 7));
    card->setChild(content);
    if (elevated && !desktopKey.isEmpty())
        card->setObjectName(desktopKey);
    return card;
}

QVBoxLayout *detailCardColumn(QWidget *card, bool elevated, const QString &desktopKey)
{
    // The card must not have a layout yet, as a widget takes only one.
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(detailCardFrame(elevated, content, desktopKey));
    return column;
}

CardTitleText::CardTitleText(QString title, QString subtitle, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTexts(std::move(title), std::move(subtitle));
}

void CardTitleText::setTexts(QString title, QString subtitle)
{
    // The accessible name is empty only before the first call, so a title constructed with two
    // empty texts still gets past this check and receives its name.
    if (title == _title && subtitle == _subtitle && !accessibleName().isEmpty())
        return;
    // Measured before the texts are replaced, because sizeHint reads the members.
    const QSize before = sizeHint();
    _title = std::move(title);
    _subtitle = std::move(subtitle);
    setAccessibleName(text());
    // A count that keeps its width ("1/3" to "2/3") lays nothing out again: under it may stand a
    // thousand rows.
    if (sizeHint() != before)
        updateGeometry();
    update();
}

QSize CardTitleText::sizeHint() const
{
    const QFontMetricsF title(appfonts::textFont(12, 800));
    const QFontMetricsF side(appfonts::textFont(9, 600));
    // The added pixels make up for the fraction that int() cuts off, so a title given its hinted
    // width is not elided: 61.7 px of text gives 63.
    return {int(title.horizontalAdvance(_title + QStringLiteral("  ")) + side.horizontalAdvance(_subtitle) + 2),
        int(title.height() + 1)};
}

QSize CardTitleText::minimumSizeHint() const
{
    // A minimum width of 0 lets a narrow row squeeze the title below its text width; paintEvent
    // then elides it.
    return {0, sizeHint().height()};
}

void CardTitleText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QFont titleFont = appfonts::textFont(12, 800);
    const QFont sideFont = appfonts::textFont(9, 600);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(sideFont);
    // Centres the title's line in the widget and gives both runs its baseline. With a height of
    // 20, a line height of 14 and an ascent of 11, the baseline is at 3 + 11 = 14.
    const double baseline = (height() - tm.height()) / 2 + tm.ascent();
    const QString head = tm.elidedText(_title, Qt::ElideRight, width());
    p.setFont(titleFont);
    p.setPen(palette.textPrimary);
    p.drawText(QPointF(0, baseline), head);
    // Measured from the elided title, so the side text follows what is really drawn. A title that
    // fills the width leaves no room, and the side text is dropped; otherwise it is elided to what
    // remains.
    const double x = tm.horizontalAdvance(head + QStringLiteral("  "));
    if (x >= width() || _subtitle.isEmpty())
        return;
    p.setFont(sideFont);
    p.setPen(palette.textTertiary);
    p.drawText(QPointF(x, baseline), sm.elidedText(_subtitle, Qt::ElideRight, width() - x));
}

CardTitleText *cardTitle(const QString &title, const QString &subtitle)
{
    return new CardTitleText(title, subtitle);
}

CardTitleDragRow::CardTitleDragRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new DragIndicator);
    row->addSpacing(6);
    _title = cardTitle(title, subtitle);
    row->addWidget(_title, 1);
}

void CardTitleDragRow::setTexts(const QString &title, const QString &subtitle)
{
    _title->setTexts(title, subtitle);
}

void CardTitleDragRow::addTrailing(QWidget *widget)
{
    // The cast relies on the constructor having installed a QHBoxLayout. Widgets line up in the
    // order of the calls.
    static_cast<QHBoxLayout *>(layout())->addWidget(widget);
}

// ---- drag scope and handle -------------------------------------------------------------------

SectionDragScope *SectionDragScope::maybeOf(const QWidget *widget)
{
    // The search starts at the parent, so a widget is never its own scope. SectionDragScope is not
    // a QWidget, hence the dynamic_cast: only a class that derives from both can be found here.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *scope = dynamic_cast<SectionDragScope *>(w))
            return scope;
    return nullptr;
}

SectionDragHandle::SectionDragHandle(QWidget *row, QWidget *parent)
    : QWidget(parent)
    , _row(row)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(row);
    setAttribute(Qt::WA_Hover);
}

SectionDragHandle::~SectionDragHandle()
{
    // The tip is a child of the window, not of the handle, so it would stay on screen after the
    // handle is gone.
    removeTip();
}

QPoint SectionDragHandle::tipPosition(QPoint pointer, QSize window)
{
    // Keeps 110 px free at the right and 40 px at the bottom for the tip. In an 800 by 600 window
    // a pointer at (100, 100) gives (112, 66), and one at (780, 10) gives (690, 0). The outer max
    // comes last, so a window narrower than the tip's room still gets 0.
    const int left = std::max(0, std::min(pointer.x() + 12, window.width() - 110));
    const int top = std::max(0, std::min(pointer.y() - 34, window.height() - 40));
    return {left, top};
}

void SectionDragHandle::mousePressEvent(QMouseEvent *event)
{
    SectionDragScope *scope = SectionDragScope::maybeOf(this);
    if (!scope || event->button() != Qt::LeftButton) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    // Set before the scope is called, so the handle already counts as dragging if the call leads
    // to further events; enterEvent shows no tip while it is set.
    _dragging = true;
    removeTip();
    scope->sectionDragStarted(event->globalPosition().toPoint());
    event->accept();
}

void SectionDragHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Looked up for each event instead of being stored, so a handle taken out of its scope during
    // the drag calls nobody.
    if (SectionDragScope *scope = SectionDragScope::maybeOf(this))
        scope->sectionDragMoved(event->globalPosition().toPoint());
}

void SectionDragHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared even when no scope is found any more, or later moves would still count as a drag.
    _dragging = false;
    if (SectionDragScope *scope = SectionDragScope::maybeOf(this))
        scope->sectionDragEnded(event->globalPosition().toPoint());
}

void SectionDragHandle::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!SectionDragScope::maybeOf(this) || _dragging)
        return;
    showTip(event->globalPosition().toPoint());
}

void SectionDragHandle::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    removeTip();
}

void SectionDragHandle::showTip(QPoint globalPos)
{
    removeTip();
    QWidget *host = window();
    if (!host)
        return;
    auto *tip = new DragTip(host);
    // The tip's painted box lies 6 px inside the widget, which leaves room for its shadow.
    const QPoint at = tipPosition(host->mapFromGlobal(globalPos), host->size());
    tip->move(at - QPoint(6, 6));
    tip->show();
    tip->raise();
    _tip = tip;
}

void SectionDragHandle::removeTip()
{
    // deleteLater waits for the event loop, so the tip is still valid below and hide() takes it
    // off the screen at once. The QPointer is null if the window has already destroyed the tip.
    if (_tip)
        _tip->deleteLater();
    if (_tip)
        _tip->hide();
    _tip = nullptr;
}

// ---- collapse box ----------------------------------------------------------------------------

SectionCollapseBox::SectionCollapseBox(QWidget *body, QWidget *parent)
    : QWidget(parent)
    , _body(body)
    , _anim(new QVariantAnimation(this))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setAlignment(Qt::AlignTop);
    box->addWidget(body);
    _anim->setEasingCurve(appEaseCurve());
    // Each animation step stores the progress and applies it, so the height changes only through
    // settle.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toDouble();
        settle();
    });
}

void SectionCollapseBox::setCollapsed(bool collapsed)
{
    if (collapsed == _collapsed)
        return;
    // Set before the animation is touched, because settle reads it on each reported value to
    // decide whether the body may be hidden.
    _collapsed = collapsed;
    _anim->stop();
    _anim->setDuration(collapsed ? 150 : 250);
    // Starting from the current progress avoids a jump when the direction changes midway: a
    // collapse reversed at 0.4 grows from 0.4 to 1, over the full 250 ms.
    _anim->setStartValue(_progress);
    _anim->setEndValue(collapsed ? 0.0 : 1.0);
    // The body is hidden after a collapse and has to be visible before it can grow into view.
    if (!collapsed)
        _body->show();
    _anim->start();
}

void SectionCollapseBox::settle()
{
    const int full = _body->sizeHint().height();
    if (_progress <= 0 && _collapsed)
        _body->hide();
    // A 200 px body at progress 0.25 is capped at 50 px. At 1 the cap is lifted, so an open body
    // can grow later without another call.
    setMaximumHeight(_progress >= 1 ? QWIDGETSIZE_MAX : int(full * _progress));
    updateGeometry();
}

QSize SectionCollapseBox::sizeHint() const
{
    // A collapsed box whose body is hidden asks for no space. isVisible() is also false while a
    // parent is hidden, so an open box is recognised by _collapsed and keeps its full hint.
    const QSize full = _body->isVisible() || !_collapsed ? _body->sizeHint() : QSize(0, 0);
    return {full.width(), int(full.height() * std::clamp(_progress, 0.0, 1.0))};
}

QSize SectionCollapseBox::minimumSizeHint() const
{
    // Anything but 0 here would stop the box at the body's minimum height and keep it from closing
    // fully.
    return {0, _progress >= 1 ? _body->minimumSizeHint().height() : 0};
}

// ---- save button -----------------------------------------------------------------------------

DetailInlineSaveButton::DetailInlineSaveButton(std::function<void()> onTap, QWidget *parent)
    : DetailTapControl(std::move(onTap), parent)
{
    setAccessibleName(QStringLiteral("保存"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click must not take the focus from the field being edited: an editor that saves on losing
    // the focus would otherwise commit before the tap arrives.
    setFocusPolicy(Qt::NoFocus);
}

QSize DetailInlineSaveButton::sizeHint() const
{
    const QFontMetricsF fm(appfonts::textFont(12.5, 700));
    // Room below and to the sides for the accent shadow.
    return {std::max(96, int(fm.horizontalAdvance(QStringLiteral("保存")) + 32)), 34};
}

void DetailInlineSaveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QRectF box(rect());
    shadowpaint::paintBoxShadow(p, box, box.height() / 2, palette.accentShadow);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, argb(0xFF2E9BFF));
    fill.setColorAt(1, argb(0xFF0A6BFF));
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, fill);
    p.setFont(appfonts::textFont(12.5, 700));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("保存"));
}

// ---- drop scrim ------------------------------------------------------------------------------

DropHoverScrim::DropHoverScrim(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-drop-scrim"));
    setAccessibleName(QStringLiteral("松开，添加为任务附件"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropHoverScrim::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // Inset by half the 1.6 px pen, so the border is not cut at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8);
    QPainterPath path;
    path.addRoundedRect(frame, 22, 22);
    p.fillPath(path, withOpacity(palette.primary, 0.1));
    p.setPen(QPen(withOpacity(palette.primary, 0.65), 1.6));
    p.drawPath(path);

    const QString text = QStringLiteral("松开，添加为任务附件");
    const QFont font = appfonts::textFont(12.5, 800);
    const QFontMetricsF fm(font);
    // From left to right: 16 px padding, the 16 px icon, a 7 px gap, the text and 16 px padding,
    // so 130 px of text makes a pill 185 px wide. The offsets used for the icon and the text below
    // must match this sum.
    const double w = 16 + 7 + fm.horizontalAdvance(text) + 32;
    const double h = std::max(16.0, fm.height()) + 20;
    const QRectF pill(frame.center().x() - w / 2, frame.center().y() - h / 2, w, h);
    shadowpaint::paintBoxShadow(p, pill, h / 2, palette.shadow2);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, h / 2, h / 2);
    p.fillPath(pillPath, palette.surface);
    MaterialIcons::paint(p, QStringLiteral("download"), QRectF(pill.left() + 16, pill.top(), 16, h), 16, palette.primary);
    p.setFont(font);
    p.setPen(palette.primary);
    // The 2 extra pixels keep rounding from making the text box narrower than the text.
    p.drawText(QRectF(pill.left() + 16 + 16 + 7, pill.top(), fm.horizontalAdvance(text) + 2, h), Qt::AlignVCenter,
        text);
}
