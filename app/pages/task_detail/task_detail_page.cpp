/*
 * Shows one task as a full page: a spinner until the task provider answers, then either a message
 * or the task's view. Being shown for the first time starts the watch, and each value it delivers
 * leads to showMessage or showTask. showTask builds the header, the modules and the action bar
 * once and afterwards passes new data to them, so open editors and the scroll position are not
 * lost to a rebuild. showMessage clears those pointers, which makes the next task build a fresh
 * view.
 */
#include "pages/task_detail/task_detail_page.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/task_action_bar.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/widgets/page_column.h"
#include "providers/task_providers.h"

#include "platform/ui/navigator.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A turning arc in the primary colour.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("detail-loading"));
        setAccessibleName(QStringLiteral("加载中"));
        setFixedSize(28, 28);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Steps of 30 degrees every 80 ms make a full turn in 12 steps, a little under a
            // second. The modulo keeps the angle between 0 and 330.
            _angle = (_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(PaletteContextExt::palette(this).primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative start
        // makes the arc turn clockwise. The span covers three quarters of the circle, and the
        // inset of 3 leaves room for half the 2.5 px pen.
        p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -_angle * 16, 270 * 16);
    }

private:
    int _angle = 0;
};

class BackGlyph : public QWidget
{
public:
    BackGlyph()
    {
        // The glyph lies over the button and must let clicks through, or the glass container below
        // would not get its tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(
            p, QStringLiteral("arrow_back"), QRectF(rect()), 16, PaletteContextExt::palette(this).textPrimary);
    }
};

ui::Navigator *navigatorAbove(QWidget *w)
{
    // The search starts at the parent, so w itself is not considered, and the nearest navigator
    // wins. A null w or a chain without one gives null, which the back button checks.
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *n = qobject_cast<ui::Navigator *>(p))
            return n;
    return nullptr;
}

} // namespace

TaskDetailPage::TaskDetailPage(qint64 taskId, QWidget *parent)
    : QWidget(parent)
    , _taskId(taskId)
    , _background(new AppPageBackground(nullptr, true))
{
    setObjectName(QStringLiteral("task-detail-page"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_background);
    auto *holder = new QWidget;
    auto *centre = new QVBoxLayout(holder);
    // Stays until the first task or message replaces the holder as the background's child.
    centre->addWidget(new Spinner, 0, Qt::AlignCenter);
    _body = holder;
    _background->setChild(holder);
}

void TaskDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void TaskDetailPage::bind()
{
    // The page can be shown many times, but the watch must be set up once.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(taskByIdProvider(_taskId), [this](const state::AsyncValue<std::optional<Task>> &value) {
        // An error counts only when there is no earlier value. If a reload fails after the task
        // was shown, the code goes on with the value it has and the page stays.
        if (value.hasError() && !value.hasValue()) {
            showMessage(QStringLiteral("detail-load-error"), QStringLiteral("加载失败：") + value.errorMessage(), 13);
            return;
        }
        if (!value.hasValue())
            return; // still the spinner
        const std::optional<Task> &task = value.value();
        // The provider has answered, but with no task for this id, for instance after a deletion.
        // That differs from having no value yet, which keeps the spinner.
        if (!task) {
            showMessage(QStringLiteral("detail-missing"), QStringLiteral("任务不存在"), 14);
            return;
        }
        showTask(*task);
    });
}

void TaskDetailPage::showMessage(const QString &key, const QString &text, double size)
{
    // The view these point into is about to be replaced. _view must be null, or a task arriving
    // later would be sent to the old widgets instead of getting a new view.
    _view = nullptr;
    _header = nullptr;
    _modules = nullptr;
    _bar = nullptr;
    auto *holder = new QWidget;
    auto *centre = new QVBoxLayout(holder);
    auto *label = new AppText(text, {size, 600}, paletteRole(&AppPalette::textSecondary));
    label->setObjectName(key);
    label->setAccessibleName(text);
    label->setAlignment(Qt::AlignCenter);
    label->setOverflow(AppText::Overflow::Wrap);
    centre->addWidget(label, 0, Qt::AlignCenter);
    _background->setChild(holder);
    _body = holder;
}

void TaskDetailPage::showTask(const Task &task)
{
    // _view stands for the other three: they are set and cleared together with it, so one test is
    // enough.
    if (_view) {
        _header->setTask(task);
        _modules->setTask(task);
        _bar->setTask(task);
        return;
    }
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("detail-view"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top row: the back button, the centred title and a spacer that balances the button.
    auto *top = new QWidget;
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(12, 8, 12, 6);
    auto *back = new GlassContainer(GlassLevel::g2, 15, QMargins(), false);
    back->setObjectName(QStringLiteral("detail-back-btn"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setFixedCardSize(30, 30);
    back->setChild(new BackGlyph);
    back->setOnTap([this] {
        // When the page is the navigator's bottom route, or there is no navigator above, a tap
        // does nothing.
        if (ui::Navigator *navigator = navigatorAbove(this); navigator && navigator->canPop())
            ui::closeEnclosingRoute(this);
    });
    row->addWidget(back);
    auto *title = new AppText(QStringLiteral("任务详情"), {15, 800}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("detail-page-title"));
    title->setAccessibleName(QStringLiteral("任务详情"));
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    auto *balance = new QWidget;
    balance->setFixedSize(30, 30);
    row->addWidget(balance);
    column->addWidget(top);

    QScrollArea *scroll = pagecolumn::newScrollArea(QStringLiteral("detail-scroll"));
    // A click in the list must not take the focus: an editor's "保存" would lose to its focus loss.
    scroll->setFocusPolicy(Qt::NoFocus);
    // A phone list scrolls by touch and shows no bar, which leaves a stage page its 380 px.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    // The list is as tall as its cards at the page's width. Their least height is what their texts
    // take wrapped at a few characters; held to it, the list scrolled on into empty space.
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *listColumn = new QVBoxLayout(list);
    // With 5 px at either side, a page 390 px wide leaves 380 px for the cards.
    listColumn->setContentsMargins(5, 4, 5, 16);
    listColumn->setSpacing(0);
    _header = new TaskHeaderCard(task, false);
    listColumn->addWidget(_header);
    _modules = new TaskDetailModules(task, false);
    // The list scrolls and offers no height, so setAvailableHeight is not called and the stage
    // pager keeps its 640 px.
    listColumn->addWidget(_modules);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    // The stretch gives the scroll area the height left over, so the top row and the action bar
    // stay in place while the list scrolls between them.
    column->addWidget(scroll, 1);

    _bar = new TaskActionBar(task, false);
    column->addWidget(_bar);

    // Set after the header, the modules and the bar exist, since showTask uses all three as soon
    // as _view is there.
    _view = view;
    _body = view;
    _background->setChild(view);
}
