/*
 * Builds the duty-roster widgets from the data behind dutyRosterProvider: a card for today, a
 * table of the current month, and a fold bar that shows either one summary line or both cards. The
 * three widgets share one cycle: showEvent calls bind, bind subscribes once a provider container
 * can be found, and a change of roster or clock runs rebuild, which makes fresh content and drops
 * the old. Check-ins run the other way: the today card's button opens showDutyCheckinDialog, which
 * writes to the DutyRosterStore after a confirmed answer. No card is refreshed by hand after that
 * write; the cards rely on their roster subscription.
 */
#include "pages/duty/duty_cards.h"

#include "core/logic/duty/duty_roster_store.h"
#include "core/utils/date_util.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "providers/core_providers.h"
#include "providers/duty_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"
#include "platform/ui/standard_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kRosterRoute = QStringLiteral("/duty-roster");

// Gold for texts and icons, which take a PaletteColor; painted fills and borders use goldAt
// instead.
PaletteColor gold()
{
    return fixedColor(kDutyGold);
}

// Gives a finished QColor, as the Capsule callbacks must return one. The capsule of one's own name
// uses 0.16 for the fill and 0.55 for the border, so the outline stands out from the tint.
QColor goldAt(double opacity)
{
    return withOpacity(argb(kDutyGold), opacity);
}

// The accessible name equals the shown string, while the object name is set only when a key is
// given. The label has no parent yet; the layout it is added to supplies one.
AppText *text(const QString &s, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    auto *t = new AppText(s, style, std::move(colour));
    t->setAccessibleName(s);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// A capsule around a line: fill and border painted, the text as the child.
class Capsule : public QWidget
{
public:
    // Colours come in as functions rather than values, so each paint asks for them with the
    // palette in force at that moment. Leaving border out stores an empty function, which
    // paintEvent reads as no outline.
    Capsule(QWidget *child, std::function<QColor(const AppPalette &)> fill,
        std::function<QColor(const AppPalette &)> border = {}, QMargins padding = QMargins(8, 3, 8, 3))
        : _fill(std::move(fill))
        , _border(std::move(border))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(padding);
        row->setSpacing(4);
        row->addWidget(child);
    }
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-wide pen inside the widget, where it would otherwise be
        // cut at the edges. A 22 by 22 capsule becomes a 21 by 21 rectangle with radius 10.5,
        // which is a circle.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(_border ? QPen(_border(palette), 1) : QPen(Qt::NoPen));
        p.setBrush(_fill(palette));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    std::function<QColor(const AppPalette &)> _fill;
    std::function<QColor(const AppPalette &)> _border;
};

// A text link that pushes the roster page.
QPushButton *routeLink(const QString &label, const QString &key, bool chevron)
{
    auto *b = new QPushButton;
    b->setObjectName(key);
    b->setAccessibleName(label);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    auto *t = text(label, {10.5, 700}, paletteRole(&AppPalette::primary));
    // Mouse events pass through the label to the button below it, so the whole link reacts as one.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(t);
    if (chevron)
        row->addWidget(new AppIcon(QStringLiteral("chevron_right"), 14, paletteRole(&AppPalette::primary)));
    // QPushButton computes its size from its own text and icon, both empty here, and ignores the
    // inner layout. The minimum therefore comes from the row, and only after its children have
    // been added.
    b->setMinimumSize(row->sizeHint());
    // The navigator is looked up at click time because the link has no parent while it is being
    // built. Without a navigator the click does nothing.
    QObject::connect(b, &QPushButton::clicked, b, [b] {
        if (auto *nav = ui::Navigator::of(b))
            async::spawn(nav->pushNamed(kRosterRoute), QStringLiteral("[duty]"));
    });
    return b;
}

// Shared by the today and ledger cards so that both keep the same frame.
GlassContainer *dutyCard()
{
    return new GlassContainer(GlassLevel::g2, 15, QMargins(12, 10, 12, 10), false);
}

