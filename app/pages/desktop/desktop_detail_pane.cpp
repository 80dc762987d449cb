/*
 * Builds the right pane from three stored values: the section, the column layout and the chosen
 * task id. bind() reads them once and then listens for changes; those that affect the screen lead
 * to rebuild(), which swaps the whole body instead of patching it. The body is either the
 * workbench, with a task view or an empty state, or a section screen under its header. Buttons
 * here write to shared providers, and their effect on the pane comes back through the listeners.
 * Replaced widgets are deleted late, because a change can start in a handler of the very widget it
 * replaces.
 */
#include "pages/desktop/desktop_detail_pane.h"

#include "core/logic/records/module_schemas.h"
#include "core/logic/records/statistics.h"
#include "core/utils/text_util.h"
#include "design_system/components/app_text.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/desktop/desktop_controls.h"
#include "pages/duty/duty_cards.h"
#include "pages/file_manager/fm_view.h"
#include "pages/knowledge/knowledge_view.h"
#include "pages/modules/module_detail.h"
#include "pages/modules/module_edit_sheet.h"
#include "pages/modules/module_list.h"
#include "pages/profile/profile_page.h"
#include "pages/records/records_view.h"
#include "pages/settings/settings_hub.h"
#include "pages/stats/stats_page.h"
#include "pages/task_detail/detail_scroll.h"
#include "pages/task_detail/task_action_bar.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/weekly/weekly_view.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "pages/settings/setting_row.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Out of the tree at once, deleted later: the tap that led here may still be running inside it.
void retire(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    // Losing its parent also takes the widget out of the layout that held it, so a successor can
    // be added in the same pass without the two sharing the space.
    w->setParent(nullptr);
    w->deleteLater();
}

const QString kTag = QStringLiteral("[desktop-detail]");

// The horizontal policy is Ignored, so the width of a long title sets no minimum for the pane; the
// label takes whatever the row has left.
AppText *paneTitle(const QString &text)
{
    auto *title = new AppText(text, {20, 800}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("pane-title"));
    title->setAccessibleName(text);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return title;
}

AppText *paneDescription(const QString &text)
{
    auto *d = new AppText(text, {11.5, 400}, paletteRole(&AppPalette::textSecondary));
    d->setObjectName(QStringLiteral("pane-description"));
    d->setAccessibleName(text);
    d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return d;
}

// The chosen task: a breadcrumb over its header card and sections, its action bar at the bottom.
// It waits for the first answer of the watched task; a task that is not there gives the pane back
// to the empty detail.
class TaskDetailView : public QWidget
{
public:
    // The collapsed flags are fixed for the life of the view. A change of layout reaches the pane,
    // which builds a new view with new flags.
    TaskDetailView(qint64 id, bool midCollapsed, bool sideCollapsed, QWidget *parent)
        : QWidget(parent)
        , _id(id)
        , _midCollapsed(midCollapsed)
        , _sideCollapsed(sideCollapsed)
    {
        setObjectName(QStringLiteral("detail-task-") + QString::number(id));
        _box = new QVBoxLayout(this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(9);
        showEmpty(true);
        _consumer.watch(taskFilterProvider, [this](TaskFilter filter) {
            _filter = filter;
            updateBreadcrumb();
        });
        _consumer.watch(taskByIdProvider(_id), [this](const state::AsyncValue<std::optional<Task>> &value) {
            // While there is no value yet, the view keeps what it shows: the loading state at
            // first, later the last task drawn.
            if (!value.hasValue())
                return;
            const std::optional<Task> &task = value.value();
            if (!task) {
                // Gone altogether (purged, or removed by the server): nothing left to wait for.
                _consumer.read(desktopSelectedTaskProvider.notifier()).set(std::nullopt);
                // Clearing the selection makes the pane's own listener replace this view, so the
                // callback ends here and draws nothing more.
                return;
            }
            showTask(*task);
        });
    }

private:
    // Empties the box, going one layout level deep. That is enough for showTask(), whose only
    // nested layout is the breadcrumb row with plain widgets in it. Widgets in a layout nested
    // deeper would not be retired here.
    void clear()
    {
        while (QLayoutItem *item = _box->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                retire(w);
            } else if (QLayout *l = item->layout()) {
                while (QLayoutItem *inner = l->takeAt(0)) {
                    if (QWidget *w = inner->widget()) {
                        retire(w);
                    }
                    delete inner;
                }
            }
            delete item;
        }
        // The label has just been retired with its row. updateBreadcrumb() takes a null pointer to
        // mean that no task is shown.
        _crumb = nullptr;
    }

