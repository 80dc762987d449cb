/*
 * Shows the deleted tasks in a lazily built list and runs restoring and purging on them. Rows come
 * from one watched query: the page stores the latest list and clock value and passes both to the
 * list, which hands them to the rows it creates or updates. Taps travel back through callbacks to
 * the page, which spawns coroutines on the database; these leave the rows alone and rely on the
 * watched query to bring the change. The coroutines hold the page by QPointer, since it may close
 * while they wait. Subscribing waits for the first show inside a provider container.
 */
#include "pages/recycle/recycle_bin_page.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/list_error_state.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/recycle/recycle_preview_page.h"
#include "pages/recycle/recycle_rules.h"
#include "pages/tasks/lazy_column.h"
#include "pages/widgets/page_column.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[recycle-bin]");

// The key becomes the object name; without one the label stays unnamed.
AppText *label(const QString &text, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// The text area of a row: takes the tap, paints nothing of its own.
class EntryArea : public QAbstractButton
{
public:
    EntryArea()
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so a body is needed even though the labels
    // laid out inside do the drawing.
    void paintEvent(QPaintEvent *) override { }
};

} // namespace

// The rows of the bin, built only in view: a long bin after a bulk clean-up stays quick.
class RecycleBinList : public LazyColumn
{
public:
    // Each row receives copies of these callbacks when it is created, so they have to be set
    // before the first tasks are shown; rows already built would not notice a later change.
    std::function<void(const Task &)> onRestore;
    std::function<void(const Task &)> onPurge;
    std::function<void(qint64)> onPreview;

    void showTasks(const QList<Task> &tasks, const QDateTime &now)
    {
        // Stored before setEntries, because createEntry and updateEntry look tasks up by index in
        // this list. The queued call in resizeEvent passes the members themselves, which assigns
        // them to themselves without harm.
        _tasks = tasks;
        _now = now;
        const int height = _narrow ? RecycleBinRow::kNarrowHeight : RecycleBinRow::kHeight;
        QList<Entry> entries;
        entries.reserve(tasks.size());
        // The gap is part of the entry's height, and the last entry has none. Three tasks in the
        // wide layout give 71, 71 and 64 px, together 206; narrow ones give 85, 85 and 78. The
        // task id serves as the key of the entry.
        for (int i = 0; i < tasks.size(); ++i)
            entries.append({static_cast<Key>(tasks[i].id), height + (i + 1 < tasks.size() ? RecycleBinRow::kGap : 0)});
        setEntries(entries);
    }

protected:
    QWidget *createEntry(int index) override
    {
        // The holder covers row and gap together. The row has a fixed height, so in an entry of 71
        // px the stretch below it takes the remaining 7 px.
        auto *holder = new QWidget(this);
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        auto *row = new RecycleBinRow(_tasks[index], _now, onRestore, onPurge, onPreview);
        // A new row starts in the wide layout, so a narrow list has to switch it here.
        row->setNarrow(_narrow);
        box->addWidget(row);
        box->addStretch(1);
        return holder;
    }
    void updateEntry(QWidget *widget, int index) override
    {
        // The widget is the holder from createEntry, so the row is looked up inside it. The layout
        // is set again as well, because the list may have crossed the width limit since the row
        // was built.
        if (auto *row = widget->findChild<RecycleBinRow *>()) {
            row->setNarrow(_narrow);
            row->setTask(_tasks[index], _now);
        }
    }
    void resizeEvent(QResizeEvent *event) override
    {
        LazyColumn::resizeEvent(event);
        // A width of 479 is narrow and 480 is wide. Resizes that stay on one side of the limit end
        // here without touching the entries.
        const bool narrow = width() < RecycleBinRow::kNarrowWidth;
        if (narrow == _narrow)
            return;
        // The queued call below has the list as its context, so it is dropped if the list is
        // destroyed first. It reads the stored tasks when it runs, so tasks that arrive in between
        // are kept.
        _narrow = narrow;
        // The heights change with the layout; the next turn, outside this resize.
        QMetaObject::invokeMethod(this, [this] { showTasks(_tasks, _now); }, Qt::QueuedConnection);
    }

private:
    QList<Task> _tasks;
    QDateTime _now;
    bool _narrow = false;
};

// ---- RecycleActionPill --------------------------------------------------------------------------

