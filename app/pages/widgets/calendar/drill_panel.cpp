/*
 * Shows either one day's detail or a month's summary in a single column. setData compares its
 * input with what is shown and then does nothing, updates labels and lists in place, or clears the
 * column and builds dayPanel or monthPanel again. Both panels share header and hint and are filled
 * through showDayEntries or showMonthFigures, which the updates in place call too. _map holds the
 * entries last given and _shownFailure the failure last drawn, and the next call is compared with
 * both. setReadFailure has to come before the setData it belongs to.
 */
#include "pages/widgets/calendar/drill_panel.h"

#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/cal_toolbar.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/tasks/lazy_column.h"
#include "core/utils/text_util.h"

#include "platform/state/release.h"

#include <QHash>

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Month and day without padding: the 7th of March gives "3-7". It goes into object names as well
// as titles, and since it leaves out the year, it tells days apart only within one year.
QString md(const QDate &d)
{
    return QString::number(d.month()) + QLatin1Char('-') + QString::number(d.day());
}

// One line of the day detail: the start time, a bar, the title and the subtitle.
void fillEntryLine(QWidget *w, const DayEntry &e)
{
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    auto *time = new AppText(calHm(e.time), {11, 700}, paletteRole(&AppPalette::textSecondary));
    // A fixed width lines up the bars and titles of all lines, whatever the time text.
    time->setFixedWidth(36);
    row->addWidget(time, 0, Qt::AlignTop);
    const QColor colour = entryTypeColor(e);
    auto *bar = new CalPainted([colour](QPainter &p, const QRectF &r, const AppPalette &) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(r.left(), r.top() + 2, 3, r.height() - 4), 1.5, 1.5);
    });
    bar->setFixedWidth(3);
    row->addWidget(bar);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    auto *title = new AppText((e.isMine ? QStringLiteral("★ ") : QString()) + textutil::boundedForDisplay(e.title),
        {12, 600}, paletteRole(&AppPalette::textPrimary));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(20);
    lines->addWidget(title);
    QString accessible = time->text() + QStringLiteral(" ") + title->text();
    if (!e.subtitle.isEmpty()) {
        auto *sub = new AppText(
            (e.isMine ? QStringLiteral("我值班 · ") : QString()) + textutil::boundedForDisplay(e.subtitle), {10.5, 500},
            paletteRole(&AppPalette::textTertiary));
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        sub->setMinimumWidth(20);
        lines->addWidget(sub);
        accessible += QStringLiteral(" ") + sub->text();
    }
    row->addLayout(lines, 1);
    w->setAccessibleName(accessible);
}

// A line that keeps its entry and builds its parts again only when the entry changed.
class EntryLine : public QWidget
{
public:
    explicit EntryLine(const DayEntry &e, QWidget *parent)
        : QWidget(parent)
        , _entry(e)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        fillEntryLine(this, e);
    }
    void setEntry(const DayEntry &e)
    {
        if (e == _entry)
            return;
        _entry = e;
        // The parts go at once, not later: they are given no click handlers, so none of them can
        // be what led here. The layout has to go as well, because fillEntryLine puts a new one on
        // the same widget.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete child;
        delete layout();
        fillEntryLine(this, e);
    }

private:
    DayEntry _entry;
};

} // namespace

// The day's lines, of which only those in view exist as widgets; a new list of the same day keeps
// the lines whose entry stays and rebuilds only those whose entry changed.
class DrillDayList : public LazyColumn
{
public:
    explicit DrillDayList(QWidget *parent = nullptr)
        : LazyColumn(parent)
    {
        setObjectName(QStringLiteral("cal-drill-day-list"));
        setAttribute(Qt::WA_TranslucentBackground);
        setMargin(240);
    }

