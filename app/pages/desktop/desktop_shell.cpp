/*
 * Turns the stored desktop layout into panes placed by hand, without a QLayout. A layout change
 * reaches applyLayout, which builds, retires or parks panes; animateWidth then moves the shown
 * widths and relayout sets the geometry. The drag strips resize nothing themselves: they emit
 * deltas, the shell writes a new width to the layout provider, and the result returns through the
 * same watch. Typed search text goes into its own provider in the same direct way. Binding waits
 * for a provider container, so a shell built outside one stays empty until it is reparented
 * beneath one.
 */
#include "pages/desktop/desktop_shell.h"

#include "design_system/app_motion.h"
#include "design_system/components/app_page_background.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/desktop/desktop_detail_pane.h"
#include "pages/desktop/desktop_mid_column.h"
#include "pages/desktop/desktop_side_nav.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/gestures.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>

// ---- the search field ----------------------------------------------------------------------------

bool SearchFocusHandle::requestFocus()
{
    // The QPointer reads as null once the field is deleted, and isVisible is also false when an
    // ancestor is hidden, so focus does not go to a field in a parked column.
    if (!_field || !_field->isVisible())
        return false;
    // For this focus reason QLineEdit selects its whole text when nothing is selected, so typing
    // after the shortcut replaces the old search.
    _field->setFocus(Qt::ShortcutFocusReason);
    return true;
}

// The pill paints the rounded frame and the icon itself and the line edit is a bare transparent
// child. That is why focus changes and theme colours have to be carried between the two by hand.
DesktopSearchPill::DesktopSearchPill(SearchFocusHandle *focus, QWidget *parent)
    : QWidget(parent)
    , _field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("desktop-search-pill"));
    setFixedHeight(34);
    setMinimumWidth(72);
    setMaximumWidth(150);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _field->setObjectName(QStringLiteral("desktop-search-field"));
    _field->setPlaceholderText(QStringLiteral("搜索任务…"));
    _field->setAccessibleName(QStringLiteral("搜索任务…"));
    _field->setFrame(false);
    _field->setClearButtonEnabled(false);
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    _field->setStyleSheet(QStringLiteral("background: transparent;"));
    QFont font = _field->font();
    font.setPixelSize(13);
    _field->setFont(font);
    auto *row = new QHBoxLayout(this);
    // The 32 px on the left keep the text clear of the search icon, which paintEvent draws between
    // x = 10 and x = 28.
    row->setContentsMargins(32, 0, 12, 0);
    row->addWidget(_field);
    _field->installEventFilter(this);
    applyFieldColours();
    if (focus)
        focus->attach(_field);
    if (state::findContainer(this)) {
        // A pill built again (the column reopened) shows the search that is still in force.
        _field->setText(_consumer.read(desktopSearchProvider));
    }
    // textEdited fires for the user's edits but not for setText, so restoring the stored search
    // above does not write it back to the provider.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        _consumer.read(desktopSearchProvider.notifier()).set(text);
    });
}

// Copies theme colours into the field's own palette. A copy does not follow the theme, so event()
// calls this again whenever the theme may have changed.
void DesktopSearchPill::applyFieldColours()
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPalette p = _field->palette();
    p.setColor(QPalette::Text, palette.textPrimary);
    p.setColor(QPalette::PlaceholderText, palette.textTertiary);
    p.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(p);
}

bool DesktopSearchPill::event(QEvent *event)
{
    // A new parent may sit under another theme, so a move in the tree counts as a theme change
    // here.
    if (isThemeChangeEvent(event) || event->type() == QEvent::ParentChange)
        applyFieldColours();
    return QWidget::event(event);
}

bool DesktopSearchPill::eventFilter(QObject *watched, QEvent *event)
{
    // The border and the icon depend on the child's focus, and a focus event of the child does not
    // repaint its parent. The event is passed on, so the field still handles it.
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void DesktopSearchPill::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    const bool focused = _field->hasFocus();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-px outline on whole pixels: a pill 150 px wide is outlined
    // from 0.5 to 149.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(palette.isDark() ? argb(0x9E1E2430) : argb(0xBFFFFFFF));
    p.setPen(QPen(focused ? withOpacity(palette.primary, 0.45) : withOpacity(QColor(Qt::white), 0.85), 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    MaterialIcons::paint(p, QStringLiteral("search"), QRectF(10, 0, 18, height()), 17,
        focused ? palette.primary : palette.textTertiary);
}

// ---- the drag strip ------------------------------------------------------------------------------

DesktopResizer::DesktopResizer(QWidget *parent)
    : QWidget(parent)
    , _fade(new QVariantAnimation(this))
{
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("拖动调整宽度，双击恢复默认"));
    _fade->setDuration(150);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toDouble();
        update();
    });
    auto *doubleTap = new ui::DoubleTapRecognizer(this);
    connect(doubleTap, &ui::DoubleTapRecognizer::doubleTapped, this, &DesktopResizer::doubleTapped);
}