// A missing id and an id that the config no longer knows both give a dash, so a stored duty day
// can outlive its member without an error.
QString nameOf(const DutyRosterConfig &config, const std::optional<QString> &id)
{
    if (!id)
        return QStringLiteral("—");
    const auto member = config.memberById(*id);
    return member ? member->name : QStringLiteral("—");
}

// One reading of roster and clock, taken per rebuild and used by both the today card and the
// folded bar, so name, status and button describe the same moment.
struct TodayFacts
{
    QDate today;
    DutyDayResult day;
    std::optional<DutyMember> self;
    QString name;
    bool isSelf = false;
    bool done = false;
};

// Without a bound identity isSelf and done stay false, because both test f.self before using it.
// Note that done asks about the bound member and not about whoever is on duty, so it can be true
// while isSelf is false; the today card tests isSelf before offering the button.
TodayFacts todayFacts(const DutyRosterData &roster, const QDateTime &now)
{
    TodayFacts f;
    f.today = now.date();
    f.day = resolveDutyDay(roster, f.today);
    f.self = roster.config.self();
    f.name = nameOf(roster.config, f.day.memberId);
    f.isSelf = f.self && f.day.isSelf(f.self->id);
    f.done = f.self && isCheckinDone(roster.checkins, f.today, f.self->id);
    return f;
}

// The pointer is borrowed from the notifier, so the caller uses it at once and does not delete it.
// It is null when no container is found above the widget.
DutyRosterStore *rosterStore(QWidget *context)
{
    auto *container = state::findContainer(context);
    return container ? &container->read(dutyRosterProvider.notifier()).store() : nullptr;
}

// Out of the tree at once, deleted later: the rebuild often runs inside a click on the old content.
void clearLayout(QWidget *&content)
{
    // Null content is skipped and the caller's pointer is reset through the reference, so a second
    // call does nothing. The widget is hidden first because one without a parent counts as a
    // window of its own.
    if (content) {
        content->hide();
        content->setParent(nullptr);
        content->deleteLater();
    }
    content = nullptr;
}

} // namespace

// The checks run from the most basic to the most specific: no identity, on duty today, nothing
// found ahead, then the distance to the next duty. Each return relies on the earlier cases being
// ruled out.
QString dutyStatusLine(const DutyRosterData &roster, const QDate &today)
{
    const auto self = roster.config.self();
    if (!self)
        return QStringLiteral("未绑定身份");
    if (resolveDutyDay(roster, today).isSelf(self->id))
        return QStringLiteral("今天轮到你值班");
    // Today has been handled above, so what is left is a later day. A daysAway of 3 gives "还有 3
    // 天轮到你" with the date in brackets, while 1 falls through to the last line and reads as
    // tomorrow.
    const auto next = nextSelfDuty(roster, today);
    if (!next)
        return QStringLiteral("近期未排到你");
    if (next->daysAway > 1)
        return QStringLiteral("还有 %1 天轮到你（%2）").arg(next->daysAway).arg(fmtMd(QDateTime(next->date, QTime(0, 0))));
    return QStringLiteral("明天轮到你值班");
}