    // Entries, keys and heights run in parallel by index, and createEntry and updateEntry read
    // _shown by that index, so it is replaced before setEntries is called.
    void setDayEntries(QList<DayEntry> entries)
    {
        _shown = std::move(entries);
        const QList<Key> keys = calEntryKeys(_shown);
        QList<Entry> rows;
        rows.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i)
            rows.append({keys[i], heightFor(_shown[i])});
        setEntries(std::move(rows));
    }
    const QList<DayEntry> &shown() const { return _shown; }

protected:
    QWidget *createEntry(int index) override
    {
        return new EntryLine(_shown[index], this);
    }
    void updateEntry(QWidget *widget, int index) override
    {
        static_cast<EntryLine *>(widget)->setEntry(_shown[index]);
    }

private:
    // The height of a line with and without its subtitle, measured once on a sample.
    int heightFor(const DayEntry &e)
    {
        // Taken by reference, so the measurement below is stored for the next entry of the same
        // kind. 0 means not yet measured; a stored height is at least 3, since the hint counts as
        // 1 or more and 2 pixels are added. A size hint of 20 gives 22.
        int &h = e.subtitle.isEmpty() ? _plain : _twoLines;
        if (h == 0) {
            DayEntry sample = e;
            sample.title = QStringLiteral("样");
            EntryLine line(sample, nullptr);
            h = std::max(line.sizeHint().height(), 1) + 2;
        }
        return h;
    }

    QList<DayEntry> _shown;
    int _plain = 0;
    int _twoLines = 0;
};

// The map is moved into the shared pointer, not copied: a copy would leave the panel's own share
// to be released on this thread.
DrillPanel::~DrillPanel()
{
    // Its copy of the year's map may be the last one: freed on a worker, not as the calendar closes.
    state::detail::releaseOnWorker(std::make_shared<MonthEntryMap>(std::move(_map)));
}

