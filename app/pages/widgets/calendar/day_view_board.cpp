#include "pages/widgets/calendar/day_view_board.h"

#include "pages/route_names.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/utils/date_util.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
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

// One entry: a rail with a dot in the entry colour, then its card.
class TimelineRow : public QWidget
{
public:
    TimelineRow(int index, const DayEntry &entry, bool first, bool last, std::function<void()> onTap,
        std::function<void()> onDelete)
        : _colour(entryTypeColor(entry))
        , _first(first)
        , _last(last)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addSpacing(14);
        auto *card = new CalPainted(
            [colour = _colour](QPainter &p, const QRectF &r, const AppPalette &pal) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal.glass2Fill);
                p.drawRoundedRect(r.adjusted(0, 3, 0, -3), 10, 10);
                p.setBrush(colour);
                p.drawRoundedRect(QRectF(r.left(), r.top() + 3, 3, r.height() - 6), 1.5, 1.5);
            },
            std::move(onTap));
        card->setObjectName(QStringLiteral("cal-day-row-") + QString::number(index));
        auto *inner = new QHBoxLayout(card);
        inner->setContentsMargins(12, 9, 8, 9);
        inner->setSpacing(8);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *title = new AppText((entry.isMine ? QStringLiteral("★ ") : QString()) + entry.title, {13, 700},
            paletteRole(&AppPalette::textPrimary));
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->setMinimumWidth(20);
        lines->addWidget(title);
        QString accessible = title->text();
        if (!entry.subtitle.isEmpty()) {
            auto *sub = new AppText((entry.isMine ? QStringLiteral("我值班 · ") : QString()) + entry.subtitle,
                {11, 500}, paletteRole(&AppPalette::textSecondary));
            sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            sub->setMinimumWidth(20);
            lines->addWidget(sub);
            accessible += QStringLiteral(" ") + sub->text();
        }
        if (!entry.endText.isEmpty()) {
            auto *time = new AppText(calHm(entry.time) + QStringLiteral(" – ") + entry.endText, {11, 600},
                paletteRole(&AppPalette::textTertiary));
            time->setObjectName(QStringLiteral("cal-day-row-time-") + QString::number(index));
            lines->addWidget(time);
            accessible += QStringLiteral(" ") + time->text();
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
        if (onDelete) {
            auto *close = new CalPainted(
                [](QPainter &p, const QRectF &r, const AppPalette &pal) {
                    MaterialIcons::paint(p, QStringLiteral("close"), r, 16, pal.textTertiary);
                },
                std::move(onDelete));
            close->setObjectName(QStringLiteral("cal-day-row-delete-") + QString::number(index));
            close->setAccessibleName(QStringLiteral("删除"));
            close->setFixedSize(24, 24);
            inner->addWidget(close, 0, Qt::AlignVCenter);
        }
        card->setAccessibleName(accessible + QStringLiteral(" ") + label);
        row->addWidget(card, 1);
    }

protected:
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
    QColor _colour;
    bool _first;
    bool _last;
};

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
    _rows = new QVBoxLayout;
    _rows->setSpacing(0);
    column->addLayout(_rows);
    column->addStretch(1);
    card->setChild(body);
    outer->addWidget(card);
}

void DayViewBoard::setData(QDate day, QList<DayEntry> entries)
{
    if (_built && day == _day && calSameEntries(entries, _entries))
        return;
    _built = true;
    _day = day;
    _entries = std::move(entries);
    const QDateTime moment(day, QTime(0, 0));
    _header->setSpans({{QStringLiteral("当日安排"), {}, 800},
        {QStringLiteral("  ") + fmtDate(moment) + QStringLiteral(" · ") + QString::number(_entries.size())
                + QStringLiteral(" 项"),
            paletteRole(&AppPalette::textTertiary), 500}});
    _header->setAccessibleName(_header->text());
    _banner->setDate(day);
    calClearLayout(_rows);
    if (_entries.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("cal-day-empty"));
        empty->setAttribute(Qt::WA_TranslucentBackground);
        auto *col = new QVBoxLayout(empty);
        col->setContentsMargins(0, 18, 0, 18);
        col->setSpacing(6);
        auto *icon = new CalPainted([](QPainter &p, const QRectF &r, const AppPalette &pal) {
            MaterialIcons::paint(p, QStringLiteral("event_busy"), r, 30, pal.textTertiary);
        });
        icon->setFixedHeight(34);
        col->addWidget(icon);
        for (const auto &[text, size] :
            {std::pair {QStringLiteral("当天没有安排"), 13.0}, {QStringLiteral("长按日期格或点「+」快录"), 11.0}}) {
            auto *t = new AppText(text, {size, size > 12 ? 700 : 500}, paletteRole(&AppPalette::textTertiary));
            t->setAlignment(Qt::AlignCenter);
            col->addWidget(t);
        }
        _rows->addWidget(empty);
        return;
    }
    QPointer<DayViewBoard> self(this);
    for (int i = 0; i < _entries.size(); ++i) {
        const DayEntry entry = _entries[i];
        std::function<void()> onDelete;
        if (entry.kind != DayEntryKind::task && entry.refId != -1) {
            onDelete = [self, id = entry.refId] {
                if (self)
                    async::spawn(self->deleteSchedule(id), kTag);
            };
        }
        _rows->addWidget(new TimelineRow(
            i, entry, i == 0, i == _entries.size() - 1,
            [self, entry] {
                if (self)
                    self->open(entry);
            },
            std::move(onDelete)));
    }
}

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

QCoro::Task<> DayViewBoard::editModuleEntry(DayEntry entry)
{
    QPointer<DayViewBoard> self(this);
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    auto read = db->taskDao().getModuleItem(entry.refId);
    const std::optional<ModuleItem> item = co_await std::move(read);
    if (!item || !self)
        co_return;
    ModuleEditRequest request;
    request.module = entry.kind == DayEntryKind::duty ? WorkModule::duty : WorkModule::schedule;
    request.existing = item;
    auto shown = openModuleEditSheet(self, request);
    co_await std::move(shown);
}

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
    const std::optional<ModuleItem> item = co_await std::move(read);
    if (!item)
        co_return;
    auto removed = db->taskDao().deleteModuleItem(*item);
    co_await std::move(removed);
}
