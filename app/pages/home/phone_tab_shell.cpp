/*
 * Builds the phone home from a banner, a page area and two floating controls, and moves from one
 * page to the next. Control runs one way: a cell click becomes tabTapped, the shell writes the
 * index to tabIndexProvider, and the watch on that provider calls showTab, which swaps the page
 * and tells the bar which cell to light. The banner follows shareInProvider in the same manner.
 * During a change two pages exist at once, _page coming in and _leaving going out, both driven by
 * the one animation _cross. The bar and the button lie outside the layout, so relayout has to
 * place them by hand.
 */
#include "pages/home/phone_tab_shell.h"

#include "pages/route_names.h"
#include "design_system/app_motion.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/home/home_shell.h"
#include "pages/profile/profile_page.h"
#include "pages/records/records_page.h"
#include "pages/stats/stats_page.h"
#include "pages/tasks/tasks_page.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "providers/home_providers.h"
#include "providers/share_in_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The page of a tab: 0 tasks, 1 records, 2 calendar, 3 statistics, 4 the personal page.
QWidget *tabPage(int tab)
{
    // Each call builds a new page without a parent, and the layout that takes it in gives it one.
    // An index outside 0 to 3 falls to the personal page rather than to null, so the caller can
    // add the result unchecked.
    switch (tab) {
    case 0:
        return new TasksPage;
    case 1:
        return new RecordsPage;
    case 2:
        return new CalendarPage;
    case 3:
        return new StatsPage;
    default:
        return new ProfilePage;
    }
}

struct TabSpec
{
    QString label;
    QString icon;
};

// The position in this array is the tab index, so the order has to match the switch in tabPage: a
// swap in one place alone would label a tab with the name of another page.
const TabSpec kTabs[HomeShell::kTabCount] = {
    {QStringLiteral("首页"), QStringLiteral("home")},
    {QStringLiteral("记录"), QStringLiteral("checklist")},
    {QStringLiteral("日历"), QStringLiteral("calendar_today")},
    {QStringLiteral("统计"), QStringLiteral("bar_chart")},
    {QStringLiteral("我的"), QStringLiteral("person_outline")},
};

// A cell of the tab bar: the whole cell takes the tap.
class TabCell : public QAbstractButton
{
public:
    // The cell holds no selected state of its own. It keeps a plain pointer to the bar and asks it
    // for the current tab on every paint, which works because the bar is the cell's parent and so
    // outlives it.
    TabCell(int index, GlassTabBar *bar)
        : _index(index)
        , _bar(bar)
    {
        setObjectName(QStringLiteral("home-tab-") + QString::number(index));
        setAccessibleName(kTabs[index].label);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // The whole cell is the target: as tall as the bar leaves.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor c = _bar->current() == _index ? palette.primary : palette.textTertiary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the icon (18), a gap (3) and the label (13) as one block. In a bar 64 high with
        // margins 7 and 6 a cell is 51 high, so the block starts at (51 - 34) / 2 = 8.5 and the
        // label 21 below that, at 29.5.
        const double top = (height() - 18 - 3 - 13) / 2.0;
        MaterialIcons::paint(p, kTabs[_index].icon, QRectF(0, top, width(), 18), 18, c);
        p.setPen(c);
        p.setFont(TextStyleSpec {9.5, 600}.font());
        p.drawText(QRectF(0, top + 21, width(), 13), Qt::AlignCenter, kTabs[_index].label);
    }

private:
    int _index;
    GlassTabBar *_bar;
};