DrillPanel::DrillPanel(std::function<void(QDate)> onPickDay, std::function<void()> onQuickAdd, QWidget *parent)
    : QWidget(parent)
    , _onPickDay(std::move(onPickDay))
    , _onQuickAdd(std::move(onQuickAdd))
{
    setObjectName(QStringLiteral("cal-drill-panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
}

// Only stores both. At the next setData a changed failure rebuilds the day detail, while the month
// summary takes it in place.
void DrillPanel::setReadFailure(const QString &failure, std::function<void()> retry)
{
    _failure = failure;
    _retry = std::move(retry);
}

// All comparisons are made before the fields are overwritten, since they need the old values. The
// outcomes are then tried from the cheapest to the dearest: nothing, an update in place, a full
// rebuild.
void DrillPanel::setData(DrillFocus focus, int year, int month, QDate selected, const MonthEntryMap &map, QDate today)
{
    // Rebuilt only when what it shows has changed.
    const bool sameFailure = _failure == _shownFailure;
    bool same = _built && focus == _focus && year == _year && month == _month && selected == _selected
        && today == _today && sameFailure;
    if (same) {
        // Only days on show count, so a change elsewhere in the map causes no work. The day detail
        // compares one day; the month summary compares its own days, 1 to 30 in June, and stops at
        // the first difference.
        if (focus == DrillFocus::day) {
            same = calSameEntries(map.value(selected), _map.value(selected));
        } else {
            for (int d = 1; same && d <= QDate(year, month, 1).daysInMonth(); ++d)
                same = calSameEntries(map.value(QDate(year, month, d)), _map.value(QDate(year, month, d)));
        }
    }
    // The same day with other entries: the count and the lines change in place.
    const bool sameDay = _built && !same && focus == DrillFocus::day && _focus == DrillFocus::day
        && selected == _selected && today == _today && _dayLines && _daySubtitle && sameFailure && _failure.isEmpty();
    // The same month with other entries: the figures change and only the changed days' cards.
    // A failure that comes or goes is shown there too.
    const bool sameMonth = _built && !same && focus == DrillFocus::month && _focus == DrillFocus::month && year == _year
        && month == _month && selected == _selected && today == _today && _monthSubtitle;
    // From here on the old state is gone. The map is taken even when nothing visible changed, so
    // later updates start from the newest entries. The selection had to be equal for a month
    // update in place, because a kept card has its selection frame fixed since it was made.
    _focus = focus;
    _year = year;
    _month = month;
    _selected = selected;
    _map = map;
    _today = today;
    if (same)
        return;
    if (sameDay) {
        QList<DayEntry> entries = dayEntries(_map, selected);
        _daySubtitle->setText(daySubtitle(selected, int(entries.size())));
        _daySubtitle->setAccessibleName(_daySubtitle->text());
        showDayEntries(std::move(entries));
        return;
    }
    if (sameMonth) {
        showMonthFigures(drillMonthFigures(_year, _month, _map, _today));
        return;
    }
    _built = true;
    // The widgets behind these pointers go with the column's content. Null also steers later code:
    // _dayLines, _daySubtitle and _monthSubtitle decide whether an update in place is possible,
    // and showDayEntries makes its note and list when theirs are null. Cards left in _dayCards
    // would be taken by showMonthFigures for cards of the new panel.
    _dayList = nullptr;
    _dayLines = nullptr;
    _dayEmpty = nullptr;
    _daySubtitle = nullptr;
    _monthSubtitle = nullptr;
    _monthRows = nullptr;
    _monthNone = nullptr;
    _monthError = nullptr;
    _dayCards.clear();
    calClearLayout(_column);
    if (focus == DrillFocus::day)
        dayPanel();
    else
        monthPanel();
}

QString DrillPanel::daySubtitle(const QDate &d, int count) const
{
    // Entries that could not be read are not counted.
    const QString figure = _failure.isEmpty() ? QString::number(count) + QStringLiteral(" 项") : QStringLiteral("读取失败");
    return QStringLiteral("周") + calWeekdayChar(d) + QStringLiteral(" · ") + figure;
}

// Appends the title row with its add button and returns the subtitle label, the one part of the
// row that updates in place write to again.
AppText *DrillPanel::header(const QString &title, const QString &subtitle)
{
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = new AppText(title, {15, 800}, paletteRole(&AppPalette::textPrimary));
    t->setObjectName(QStringLiteral("cal-drill-title"));
    texts->addWidget(t);
    auto *s = new AppText(subtitle, {11, 500}, paletteRole(&AppPalette::textTertiary));
    s->setObjectName(QStringLiteral("cal-drill-subtitle"));
    s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    s->setMinimumWidth(20);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    auto *add = new CalPainted(
        [](QPainter &p, const QRectF &r, const AppPalette &) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(argb(0xFF5856D6), 0.12));
            p.drawRoundedRect(r, 8, 8);
            MaterialIcons::paint(p, QStringLiteral("add"), r, 18, argb(0xFF5856D6));
        },
        [this] {
            if (_onQuickAdd)
                _onQuickAdd();
        });
    add->setObjectName(QStringLiteral("cal-drill-add"));
    add->setAccessibleName(QStringLiteral("快录"));
    add->setFixedSize(30, 30);
    row->addWidget(add, 0, Qt::AlignTop);
    _column->addLayout(row);
    return s;
}

// The line break is for the eye only; the accessible name joins both parts with a space.
void DrillPanel::hint(const QString &first, const QString &second)
{
    auto *rule
        = new CalPainted([](QPainter &p, const QRectF &r, const AppPalette &pal) { p.fillRect(r, pal.hairline); });
    rule->setFixedHeight(1);
    _column->addWidget(rule);
    auto *t = new AppText(first + QStringLiteral("\n") + second, {10, 500}, paletteRole(&AppPalette::textTertiary));
    t->setObjectName(QStringLiteral("cal-drill-hint"));
    t->setAlignment(Qt::AlignCenter);
    t->setAccessibleName(first + QStringLiteral(" ") + second);
    _column->addWidget(t);
}