// One dialog serves both directions: it reads the roster, decides between confirming and undoing,
// waits for the answer and only then touches the store. The day and the member id are taken by
// value because the coroutine goes on after the caller's own variables are gone.
QCoro::Task<> showDutyCheckinDialog(QWidget *context, QDate day, QString memberId)
{
    // The widget may be destroyed while the dialog is open, for instance when the fold bar
    // rebuilds and replaces its today card. The guarded pointer then turns null and the answer is
    // dropped.
    QPointer<QWidget> ctx(context);
    auto *container = state::findContainer(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!container || !dialogs)
        co_return;
    // The texts are fixed when the dialog opens.
    const DutyRosterData roster = container->read(dutyRosterProvider);
    const auto member = roster.config.memberById(memberId);
    // An unknown member gives an empty name here, not the dash that nameOf returns, and is not
    // treated as a leader.
    const QString name = member ? member->name : QString();
    const bool leader = member && member->leaderOnly;
    const bool done = isCheckinDone(roster.checkins, day, memberId);
    // The count covers the whole month of the given day: for 10 February 2024 it runs from the 1st
    // to 1 March minus one day, the 29th. It is taken before any change, so it does not include
    // the check-in now being confirmed.
    const QDate first(day.year(), day.month(), 1);
    const int count = memberCheckinCount(roster.checkins, memberId, first, first.addMonths(1).addDays(-1));
    const QString title = done ? QStringLiteral("撤销值班打卡") : QStringLiteral("确认值班打卡");
    const QString dayText = fmtDate(QDateTime(day, QTime(0, 0)));
    QString body;
    if (done)
        body = QStringLiteral("撤销 ") + name + QStringLiteral(" ") + dayText + QStringLiteral(" 的值班打卡？");
    else
        body = dayText + QStringLiteral("，") + name
            + (leader ? QStringLiteral("（带班领导，仅记录到岗）") : QStringLiteral("确认本人到岗值班？"));
    const QString countLine = QStringLiteral("本月已确认值班 %1 次（与日历打卡标记同口径）").arg(count);
    const QString confirmKey = done ? QStringLiteral("duty-checkin-confirm-undo") : QStringLiteral("duty-checkin-confirm-do");
    const QString confirmText = done ? QStringLiteral("撤销") : QStringLiteral("我值了");

    ui::DialogOptions options;
    options.maxWidth = 360;
    // The builder captures copies of the finished texts, so the card depends on neither the roster
    // nor later changes to it.
    auto shown = dialogs->showDialog(QStringLiteral("duty-checkin-dialog"), [=] {
        auto *card = new ui::ModalCard(ui::DialogTheme {});
        card->setObjectName(QStringLiteral("duty-checkin-card"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(22, 20, 22, 16);
        column->setSpacing(8);
        column->addWidget(text(title, {15, 700}, paletteRole(&AppPalette::textPrimary), QStringLiteral("duty-checkin-title")));
        auto *bodyText = text(body, {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textPrimary), QStringLiteral("duty-checkin-body"));
        bodyText->setOverflow(AppText::Overflow::Wrap);
        column->addWidget(bodyText);
        column->addSpacing(6);
        auto *countText = text(countLine, {11, 400}, paletteRole(&AppPalette::textSecondary), QStringLiteral("duty-checkin-count"));
        countText->setOverflow(AppText::Overflow::Wrap);
        column->addWidget(countText);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("duty-checkin-cancel"));
        cancel->setFlat(true);
        auto *ok = new QPushButton(confirmText);
        ok->setObjectName(confirmKey);
        ok->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        // The flag passed on closing is the route's result, which the code after the wait tests as
        // a bool.
        QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::closeEnclosingRoute(card, false); });
        QObject::connect(ok, &QPushButton::clicked, card, [card] { ui::closeEnclosingRoute(card, true); });
        return card;
    }, options);
    const QVariant answer = co_await std::move(shown);
    // Leaving the dialog without pressing a button need not yield a bool at all, so the type is
    // tested before the value; toBool alone would also convert other types. Whatever is not an
    // explicit true changes nothing.
    if (!ctx || answer.typeId() != QMetaType::Bool || !answer.toBool())
        co_return;
    // Looked up again after the wait instead of being kept across it. If it cannot be found,
    // nothing is recorded and no toast claims otherwise.
    DutyRosterStore *store = rosterStore(ctx);
    if (!store)
        co_return;
    // The store commits at once and writes the roster behind; nothing here waits for the disk.
    if (done) {
        // The branch follows the state read at opening, so the action is the one named in the
        // dialog's text even if the roster changed in the meantime.
        store->undoCheckin(day, memberId);
        AppToast::show(ctx, QStringLiteral("已撤销打卡"), {QStringLiteral("replay")});
    } else {
        store->checkin(day, memberId);
        AppToast::show(ctx, QStringLiteral("已记录：") + name + QStringLiteral(" 值班打卡"),
            {QStringLiteral("check_circle_outline")});
    }
}

// ---- today card ---------------------------------------------------------------------------------