RecycleActionPill::RecycleActionPill(QString label, QString icon, bool danger, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
    , _danger(danger)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // With a fixed policy the pill keeps exactly the size from sizeHint, on which the centring in
    // paintEvent relies.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RecycleActionPill::sizeHint() const
{
    const QFontMetrics m(TextStyleSpec {11.5, 700}.font());
    // Icon 13, gap 4 and 10 px at each side: a label 23 px wide makes a pill of 60 by 28. The font
    // and these numbers are repeated in paintEvent and have to match.
    return {m.horizontalAdvance(text()) + 13 + 4 + 20, 28};
}

void RecycleActionPill::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QColor colour = _danger ? palette.danger : palette.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(colour, 0.35), 1));
    p.setBrush(withOpacity(colour, 0.10));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont font = TextStyleSpec {11.5, 700}.font();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    // In that 60-px pill the group is 40 wide, so the icon starts at 10 and the label at 27.
    const double left = (width() - (13 + 4 + textWidth)) / 2.0;
    MaterialIcons::paint(p, _icon, QRectF(left, 0, 13, height()), 13, colour);
    p.setFont(font);
    p.setPen(colour);
    // The label's box is 2 px wider than the whole-number measure, so a fraction lost in rounding
    // does not cut the last glyph.
    p.drawText(QRectF(left + 17, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- RecycleBinRow ------------------------------------------------------------------------------

RecycleBinRow::RecycleBinRow(Task task, QDateTime now, std::function<void(const Task &)> onRestore,
    std::function<void(const Task &)> onPurge, std::function<void(qint64)> onPreview, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _now(std::move(now))
{
    const QString id = QString::number(_task.id);
    setObjectName(QStringLiteral("recycle-item-") + id);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g2, 15, QMargins(14, 10, 10, 10), false);
    outer->addWidget(card);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    _entry = new EntryArea;
    _entry->setObjectName(QStringLiteral("recycle-preview-entry-") + id);
    auto *texts = new QVBoxLayout(_entry);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    _name = label(QString(), {14, 700}, paletteRole(&AppPalette::textPrimary), QStringLiteral("recycle-name-") + id);
    _name->setOverflow(AppText::Overflow::Ellipsis);
    // Presses pass through the two labels to the button that holds them, so the whole text area is
    // one target.
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    _meta = label(QString(), {11, 500}, paletteRole(&AppPalette::textTertiary), QStringLiteral("recycle-meta-") + id);
    _meta->setStyle(TextStyleSpec {11, 500});
    _meta->setOverflow(AppText::Overflow::Ellipsis);
    _meta->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_name);
    texts->addWidget(_meta);
    row->addWidget(_entry, 1);
    // The handlers read _task when clicked, not when connected, so after setTask they act on the
    // task the row then shows. A callback that was not given makes the tap do nothing.
    connect(_entry, &QAbstractButton::clicked, this, [this, onPreview] {
        if (onPreview)
            onPreview(_task.id);
    });

    auto *restore = new RecycleActionPill(QStringLiteral("恢复"), QStringLiteral("restore"), false);
    restore->setObjectName(QStringLiteral("recycle-restore-") + id);
    connect(restore, &QAbstractButton::clicked, this, [this, onRestore] {
        if (onRestore)
            onRestore(_task);
    });
    auto *purge = new RecycleActionPill(QStringLiteral("彻底删除"), QStringLiteral("delete_forever"), true);
    purge->setObjectName(QStringLiteral("recycle-purge-") + id);
    connect(purge, &QAbstractButton::clicked, this, [this, onPurge] {
        if (onPurge)
            onPurge(_task);
    });
    // The direction of this layout is switched by setNarrow, so the pills need not be rebuilt when
    // the width changes.
    _pills = new QBoxLayout(QBoxLayout::LeftToRight);
    _pills->setSpacing(8);
    _pills->addWidget(restore, 0, Qt::AlignRight | Qt::AlignVCenter);
    _pills->addWidget(purge, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->addLayout(_pills);
    card->setChild(body);

    // The member was filled early to supply the id for the object names. It is cleared so that the
    // first setTask does not look like a repeat, and the copy keeps the data that setTask then
    // stores back.
    Task first = _task;
    _task = {};
    setTask(first, _now);
}

void RecycleBinRow::setNarrow(bool narrow)
{
    // The constructor has already applied the wide spacing and height, so a call with false on a
    // new row has nothing to do.
    if (narrow == _narrow)
        return;
    _narrow = narrow;
    _pills->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _pills->setSpacing(narrow ? 4 : 8);
    setFixedHeight(narrow ? kNarrowHeight : kHeight);
}

QString RecycleBinRow::metaText() const
{
    return _meta->text();
}

void RecycleBinRow::setTask(const Task &task, const QDateTime &now)
{
    // The clock value is compared too, since the days left depend on it even when the task is
    // unchanged. The test on the name lets the first fill through while the label is still blank;
    // a task with an empty name is therefore refilled on each call.
    if (task == _task && now == _now && !_name->text().isEmpty())
        return;
    _task = task;
    _now = now;
    _name->setText(task.name);
    _name->setAccessibleName(task.name);
    const QString meta = recycleMetaLine(task, now);
    _meta->setText(meta);
    _meta->setAccessibleName(meta);
    // The limit itself already counts as urgent. This is worked out again with each new clock
    // value, so a row can turn red without any change to its task.
    _urgent = recycleDaysLeft(task, now) <= kRecycleUrgentDays;
    _meta->setColor(paletteRole(_urgent ? &AppPalette::danger : &AppPalette::textTertiary));
    // The entry button has no text of its own, so the name and meta line are joined for screen
    // readers.
    _entry->setAccessibleName(task.name + QStringLiteral("，") + meta);
}

// ---- RecycleBinPage -----------------------------------------------------------------------------

RecycleBinPage::RecycleBinPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recycle-bin-page"));
    setAttribute(Qt::WA_TranslucentBackground);

    _scroll = pagecolumn::newScrollArea(QStringLiteral("recycle-scroll"));
    auto *content = new QWidget;
    _column = pagecolumn::addCentredColumn(content, 10);

    auto *top = pagecolumn::newBackTopBar(
        this, QStringLiteral("回收站"), QStringLiteral("删除 30 天内可恢复 · 超期自动清除"));
    top->setObjectName(QStringLiteral("recycle-top-bar"));
    _column->addWidget(top);

    // An empty placeholder that marks the header's position in the column; the first showTasks
    // puts a real header there.
    _header = new QWidget;
    _column->addWidget(_header);

    // The empty bin: an icon and two lines.
    _empty = pagecolumn::newEmptyState(QStringLiteral("recycle-empty"), QStringLiteral("auto_delete"),
        QStringLiteral("回收站是空的"), QStringLiteral("删除的任务会在这里保留 30 天，随时可恢复"), QMargins(0, 60, 0, 20), 8);
    _column->addWidget(_empty);
    _error = new ListErrorState(QStringLiteral("recycle-error"), QStringLiteral("recycle-error-retry"));
    _error->hide();
    _column->addWidget(_error);

    _list = new RecycleBinList;
    _list->setObjectName(QStringLiteral("recycle-list"));
    // The callbacks sit in a child widget and refer back to the page, so they hold it weakly and
    // do nothing once it is gone.
    QPointer<RecycleBinPage> self(this);
    // The row passes a reference to its own task. The coroutine takes it by value, so the copy
    // survives when the row disappears during the restore.
    _list->onRestore = [self](const Task &t) {
        if (self)
            async::spawn(self->restore(t), kTag);
    };
    _list->onPurge = [self](const Task &t) {
        if (self)
            async::spawn(self->purge(t), kTag);
    };
    _list->onPreview = [self](qint64 id) {
        if (self)
            self->openPreview(id);
    };
    _column->addWidget(_list);
    _column->addStretch(1);
    _scroll->setWidget(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(_scroll));
    // Replaces the header placeholder and settles which of the list and the empty state is
    // visible, so the page is complete before bind has run. The invalid date is harmless here, as
    // there are no rows to use it.
    showTasks({}, QDateTime());
}

RecycleBinPage::~RecycleBinPage() = default;

void RecycleBinPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void RecycleBinPage::bind()
{
    // Before the page sits under a provider container there is nothing to read from, so the
    // attempt is repeated at the next show. Once bound, further shows must not subscribe again.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // What lay here longer than 30 days goes when the page opens; the rows follow the watched query.
    if (AppDatabase *db = _consumer.read(dbProvider))
        async::spawn(db->taskDao().purgeExpiredRecycleBin(), kTag);
    _consumer.watch(recycleBinProvider, [this](const state::AsyncValue<QList<Task>> &value) {
        // Set before showTasks, which reads it to tell a failed query from an empty bin: both
        // arrive there as an empty list when there is no value.
        _failure = readFailure(value);
        showTasks(value.valueOr({}), _consumer.read(nowProvider));
    });
    // A new clock value redraws the same tasks, so days left and urgency move on without a new
    // query.
    _consumer.listen(nowProvider, [this](const QDateTime &now) { showTasks(_tasks, now); });
}

void RecycleBinPage::showTasks(const QList<Task> &tasks, const QDateTime &now)
{
    _tasks = tasks;
    _now = now;
    // A bin that could not be read is not said to be empty, nor counted.
    const bool failed = !_failure.isEmpty();
    // A failure outranks the count. Otherwise an empty list reads 空 and three tasks read 3 条 with
    // the note on the order.
    const QString side = failed   ? QStringLiteral("读取失败")
        : tasks.isEmpty() ? QStringLiteral("空")
                          : QStringLiteral("%1 条 · 最新删除在前").arg(tasks.size());
    // The header is built anew when its text differs, so clock updates with an unchanged count
    // leave it in place.
    if (side != _headerText) {
        _headerText = side;
        auto *header = new SectionHeader(QStringLiteral("按删除时间"), side);
        header->setObjectName(QStringLiteral("recycle-header"));
        header->setAccessibleName(QStringLiteral("按删除时间 ") + side);
        // The new header takes the old one's place in the column before the old one is retired,
        // and _header must then point to the new one for the next swap.
        _column->replaceWidget(_header, header);
        taskedit::retire(_header);
        _header = header;
    }
    QPointer<RecycleBinPage> self(this);
    // Retrying only refreshes the provider; the outcome comes back through the watch in bind, like
    // any other change.
    _error->showFailure(QStringLiteral("读取回收站失败："), _failure, [self] {
        if (self)
            self->_consumer.container().refresh(recycleBinProvider);
    });
    // The list and the empty state are never visible together, and a failure hides both.
    _empty->setVisible(!failed && tasks.isEmpty());
    _list->setVisible(!failed && !tasks.isEmpty());
    // The list is updated even while hidden, so an emptied bin also drops its old entries.
    _list->showTasks(tasks, now);
}

void RecycleBinPage::openPreview(qint64 id)
{
    // Without a navigator above the page the tap has no effect.
    if (auto *nav = ui::Navigator::of(this))
        async::spawn(nav->push(new RecycleBinPreviewPage(id), {QStringLiteral("/recycle-bin/preview"), QVariant(id)}), kTag);
}

QCoro::Task<> RecycleBinPage::restore(Task task)
{
    // The page can be destroyed while the database works, so after the await it is reached through
    // this pointer.
    QPointer<RecycleBinPage> self(this);
    AppDatabase *db = _consumer.read(dbProvider);
    try {
        auto restoring = db->taskDao().restoreTask(task.id);
        const bool restored = co_await std::move(restoring);
        // When restoreTask reports false no message is shown. The row is not removed here; that
        // follows from the watched query.
        if (self && restored)
            AppToast::show(self, QStringLiteral("已恢复「") + task.name + QStringLiteral("」"), {QStringLiteral("restore")});
    } catch (...) {
        // A database error ends here as a message instead of travelling on to the spawner; if the
        // page has closed it is dropped.
        if (self)
            AppToast::show(self, QStringLiteral("操作失败：") + errorMessage(std::current_exception()),
                {QStringLiteral("error_outline")});
    }
}

QCoro::Task<> RecycleBinPage::purge(Task task)
{
    QPointer<RecycleBinPage> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    // Deleting cannot be undone, so without a way to ask for confirmation nothing is deleted.
    if (!dialogs)
        co_return;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("彻底删除");
    request.message = QStringLiteral("「") + task.name + QStringLiteral("」将被彻底删除，不可恢复。确定继续？");
    request.confirmText = QStringLiteral("彻底删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    request.confirmKey = QStringLiteral("recycle-purge-ok");
    request.cancelKey = QStringLiteral("recycle-purge-cancel");
    auto asking = dialogs->confirm(request);
    const bool yes = co_await std::move(asking);
    // Stops on a refusal and also when the page closed while the question was open, so nothing is
    // deleted in either case.
    if (!yes || !self)
        co_return;
    // Read after the question, through the checked pointer, because the members may be used again
    // only once the page is known to exist.
    AppDatabase *db = self->_consumer.read(dbProvider);
    try {
        auto deleting = db->taskDao().deleteTask(task.id);
        co_await std::move(deleting);
        // Closing the page during the delete suppresses this message but does not cancel the
        // delete.
        if (self)
            AppToast::show(self, QStringLiteral("已彻底删除"), {QStringLiteral("delete_forever")});
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("操作失败：") + errorMessage(std::current_exception()),
                {QStringLiteral("error_outline")});
    }
}