// Builds the day detail from top to bottom, each part appended to _column, which setData has
// cleared before.
void DrillPanel::dayPanel()
{
    const QDate d = _selected;
    const QList<DayEntry> entries = dayEntries(_map, d);
    _daySubtitle = header(md(d) + QStringLiteral(" 日详情"), daySubtitle(d, int(entries.size())));
    auto *banner = new LunarBanner(11);
    banner->setDate(d);
    _column->addWidget(banner);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // Records which failure this build shows, so that setData can tell when it changes.
    _shownFailure = _failure;
    if (!_failure.isEmpty()) {
        auto *error = new ListErrorState(QStringLiteral("cal-drill-error"), QStringLiteral("cal-drill-error-retry"));
        error->showFailure(QStringLiteral("读取日程失败："), _failure, _retry);
        lines->addWidget(error);
    } else {
        // Set only when there is no failure. Beside the error view it stays null, and setData then
        // has to rebuild the panel to get back to a list.
        _dayLines = lines;
        showDayEntries(entries);
    }
    // Takes the spare height so that the lines sit at the top. It stays last because
    // showDayEntries inserts at index 0.
    lines->addStretch(1);
    scroll->setWidget(list);
    _column->addWidget(scroll, 1);
    hint(QStringLiteral("点左区其他日期/月名切换本栏"), QStringLiteral("切换器可换主视图（日/周/月/年）"));
}

// The day's lines, or the note of a free day, in the day detail built before: the note and the
// list are made when first needed and then kept, the list updating its lines by entry.
void DrillPanel::showDayEntries(QList<DayEntry> entries)
{
    const bool none = entries.isEmpty();
    if (none && !_dayEmpty) {
        _dayEmpty = new QWidget;
        _dayEmpty->setAttribute(Qt::WA_TranslucentBackground);
        auto *note = new QVBoxLayout(_dayEmpty);
        note->setContentsMargins(0, 0, 0, 0);
        note->setSpacing(_dayLines->spacing());
        addCalEmptyDayNote(note, QStringLiteral("点「+」快录一条"), 28, 40, 12.5, 10.5);
        _dayLines->insertWidget(0, _dayEmpty);
    }
    if (!none && !_dayList) {
        _dayList = new DrillDayList;
        _dayLines->insertWidget(0, _dayList);
    }
    if (_dayEmpty)
        _dayEmpty->setVisible(none);
    // An existing list is also given an empty set, so it drops its lines while the note is shown.
    // Whether there are entries was noted at the top, before they are moved away here.
    if (_dayList) {
        _dayList->setDayEntries(std::move(entries));
        _dayList->setVisible(!none);
    }
}