    void showEmpty(bool loading)
    {
        clear();
        _box->addWidget(new EmptyDetail(loading), 1);
    }

    // Each value that holds a task builds the breadcrumb, cards and action bar anew, so no block
    // has to follow later changes of the task by way of this view.
    void showTask(const Task &task)
    {
        clear();
        // One elided line: a name of megabytes (a sync may bring one) is laid out only as far as
        // the line can show.
        _name = textutil::boundedForDisplay(task.name);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        _crumb = new AppText(QString(), {11, 500}, paletteRole(&AppPalette::textTertiary));
        _crumb->setObjectName(QStringLiteral("detail-breadcrumb"));
        _crumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(_crumb, 1);
        // With the middle column open, its header has the collapse buttons. The breadcrumb row
        // takes over only while that column is hidden.
        if (_midCollapsed)
            row->addWidget(new PaneRestoreToggles(_sideCollapsed, _midCollapsed));
        _box->addLayout(row);
        updateBreadcrumb();

        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 6, 12);
        column->setSpacing(12);
        // In the tree before the blocks are made: they find their state scope from their parent.
        _box->addWidget(detailColumnScroll(list, QStringLiteral("detail-scroll")), 1);
        column->addWidget(new TaskHeaderCard(task, true, list));
        column->addWidget(new TaskDetailModules(task, true, list));
        column->addStretch(1);
        // The action bar keeps this callback, so it holds a guarded pointer rather than the bare
        // view. Dropping the selection then brings back the empty detail through the pane's
        // listener.
        QPointer<TaskDetailView> self(this);
        _box->addWidget(new TaskActionBar(task, true, [self] {
            if (self)
                self->_consumer.read(desktopSelectedTaskProvider.notifier()).set(std::nullopt);
        }, this));
    }

    // Works from the stored filter and name, so a change of filter rewrites the line without
    // building the task again. Before the first task has arrived there is no label, and the filter
    // is only remembered for showTask().
    void updateBreadcrumb()
    {
        if (!_crumb)
            return;
        const QString text = QStringLiteral("工作台") + enumLabel(_filter) + QStringLiteral("  ›  ") + _name;
        _crumb->setText(text);
        _crumb->setAccessibleName(text);
    }

    state::Consumer _consumer {this};
    qint64 _id;
    bool _midCollapsed;
    bool _sideCollapsed;
    QVBoxLayout *_box;
    AppText *_crumb = nullptr;
    QString _name;
    TaskFilter _filter = TaskFilter::all;
};

} // namespace

// Module sections are settled first, with the title from their schema and one shared description,
// so the switch lists only the sections that are not modules. The lookup relies on the schemas
// having an entry for the module.
DesktopPaneText desktopPaneText(DesktopSection section)
{
    if (const std::optional<WorkModule> m = DesktopSectionX::module(section))
        return {kModuleSchemas().at(*m).label, QStringLiteral("记录台账 · 按时间倒序 · 点行看详情")};
    switch (section) {
    case DesktopSection::profile:
        return {QStringLiteral("设置"), QStringLiteral("账号 · 数据 · 通用 · 版本与更新")};
    case DesktopSection::cabinet:
        return {QStringLiteral("文件管理"), QStringLiteral("目录树 · 三视图文件列表 · 期限提醒 · 右键操作")};
    case DesktopSection::knowledge:
        return {QStringLiteral("办公知识库"), QStringLiteral("工作中的依据与上级指示来源，自动归集")};
    case DesktopSection::calendar:
        return {QStringLiteral("日历"), QStringLiteral("密度年历 · 点月看概览 · 点日看详情 · 长按快录")};
    case DesktopSection::records:
        return {QStringLiteral("记录"), QStringLiteral("专项记录 · 会议/外出/用章/物资/公文 · 点行看详情")};
    case DesktopSection::dataStats:
        return {QStringLiteral("统计"), QStringLiteral("指标总览 · 年历热力图 · 新增与完成趋势")};
    case DesktopSection::dataWeekly:
        return {QStringLiteral("周报生成"), QStringLiteral("选范围 → 汇集素材 → 模板成稿 → 公文编辑 → 导出 Word")};
    default:
        return {};
    }
}