// Starts from the opacity of the moment, so a fade turned round midway does not jump: leaving at
// 0.4 runs from 0.4 to 0. The stop comes before the comparison, else a fade just begun the other
// way would carry on after an early return.
void DesktopResizer::fadeTo(double target)
{
    _fade->stop();
    if (qFuzzyCompare(_opacity, target))
        return;
    _fade->setStartValue(_opacity);
    _fade->setEndValue(target);
    _fade->start();
}

// The line stays lit while the pointer is over the strip or a drag runs. A drag can carry the
// pointer off the strip, so neither leaving nor releasing may put the line out alone.
void DesktopResizer::setDragging(bool dragging)
{
    _dragging = dragging;
    fadeTo(_hover || _dragging ? 1.0 : 0.0);
}

void DesktopResizer::enterEvent(QEnterEvent *event)
{
    _hover = true;
    fadeTo(1.0);
    QWidget::enterEvent(event);
}

void DesktopResizer::leaveEvent(QEvent *event)
{
    _hover = false;
    fadeTo(_dragging ? 1.0 : 0.0);
    QWidget::leaveEvent(event);
}

void DesktopResizer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _pressed = true;
    _started = false;
    // Global coordinates are needed because the strip moves along with the pane it resizes;
    // positions local to the strip would shift under a resting pointer.
    _lastX = event->globalPosition().x();
}

void DesktopResizer::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    const double x = event->globalPosition().x();
    // Steps are relative to the previous move, not to the press: 500, 507, 505 gives +7 and then
    // -2, which the receiver adds up.
    const double dx = x - _lastX;
    _lastX = x;
    if (dx == 0)
        return;
    // A press that never moves is a click (half of a double tap), not a drag.
    if (!_started) {
        _started = true;
        Q_EMIT dragStarted();
    }
    Q_EMIT dragUpdated(dx);
}

void DesktopResizer::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    // Emitted only after a dragStarted, so receivers see the two in pairs and a plain click sends
    // neither.
    if (_started)
        Q_EMIT dragEnded();
    _started = false;
}

void DesktopResizer::paintEvent(QPaintEvent *)
{
    if (_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(PaletteContextExt::palette(this).primary, _opacity));
    // A 3-px line centred in the 6-px strip: it starts at (6 - 3) / 2 = 1.5.
    p.drawRoundedRect(QRectF((width() - 3) / 2.0, 0, 3, height()), 2, 2);
}

// ---- the frame -----------------------------------------------------------------------------------

namespace {

// A collapsed pane leaves the row at once and is deleted later: the click that collapsed it may
// come from a button inside it.
template<typename T> void retire(QPointer<T> &pane)
{
    if (T *w = pane.data()) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    // Cleared now rather than when the deferred delete runs, so that applyLayout finds no pane and
    // can build a new one even if the layout expands again at once.
    pane.clear();
}

} // namespace

DesktopShell::DesktopShell(QWidget *parent)
    : QWidget(parent)
    , _searchFocus(new SearchFocusHandle(this))
    , _sideAnim(new QVariantAnimation(this))
    , _midAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktop-shell"));
    setFocusPolicy(Qt::StrongFocus);
    for (QVariantAnimation *a : {_sideAnim, _midAnim}) {
        a->setDuration(kWidthAnimationMs);
        a->setEasingCurve(appEaseCurve());
    }
    connect(_sideAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _sideShown = v.toDouble();
        relayout();
    });
    connect(_midAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _midShown = v.toDouble();
        relayout();
    });

    // A held key repeats the shortcut; the quick add keeps one sheet.
    const QKeySequence searchKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::META | Qt::Key_K)};
    // These shortcuts work while the focus is in the shell or one of its descendants, which is why
    // event() gives the shell the focus on show. On macOS Qt maps CTRL to Command and META to
    // Control, so both keys serve there.
    for (const QKeySequence &keys : searchKeys) {
        auto *s = new QShortcut(keys, this, this, [this] { _focusSearch(); }, Qt::WidgetWithChildrenShortcut);
        s->setAutoRepeat(true);
    }
    const QKeySequence addKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::META | Qt::Key_N)};
    for (const QKeySequence &keys : addKeys) {
        auto *s = new QShortcut(
            keys, this, this, [this] { async::spawn(_quickAdd(), QStringLiteral("[desktop]")); },
            Qt::WidgetWithChildrenShortcut);
        s->setAutoRepeat(true);
    }
    if (state::findContainer(this))
        bind();
}