// Builds the frame with empty figures and leaves what depends on the entries to showMonthFigures,
// called last because it writes to the widgets made here.
void DrillPanel::monthPanel()
{
    _monthSubtitle = header(QString::number(_month) + QStringLiteral(" 月概览"), QString());
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    const QString captions[] = {QStringLiteral("本月事项"), QStringLiteral("应上天数"), QStringLiteral("已过天数")};
    const QString keys[]
        = {QStringLiteral("cal-drill-stat-s"), QStringLiteral("cal-drill-stat-w"), QStringLiteral("cal-drill-stat-p")};
    // The order of the tiles has to match the values in showMonthFigures, which fills them by
    // index: total, working days, passed days.
    for (int i = 0; i < 3; ++i) {
        auto *tile = new CalPainted([](QPainter &p, const QRectF &r, const AppPalette &pal) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.glass2Fill);
            p.drawRoundedRect(r, 10, 10);
        });
        tile->setObjectName(keys[i]);
        auto *col = new QVBoxLayout(tile);
        col->setContentsMargins(6, 8, 6, 8);
        col->setSpacing(2);
        auto *n = new AppText(QString(), {20, 800}, paletteRole(&AppPalette::textPrimary));
        n->setAlignment(Qt::AlignCenter);
        col->addWidget(n);
        auto *c = new AppText(captions[i], {10, 500}, paletteRole(&AppPalette::textTertiary));
        c->setAlignment(Qt::AlignCenter);
        col->addWidget(c);
        tiles->addWidget(tile, 1);
        _tiles[i] = {tile, n, captions[i]};
    }
    _column->addLayout(tiles);
    auto *sec
        = new AppText(QStringLiteral("按日钻取（点行 → 日详情）"), {11, 700, 0.6}, paletteRole(&AppPalette::success));
    sec->setObjectName(QStringLiteral("cal-drill-month-sec"));
    _column->addWidget(sec);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    // The positions matter: the note is at index 0, the error view at 1 and the stretch at the
    // end, so the day cards begin at 2.
    _monthRows = new QVBoxLayout(list);
    _monthRows->setContentsMargins(0, 0, 4, 0);
    _monthRows->setSpacing(6);
    _monthNone = new AppText(QStringLiteral("本月暂无安排"), {11.5, 600}, paletteRole(&AppPalette::textTertiary));
    _monthNone->setAlignment(Qt::AlignCenter);
    _monthRows->addWidget(_monthNone);
    _monthError = new ListErrorState(QStringLiteral("cal-drill-month-error"), QStringLiteral("cal-drill-month-error-retry"));
    _monthError->hide();
    _monthRows->addWidget(_monthError);
    _monthRows->addStretch(1);
    scroll->setWidget(list);
    _column->addWidget(scroll, 1);
    hint(QStringLiteral("左区点任意月份名/日期格 · 本栏联动"), QStringLiteral("面包屑可回年视图 / 进月视图"));
    showMonthFigures(drillMonthFigures(_year, _month, _map, _today));
}

// Fills the month summary, for a new build and an update alike. With a total of 12 and 5 rows, the
// subtitle ends in "12 项 / 5 个有事日".
void DrillPanel::showMonthFigures(const DrillMonthFigures &f)
{
    _shownFailure = _failure;
    // Entries that could not be read are neither counted nor listed; the working days come from no
    // read and stay.
    const bool failed = _monthError->showFailure(QStringLiteral("读取日程失败："), _failure, _retry);
    const QString subtitle = QString::number(_year) + QStringLiteral(" 年 · ")
        + (failed ? QStringLiteral("读取失败")
                  : QString::number(f.total) + QStringLiteral(" 项 / ") + QString::number(f.rows.size())
                    + QStringLiteral(" 个有事日"));
    _monthSubtitle->setText(subtitle);
    _monthSubtitle->setAccessibleName(subtitle);
    const int values[] = {f.total, f.workdays, f.passed};
    for (int i = 0; i < 3; ++i) {
        // A failed read blanks only the first tile, the one that counts entries; the other two
        // keep their figures.
        const bool unread = failed && i == 0;
        const QString figure = unread ? QStringLiteral("—") : QString::number(values[i]);
        _tiles[i].number->setText(figure);
        _tiles[i].tile->setAccessibleName(unread ? QString(_tiles[i].caption + QStringLiteral(" 读取失败"))
                                                 : QString(figure + QStringLiteral(" ") + _tiles[i].caption));
    }
    _monthNone->setVisible(!failed && f.rows.isEmpty());
    // A day's card stays while its row does; the cards are then put in date order again.
    QMap<QDate, DayCard> kept;
    // After a failure this walks an empty list, so no card is kept and the next loop removes them
    // all. Otherwise a card with equal label and entries moves from _dayCards to kept, and a new
    // or changed day gets a fresh card. What remains in _dayCards is what has to go, including the
    // old card of a changed day.
    for (const DrillDayRow &r : failed ? QList<DrillDayRow>() : f.rows) {
        auto it = _dayCards.find(r.day);
        if (it != _dayCards.end() && it->row.label == r.label && it->row.entries == r.entries) {
            kept.insert(r.day, *it);
            _dayCards.erase(it);
            continue;
        }
        kept.insert(r.day, {dayRowCard(r), r});
    }
    // The cards leave the layout now but are deleted later, since the click handler of one of them
    // may still be running.
    for (const DayCard &gone : std::as_const(_dayCards)) {
        _monthRows->removeWidget(gone.card);
        gone.card->hide();
        gone.card->setParent(nullptr);
        gone.card->deleteLater();
    }
    _dayCards = std::move(kept);
    int at = 2; // after the empty text and the error view
    // The map walks in date order, and only cards out of place are moved. Say the 3rd and 5th sit
    // at 2 and 3 and the 4th is new: the 3rd stays, the 4th is not in the layout yet (indexOf
    // gives -1) and goes in at 3, which pushes the 5th to 4, where the next step expects it.
    for (const DayCard &card : std::as_const(_dayCards)) {
        if (_monthRows->indexOf(card.card) != at) {
            _monthRows->removeWidget(card.card);
            _monthRows->insertWidget(at, card.card);
        }
        ++at;
    }
}