// The new-task button: a seal-red circle with a white plus.
class NewTaskFab : public QAbstractButton
{
public:
    NewTaskFab()
    {
        setObjectName(QStringLiteral("home-new-task-fab"));
        setAccessibleName(QStringLiteral("新增任务"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Room for the two shadows around the 58-px circle.
        setFixedSize(58 + 2 * kPad, 58 + 2 * kPad);
    }
    static constexpr int kPad = 20;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle sits kPad inside the widget on each side. hitButton uses the same rectangle,
        // so the two have to change together.
        const QRectF circle(kPad, kPad, 58, 58);
        shadowpaint::paintBoxShadow(p, circle, 29, BoxShadow {withOpacity(argb(0xFFB23328), 0.32), {0, 6}, 18});
        shadowpaint::paintBoxShadow(p, circle, 29, BoxShadow {withOpacity(QColor(Qt::black), 0.12), {0, 2}, 6});
        QLinearGradient g(circle.topLeft(), circle.bottomRight());
        g.setColorAt(0, argb(0xFFB23328));
        g.setColorAt(1, argb(0xFF8C211B));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(circle);
        // Pressing only lays a thin black veil over the gradient; it is drawn before the icon so
        // that the plus stays pure white.
        if (isDown()) {
            p.setBrush(withOpacity(QColor(Qt::black), 0.1));
            p.drawEllipse(circle);
        }
        MaterialIcons::paint(p, QStringLiteral("add"), circle, 26, Qt::white);
    }
    // Keeps the shadow margin from taking clicks: only the 58-px square around the circle counts,
    // its corners included.
    bool hitButton(const QPoint &pos) const override
    {
        return QRectF(kPad, kPad, 58, 58).contains(pos);
    }
};

} // namespace

// ---- share-in banner -----------------------------------------------------------------------------

ShareInBanner::ShareInBanner(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("share-in-banner"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(40);
    hide();
    // Without a navigator above the banner a tap does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (ui::Navigator *nav = ui::Navigator::of(this))
            async::spawn(nav->pushNamed(routes::shareIn), QStringLiteral("[share-in]"));
    });
    bindWhenInScope();
}

bool ShareInBanner::event(QEvent *event)
{
    // A parent change is the banner's own chance to find a scope, but Qt sends the event only to
    // the widget that moved, not to its descendants. A holder that is itself put into a tree later
    // has to call bindWhenInScope.
    if (event->type() == QEvent::ParentChange)
        bindWhenInScope();
    return QAbstractButton::event(event);
}

void ShareInBanner::bindWhenInScope()
{
    // May be called any number of times: it does nothing until a container is found, and _bound
    // then keeps a second watch from being added.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(shareInProvider, [this](const QList<ShareInItem> &items) {
        // Hiding takes the banner out of the layout, which gives its 40 px to the pages; _text
        // keeps its last value meanwhile.
        if (items.isEmpty()) {
            hide();
            return;
        }
        _text = QStringLiteral("收到 ") + QString::number(items.size()) + QStringLiteral(" 个外来文件，点此查看");
        setAccessibleName(_text);
        show();
        update();
    });
}

void ShareInBanner::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette.glass2Fill);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.glass2Border);
    MaterialIcons::paint(p, QStringLiteral("inbox"), QRectF(14, 0, 18, height()), 18, palette.primary);
    MaterialIcons::paint(p, QStringLiteral("chevron_right"), QRectF(width() - 32, 0, 18, height()), 18,
        palette.textTertiary);
    const QFont font = TextStyleSpec {12.5, 600}.font();
    p.setFont(font);
    p.setPen(palette.textPrimary);
    // The text starts after the icon at 42 and stops 40 before the right edge, clear of the
    // chevron: 360 wide leaves 278. The lower bound of 0 keeps a very narrow banner from asking
    // for a negative width.
    const QRect box(42, 0, std::max(0, width() - 42 - 40), height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(_text, Qt::ElideRight, box.width()));
}

// ---- glass tab bar -------------------------------------------------------------------------------