// The category lookup comes first, so a domain that maps to a category is treated as one even if
// its name were also a section's. The filter is written before the section changes.
void _openStatsDomain(state::ProviderContainer &container, const QString &domain)
{
    if (const std::optional<QString> category = taskCategoryOfDomain(domain)) {
        container.read(categoryFilterProvider.notifier()).set(*category);
        container.read(desktopSectionProvider.notifier()).set(DesktopSection::workbench);
    } else if (domain == QLatin1String("cabinet")) {
        container.read(desktopSectionProvider.notifier()).set(DesktopSection::cabinet);
    } else if (domain == QLatin1String("knowledge")) {
        container.read(desktopSectionProvider.notifier()).set(DesktopSection::knowledge);
    }
}

// May be built without a parent: the state container is looked up at the click, when the buttons
// already sit in the pane.
PaneRestoreToggles::PaneRestoreToggles(bool sideCollapsed, bool midCollapsed, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pane-restore-toggles"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *side = new VBtn(QString(), QStringLiteral("展开侧栏"));
    side->setObjectName(QStringLiteral("pane-restore-side"));
    // Each button passes only its own pane's flag and false for the other, so its glyph shows the
    // state of the one pane it controls.
    side->setGlyph(panelBoxGlyph(sideCollapsed, false));
    side->setActive(sideCollapsed);
    auto *mid = new VBtn(QString(), QStringLiteral("展开任务栏"));
    mid->setObjectName(QStringLiteral("pane-restore-mid"));
    mid->setGlyph(panelBoxGlyph(false, midCollapsed));
    mid->setActive(midCollapsed);
    row->addWidget(side);
    row->addWidget(mid);
    connect(side, &QAbstractButton::clicked, this,
        [this] { state::containerOf(this).read(desktopLayoutProvider.notifier()).toggleSide(); });
    connect(mid, &QAbstractButton::clicked, this,
        [this] { state::containerOf(this).read(desktopLayoutProvider.notifier()).toggleMid(); });
    // Two 34-px buttons and the 8-px gap give 76 by 34. The size must be fixed because the
    // floating copy lies in no layout, and placeFloatingToggles() computes its position from this
    // width.
    setFixedSize(34 * 2 + 8, 34);
}

EmptyDetail::EmptyDetail(bool loading, QWidget *parent)
    : QWidget(parent)
    , _loading(loading)
{
    setObjectName(QStringLiteral("empty-detail"));
    setMinimumHeight(180);
    setAccessibleName(line());
}

void EmptyDetail::setLoading(bool loading)
{
    _loading = loading;
    setAccessibleName(line());
    update();
}

QString EmptyDetail::line() const
{
    return _loading ? QStringLiteral("加载中…") : QStringLiteral("从中间列表选择任务");
}

void EmptyDetail::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0 - 36);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette.primary, 0.1));
    p.drawEllipse(c, 30, 30);
    MaterialIcons::paint(p, QStringLiteral("description"), QRectF(c.x() - 16, c.y() - 16, 32, 32), 28, palette.primary);
    p.setPen(palette.textPrimary);
    p.setFont(TextStyleSpec {15, 700}.font());
    p.drawText(QRectF(0, c.y() + 42, width(), 24), Qt::AlignCenter, line());
    p.setPen(palette.textTertiary);
    p.setFont(TextStyleSpec {12, 400}.font());
    const QString hint = QStringLiteral("任务详情将在右侧主舞台展开：字段 / 清单 / 附件 / 小结");
    // The hint is measured with the font just set on the painter and cut to the same width as its
    // rectangle, 16 px in from either side.
    p.drawText(QRectF(16, c.y() + 70, width() - 32, 20), Qt::AlignCenter,
        QFontMetrics(p.font()).elidedText(hint, Qt::ElideRight, width() - 32));
}