DesktopShell::~DesktopShell()
{
    // A parked column is outside the tree: nobody else deletes it.
    if (_midParked)
        delete _mid.data();
}

DesktopSideNav *DesktopShell::sideNav() const
{
    return _side.data();
}

// Null while the column is parked, even though the widget still exists, so callers see a collapsed
// column as absent.
DesktopMidColumn *DesktopShell::midColumn() const
{
    return _midParked ? nullptr : _mid.data();
}

void DesktopShell::parkMid()
{
    // applyLayout calls this for each layout change while the column is collapsed. A second pass
    // would overwrite the theme noted at parking time, and unparkMid could then miss a theme
    // change.
    if (!_mid || _midParked)
        return;
    // Out of the row and out of the window's tree, but kept: over a big store its list costs
    // more than a frame to build again, and the way back should only show it.
    _midStyle = std::make_unique<AppTheme>(PaletteContextExt::theme(this));
    _mid->setParked(true);
    _mid->hide();
    _mid->setParent(nullptr);
    _midParked = true;
}

void DesktopShell::unparkMid()
{
    // The caller must have checked that a parked column exists. It goes back under the shell
    // first, so theme lookups work again; the theme notice comes before setParked(false), so
    // whatever the column catches up on is built in the current theme. It is still hidden
    // afterwards: applyLayout shows it.
    _mid->setParent(this);
    _midParked = false;
    // Outside the scope it heard of no theme change.
    if (!_midStyle || !(PaletteContextExt::theme(this) == *_midStyle))
        sendThemeChange(_mid);
    _mid->setParked(false);
}