GlassTabBar::GlassTabBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-glass-tab-bar"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 6);
    row->setSpacing(0);
    // The loop variable is captured by value, so each cell reports its own index. Equal stretch
    // gives the cells equal widths.
    for (int i = 0; i < HomeShell::kTabCount; ++i) {
        auto *cell = new TabCell(i, this);
        connect(cell, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tabTapped(i); });
        row->addWidget(cell, 1);
    }
    // The shadow is cast upwards, beyond the bar's own edge.
    ShadowCaster::attach(this, [this] {
        ShadowCaster::Shape shape;
        // Has to equal the corner radius drawn in paintEvent, or the shadow would not follow the
        // bar's outline.
        shape.radius = 20;
        const AppPalette &palette = PaletteContextExt::palette(this);
        shape.shadow = BoxShadow {palette.isDark() ? withOpacity(QColor(Qt::black), 0.45) : argb(0x1C383F58), {0, -6}, 22};
        return shape;
    });
}

// Only records the index and repaints; it emits nothing, so the shell can call it from showTab
// without starting another change. The cells read current() while painting, hence the update of
// every child widget; the cast skips the layout, which is a child too.
void GlassTabBar::setCurrent(int index)
{
    _current = index;
    update();
    for (QObject *child : children())
        if (auto *cell = qobject_cast<QWidget *>(child))
            cell->update();
}

void GlassTabBar::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    QPainterPath path;
    // The outline starts and ends 1 px below the widget and is left open, so the fill reaches the
    // bottom edge while no border line shows there. The 40-px arc boxes give the two top corners a
    // radius of 20.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + 20);
    path.arcTo(QRectF(r.left(), r.top(), 40, 40), 180, -90);
    path.lineTo(r.right() - 20, r.top());
    path.arcTo(QRectF(r.right() - 40, r.top(), 40, 40), 90, -90);
    path.lineTo(r.right(), r.bottom() + 1);
    p.fillPath(path, palette.glass3Fill);
    p.setPen(QPen(palette.glass3Border, 1));
    p.drawPath(path);
}

// ---- the phone layout ----------------------------------------------------------------------------

PhoneTabShell::PhoneTabShell(QWidget *parent)
    : QWidget(parent)
    , _cross(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("phone-tab-shell"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _banner = new ShareInBanner;
    rows->addWidget(_banner);
    auto *scope = new AppPageBackgroundScope;
    _pages = new QWidget;
    _pages->setObjectName(QStringLiteral("home-pages"));
    scope->setContent(_pages);
    // The page area can change height while the shell does not, as when the banner appears, and
    // then resizeEvent stays silent. The filter catches that case.
    _pages->installEventFilter(this);
    rows->addWidget(scope, 1);
    box->addWidget(new AppPageBackground(column, false));

    // The bar is a child of the shell but not of its layout, so the pages run on underneath it.
    _bar = new GlassTabBar(this);
    _bar->raise();
    auto *fab = new NewTaskFab;
    fab->setParent(this);
    _fab = fab;
    connect(fab, &QAbstractButton::clicked, this, [this] {
        async::spawn(TaskEditSheet::show(this, std::nullopt, std::nullopt, true), QStringLiteral("[home]"));
    });
    // The tap writes the provider and leaves _tab alone; showTab sets it when the new index comes
    // back. A change made elsewhere through the provider thus takes the same path.
    connect(_bar, &GlassTabBar::tabTapped, this, [this](int index) {
        if (index != _tab)
            _consumer.read(tabIndexProvider.notifier()).set(index);
    });

    _cross->setDuration(kTabChangeMs);
    _cross->setStartValue(0.0);
    _cross->setEndValue(1.0);
    connect(_cross, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        const double eased = appEase(t);
        if (_page) {
            if (auto *fx = qobject_cast<QGraphicsOpacityEffect *>(_page->graphicsEffect()))
                fx->setOpacity(eased);
            // The new page rises into place by 8 px per 700 px of height: in an area 700 high it
            // starts 8 px low and is 4 px low when eased is 0.5. The old page fades by the plain t
            // and does not move.
            _page->move(0, int(std::round((1 - eased) * _pages->height() * 8.0 / 700.0)));
        }
        if (_leaving)
            if (auto *fx = qobject_cast<QGraphicsOpacityEffect *>(_leaving->graphicsEffect()))
                fx->setOpacity(1 - t);
    });
    // Runs only when the animation reaches its end, not after stop(), so showTab has to clear up
    // an interrupted change itself. Dropping the effect lets the settled page paint directly
    // again.
    connect(_cross, &QVariantAnimation::finished, this, [this] {
        if (_leaving) {
            _leaving->deleteLater();
            _leaving.clear();
        }
        if (_page) {
            _page->setGraphicsEffect(nullptr);
            _page->move(0, 0);
        }
    });
    // The banner was put into its column before the column had a place in the shell, so its own
    // parent change came too early to find the scope.
    _banner->bindWhenInScope();
    // The first index finds _tab at -1 and is shown without a fade.
    _consumer.watch(tabIndexProvider, [this](int index) { showTab(index, _tab >= 0); });
}