// Builds the card of one day. Whether it is selected is captured by the painter once, so a card
// cannot follow a later selection; setData rebuilds the whole panel in that case.
QWidget *DrillPanel::dayRowCard(const DrillDayRow &r)
{
    const bool selected = r.day == _selected;
    const int count = int(r.entries.size());
    // Copied for the click handler, which lives longer than the row that r refers to.
    const QDate day = r.day;
    auto *card = new CalPainted(
        [selected](QPainter &p, const QRectF &box, const AppPalette &pal) {
            p.setPen(
                QPen(selected ? withOpacity(pal.primary, 0.55) : QColor(255, 255, 255, pal.isDark() ? 40 : 242), 1));
            p.setBrush(pal.glass2Fill);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        },
        [this, day] {
            if (_onPickDay)
                _onPickDay(day);
        });
    card->setObjectName(QStringLiteral("cal-drill-day-") + md(day));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(3);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new AppText(md(day), {12, 800}, paletteRole(&AppPalette::textPrimary)));
    auto *label = new AppText(r.label, {10.5, 500}, paletteRole(&AppPalette::textTertiary));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(20);
    head->addWidget(label, 1);
    const QFont pf = TextStyleSpec {9.5, 700}.font();
    // From three entries on, the pill changes from the primary colour to a fixed red.
    auto *pill = new CalPainted([count, pf](QPainter &p, const QRectF &box, const AppPalette &pal) {
        const QColor c = count >= 3 ? argb(0xFFB23328) : pal.primary;
        calPaintPill(p, box, withOpacity(c, 0.1), QString::number(count) + QStringLiteral(" 项"), c, pf);
    });
    pill->setObjectName(QStringLiteral("cal-drill-pill-") + md(day));
    pill->setAccessibleName(QString::number(count) + QStringLiteral(" 项"));
    pill->setFixedSize(40, 17);
    // Lets clicks on the pill through to the card below it.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(pill);
    col->addLayout(head);
    QString accessible = md(day) + QStringLiteral(" ") + r.label + QStringLiteral(" ") + pill->accessibleName();
    // At most three entries are written out. With 5 there are 3 lines and then "… 还有 2 项"; with
    // exactly 3 the last note is left out.
    for (int i = 0; i < std::min(3, count); ++i) {
        const DayEntry &e = r.entries[i];
        auto *line = new CalEntryLine(e, 10.5, calHm(e.time) + QStringLiteral(" "));
        col->addWidget(line);
        accessible += QStringLiteral(" ") + line->text();
    }
    if (count > 3) {
        auto *more = new AppText(QStringLiteral("… 还有 ") + QString::number(count - 3) + QStringLiteral(" 项"),
            {10, 500}, paletteRole(&AppPalette::textTertiary));
        more->setObjectName(QStringLiteral("cal-drill-more-") + md(day));
        col->addWidget(more);
        accessible += QStringLiteral(" ") + more->text();
    }
    card->setAccessibleName(accessible);
    return card;
}