DesktopDetailPane::DesktopDetailPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-pane"));
    _box = new QVBoxLayout(this);
    _box->setContentsMargins(22, 18, 22, 16);
    _box->setSpacing(0);
    // Without a state container around it the pane stays an empty frame: nothing is read and no
    // body is built.
    if (state::findContainer(this))
        bind();
}

DesktopDetailPane::~DesktopDetailPane() = default;

// The three values are read before the listeners are added, and the first screen is built once by
// the rebuild() at the end rather than once for each value.
void DesktopDetailPane::bind()
{
    _section = _consumer.read(desktopSectionProvider);
    _layout = _consumer.read(desktopLayoutProvider);
    _taskId = _consumer.read(desktopSelectedTaskProvider);
    _consumer.listen(desktopSectionProvider, [this](DesktopSection section) {
        // Stored before the early return below, because the rebuild that follows the layout change
        // reads it.
        _section = section;
        // A section that folds or opens the middle column brings that change of layout next: the
        // screen is built once, then, instead of twice in one tap.
        if (DesktopLayoutNotifier::sectionFoldsMid(section) != _layout.midCollapsed)
            return;
        rebuild();
    });
    _consumer.listen(desktopLayoutProvider, [this](const DesktopLayoutState &layout) {
        // Compared with the old layout before that is overwritten. A notification that changes
        // neither flag must not rebuild, since the new body would lose scroll positions and other
        // state of its widgets.
        const bool changed = layout.sideCollapsed != _layout.sideCollapsed || layout.midCollapsed != _layout.midCollapsed;
        _layout = layout;
        if (changed)
            rebuild();
    });
    // Under another section the id is only stored. A task chosen while the calendar is open, say,
    // appears once the workbench is entered, as that change builds from _taskId.
    _consumer.listen(desktopSelectedTaskProvider, [this](std::optional<qint64> id) {
        _taskId = id;
        if (_section == DesktopSection::workbench)
            rebuild();
    });
    rebuild();
}

// Builds only from _section, _layout and _taskId, so callers store the new values first.
void DesktopDetailPane::rebuild()
{
    if (_body) {
        retire(_body);
    }
    if (_floating) {
        retire(_floating);
    }
    QWidget *body = _section == DesktopSection::workbench ? workbench() : sectionScreen();
    _body = body;
    _box->addWidget(body);
    body->show();
    placeFloatingToggles();
}

QWidget *DesktopDetailPane::workbench()
{
    // The task view gets its parent at once, unlike the other bodies, because its constructor
    // already watches providers and needs the state scope found through the parent.
    if (_taskId)
        return new TaskDetailView(*_taskId, _layout.midCollapsed, _layout.sideCollapsed, this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new EmptyDetail(false), 1);
    column->addWidget(new DutyLedgerCard(false));
    // The empty detail has no header row that could hold the restore buttons, so they float over
    // the pane's corner instead.
    if (_layout.midCollapsed)
        _floating = new PaneRestoreToggles(_layout.sideCollapsed, _layout.midCollapsed, this);
    return body;
}

