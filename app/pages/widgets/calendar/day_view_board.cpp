/*
 * Shows one day's entries as a timeline of cards and turns taps on them into navigation, editing
 * or deletion. Data flows down: setData compares its input with what is shown, fills the header
 * and hands the entries to DayTimelineList, which gives each a key and a height and fills
 * TimelineRow widgets by index. Taps flow up through callbacks that carry the row's current entry
 * to the board, which spawns a coroutine for the database work. Those coroutines leave the shown
 * entries alone; a change appears with the next setData.
 */
#include "pages/widgets/calendar/day_view_board.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/route_names.h"
#include "pages/widgets/calendar/cal_toolbar.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/widgets/calendar/calendar_rules.h"
#include "pages/widgets/calendar/module_edit_seam.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[calendar]");

// One entry: a rail with a dot in the entry colour, then its card. The row keeps its entry and
// makes its parts again only when the entry changed; its place (its index in the keys, the ends
// of the rail) follows the list.
class TimelineRow : public QWidget
{
public:
    using Action = std::function<void(const DayEntry &)>;

    TimelineRow(Action onOpen, Action onDelete, QWidget *parent)
        : QWidget(parent)
        , _onOpen(std::move(onOpen))
        , _onDelete(std::move(onDelete))
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // Brings the row to the given entry and place. The order counts: build() makes parts without
    // object names, so naming comes after it, and is done again when only the index moved.
    void set(int index, const DayEntry &entry, bool first, bool last)
    {
        const bool rebuild = !_card || !(entry == _entry);
        _entry = entry;
        if (rebuild)
            build();
        if (rebuild || index != _index) {
            _index = index;
            const QString n = QString::number(index);
            _card->setObjectName(QStringLiteral("cal-day-row-") + n);
            if (_time)
                _time->setObjectName(QStringLiteral("cal-day-row-time-") + n);
            if (_close)
                _close->setObjectName(QStringLiteral("cal-day-row-delete-") + n);
        }
        // The ends of the rail are only painted, so a change here needs a repaint and no new
        // parts. When an entry is appended, for example, the row that was last starts to draw its
        // lower line.
        if (first != _first || last != _last) {
            _first = first;
            _last = last;
            update();
        }
    }

    // The height of a row of this shape (with or without its subtitle and time line).
    static int heightFor(const DayEntry &entry)
    {
        static int heights[4] = {0, 0, 0, 0};
        // The subtitle counts 1 and the end text 2, so each combination has its own slot: a
        // subtitle alone is 1, an end text alone 2, both 3. A slot of 0 has not been measured yet.
        const int shape = (entry.subtitle.isEmpty() ? 0 : 1) + (entry.endText.isEmpty() ? 0 : 2);
        int &h = heights[shape];
        if (h == 0) {
            // The first entry of a shape is measured for all later ones, on a real row without
            // parent or callbacks. The result is kept at 1 or more, so a measured slot is not
            // taken for an empty one.
            DayEntry sample = entry;
            sample.title = QStringLiteral("样");
            TimelineRow row({}, {}, nullptr);
            row.set(0, sample, true, true);
            h = std::max(row.sizeHint().height(), 1);
        }
        return h;
    }

protected:
    // Paints the rail in the 14 pixels that build() leaves free at the left, centred on x = 7. In
    // a row 60 high the dot sits at y = 30 with radius 4, and the lines run from 0 to 25 and from
    // 35 to 60.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double x = 7;
        const double cy = height() / 2.0;
        p.setPen(QPen(withOpacity(_colour, 0.35), 1.5));
        if (!_first)
            p.drawLine(QPointF(x, 0), QPointF(x, cy - 5));
        if (!_last)
            p.drawLine(QPointF(x, cy + 5), QPointF(x, height()));
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(QPointF(x, cy), 4, 4);
    }