DutyTodayCard::DutyTodayCard(QWidget *parent)
    : QWidget(parent)
{
    // Only the frame is made here. The content needs the roster, which cannot be reached before
    // the card sits in a widget tree, so it is left to rebuild.
    setObjectName(QStringLiteral("duty-today-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 9);
    _card = dutyCard();
    outer->addWidget(_card);
}

// Binding waits for the first show because the container is searched for from this widget upwards,
// and a freshly made card may have no parent yet.
void DutyTodayCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

// _bound is set only once a container exists, so a failed try is repeated at the next show and a
// successful one never subscribes twice. The clock is followed as well as the roster because the
// date of "today" comes from it.
void DutyTodayCard::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(dutyRosterProvider, [this](const DutyRosterData &) { rebuild(); });
    _consumer.listen(nowProvider, [this](const QDateTime &) { rebuild(); });
}

// The new content is assembled in full on a detached widget and swapped in at the end. An empty
// roster gives one row with a link to the set-up page; otherwise there is a head line, the row
// with name, status and button, and the day's note if it has one.
void DutyTodayCard::rebuild()
{
    const DutyRosterData roster = _consumer.read(dutyRosterProvider);
    const TodayFacts f = todayFacts(roster, _consumer.read(nowProvider));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (roster.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new AppIcon(QStringLiteral("shield"), 16, paletteRole(&AppPalette::textTertiary)));
        row->addWidget(text(QStringLiteral("值班排班未配置"), {11.5, 600}, paletteRole(&AppPalette::textSecondary)), 1);
        row->addWidget(routeLink(QStringLiteral("去设置"), QStringLiteral("duty-today-setup"), false));
        column->addLayout(row);
    } else {
        auto *head = new QHBoxLayout;
        head->setSpacing(5);
        head->addWidget(new AppIcon(QStringLiteral("shield"), 14, gold()));
        head->addWidget(text(QStringLiteral("今日值班"), {12, 800}, paletteRole(&AppPalette::textPrimary)));
        // The chip marks days that depart from the plan, so a plain plan day shows none.
        if (f.day.origin != DutyDayOrigin::plan) {
            auto *chip = new Capsule(text(dutyDayOriginLabel(f.day.origin), {8.5, 700}, paletteRole(&AppPalette::primary)),
                [](const AppPalette &p) { return withOpacity(p.primary, 0.10); }, {}, QMargins(6, 1, 6, 1));
            chip->setObjectName(QStringLiteral("duty-today-origin"));
            chip->setAccessibleName(dutyDayOriginLabel(f.day.origin));
            head->addWidget(chip);
        }
        head->addStretch(1);
        head->addWidget(routeLink(QStringLiteral("值班管理"), QStringLiteral("duty-today-manage"), true));
        column->addLayout(head);
        column->addSpacing(7);

        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Your own day gets the "我 · " prefix and gold colours. With nobody assigned, f.name is
        // already the dash, so the capsule is never blank.
        const QString capsuleText = f.isSelf ? QStringLiteral("我 · ") + f.name : f.name;
        auto *nameText = text(capsuleText, {13, 800}, f.isSelf ? gold() : paletteRole(&AppPalette::textPrimary),
            QStringLiteral("duty-today-name"));
        auto *capsule = f.isSelf ? new Capsule(nameText, [](const AppPalette &) { return goldAt(0.16); },
                                       [](const AppPalette &) { return goldAt(0.55); })
                                 : new Capsule(nameText, [](const AppPalette &p) { return withOpacity(p.surface, 0.6); });
        row->addWidget(capsule);
        auto *status = text(dutyStatusLine(roster, f.today), {11.5, 600},
            f.isSelf ? gold() : paletteRole(&AppPalette::textSecondary), QStringLiteral("duty-today-status"));
        status->setOverflow(AppText::Overflow::Ellipsis);
        row->addWidget(status, 1);
        // Only the person on duty gets the button. isSelf already implies a bound member, and that
        // member's id is dereferenced for the click handler below.
        if (f.self && f.isSelf) {
            auto *button = new QPushButton;
            button->setObjectName(f.done ? QStringLiteral("duty-checkin-undo") : QStringLiteral("duty-checkin-do"));
            button->setAccessibleName(f.done ? QStringLiteral("撤销") : QStringLiteral("我值了"));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            auto *inner = new QWidget;
            auto *innerRow = new QHBoxLayout(inner);
            innerRow->setContentsMargins(0, 0, 0, 0);
            innerRow->setSpacing(3);
            const PaletteColor colour = f.done ? paletteRole(&AppPalette::textSecondary) : gold();
            innerRow->addWidget(new AppIcon(f.done ? QStringLiteral("replay") : QStringLiteral("check_circle_outline"), 13, colour));
            innerRow->addWidget(text(f.done ? QStringLiteral("撤销") : QStringLiteral("我值了"), {10.5, 800}, colour));
            auto *pill = f.done ? new Capsule(inner, [](const AppPalette &p) { return p.surface; })
                                : new Capsule(inner, [](const AppPalette &) { return goldAt(0.18); },
                                      [](const AppPalette &) { return goldAt(0.50); });
            // The pill would otherwise lie over the button and take its clicks.
            pill->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *buttonRow = new QHBoxLayout(button);
            buttonRow->setContentsMargins(0, 0, 0, 0);
            buttonRow->addWidget(pill);
            button->setMinimumSize(pill->sizeHint());
            // Copied because f ends with this rebuild. The dialog thus receives the day and the
            // member the button was drawn for.
            const QDate today = f.today;
            const QString selfId = f.self->id;
            connect(button, &QPushButton::clicked, this, [this, today, selfId] {
                // The card is passed as the context, not the button: a rebuild during the dialog
                // removes the button, and the dialog would then drop the answer.
                async::spawn(showDutyCheckinDialog(this, today, selfId), QStringLiteral("[duty]"));
            });
            row->addWidget(button);
        }
        column->addLayout(row);
        if (!f.day.note.isEmpty()) {
            column->addSpacing(5);
            auto *note = text(f.day.note, {9.5, 400}, paletteRole(&AppPalette::textTertiary), QStringLiteral("duty-today-note"));
            note->setOverflow(AppText::Overflow::Ellipsis);
            column->addWidget(note);
        }
    }
    // The old content must go before _content is reassigned, or clearLayout would remove the new
    // one. _content is kept for the next rebuild to find.
    clearLayout(_content);
    _content = content;
    _card->setChild(content);
}