// Puts the header together first and leaves it unattached, because the profile places it inside
// its scrolled column while the other sections keep it fixed above the screen.
QWidget *DesktopDetailPane::sectionScreen()
{
    const DesktopPaneText text = desktopPaneText(_section);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pane-section-") + enumName(_section));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    const std::optional<WorkModule> module = DesktopSectionX::module(_section);
    if (module) {
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        // The title takes all spare width, which keeps the add button at the right end of the row.
        titleRow->addWidget(paneTitle(text.title), 1);
        auto *add = new VBtn(QStringLiteral("add"), QStringLiteral("新增记录"));
        add->setObjectName(QStringLiteral("pane-module-add"));
        const WorkModule m = *module;
        QPointer<DesktopDetailPane> self(this);
        connect(add, &QAbstractButton::clicked, this, [self, m] {
            if (self)
                async::spawn(showModuleEditSheet(self, m), kTag);
        });
        titleRow->addWidget(add);
        texts->addLayout(titleRow);
    } else {
        texts->addWidget(paneTitle(text.title));
    }
    texts->addWidget(paneDescription(text.description));
    header->addLayout(texts, 1);
    // The profile header scrolls away with its column, so that section gets floating buttons
    // further down instead of buttons in the header.
    const bool profile = _section == DesktopSection::profile;
    if (_layout.midCollapsed && !profile)
        header->addWidget(new PaneRestoreToggles(_layout.sideCollapsed, _layout.midCollapsed), 0, Qt::AlignTop);

    QWidget *screen = nullptr;
    switch (_section) {
    case DesktopSection::cabinet:
        screen = new FileManagerDesktopView;
        break;
    case DesktopSection::knowledge:
        screen = seeThroughScroll(new KnowledgeView, QStringLiteral("pane-scroll"));
        break;
    case DesktopSection::calendar:
        screen = new CalendarBoard(true);
        break;
    case DesktopSection::records:
        screen = new RecordsView(true);
        break;
    case DesktopSection::dataStats: {
        // The callback holds the container, not the view or the pane. Changing the section from it
        // may retire the statistics view while its tap is still being handled.
        state::ProviderContainer *scope = &_consumer.container();
        screen = seeThroughScroll(new StatsView([scope](QWidget *, const QString &domain) { _openStatsDomain(*scope, domain); }),
            QStringLiteral("pane-scroll"));
        break;
    }
    case DesktopSection::dataWeekly:
        screen = seeThroughScroll(new WeeklyView(true), QStringLiteral("pane-scroll"));
        break;
    case DesktopSection::profile:
        break;
    // Module sections end up here. A section without a module leaves the screen null, and then
    // only the header is shown.
    default:
        if (module) {
            QPointer<DesktopDetailPane> self(this);
            // The pane opens a tapped record in the detail sheet, not on a page of its own.
            screen = new ModuleListView(*module, [self](const ModuleItem &item) {
                if (self)
                    async::spawn(showModuleDetailSheet(self, item), kTag);
            });
        }
        break;
    }

    if (profile) {
        // Header, card and hub in one centred column of at most 560, scrolling as a whole.
        auto *inner = new QWidget;
        inner->setMaximumWidth(560);
        auto *rows = new QVBoxLayout(inner);
        rows->setContentsMargins(0, 0, 0, 12);
        rows->setSpacing(14);
        rows->addLayout(header);
        rows->addWidget(new ProfileUserCard);
        rows->addWidget(new SettingsHub(false, true, true));
        rows->addStretch(1);
        auto *centre = new QWidget;
        auto *h = new QHBoxLayout(centre);
        // The stretches of 1, 100 and 1 work together with the maximum of 560. In 960 px the
        // column stops at 560 and each side gets 200; in 500 px it takes about 490 and the sides
        // about 5 each.
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        h->addWidget(inner, 100);
        h->addStretch(1);
        column->addWidget(seeThroughScroll(centre, QStringLiteral("pane-scroll")), 1);
        if (_layout.midCollapsed)
            _floating = new PaneRestoreToggles(_layout.sideCollapsed, _layout.midCollapsed, this);
        return body;
    }
    column->addLayout(header);
    if (screen)
        column->addWidget(screen, 1);
    return body;
}

void DesktopDetailPane::placeFloatingToggles()
{
    if (!_floating)
        return;
    // Puts the buttons in the top right corner inside the margins. In a pane 800 px wide, x is 800
    // - 22 - 76 = 702 and y is 18.
    _floating->move(width() - _box->contentsMargins().right() - _floating->width(), _box->contentsMargins().top());
    _floating->show();
    // The body joins the pane after the buttons were made and would otherwise lie above them and
    // take their clicks.
    _floating->raise();
}

void DesktopDetailPane::resizeEvent(QResizeEvent *event)
{
    // No layout holds the floating buttons, so each resize has to move them back to the right
    // edge.
    QWidget::resizeEvent(event);
    placeFloatingToggles();
}