private:
    void build()
    {
        // The old parts may be the ones whose event led here: out of the tree now, deleted later.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
        // Deleting the layout leaves the widgets alone. It has to go before the new one is made,
        // since a widget that has a layout does not accept another.
        delete layout();
        // These two are made only for some entries. Without the reset, set() would go on to name
        // parts of the old card.
        _time = nullptr;
        _close = nullptr;
        const DayEntry &entry = _entry;
        _colour = entryTypeColor(entry);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addSpacing(14);
        // The card is painted 3 pixels short at top and bottom, which leaves a gap to its
        // neighbours: at a height of 60 the fill runs from 3 to 57. The click reads _entry when it
        // happens, so it passes on the entry last set.
        _card = new CalPainted(
            [colour = _colour](QPainter &p, const QRectF &r, const AppPalette &pal) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal.glass2Fill);
                p.drawRoundedRect(r.adjusted(0, 3, 0, -3), 10, 10);
                p.setBrush(colour);
                p.drawRoundedRect(QRectF(r.left(), r.top() + 3, 3, r.height() - 6), 1.5, 1.5);
            },
            [this] {
                if (_onOpen)
                    _onOpen(_entry);
            });
        auto *inner = new QHBoxLayout(_card);
        inner->setContentsMargins(12, 9, 8, 9);
        inner->setSpacing(8);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *title
            = new AppText((entry.isMine ? QStringLiteral("★ ") : QString()) + textutil::boundedForDisplay(entry.title),
                {13, 700}, paletteRole(&AppPalette::textPrimary));
        // The Ignored policy keeps the title's own width out of the layout, so a long title takes
        // the room that is left instead of widening the row.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->setMinimumWidth(20);
        lines->addWidget(title);
        QString accessible = title->text();
        if (!entry.subtitle.isEmpty()) {
            auto *sub = new AppText(
                (entry.isMine ? QStringLiteral("我值班 · ") : QString()) + textutil::boundedForDisplay(entry.subtitle),
                {11, 500}, paletteRole(&AppPalette::textSecondary));
            sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            sub->setMinimumWidth(20);
            lines->addWidget(sub);
            accessible += QStringLiteral(" ") + sub->text();
        }
        if (!entry.endText.isEmpty()) {
            // An entry without an end text gets no time line at all, start included; _time then
            // stays null, which set() allows for.
            _time = new AppText(calHm(entry.time) + QStringLiteral(" – ") + textutil::boundedForDisplay(entry.endText),
                {11, 600}, paletteRole(&AppPalette::textTertiary));
            lines->addWidget(_time);
            accessible += QStringLiteral(" ") + _time->text();
        }
        inner->addLayout(lines, 1);
        const QString label = entry.typeLabel();
        const QFont pf = TextStyleSpec {10, 700}.font();
        auto *pill = new CalPainted([label, colour = _colour, pf](QPainter &p, const QRectF &r, const AppPalette &) {
            calPaintPill(p, r, withOpacity(colour, 0.12), label, colour, pf);
        });
        pill->setFixedSize(QFontMetrics(pf).horizontalAdvance(label) + 16, 20);
        pill->setAccessibleName(label);
        inner->addWidget(pill, 0, Qt::AlignVCenter);
        // Schedule and duty records can be deleted here; tasks and the rota's days cannot.
        if (entry.kind != DayEntryKind::task && entry.refId != -1) {
            _close = new CalPainted(
                [](QPainter &p, const QRectF &r, const AppPalette &pal) {
                    MaterialIcons::paint(p, QStringLiteral("close"), r, 16, pal.textTertiary);
                },
                [this] {
                    if (_onDelete)
                        _onDelete(_entry);
                });
            _close->setAccessibleName(QStringLiteral("删除"));
            _close->setFixedSize(24, 24);
            inner->addWidget(_close, 0, Qt::AlignVCenter);
        }
        _card->setAccessibleName(accessible + QStringLiteral(" ") + label);
        row->addWidget(_card, 1);
        update();
    }

    Action _onOpen;
    Action _onDelete;
    DayEntry _entry;
    int _index = -1;
    bool _first = true;
    bool _last = true;
    QColor _colour;
    CalPainted *_card = nullptr;
    AppText *_time = nullptr;
    CalPainted *_close = nullptr;
};

} // namespace