// ---- ledger card --------------------------------------------------------------------------------

DutyLedgerCard::DutyLedgerCard(bool embedded, QWidget *parent)
    : QWidget(parent)
    , _embedded(embedded)
{
    // An embedded card carries a toggle and shows its table only when expanded; a standalone one
    // has no toggle and always shows the table.
    setObjectName(QStringLiteral("duty-ledger-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = dutyCard();
    outer->addWidget(_card);
}

void DutyLedgerCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void DutyLedgerCard::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(dutyRosterProvider, [this](const DutyRosterData &) { rebuild(); });
    _consumer.listen(nowProvider, [this](const QDateTime &) { rebuild(); });
}

void DutyLedgerCard::rebuild()
{
    const DutyRosterData roster = _consumer.read(dutyRosterProvider);
    const QDate today = _consumer.read(nowProvider).date();
    // No roster, no ledger: the card takes no room at all.
    _card->setVisible(!roster.isEmpty());
    // The previous content stays in place under the hidden card until a later roster with entries
    // replaces it.
    if (roster.isEmpty())
        return;
    // Rows start from the first of the clock's current month, so the first rebuild after a month's
    // end moves on to the new one.
    const QList<DutyLedgerRow> rows = monthLedger(roster, QDate(today.year(), today.month(), 1));
    int due = 0;
    int done = 0;
    // A day is due when the resolved result names a member, and done when that same member has
    // checked in on it; a check-in by someone else does not count. done can therefore not exceed
    // due: 28 assigned days with 20 of them checked in read "应值 28 天 · 实值 20 天".
    for (const DutyLedgerRow &r : rows) {
        if (r.result.memberId)
            ++due;
        if (r.result.memberId && isCheckinDone(r.checkins, r.date, *r.result.memberId))
            ++done;
    }
    const QString selfId = roster.config.selfId;
    QString summary = QStringLiteral("应值 %1 天 · 实值 %2 天").arg(due).arg(done);
    // The own count needs a bound id and spans the first to the last listed day. Testing rows also
    // guards first() and last(), which require a non-empty list.
    if (!selfId.isEmpty() && !rows.isEmpty())
        summary = QStringLiteral("应值 %1 天 · 实值 %2 天 · 我已值 %3 次")
                      .arg(due)
                      .arg(done)
                      .arg(memberCheckinCount(roster.checkins, selfId, rows.first().date, rows.last().date));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(5);
    head->addWidget(new AppIcon(QStringLiteral("fact_check"), 14, paletteRole(&AppPalette::textSecondary)));
    head->addWidget(text(QString::number(today.month()) + QStringLiteral(" 月值班台账"), {12, 800},
        paletteRole(&AppPalette::textPrimary), QStringLiteral("duty-ledger-title")));
    head->addSpacing(3);
    auto *summaryText = text(summary, {9.5, 400}, paletteRole(&AppPalette::textTertiary), QStringLiteral("duty-ledger-summary"));
    summaryText->setOverflow(AppText::Overflow::Ellipsis);
    head->addWidget(summaryText, 1);
    if (_embedded) {
        auto *toggle = new QPushButton;
        toggle->setObjectName(QStringLiteral("duty-ledger-toggle"));
        // Text and icon name what the next click will do, not the present state.
        toggle->setAccessibleName(_expanded ? QStringLiteral("收起台账") : QStringLiteral("展开台账"));
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFixedSize(22, 22);
        auto *icon = new AppIcon(_expanded ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"), 16,
            paletteRole(&AppPalette::textSecondary), toggle);
        // Centres the 16-wide icon in the 22-wide button: (22 - 16) / 2 = 3. No layout manages it,
        // so a change of either size needs a new offset.
        icon->move(3, 3);
        // _expanded lives in the card and so survives the rebuild, which replaces this very toggle
        // while its click is still being handled.
        connect(toggle, &QPushButton::clicked, this, [this] {
            _expanded = !_expanded;
            rebuild();
        });
        head->addWidget(toggle);
    }
    column->addLayout(head);

    if (_expanded || !_embedded) {
        column->addSpacing(6);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(5);
        // The three outer columns reserve 68 + 52 + 34 = 154, and column 2, with the actual name
        // and the leaders, takes the remaining width.
        grid->setColumnMinimumWidth(0, 68);
        grid->setColumnMinimumWidth(1, 52);
        grid->setColumnStretch(2, 1);
        grid->setColumnMinimumWidth(3, 34);
        const TextStyleSpec headStyle {9.5, 700};
        grid->addWidget(text(QStringLiteral("日期"), headStyle, paletteRole(&AppPalette::textTertiary)), 0, 0);
        grid->addWidget(text(QStringLiteral("应值"), headStyle, paletteRole(&AppPalette::textTertiary)), 0, 1);
        grid->addWidget(text(QStringLiteral("实值"), headStyle, paletteRole(&AppPalette::textTertiary)), 0, 2);
        grid->addWidget(text(QStringLiteral("状态"), headStyle, paletteRole(&AppPalette::textTertiary)), 0, 3, Qt::AlignRight);
        // Grid row 0 holds the headings, so the days start at 1.
        int r = 1;
        for (const DutyLedgerRow &row : rows) {
            // The day of the month is enough to keep these names distinct because the ledger
            // covers a single month.
            const QString key = QStringLiteral("duty-ledger-row-") + QString::number(row.date.day());
            const bool isToday = row.date == today;
            // Drops the first character of the weekday name to save room, so a name like 周三 shows
            // as 三.
            const QString weekday = weekdayCn(QDateTime(row.date, QTime(0, 0))).mid(1);
            auto *date = text(fmtMd(QDateTime(row.date, QTime(0, 0))) + QStringLiteral(" ") + weekday,
                {10, isToday ? 800 : 500}, isToday ? paletteRole(&AppPalette::primary) : paletteRole(&AppPalette::textSecondary));
            date->setObjectName(key);
            grid->addWidget(date, r, 0);
            // This column shows the original plan, the next one the member who results after
            // changes to that plan.
            auto *planned = text(nameOf(roster.config, row.plannedId), {10, 400}, paletteRole(&AppPalette::textSecondary),
                key + QStringLiteral("-planned"));
            planned->setOverflow(AppText::Overflow::Ellipsis);
            grid->addWidget(planned, r, 1);
            auto *actualCell = new QWidget;
            auto *actualRow = new QHBoxLayout(actualCell);
            actualRow->setContentsMargins(0, 0, 0, 0);
            actualRow->setSpacing(4);
            // The check-in decides only the suffix and the shade; the name shown is that of the
            // resolved member in either case.
            const bool checked = row.actualId().has_value();
            const bool mine = row.result.isSelf(selfId);
            const QString actualName
                = nameOf(roster.config, row.result.memberId) + (checked ? QString() : QStringLiteral("（未打卡）"));
            // Your own days stay gold and bold whether checked in or not. For others the primary
            // text colour means checked in and the tertiary one not yet.
            auto *actual = text(actualName, {10, mine ? 800 : 600},
                mine ? gold() : (checked ? paletteRole(&AppPalette::textPrimary) : paletteRole(&AppPalette::textTertiary)),
                key + QStringLiteral("-actual"));
            actual->setOverflow(AppText::Overflow::Ellipsis);
            actualRow->addWidget(actual);
            // Leaders' check-ins are listed apart in a capsule, joined as in "带班·甲、乙", and do not
            // alter the name beside it.
            const QStringList leaders = row.leaderCheckins();
            if (!leaders.isEmpty()) {
                QStringList names;
                for (const QString &id : leaders)
                    names << nameOf(roster.config, id);
                auto *leader = new Capsule(text(QStringLiteral("带班·") + names.join(QStringLiteral("、")), {8, 700},
                                               paletteRole(&AppPalette::primary), key + QStringLiteral("-leaders")),
                    [](const AppPalette &p) { return withOpacity(p.primary, 0.10); }, {}, QMargins(5, 1, 5, 1));
                actualRow->addWidget(leader);
            }
            actualRow->addStretch(1);
            grid->addWidget(actualCell, r, 2);
            // Marks a day whose member differs from the plan: A planned and B resolved shows the
            // origin label, A and A a dash. A day without a member also gets the dash, since there
            // is nobody who took it over.
            const bool changed = row.result.memberId && row.result.memberId != row.plannedId;
            auto *status = text(changed ? dutyDayOriginLabel(row.result.origin) : QStringLiteral("—"), {8, 700},
                changed ? paletteRole(&AppPalette::primary) : paletteRole(&AppPalette::textTertiary),
                key + QStringLiteral("-status"));
            grid->addWidget(status, r, 3, Qt::AlignRight);
            ++r;
        }
        column->addLayout(grid);
    }
    clearLayout(_content);
    _content = content;
    _card->setChild(content);
}

// ---- fold bar -----------------------------------------------------------------------------------

DutyFoldBar::DutyFoldBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-duty-bar"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

void DutyFoldBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The duty switch lives in the settings, which cover this bar while it changes: back on
    // screen, an empty roster's bar follows the switch.
    if (_bound && _consumer.read(dutyRosterProvider).isEmpty() && dutySwitchedOn() != _dutyOn)
        rebuild();
    // On the first show _bound is still false, so the check above is skipped and the subscriptions
    // are made here; on later shows this returns at once.
    bind();
}

