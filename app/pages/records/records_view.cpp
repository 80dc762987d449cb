/*
 * Shows one record category: chips to choose it and its timeline, an empty note or a read failure
 * below. Once bound, each provider watch stores what it receives in a field and redraws through
 * updateChips or updateBody. A tapped chip only writes the index to recordsCategoryProvider; the
 * name and the groups that follow from it return through the watches. The first show after binding
 * also starts one read of the stored field values into the shared cache.
 */
#include "pages/records/records_view.h"

#include "pages/route_names.h"
#include "core/db/app_database.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/list_error_state.h"
#include "design_system/components/segmented_chips.h"
#include "pages/records/records_category_sheet.h"
#include "pages/records/records_providers.h"
#include "pages/records/records_widgets.h"
#include "pages/tasks/timeline_view.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace recordsui;

namespace {

const QString kTag = QStringLiteral("[records]");
constexpr int kRowHeight = 27;

// Builds the note with empty texts and hands both labels out through the pointers, because
// updateBody rewrites them for each category. The labels belong to the returned box and live as
// long as it does.
QWidget *emptyView(AppText **title, AppText **hint)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("records-empty"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 36, 16, 36);
    column->setSpacing(8);
    auto *icon = new AppIcon(QStringLiteral("checklist"), 40, tinted(&AppPalette::textTertiary, 0.7));
    icon->setFixedSize(48, 48);
    icon->setAccessibleName(QStringLiteral("记录"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    *title = label(QString(), {15, 700}, paletteRole(&AppPalette::textPrimary));
    (*title)->setAlignment(Qt::AlignHCenter);
    column->addWidget(*title);
    *hint = label(QString(), {12, 400}, paletteRole(&AppPalette::textTertiary));
    (*hint)->setAlignment(Qt::AlignHCenter);
    wrapText((*hint));
    column->addWidget(*hint);
    return box;
}

void setText(AppText *text, const QString &value)
{
    text->setText(value);
    text->setAccessibleName(value);
}

} // namespace

RecordsView::RecordsView(bool embedded, QWidget *parent)
    : QWidget(parent)
    , _embedded(embedded)
{
    setObjectName(QStringLiteral("records-view"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The chips start empty and are filled only after binding, so the container is there by the
    // time one can be tapped. The notifier clamps the index, and its watch then moves the
    // highlight.
    _chips = new SegmentedChips({}, 0, [this](int index) {
        _consumer.container().read(recordsCategoryProvider.notifier()).set(index);
    });
    _chips->setObjectName(QStringLiteral("records-cat-chips"));
    row->addWidget(_chips, 1);
    PillLook manageLook;
    manageLook.fill = paletteRole(&AppPalette::glass2Fill);
    manageLook.border = paletteRole(&AppPalette::glass2Border);
    manageLook.content = paletteRole(&AppPalette::textSecondary);
    manageLook.iconSize = 15;
    auto *manage = new PillButton(QString(), QStringLiteral("settings"), manageLook, kRowHeight);
    manage->setObjectName(QStringLiteral("records-cat-manage"));
    manage->setAccessibleName(QStringLiteral("类目管理"));
    manage->setToolTip(QStringLiteral("类目管理"));
    connect(manage, &QAbstractButton::clicked, this, [this] { openManageSheet(); });
    row->addWidget(manage);
    PillLook newLook;
    newLook.fill = paletteRole(&AppPalette::primary);
    newLook.content = fixedColor(0xFFFFFFFF);
    newLook.textSize = 12;
    newLook.weight = 700;
    newLook.iconSize = 15;
    newLook.padding = 11;
    auto *add = new PillButton(QStringLiteral("新建"), QStringLiteral("add"), newLook, kRowHeight);
    add->setObjectName(QStringLiteral("records-new"));
    connect(add, &QAbstractButton::clicked, this, [this] { openNewRecord(); });
    row->addWidget(add);
    column->addLayout(row);
    column->addSpacing(10);

    // Holds the empty note, the error view and, once there are rows, the list; updateBody decides
    // which of them is visible.
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    _empty = emptyView(&_emptyTitle, &_emptyHint);
    _body->addWidget(_empty);
    _error = new ListErrorState(QStringLiteral("records-error"), QStringLiteral("records-error-retry"));
    _error->hide();
    _body->addWidget(_error);
    // Embedded, the view scrolls by itself; otherwise it grows with its rows inside the host's
    // scroll area, and the stretch keeps the body at the top.
    if (_embedded) {
        _scroll = new QScrollArea;
        _scroll->setObjectName(QStringLiteral("records-scroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setWidget(body);
        // Has to follow setWidget, which switches auto-fill on.
        body->setAutoFillBackground(false);
        column->addWidget(_scroll, 1);
    } else {
        column->addWidget(body);
        column->addStretch(1);
    }
}

bool RecordsView::event(QEvent *event)
{
    // Tries at each change of parent and each show until a container is found; _bound keeps the
    // watches from being set twice.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this))
        bind();
    return QWidget::event(event);
}

void RecordsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_bound && state::findContainer(this))
        bind();
    // Comes after the binding because the load needs the container. A view that is placed but
    // never shown starts no read.
    loadFieldsOnce();
}

void RecordsView::bind()
{
    // Raised first because the update methods return while it is false: a value delivered during
    // the calls below would otherwise not be drawn.
    _bound = true;
    _consumer.watch(recordCategoriesProvider, [this](const QStringList &names) {
        _names = names;
        updateChips();
    });
    // The body is redrawn here as well as on new groups, since a read can fail or recover while
    // the groups stay the same.
    _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &tasks) {
        _failure = readFailure(tasks);
        updateChips();
        updateBody();
    });
    // Only the highlight depends on the index itself; the body follows the name and the groups
    // derived from it.
    _consumer.watch(recordsCategoryProvider, [this](int) { updateChips(); });
    _consumer.watch(recordsCurrentCategoryProvider, [this](const QString &name) {
        _category = name;
        updateBody();
    });
    _consumer.watch(recordsTimelineGroupsProvider, [this](const QList<TimelineGroupData> &groups) {
        _groups = groups;
        updateBody();
    });
}

void RecordsView::updateChips()
{
    if (!_bound)
        return;
    const state::AsyncValue<QList<Task>> read = _consumer.read(tasksProvider);
    const QList<Task> tasks = read.valueOr({});
    _counts = recordCategoryCounts(_names, tasks);
    // Tasks never read are not counted as none: the last figures read stay, else there is none.
    const bool counted = read.hasValue();
    QList<ChipItem> items;
    for (qsizetype i = 0; i < _names.size(); ++i)
        items.append(ChipItem {_names.at(i), _counts.value(i), counted});
    _chips->setItems(items);
    // The highlighted chip is the category shown, also while the stored index lies past a list that
    // has become shorter.
    const int stored = _consumer.read(recordsCategoryProvider);
    // The inner max keeps the bounds valid for an empty list, where the index becomes 0. With four
    // names a stored 6 highlights the last, 3; the stored index itself is left as it is.
    _chips->setIndex(std::clamp(stored, 0, std::max(0, int(_names.size()) - 1)));
}

void RecordsView::updateBody()
{
    if (!_bound)
        return;
    // Records that could not be read are not said to be missing.
    const bool failed = _error->showFailure(QStringLiteral("读取记录失败："), _failure, [this] {
        _consumer.container().refresh(tasksProvider);
    });
    const bool empty = _groups.isEmpty();
    setText(_emptyTitle, _category + QStringLiteral(" · 暂无记录"));
    setText(_emptyHint, QStringLiteral("点右上「＋新建」登记第一条") + _category + QStringLiteral("记录"));
    _empty->setVisible(!failed && empty);
    // The timeline is made when there are first rows to show and is then kept, so its gestures and
    // hint are set once.
    if (!empty && !_timeline) {
        TaskRowGestures gestures;
        QPointer<RecordsView> self(this);
        // The guarded pointer turns null when the view is destroyed, so a late tap does nothing.
        gestures.onTap = [self](const TaskLineItem &item) {
            if (self)
                self->openTask(item.id);
        };
        _listBox = new QWidget;
        _listBox->setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(_listBox);
        box->setContentsMargins(0, 0, 0, 8);
        box->setSpacing(0);
        _timeline = new TimelineView(
            QStringLiteral("已办结默认收起，点组头展开 · 点「＋新建」登记本类记录"), std::move(gestures));
        _timeline->setObjectName(QStringLiteral("records-timeline"));
        box->addWidget(_timeline);
        _body->addWidget(_listBox);
        // Added once, together with the list. In the scroll area the body is stretched to the
        // viewport, and this keeps a short list at its top.
        if (_embedded)
            _body->addStretch(1);
    }
    if (_timeline) {
        // Runs also while a failure hides the list, so the rows are current when it is shown
        // again.
        _timeline->setGroups(empty ? QList<TimelineGroupData>() : _groups);
        _listBox->setVisible(!failed && !empty);
    }
}

void RecordsView::loadFieldsOnce()
{
    if (_fieldsRequested || !_bound)
        return;
    // Raised before the read starts and never lowered, so hiding and showing the view, even during
    // the read, does not start another.
    _fieldsRequested = true;
    state::ProviderContainer &scope = _consumer.container();
    AppDatabase *db = scope.read(dbProvider);
    // Must be taken before the read begins. It is the base against which the merge finds edits
    // made meanwhile; taken afterwards, it would contain those edits, and the loaded values would
    // overwrite them.
    const TaskFieldsMap atStart = scope.read(taskFieldsCacheProvider);
    // The lambda captures nothing and takes everything as parameters, because these are copied
    // into the coroutine's frame. Captures would live in the lambda object, which is gone once
    // loadFieldsOnce returns while the read may still be running.
    auto run = [](QPointer<RecordsView> self, AppDatabase *db, TaskFieldsMap atStart) -> QCoro::Task<> {
        auto reading = getTaskFieldsOnce(*db);
        const TaskFieldsMap loaded = co_await reading;
        // The view may have been destroyed during the read, and its consumer with it.
        if (!self)
            co_return;
        auto &cache = self->_consumer.container().read(taskFieldsCacheProvider.notifier());
        // The cache is read again here, after the wait, and there is no suspension between this
        // read and the write, so edits made during the load take part in the merge.
        cache.state = mergeLoadedTaskFields(loaded, atStart, cache.state);
    };
    async::spawn(run(QPointer<RecordsView>(this), db, atStart), kTag);
}

void RecordsView::openManageSheet()
{
    async::spawn(RecordsCategoryManageSheet::show(this), kTag);
}

void RecordsView::openNewRecord()
{
    // The category passed on is the one last delivered by the watch, which is also the one named
    // in the empty note.
    async::spawn(TaskEditSheet::show(this, std::nullopt, _category, true), kTag);
}

void RecordsView::openTask(qint64 id)
{
    ui::Navigator *nav = ui::Navigator::of(this);
    // Without a navigator above the view the tap has no effect.
    if (!nav)
        return;
    // The type is spelled out so that the variant holds a qint64; code that checks the held type
    // depends on it.
    async::spawn(nav->pushNamed(routes::taskDetail, QVariant::fromValue<qint64>(id)), kTag);
}