bool DesktopShell::event(QEvent *event)
{
    // _bound lets this happen once; a later move in the tree must not add a second detail pane or
    // a second watch.
    if (event->type() == QEvent::ParentChange && !_bound && state::findContainer(this))
        bind();
    if (event->type() == QEvent::Show) {
        // The frame takes the keyboard when it is shown, so its shortcuts work at once.
        QPointer<DesktopShell> self(this);
        QTimer::singleShot(0, this, [self] {
            // Runs after the show event is done, so a child that took the focus meanwhile keeps
            // it. With no focus widget at all isAncestorOf(null) is false and the shell takes the
            // focus.
            if (self && self->isVisible() && !self->isAncestorOf(QApplication::focusWidget()))
                self->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(event);
}

void DesktopShell::bind()
{
    _bound = true;
    _detail = new DesktopDetailPane(this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly;
    // the same holds for the panes made in applyLayout.
    _detail->show();
    _layout = _consumer.read(desktopLayoutProvider);
    _sideShown = _layout.sideWidth;
    _midShown = _layout.midWidth;
    _consumer.watch(desktopLayoutProvider, [this](const DesktopLayoutState &layout) { applyLayout(layout); });
}

// `shown` refers to _sideShown or _midShown, the same value the animation's handler writes. A drag
// takes the target at once, since a 250 ms animation would trail the pointer. Otherwise the run
// starts from the present width: a move from 240 to 300 redirected at 270 goes on from 270. The
// immediate branch does not lay out, so the caller must call relayout.
void DesktopShell::animateWidth(QVariantAnimation *animation, double &shown, double target, bool dragging)
{
    animation->stop();
    if (dragging || qFuzzyCompare(shown, target)) {
        shown = target;
        return;
    }
    animation->setStartValue(shown);
    animation->setEndValue(target);
    animation->start();
}

bool DesktopShell::isAnimatingWidths() const
{
    return _sideAnim->state() == QAbstractAnimation::Running || _midAnim->state() == QAbstractAnimation::Running;
}

// A pane and its strip are made and retired together, which lets relayout use the strip whenever
// the pane is in the row. Panes are touched only when their collapsed state changes, so this can
// run for every step of a drag.
void DesktopShell::applyLayout(const DesktopLayoutState &layout)
{
    _layout = layout;
    if (layout.sideCollapsed) {
        retire(_side);
        retire(_sideStrip);
    } else if (!_side) {
        _side = new DesktopSideNav(this);
        _sideStrip = new DesktopResizer(this);
        _sideStrip->setObjectName(QStringLiteral("side-resizer"));
        // A reopened pane appears at its stored width at once, because shown and target are then
        // equal and nothing animates.
        _sideShown = layout.sideWidth;
        connect(_sideStrip, &DesktopResizer::dragStarted, this, [this] {
            _draggingSide = true;
            _sideStrip->setDragging(true);
        });
        connect(_sideStrip, &DesktopResizer::dragUpdated, this, [this](double dx) {
            // The delta goes onto the last applied width, so 240 with a step of 7 asks for 247.
            // The answer arrives through the layout watch.
            _consumer.read(desktopLayoutProvider.notifier()).setSideWidth(_layout.sideWidth + dx);
        });
        connect(_sideStrip, &DesktopResizer::dragEnded, this, [this] {
            // The drag flag is still set during this call, so a layout change it makes applies
            // without animation. Such a change could also collapse the pane and retire the strip,
            // hence the null check after it.
            _consumer.read(desktopLayoutProvider.notifier()).endSideDrag();
            _draggingSide = false;
            if (_sideStrip)
                _sideStrip->setDragging(false);
        });
        connect(_sideStrip, &DesktopResizer::doubleTapped, this,
            [this] { _consumer.read(desktopLayoutProvider.notifier()).resetSideWidth(); });
        _side->show();
        _sideStrip->show();
    }
    if (layout.midCollapsed) {
        // The column is parked because it is dear to rebuild, while its strip is cheap and is
        // simply retired.
        parkMid();
        retire(_midStrip);
    } else if (!_mid || _midParked) {
        if (_mid)
            unparkMid();
        else
            _mid = new DesktopMidColumn(_searchFocus, this);
        _midStrip = new DesktopResizer(this);
        _midStrip->setObjectName(QStringLiteral("mid-resizer"));
        _midShown = layout.midWidth;
        connect(_midStrip, &DesktopResizer::dragStarted, this, [this] {
            _draggingMid = true;
            _midStrip->setDragging(true);
        });
        connect(_midStrip, &DesktopResizer::dragUpdated, this, [this](double dx) {
            _consumer.read(desktopLayoutProvider.notifier()).setMidWidth(_layout.midWidth + dx);
        });
        connect(_midStrip, &DesktopResizer::dragEnded, this, [this] {
            _consumer.read(desktopLayoutProvider.notifier()).endMidDrag();
            _draggingMid = false;
            if (_midStrip)
                _midStrip->setDragging(false);
        });
        connect(_midStrip, &DesktopResizer::doubleTapped, this,
            [this] { _consumer.read(desktopLayoutProvider.notifier()).resetMidWidth(); });
        _mid->show();
        _midStrip->show();
    }
    if (_side)
        animateWidth(_sideAnim, _sideShown, layout.sideWidth, _draggingSide);
    if (_mid && !_midParked)
        animateWidth(_midAnim, _midShown, layout.midWidth, _draggingMid);
    relayout();
}

// With widths of 240 and 360 in a 1280-px window the side pane takes 0 to 240, its strip 240 to
// 246, the column 246 to 606, its strip 606 to 612, and the detail pane the remaining 668. Panes
// out of the row add nothing to x.
void DesktopShell::relayout()
{
    const int h = height();
    int x = 0;
    if (_side) {
        const int w = int(std::round(_sideShown));
        _side->setGeometry(0, 0, w, h);
        _sideStrip->setGeometry(w, 0, DesktopResizer::kWidth, h);
        x = w + DesktopResizer::kWidth;
    }
    if (_mid && !_midParked) {
        const int w = int(std::round(_midShown));
        _mid->setGeometry(x, 0, w, h);
        _midStrip->setGeometry(x + w, 0, DesktopResizer::kWidth, h);
        x += w + DesktopResizer::kWidth;
    }
    // Side panes wider than the window leave the detail pane a width of 0 instead of a negative
    // one.
    if (_detail)
        _detail->setGeometry(x, 0, std::max(0, width() - x), h);
}

void DesktopShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DesktopShell::paintEvent(QPaintEvent *)
{
    // The backdrop: the page background under the frosted tint of the frame. What lies behind is
    // the smooth page gradient, so its blur is the gradient itself and costs nothing per frame.
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    AppPageBackground::paintPageBackground(p, QRectF(rect()), palette);
    p.fillRect(rect(), palette.isDark() ? argb(0x8C1C212C) : argb(0xB8FFFFFF));
}

void DesktopShell::_focusSearch()
{
    _searchFocus->requestFocus();
}

QCoro::Task<> DesktopShell::_quickAdd()
{
    if (_quickAddOpen)
        co_return;
    // Held across the wait, and cleared after both a normal close and a failure because the
    // exception is caught here. The shell can be destroyed while the sheet is open, so the flag is
    // reached through the QPointer.
    _quickAddOpen = true;
    QPointer<DesktopShell> self(this);
    try {
        auto opening = TaskEditSheet::show(this, std::nullopt, std::nullopt, true);
        co_await opening;
    } catch (const std::exception &e) {
        qDebug() << "[desktop] quick add:" << e.what();
    }
    if (self)
        self->_quickAddOpen = false;
}