void PhoneTabShell::showTab(int index, bool animate)
{
    // Guards the shown page: rebuilding it for the same index would throw away its state.
    if (index == _tab)
        return;
    // _tab has to be set before updateChrome, which reads it to decide whether the button shows.
    _tab = index;
    _bar->setCurrent(index);
    updateChrome();
    // A change that comes in the middle of another drops the page still fading out; the page that
    // was coming in becomes the next one to leave. There are thus never more than two pages.
    _cross->stop();
    if (_leaving)
        delete _leaving.data();
    QWidget *old = _page.data();
    // Each page is keyed by its index, so a change builds the new one afresh.
    auto *page = new QWidget(_pages);
    page->setObjectName(QStringLiteral("home-page-") + QString::number(index));
    page->setProperty("layoutBottomInset", kPageBottomInset);
    auto *pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(16, 12, 16, kPageBottomInset);
    pageBox->addWidget(tabPage(index));
    page->setGeometry(_pages->rect());
    _page = page;
    page->show();
    page->raise();
    if (old && animate) {
        _leaving = old;
        // Setting a new effect deletes the one the page may still carry from an interrupted entry.
        old->setGraphicsEffect(new QGraphicsOpacityEffect(old));
        page->setGraphicsEffect(new QGraphicsOpacityEffect(page));
        static_cast<QGraphicsOpacityEffect *>(page->graphicsEffect())->setOpacity(0);
        _cross->start();
    } else if (old) {
        delete old;
    }
    relayout();
}

void PhoneTabShell::relayout()
{
    if (_page)
        _page->resize(_pages->size());
    // The full geometry also puts a page back to the top if its own entry was cut short.
    if (_leaving)
        _leaving->setGeometry(_pages->rect());
    _bar->setGeometry(0, height() - GlassTabBar::kHeight, width(), GlassTabBar::kHeight);
    // Subtracting kPad places the circle, not the widget, 16 from the left and 12 above the bar.
    // At a height of 800 the widget's top is 646, and the circle runs from 666 to 724 over a bar
    // starting at 736.
    _fab->move(16 - NewTaskFab::kPad, height() - GlassTabBar::kHeight - 12 - 58 - NewTaskFab::kPad);
    // The order matters: the button's shadow margin reaches 8 px into the bar, and raising the bar
    // last covers it.
    _fab->raise();
    _bar->raise();
}

void PhoneTabShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The navigator is looked up on show, when the shell has its place in the tree. Once found it
    // is kept, so later shows do not connect the signal again.
    if (!_navigator) {
        _navigator = ui::Navigator::of(this);
        if (_navigator)
            connect(_navigator, &ui::Navigator::routesChanged, this, [this] { updateChrome(); });
    }
    updateChrome();
}

void PhoneTabShell::updateChrome()
{
    // With no navigator nothing counts as covering, and the bar stays visible.
    const bool covered = _navigator && _navigator->hasModal();
    _bar->setVisible(!covered);
    _fab->setVisible(!covered && _tab == 0);
}

bool PhoneTabShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pages && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void PhoneTabShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}