// A missing preferences store and a key that was never set both count as off.
bool DutyFoldBar::dutySwitchedOn()
{
    plugins::PreferencesStore *prefs = _consumer.read(prefsProvider);
    return prefs && prefs->getBool(QStringLiteral("calendar_duty_enabled")).value_or(false);
}

// The duty switch is not among the subscriptions, which is why showEvent compares it again.
void DutyFoldBar::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(dutyRosterProvider, [this](const DutyRosterData &) { rebuild(); });
    _consumer.listen(nowProvider, [this](const QDateTime &) { rebuild(); });
}

// Chooses between three states: nothing or a set-up card for an empty roster, the one-line bar
// when folded, and the stacked cards with a collapse bar when expanded.
void DutyFoldBar::rebuild()
{
    const DutyRosterData roster = _consumer.read(dutyRosterProvider);
    // Unlike in the two cards, the old content goes first, because with an empty roster and duty
    // off the method returns without putting anything in its place.
    clearLayout(_content);
    _content = nullptr;
    // Remembered so that the next showEvent can tell whether the switch has moved since this
    // rebuild.
    _dutyOn = dutySwitchedOn();
    if (roster.isEmpty()) {
        // With duty switched on, an empty roster still needs a way to set it up: the today card's
        // empty row with its "去设置". With duty off the bar stays out of the way.
        if (_dutyOn) {
            _content = new DutyTodayCard;
            _column->addWidget(_content);
        }
        return;
    }
    const TodayFacts f = todayFacts(roster, _consumer.read(nowProvider));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_expanded) {
        auto *bar = new GlassContainer(GlassLevel::g2, 13, QMargins(11, 8, 11, 8), false);
        bar->setObjectName(QStringLiteral("home-duty-toggle"));
        bar->setAccessibleName(QStringLiteral("今日值班 · ") + f.name);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The fill runs at paint time, after f is gone, so the flag is captured by value. Padding
        // and icon need 4 + 13 + 4 = 21, which fits the fixed size of 22 set below.
        auto *square = new Capsule(new AppIcon(QStringLiteral("shield"), 13, f.isSelf ? gold() : paletteRole(&AppPalette::warning)),
            [self = f.isSelf](const AppPalette &p) { return withOpacity(self ? argb(kDutyGold) : p.warning, 0.14); }, {},
            QMargins(4, 4, 4, 4));
        square->setFixedSize(22, 22);
        row->addWidget(square);
        auto *title = text(QStringLiteral("今日值班 · ") + f.name, {11.5, 600}, paletteRole(&AppPalette::textPrimary),
            QStringLiteral("home-duty-title"));
        title->setOverflow(AppText::Overflow::Ellipsis);
        row->addWidget(title);
        auto *status = text(dutyStatusLine(roster, f.today), {10.5, f.isSelf ? 700 : 500},
            f.isSelf ? gold() : paletteRole(&AppPalette::textTertiary), QStringLiteral("home-duty-status"));
        status->setOverflow(AppText::Overflow::Ellipsis);
        row->addWidget(status, 1);
        row->addWidget(new AppIcon(QStringLiteral("expand_more"), 15, paletteRole(&AppPalette::textSecondary)));
        bar->setChild(inner);
        // The rebuild takes this bar out of the tree while its own tap handler is still running.
        // clearLayout only schedules the deletion, so the bar lasts until the handler has
        // returned.
        bar->setOnTap([this] {
            _expanded = true;
            rebuild();
        });
        column->addWidget(bar);
    } else {
        // Both cards subscribe for themselves when shown, so no roster is handed over. The true
        // makes the ledger embedded, which gives it the toggle.
        column->addWidget(new DutyTodayCard);
        column->addWidget(new DutyLedgerCard(true));
        column->addSpacing(6);
        auto *collapse = new GlassContainer(GlassLevel::g2, 13, QMargins(11, 6, 11, 6), false);
        collapse->setObjectName(QStringLiteral("home-duty-collapse"));
        collapse->setAccessibleName(QStringLiteral("收起值班卡"));
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(3);
        row->addStretch(1);
        row->addWidget(text(QStringLiteral("收起值班卡"), {10.5, 400}, paletteRole(&AppPalette::textSecondary)));
        row->addWidget(new AppIcon(QStringLiteral("keyboard_arrow_up"), 14, paletteRole(&AppPalette::textSecondary)));
        row->addStretch(1);
        collapse->setChild(inner);
        collapse->setOnTap([this] {
            _expanded = false;
            rebuild();
        });
        column->addWidget(collapse);
    }
    // Clearing the old content's parent also took it out of _column, so the layout again holds
    // just this one widget, which addWidget makes a child of the bar.
    _content = content;
    _column->addWidget(content);
}