// The day's rows, of which only those in view (and a margin) exist as widgets; a new list of
// entries keeps the rows whose entry stays and remakes only those whose entry changed.
class DayTimelineList : public LazyColumn
{
public:
    DayTimelineList(TimelineRow::Action onOpen, TimelineRow::Action onDelete)
        : _onOpen(std::move(onOpen))
        , _onDelete(std::move(onDelete))
    {
        setObjectName(QStringLiteral("cal-day-list"));
        setAttribute(Qt::WA_TranslucentBackground);
        setMargin(360);
    }

    // Replaces the list's content. _shown is stored before setEntries because createEntry and
    // updateEntry look entries up in it by index, so both must describe the same entries in the
    // same order. Heights come from the entry's shape, so no row has to exist for its height to be
    // known.
    void setDayEntries(const QList<DayEntry> &entries)
    {
        _shown = entries;
        const QList<Key> keys = calEntryKeys(_shown);
        QList<Entry> rows;
        rows.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i)
            rows.append({keys[i], TimelineRow::heightFor(_shown[i])});
        setEntries(std::move(rows));
    }

protected:
    QWidget *createEntry(int index) override
    {
        auto *row = new TimelineRow(_onOpen, _onDelete, this);
        updateEntry(row, index);
        return row;
    }
    // The cast relies on createEntry making nothing but TimelineRow. First and last follow from
    // the index and the current size: in a list of one, index 0 is both.
    void updateEntry(QWidget *widget, int index) override
    {
        static_cast<TimelineRow *>(widget)->set(index, _shown[index], index == 0, index == _shown.size() - 1);
    }

private:
    TimelineRow::Action _onOpen;
    TimelineRow::Action _onDelete;
    QList<DayEntry> _shown;
};

namespace {
} // namespace

DayViewBoard::DayViewBoard(std::function<void()> onQuickAdd, QWidget *parent)
    : QWidget(parent)
    , _onQuickAdd(std::move(onQuickAdd))
{
    setObjectName(QStringLiteral("cal-main-day"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g2, 18, QMargins(14, 12, 14, 14), false);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    _header = new AppText(QString(), {14, 800}, paletteRole(&AppPalette::textPrimary));
    _header->setObjectName(QStringLiteral("cal-day-header"));
    _header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(_header, 1);
    auto *add = new CalPainted(
        [](QPainter &p, const QRectF &r, const AppPalette &) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(argb(0xFF5856D6), 0.12));
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            MaterialIcons::paint(p, QStringLiteral("add"), r, 18, argb(0xFF5856D6));
        },
        [this] {
            if (_onQuickAdd)
                _onQuickAdd();
        });
    add->setObjectName(QStringLiteral("calendar-quick-add"));
    add->setAccessibleName(QStringLiteral("快录"));
    add->setFixedSize(30, 30);
    head->addWidget(add);
    column->addLayout(head);
    _banner = new LunarBanner(10.5);
    column->addWidget(_banner);
    _empty = new QWidget;
    _empty->setObjectName(QStringLiteral("cal-day-empty"));
    _empty->setAttribute(Qt::WA_TranslucentBackground);
    auto *col = new QVBoxLayout(_empty);
    col->setContentsMargins(0, 18, 0, 18);
    col->setSpacing(6);
    addCalEmptyDayNote(col, QStringLiteral("长按日期格或点「+」快录"), 30, 34, 13.0, 11.0);
    column->addWidget(_empty);
    _error = new ListErrorState(QStringLiteral("cal-day-error"), QStringLiteral("cal-day-error-retry"));
    _error->hide();
    column->addWidget(_error);
    // The list's callbacks test the board through this pointer before using it. Delete passes on
    // only the id, by value, so its coroutine does not depend on a row's entry that may be
    // replaced while the dialog is open.
    QPointer<DayViewBoard> self(this);
    _list = new DayTimelineList(
        [self](const DayEntry &entry) {
            if (self)
                self->open(entry);
        },
        [self](const DayEntry &entry) {
            if (self)
                async::spawn(self->deleteSchedule(entry.refId), kTag);
        });
    _list->hide();
    column->addWidget(_list);
    column->addStretch(1);
    card->setChild(body);
    outer->addWidget(card);
}

// Has to be called before the setData it belongs to, which compares the stored failure with the
// one shown.
void DayViewBoard::setReadFailure(const QString &failure, std::function<void()> retry)
{
    _failure = failure;
    _retry = std::move(retry);
}

void DayViewBoard::setData(QDate day, QList<DayEntry> entries)
{
    // The failure is part of the comparison, so one that appears or clears gets through even with
    // the same day and entries. On the first call _built is false and everything is drawn.
    if (_built && day == _day && entries == _entries && _failure == _shownFailure)
        return;
    // Has to be worked out before _day is overwritten. The banner depends on the date alone, so
    // new entries for the same day leave it as it is.
    const bool dayChanged = !_built || day != _day;
    _built = true;
    _day = day;
    _entries = std::move(entries);
    _shownFailure = _failure;
    // Entries that could not be read are neither counted nor said to be missing.
    const bool failed = _error->showFailure(QStringLiteral("读取日程失败："), _failure, _retry);
    const QDateTime moment(day, QTime(0, 0));
    const QString count
        = failed ? QStringLiteral("读取失败") : QString::number(_entries.size()) + QStringLiteral(" 项");
    _header->setSpans({{QStringLiteral("当日安排"), {}, 800},
        {QStringLiteral("  ") + fmtDate(moment) + QStringLiteral(" · ") + count, paletteRole(&AppPalette::textTertiary),
            500}});
    _header->setAccessibleName(_header->text());
    if (dayChanged)
        _banner->setDate(day);
    // The error view, the note and the list exclude each other. The list is given its entries even
    // while hidden, so it does not hold on to those of an earlier day.
    _empty->setVisible(!failed && _entries.isEmpty());
    _list->setVisible(!failed && !_entries.isEmpty());
    _list->setDayEntries(_entries);
}

// Chooses where an entry opens. The task kind is tested first, so its refId is passed on whatever
// its value; among the rest, -1 marks an entry without a record to edit, which leads to the duty
// roster. Without a navigator these two cases do nothing.
void DayViewBoard::open(const DayEntry &entry)
{
    ui::Navigator *nav = ui::Navigator::of(this);
    if (entry.kind == DayEntryKind::task) {
        if (nav)
            async::spawn(nav->pushNamed(routes::taskDetail, QVariant::fromValue(entry.refId)), kTag);
        return;
    }
    if (entry.refId == -1) {
        if (nav)
            async::spawn(nav->pushNamed(routes::dutyRoster), kTag);
        return;
    }
    async::spawn(editModuleEntry(entry), kTag);
}

// Takes the entry by value: the caller holds a reference into a row, and the coroutine can outlast
// the entry kept there.
QCoro::Task<> DayViewBoard::editModuleEntry(DayEntry entry)
{
    QPointer<DayViewBoard> self(this);
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    auto read = db->taskDao().getModuleItem(entry.refId);
    // The sheet edits the stored record, not the timeline's entry, so it is read by id here. By
    // the time the read returns, the record or the board may be gone, and either ends the edit.
    const std::optional<ModuleItem> item = co_await std::move(read);
    if (!item || !self)
        co_return;
    ModuleEditRequest request;
    request.module = entry.kind == DayEntryKind::duty ? WorkModule::duty : WorkModule::schedule;
    request.existing = item;
    auto shown = openModuleEditSheet(self, request);
    co_await std::move(shown);
}

// Asks, then reads the record and deletes it. The dialog service and the database are fetched
// before the first co_await because both need the board; after it the code uses only the id and
// db, so the board may go while the dialog is open.
QCoro::Task<> DayViewBoard::deleteSchedule(qint64 id)
{
    QPointer<DayViewBoard> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除行程");
    request.message = QStringLiteral("删除后不可恢复，确定删除这条行程？");
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    auto asked = dialogs->confirm(request);
    const bool yes = co_await std::move(asked);
    if (!yes)
        co_return;
    // The deletion runs to its end even when the view has gone meanwhile.
    auto read = db->taskDao().getModuleItem(id);
    // Read only after the answer: deleteModuleItem takes the whole item, and the record may have
    // been removed while the dialog was open.
    const std::optional<ModuleItem> item = co_await std::move(read);
    if (!item)
        co_return;
    auto removed = db->taskDao().deleteModuleItem(*item);
    co_await std::move(removed);
}
