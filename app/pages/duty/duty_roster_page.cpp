/*
 * Shows and edits the duty roster as five stacked sections: members, anchor day, absences, swaps
 * and a preview of the coming days. The sections are built afresh from one DutyRosterData value
 * and keep no roster state of their own. A control writes to the DutyRosterStore, and the page
 * changes when dutyRosterProvider reports the new roster; a new value of nowProvider rebuilds it
 * as well. Nothing is watched before the first show, since the provider container has to be found
 * from the widget's place in the tree. Edits that need input run as coroutines, which check that
 * the page still exists after waiting for a dialog.
 */
#include "pages/duty/duty_roster_page.h"

#include "core/logic/calendar/day_key.h"
#include "core/logic/duty/duty_roster_store.h"
#include "core/logic/duty/duty_rotation.h"
#include "core/utils/date_util.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/duty/duty_cards.h"
#include "pages/duty/duty_roster_widgets.h"
#include "providers/duty_providers.h"
#include "providers/task_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace dutyui;

namespace {

// Handed to each async::spawn below, so the page's background work shares one label.
const QString kTag = QStringLiteral("[duty]");
// Distance in pixels from the top of one member row to the top of the next. A row is 4 less in
// height, so rows of 42 stand 4 apart. Placing, dragging and dropping all count in this step and
// have to use the same value.
constexpr int kRowStep = 46;

// Gives a dash both for an absent id and for an id the list doesn't hold, so a record whose member
// can't be found still gets a readable row.
QString nameOr(const DutyRosterConfig &config, const std::optional<QString> &id)
{
    if (!id)
        return QStringLiteral("—");
    const auto m = config.memberById(*id);
    return m ? m->name : QStringLiteral("—");
}

// Goes through the async clock and not QDate::currentDate(), so a replaced clock also moves the
// sheets' default days and the fallback in clampDay.
QDate today()
{
    return async::Clock::current().now().date();
}

// A day kept inside what the pickers allow, so a stored anchor of 2019 still opens a picker.
QDate clampDay(const QDate &day, const QDate &first, const QDate &last)
{
    // An invalid day becomes today first and is then clamped too. With a range of 1 to 31 March,
    // 10 April gives 31 March, and an invalid day on 5 March gives 5 March. first must not be
    // later than last, as std::clamp requires. Its result may refer to the temporary from today(),
    // which is fine because it is copied out before the statement ends.
    return std::clamp(day.isValid() ? day : today(), first, last);
}

// Empty means that no day was chosen, be it that no dialog service was found or that the picker
// returned none; callers then leave their value as it was. The text and days are taken by value
// because the coroutine frame must own them while the picker is open. context is used only before
// the wait.
QCoro::Task<std::optional<QDate>> askDay(QWidget *context, QString help, QDate initial, QDate first, QDate last)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    ui::DatePickRequest r;
    r.title = help;
    r.minimum = first;
    r.maximum = last;
    r.initial = clampDay(initial, first, last);
    auto picked = dialogs->pickDate(r);
    co_return co_await std::move(picked);
}

// The frosted card of an add sheet, g3, radius 24, with the top highlight.
GlassContainer *sheetCard(QWidget *content)
{
    auto *card = new GlassContainer(GlassLevel::g3, 24, QMargins(18, 16, 18, 18), true);
    card->setChild(content);
    return card;
}

// Returned without a parent; the layout the caller adds it to takes it over. key becomes the
// object name by which the button can be found.
QPushButton *filledButton(const QString &text, const QString &key)
{
    auto *b = new QPushButton(text);
    b->setObjectName(key);
    b->setDefault(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    return b;
}

void toastInfo(QWidget *context, const QString &text)
{
    AppToast::show(context, text, {QStringLiteral("info_outline")});
}

// One member row; the grip drags the row within its list at once.
class MemberRow : public QWidget
{
public:
    // dy is the whole distance since the press, not the step since the last move. The handler must
    // therefore add it to the row's starting place and not to its present y.
    std::function<void(MemberRow *, int dy)> onDrag;
    // Called once when a drag ends. It passes no position, so the handler reads the landing place
    // from the row's own y.
    std::function<void(MemberRow *)> onDrop;
    // The row's place in the list when it was built. It stays the same through a drag, which makes
    // it the fixed start for onDrag and the "from" of a reorder.
    int index = 0;

    MemberRow(QWidget *parent)
        : QWidget(parent)
    {
        setAutoFillBackground(false);
    }
    // Set by membersSection after construction. Until then no watched object matches it and the
    // filter lets events through.
    QWidget *grip = nullptr;

protected:
    // Turns press, move and release on the grip into a drag of the whole row. The filter sits on
    // the grip alone, so a press on the name or the buttons can't start a drag. Mouse events it
    // handles are swallowed, the others go on to the grip.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != grip)
            return false;
        auto *e = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Global coordinates, because the grip travels with the row: a local y would shift
            // with each move and make the row jitter. Pressed at 300 with the pointer now at 350,
            // dy is 50 however far the row has already gone.
            _pressY = e->globalPosition().y();
            _dragging = true;
            // Siblings created later are painted on top, so without this a row dragged downwards
            // would slide beneath its neighbours.
            raise();
            return true;
        case QEvent::MouseMove:
            if (_dragging && onDrag)
                onDrag(this, static_cast<int>(e->globalPosition().y() - _pressY));
            return true;
        case QEvent::MouseButtonRelease:
            // A release with no press before it drops nothing. The flag is cleared before the
            // callback, so the drag is over by the time the handler runs.
            if (_dragging) {
                _dragging = false;
                if (onDrop)
                    onDrop(this);
            }
            return true;
        default:
            return false;
        }
    }

private:
    double _pressY = 0;
    bool _dragging = false;
};

} // namespace

// Builds the lasting frame: background, top bar, scroll area and an empty column. The sections
// come later through rebuild, which swaps just the content inside that column and leaves the
// scroll area in place.
DutyRosterPage::DutyRosterPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("duty-roster-page"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CompactTopBarOptions bar;
    bar.title = QStringLiteral("值班排班");
    bar.subtitle = QStringLiteral("名单循环 · 特殊期 · 换班 · 14 天预览");
    // The navigator is looked up at the press, when the page is in the tree. If there is no
    // navigator or nothing to go back to, the press does nothing.
    bar.onBack = [this] {
        if (auto *nav = ui::Navigator::of(this); nav && nav->canPop())
            nav->pop();
    };
    column->addWidget(new CompactTopBar(bar));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("duty-roster-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the holder follow the viewport's width; the list inside then takes what it may of it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setMaximumWidth(760);
    _sections = new QVBoxLayout(list);
    _sections->setContentsMargins(16, 8, 16, 24);
    _sections->setSpacing(12);
    // The list is capped at 760, so a holder around it takes up the spare width. In a viewport of
    // 1000 the list gets 760 and stands in the middle with 120 on either side.
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(list);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppPageBackground(body));
}

// The tree above the page is not there yet in the constructor, so binding waits for a show.
void DutyRosterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void DutyRosterPage::bind()
{
    // A page can be shown many times, and a second subscription would rebuild it twice for each
    // change. When no container is found the flag stays false, so the next show tries again.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(dutyRosterProvider, [this](const DutyRosterData &roster) { rebuild(roster); });
    // Time matters because the preview starts at the current day. The callback brings only the
    // time, so the roster is read again for the rebuild.
    _consumer.listen(nowProvider, [this](const QDateTime &) { rebuild(_consumer.read(dutyRosterProvider)); });
}

// Fetched through the notifier at each use and not kept. It needs the container that bind looks
// for, which holds for the controls below because rebuild is first reached from bind's callbacks.
DutyRosterStore &DutyRosterPage::store()
{
    return _consumer.container().read(dutyRosterProvider.notifier()).store();
}

// Replaces the whole content for any change, so no section has to work out what differs. The new
// tree is complete before the old one is taken out, and the old one leaves before the new one
// enters: both use the same object names, and a lookup under the page should not meet two of them.
void DutyRosterPage::rebuild(const DutyRosterData &roster)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(membersSection(roster));
    column->addWidget(anchorSection(roster));
    column->addWidget(absenceSection(roster));
    column->addWidget(swapSection(roster));
    column->addWidget(previewSection(roster));
    // Keeps the sections at the top when they are shorter than the viewport.
    column->addStretch(1);
    // Out of the tree at once, deleted later: the change usually comes from a control inside it.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = content;
    _sections->addWidget(content);
}

// ---- members ------------------------------------------------------------------------------------

QWidget *DutyRosterPage::membersSection(const DutyRosterData &roster)
{
    // Works in two passes: first each row with its controls, then the sizing and drag handlers,
    // which need the full set of rows. Most controls write to the store at once; renaming and
    // removing go through a dialog first.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *add = dutyui::addAction(QStringLiteral(" 加人"), QStringLiteral("duty-add-member"), true);
    connect(add, &QPushButton::clicked, this, [this] { async::spawn(openAddMemberSheet(), kTag); });
    column->addWidget(sectionTitle(QStringLiteral("轮班名单"), QStringLiteral("长按拖拽调整顺序（顺序即轮班顺序）"), add));
    const QList<DutyMember> &members = roster.config.members;
    // The early return also guarantees at least one row below. The drag limits use count - 1 as an
    // upper bound, and std::clamp may not be given one under zero.
    if (members.isEmpty()) {
        column->addWidget(label(QStringLiteral("名单为空——先加入值班人员"), {12, 400}, paletteRole(&AppPalette::textSecondary),
                              QStringLiteral("duty-members-empty")),
            0, Qt::AlignHCenter);
        return sectionCard(body);
    }
    // Rows are placed by hand so that a dragged row can float over the others.
    auto *list = new QWidget;
    // With no layout in the list there is nothing to work out its height from, so it is set here:
    // five members need 230.
    list->setFixedHeight(static_cast<int>(members.size()) * kRowStep);
    const QString selfId = roster.config.selfId;
    // Changes only the wording of the bind button: "设为我" (set as me) when someone is bound
    // already, "是我" (that's me) when nobody is.
    const bool anyBound = !selfId.isEmpty();
    QList<MemberRow *> rows;
    for (int i = 0; i < members.size(); ++i) {
        const DutyMember m = members[i];
        auto *row = new MemberRow(list);
        row->setObjectName(QStringLiteral("duty-member-") + m.id);
        row->setAccessibleName(m.name);
        row->index = i;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto *grip = new AppIcon(QStringLiteral("drag_indicator"), 18, paletteRole(&AppPalette::textTertiary));
        // The grip must receive the mouse itself for the filter to see a drag. The name label
        // further down is set the other way round.
        grip->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        grip->setObjectName(QStringLiteral("duty-member-grip-") + m.id);
        grip->setAccessibleName(QStringLiteral("拖动调整顺序"));
        grip->setCursor(Qt::OpenHandCursor);
        // Both lines are needed: the filter brings the grip's events to the row, and the row
        // compares their source with its grip pointer.
        grip->installEventFilter(row);
        row->grip = grip;
        h->addWidget(grip);
        auto *nameArea = new QPushButton;
        nameArea->setObjectName(QStringLiteral("duty-member-rename-") + m.id);
        nameArea->setAccessibleName(m.name);
        nameArea->setFlat(true);
        nameArea->setCursor(Qt::PointingHandCursor);
        auto *nameRow = new QHBoxLayout(nameArea);
        nameRow->setContentsMargins(0, 0, 0, 0);
        nameRow->setSpacing(6);
        auto *name = label(m.name, {13.5, 700},
            m.leaderOnly ? paletteRole(&AppPalette::textSecondary) : paletteRole(&AppPalette::textPrimary),
            QStringLiteral("duty-member-name-") + m.id);
        name->setOverflow(AppText::Overflow::Ellipsis);
        // The label lies on top of the button, so it lets the mouse through and a click on the
        // name reaches nameArea.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        nameRow->addWidget(name);
        if (m.leaderOnly)
            nameRow->addWidget(badge(QStringLiteral("带班"), paletteRole(&AppPalette::primary), 0.1,
                QStringLiteral("duty-member-leader-badge-") + m.id));
        if (m.id == selfId)
            nameRow->addWidget(
                badge(QStringLiteral("我"), fixedColor(kDutyGold), 0.16, QStringLiteral("duty-member-self-badge-") + m.id));
        nameRow->addStretch(1);
        connect(nameArea, &QPushButton::clicked, this, [this, m] { async::spawn(rename(m), kTag); });
        h->addWidget(nameArea, 1);
        // The user's own row offers unbinding in place of binding. It passes an empty id, which is
        // the value the isEmpty test above reads as nobody bound.
        if (m.id == selfId) {
            auto *unset = closeMark(QStringLiteral("duty-unset-self-") + m.id, QStringLiteral("解除绑定"));
            connect(unset, &QPushButton::clicked, this, [this] { store().setSelf(QString()); });
            h->addWidget(unset);
        } else {
            const QString text = anyBound ? QStringLiteral("设为我") : QStringLiteral("是我");
            auto *set = new QPushButton;
            set->setObjectName(QStringLiteral("duty-set-self-") + m.id);
            set->setAccessibleName(text);
            set->setFlat(true);
            set->setCursor(Qt::PointingHandCursor);
            auto *setRow = new QHBoxLayout(set);
            setRow->setContentsMargins(4, 0, 4, 0);
            auto *setText = label(text, {11, 600}, paletteRole(&AppPalette::primary), QStringLiteral("duty-set-self-text-") + m.id);
            setText->setAttribute(Qt::WA_TransparentForMouseEvents);
            setRow->addWidget(setText);
            // QPushButton takes its size hint from its own text and icon and ignores a layout
            // placed inside it. This button has no text of its own, so the minimum comes from the
            // layout to keep the label from being cut.
            set->setMinimumSize(setRow->sizeHint());
            QPointer<DutyRosterPage> self(this);
            // setSelf can lead to a rebuild while this handler is running. The old button is then
            // only scheduled for deletion, so the captured m is still good for the toast, and self
            // turns null if the page itself has gone.
            connect(set, &QPushButton::clicked, this, [self, m] {
                if (!self)
                    return;
                self->store().setSelf(m.id);
                AppToast::show(self, QStringLiteral("已绑定「我」= ") + m.name, {QStringLiteral("person_pin")});
            });
            h->addWidget(set);
        }
        auto *leader = new QCheckBox;
        leader->setObjectName(QStringLiteral("duty-leader-switch-") + m.id);
        leader->setAccessibleName(QStringLiteral("带班"));
        // Set before the signal is connected. The other way round, drawing a leader's row would
        // emit toggled, write to the store and ask for another rebuild.
        leader->setChecked(m.leaderOnly);
        // nullopt stands in the place of the name, so this call hands over just the flag; rename
        // does the reverse and passes just the name.
        connect(leader, &QCheckBox::toggled, this, [this, id = m.id](bool on) { store().updateMember(id, std::nullopt, on); });
        h->addWidget(leader);
        auto *removeMark = closeMark(QStringLiteral("duty-remove-member-") + m.id, QStringLiteral("移出名单"));
        // Asks first, unlike the marks on absences and swaps, which delete at once.
        connect(removeMark, &QPushButton::clicked, this, [this, m] { async::spawn(remove(m), kTag); });
        h->addWidget(removeMark);
        // The width of 10 is provisional, since the list has no final width yet; Sizer sets the
        // real one at the list's next resize. The top is final: row 2 starts at 92.
        row->setGeometry(0, i * kRowStep, 10, kRowStep - 4);
        rows.append(row);
    }
    // The rows follow the list's width; a dragged row follows the pointer and lands on the nearest place.
    class Sizer : public QObject
    {
    public:
        // A child of the list, as the rows are, so the plain row pointers it keeps go away
        // together with it.
        Sizer(QWidget *list, QList<MemberRow *> rows)
            : QObject(list)
            , _rows(std::move(rows))
        {
            list->installEventFilter(this);
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Only the size changes and the position is left alone, so a resize during a drag does
            // not throw the row back. The event is passed on in any case.
            if (event->type() == QEvent::Resize) {
                const int w = static_cast<QWidget *>(watched)->width();
                for (auto *r : _rows)
                    r->resize(w, kRowStep - 4);
            }
            return false;
        }

    private:
        QList<MemberRow *> _rows;
    };
    new Sizer(list, rows);
    const int count = static_cast<int>(rows.size());
    for (auto *row : rows) {
        row->onDrag = [count](MemberRow *r, int dy) {
            // Holds the row inside the list. With four rows the last place is at 138: row 1
            // dragged down by 200 would reach 246 and stops at 138.
            const int y = std::clamp(r->index * kRowStep + dy, 0, (count - 1) * kRowStep);
            r->move(0, y);
        };
        row->onDrop = [this, count](MemberRow *r) {
            // Rounds to the nearest place, so the switch comes halfway between two rows. A row
            // left at y 70 gives 1.52 and lands on place 2; at y 68 it gives 1.48 and lands on
            // place 1.
            const int target = std::clamp(static_cast<int>(std::lround(double(r->y()) / kRowStep)), 0, count - 1);
            // Nothing is written here, so no rebuild follows to tidy up and the row has to be put
            // back by hand.
            if (target == r->index) {
                r->move(0, r->index * kRowStep);
                return;
            }
            const int from = r->index;
            // Later, so the row that reported the release is not deleted under its own handler.
            QMetaObject::invokeMethod(this, [this, from, target] { store().reorderMemberItem(from, target); },
                Qt::QueuedConnection);
        };
    }
    column->addWidget(list);
    return sectionCard(body);
}

// The sheet only collects the input and hands it back as its result; the store is written here
// once it has closed. The absence and swap sheets write from their save button instead.
QCoro::Task<> DutyRosterPage::openAddMemberSheet()
{
    // The page can be destroyed while the sheet is open. Using the plain this after the wait would
    // then reach a dead object, so the rest goes through self.
    QPointer<DutyRosterPage> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    auto shown = dialogs->showBottomSheet(QStringLiteral("duty-add-member-sheet"), [] {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(label(QStringLiteral("加入值班人员"), {16, 700}, paletteRole(&AppPalette::textPrimary)));
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("duty-member-name-input"));
        field->setPlaceholderText(QStringLiteral("姓名"));
        field->setAccessibleName(QStringLiteral("姓名"));
        column->addWidget(field);
        auto *tick = new QPushButton;
        tick->setObjectName(QStringLiteral("duty-member-leader-check"));
        tick->setCheckable(true);
        tick->setFlat(true);
        tick->setCursor(Qt::PointingHandCursor);
        const QString tickText = QStringLiteral("仅记录带班（领导：不参与排班轮转）");
        tick->setAccessibleName(tickText);
        auto *tickRow = new QHBoxLayout(tick);
        tickRow->setContentsMargins(0, 0, 0, 0);
        tickRow->setSpacing(6);
        auto *box = new AppIcon(QStringLiteral("check_box_outline_blank"), 18, paletteRole(&AppPalette::textSecondary));
        tickRow->addWidget(box);
        auto *tickLabel = label(tickText, {12, 400}, paletteRole(&AppPalette::textSecondary));
        tickLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        tickRow->addWidget(tickLabel, 1);
        tick->setMinimumHeight(28);
        // The button holds the checked state and the icon merely mirrors it, which is why the save
        // handler asks tick and not box.
        QObject::connect(tick, &QPushButton::toggled, box, [box](bool on) {
            box->setIcon(on ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"));
            box->setColour(on ? fixedColor(kDutyGold) : paletteRole(&AppPalette::textSecondary));
        });
        column->addWidget(tick);
        auto *save = filledButton(QStringLiteral("保存"), QStringLiteral("duty-member-save"));
        column->addWidget(save);
        auto *card = sheetCard(content);
        // The fields are read at the click, while the sheet still exists; the map carries plain
        // values out of it.
        QObject::connect(save, &QPushButton::clicked, card, [card, field, tick] {
            QVariantMap result {{QStringLiteral("name"), field->text()}, {QStringLiteral("leader"), tick->isChecked()}};
            ui::closeEnclosingRoute(card, result);
        });
        // Enter in the name field takes the same path as a click on save.
        QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
        // While the builder runs, the field is not yet in a shown window and could not take the
        // focus, so the request waits for the event loop.
        QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        return card;
    });
    const QVariant result = co_await std::move(shown);
    // The save button is what returns a map. A sheet closed in another way gives a result of
    // another type and adds nobody.
    if (!self || result.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap map = result.toMap();
    // A blank name closes the sheet like a save; the store adds nothing for it.
    self->store().addMember(map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("leader")).toBool());
}

// The member is taken by value: a rebuild during the wait may delete the row this came from, and
// the coroutine still needs the id.
QCoro::Task<> DutyRosterPage::rename(DutyMember member)
{
    QPointer<DutyRosterPage> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    ui::TextPromptRequest r;
    r.title = QStringLiteral("改名");
    r.initialText = member.name;
    r.confirmText = QStringLiteral("保存");
    auto asked = dialogs->promptText(r);
    const std::optional<QString> text = co_await std::move(asked);
    // Cancelling and a blank name both leave the member unchanged. The trim serves only this test;
    // the text goes to the store as it was typed.
    if (!self || !text || text->trimmed().isEmpty())
        co_return;
    self->store().updateMember(member.id, *text);
}

// The message warns that the member's absences, swaps and check-ins go as well. This page makes
// the single removeMember call and leaves that clearing to the store.
QCoro::Task<> DutyRosterPage::remove(DutyMember member)
{
    QPointer<DutyRosterPage> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    ui::ConfirmRequest r;
    r.title = QStringLiteral("移出名单");
    r.message = QStringLiteral("「") + member.name + QStringLiteral("」移出后，其特殊期/换班/打卡记录一并清除。");
    r.confirmText = QStringLiteral("移出");
    r.destructive = true;
    auto asked = dialogs->confirm(r);
    const bool yes = co_await std::move(asked);
    if (self && yes)
        self->store().removeMember(member.id);
}

// ---- anchor -------------------------------------------------------------------------------------

QWidget *DutyRosterPage::anchorSection(const DutyRosterData &roster)
{
    // The hint tells the user that the first person in the list is on duty on the anchor day and
    // that the cycle runs from there in both directions. Moving the anchor therefore shifts the
    // plan without touching the list.
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(sectionTitle(QStringLiteral("起始锚点日"), QStringLiteral("当日为名单第 1 人值班，前后无限循环")));
    texts->addWidget(label(QStringLiteral("历史与未来同一公式推算（O(1)，无跳跃）"), {10.5, 400}, paletteRole(&AppPalette::textTertiary)));
    row->addLayout(texts, 1);
    // Copied out for the handler, which runs long after the roster reference has ended. The picker
    // opens on the same day the pill shows.
    const QDate anchor = roster.config.anchor;
    auto *pill = datePill(QStringLiteral("calendar_today"), anchor, QStringLiteral("duty-anchor-row"));
    connect(pill, &QPushButton::clicked, this, [this, anchor] { async::spawn(pickAnchor(anchor), kTag); });
    row->addWidget(pill, 0, Qt::AlignVCenter);
    return sectionCard(body);
}

// The store is written only when a day comes back, so closing the picker keeps the old anchor.
QCoro::Task<> DutyRosterPage::pickAnchor(QDate current)
{
    QPointer<DutyRosterPage> self(this);
    auto asked = askDay(this, QStringLiteral("选择起始锚点日"), current, kDutyFirstDay, kDutyLastDay);
    const std::optional<QDate> day = co_await std::move(asked);
    if (self && day)
        self->store().setAnchor(*day);
}

// ---- absences -----------------------------------------------------------------------------------

QWidget *DutyRosterPage::absenceSection(const DutyRosterData &roster)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *add = dutyui::addAction(QStringLiteral(" 录入"), QStringLiteral("duty-add-absence"), false);
    connect(add, &QPushButton::clicked, this, [this] { async::spawn(openAbsenceSheet(), kTag); });
    column->addWidget(sectionTitle(QStringLiteral("特殊期（离岗）"), QStringLiteral("培训/出差/请假区间内不参与排班"), add));
    // Sorted in a copy for display, so the order in the roster is untouched. The stable sort keeps
    // absences that start on the same day in their stored order.
    QList<DutyAbsence> absences = roster.absences;
    std::stable_sort(absences.begin(), absences.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    if (absences.isEmpty())
        column->addWidget(label(QStringLiteral("暂无离岗记录"), {12, 400}, paletteRole(&AppPalette::textSecondary),
            QStringLiteral("duty-absences-empty")));
    for (const DutyAbsence &a : absences) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("duty-absence-") + a.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *name = label(nameOr(roster.config, a.memberId), {12.5, 700}, paletteRole(&AppPalette::textPrimary));
        name->setFixedWidth(64);
        name->setOverflow(AppText::Overflow::Ellipsis);
        h->addWidget(name);
        QString span = dayKey(a.start) + QStringLiteral(" ~ ") + dayKey(a.end);
        if (!a.reason.isEmpty())
            span += QStringLiteral(" · ") + a.reason;
        auto *spanText = label(span, {11.5, 400}, paletteRole(&AppPalette::textSecondary), QStringLiteral("duty-absence-text-") + a.id);
        spanText->setOverflow(AppText::Overflow::Ellipsis);
        h->addWidget(spanText, 1);
        auto *x = closeMark(QStringLiteral("duty-remove-absence-") + a.id, QStringLiteral("删除离岗记录"));
        // Takes the id by value because a refers into the local list, which is gone when the
        // method returns.
        connect(x, &QPushButton::clicked, this, [this, id = a.id] { store().removeAbsence(id); });
        h->addWidget(x);
        column->addWidget(row);
    }
    return sectionCard(body);
}

// The sheet writes from its save button, so the sheet's result is not used and the final wait just
// keeps the coroutine going until it closes.
QCoro::Task<> DutyRosterPage::openAbsenceSheet()
{
    QPointer<DutyRosterPage> self(this);
    // Read once at opening: the picker offers the members of that moment. With an empty roster
    // there would be nobody to choose, so a hint is shown in place of the sheet.
    const DutyRosterData roster = _consumer.read(dutyRosterProvider);
    if (roster.isEmpty()) {
        toastInfo(this, QStringLiteral("先在名单中加入人员"));
        co_return;
    }
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    const QList<DutyMember> members = roster.config.members;
    auto shown = dialogs->showBottomSheet(QStringLiteral("duty-absence-sheet"), [self, members] {
        struct Inputs
        {
            // Empty until someone is picked, which is how save tells that the choice is missing.
            // The two days start as today, a valid absence of one day.
            std::optional<QString> member;
            QDate start = today();
            QDate end = today();
        };
        // The builder has returned long before the first click, so the values live in shared
        // memory. The picker, the two pills and save each hold a reference to it.
        auto inputs = std::make_shared<Inputs>();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(label(QStringLiteral("录入离岗区间"), {16, 700}, paletteRole(&AppPalette::textPrimary)));
        column->addWidget(new MemberPicker(members, QStringLiteral("谁离岗"), [inputs](const QString &id) { inputs->member = id; }));
        auto *dates = new QHBoxLayout;
        dates->setSpacing(8);
        auto *startPill = datePill(QStringLiteral("login"), inputs->start, QStringLiteral("duty-absence-start"));
        auto *endPill = datePill(QStringLiteral("logout"), inputs->end, QStringLiteral("duty-absence-end"));
        dates->addWidget(startPill);
        dates->addWidget(label(QStringLiteral("~"), {12, 400}, paletteRole(&AppPalette::textSecondary)));
        dates->addWidget(endPill);
        dates->addStretch(1);
        column->addLayout(dates);
        auto *reason = new QLineEdit;
        reason->setObjectName(QStringLiteral("duty-absence-reason"));
        reason->setPlaceholderText(QStringLiteral("事由（培训/出差/请假…）"));
        reason->setAccessibleName(QStringLiteral("事由"));
        column->addWidget(reason);
        auto *save = filledButton(QStringLiteral("保存"), QStringLiteral("duty-absence-save"));
        column->addWidget(save);
        auto *card = sheetCard(content);
        // Refreshes both pills together, because a new start can move the end too. The names
        // looked up must match the keys given to datePill above, with "-text" added.
        auto show = [startPill, endPill, inputs] {
            startPill->findChild<AppText *>(QStringLiteral("duty-absence-start-text"))->setText(dayKey(inputs->start));
            endPill->findChild<AppText *>(QStringLiteral("duty-absence-end-text"))->setText(dayKey(inputs->end));
            startPill->setAccessibleName(dayKey(inputs->start));
            endPill->setAccessibleName(dayKey(inputs->end));
        };
        // A date picker may outlast the sheet that opened it. Once guard is null the pills are
        // gone too, since they live inside the card, so it is checked before show touches them.
        QPointer<GlassContainer> guard(card);
        QObject::connect(startPill, &QPushButton::clicked, card, [guard, inputs, show] {
            // State is passed as parameters and not captured: parameters are copied into the
            // coroutine frame, while captures stay in the lambda object, a temporary that is gone
            // once the coroutine first waits.
            async::spawn([](QPointer<GlassContainer> guard, std::shared_ptr<Inputs> inputs, auto show) -> QCoro::Task<> {
                auto asked = askDay(guard, QStringLiteral("离岗开始日"), inputs->start, kDutyFirstDay, kDutyLastDay);
                const auto day = co_await std::move(asked);
                if (!guard || !day)
                    co_return;
                inputs->start = *day;
                // Keeps the end from falling before the start. For 10 to 12, a new start of 15
                // gives 15 to 15, while a new start of 11 leaves the end at 12.
                if (inputs->end < inputs->start)
                    inputs->end = inputs->start;
                show();
            }(guard, inputs, show),
                kTag);
        });
        QObject::connect(endPill, &QPushButton::clicked, card, [guard, inputs, show] {
            async::spawn([](QPointer<GlassContainer> guard, std::shared_ptr<Inputs> inputs, auto show) -> QCoro::Task<> {
                // The earliest day on offer is the start, so this picker can't turn the span
                // round. The end day itself counts as absent, as the title "含" (inclusive) says.
                auto asked = askDay(guard, QStringLiteral("离岗结束日（含）"), inputs->end, inputs->start, kDutyLastDay);
                const auto day = co_await std::move(asked);
                if (!guard || !day)
                    co_return;
                inputs->end = *day;
                show();
            }(guard, inputs, show),
                kTag);
        });
        QObject::connect(save, &QPushButton::clicked, card, [card, inputs, reason, self] {
            // The sheet stays open, so the dates and the reason already entered are kept.
            if (!inputs->member) {
                toastInfo(card, QStringLiteral("先选择离岗人员"));
                return;
            }
            // The page may have gone while the sheet was open; the sheet then closes without
            // storing.
            if (self)
                self->store().addAbsence(*inputs->member, inputs->start, inputs->end, reason->text());
            ui::closeEnclosingRoute(card, true);
        });
        return card;
    });
    co_await std::move(shown);
}

// ---- swaps --------------------------------------------------------------------------------------

QWidget *DutyRosterPage::swapSection(const DutyRosterData &roster)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *add = dutyui::addAction(QStringLiteral(" 录入"), QStringLiteral("duty-add-swap"), false);
    connect(add, &QPushButton::clicked, this, [this] { async::spawn(openSwapSheet(), kTag); });
    column->addWidget(sectionTitle(QStringLiteral("换班 / 顶替"), QStringLiteral("同日多条按录入顺序累积生效"), add));
    QList<DutySwapRecord> swaps = roster.swaps;
    // By day, then by seq, because records of one day take effect one after another and the list
    // should show that order. 3 May/4, 2 May/9 and 3 May/1 come out as 2 May/9, 3 May/1, 3 May/4.
    std::stable_sort(swaps.begin(), swaps.end(),
        [](const auto &a, const auto &b) { return a.date != b.date ? a.date < b.date : a.seq < b.seq; });
    if (swaps.isEmpty())
        column->addWidget(label(QStringLiteral("暂无换班记录"), {12, 400}, paletteRole(&AppPalette::textSecondary),
            QStringLiteral("duty-swaps-empty")));
    for (const DutySwapRecord &s : swaps) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("duty-swap-") + s.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *day = label(dayKey(s.date), {11.5, 400}, paletteRole(&AppPalette::textSecondary));
        day->setFixedWidth(84);
        h->addWidget(day);
        const QString a = nameOr(roster.config, s.aId);
        const QString b = nameOr(roster.config, s.bId);
        // A swap reads the same both ways, but a cover has a direction: b stands in for a, so b
        // comes first. With A and B that is "A ⇄ B" for a swap and "B 顶 A" for a cover.
        const QString text = s.kind == DutySwapKind::swap ? a + QStringLiteral(" ⇄ ") + b : b + QStringLiteral(" 顶 ") + a;
        auto *t = label(text, {12.5, 600}, paletteRole(&AppPalette::textPrimary), QStringLiteral("duty-swap-text-") + s.id);
        t->setOverflow(AppText::Overflow::Ellipsis);
        h->addWidget(t, 1);
        h->addWidget(badge(dutySwapKindLabel(s.kind),
            s.kind == DutySwapKind::swap ? fixedColor(kDutyGold) : paletteRole(&AppPalette::primary), 0.12));
        auto *x = closeMark(QStringLiteral("duty-remove-swap-") + s.id, QStringLiteral("删除换班记录"));
        connect(x, &QPushButton::clicked, this, [this, id = s.id] { store().removeSwap(id); });
        h->addWidget(x);
        column->addWidget(row);
    }
    return sectionCard(body);
}

// Follows the absence sheet: values in shared memory, the store written from save, the result
// ignored. Fewer than two members could never pass the check in save, so the sheet does not open
// for them.
QCoro::Task<> DutyRosterPage::openSwapSheet()
{
    QPointer<DutyRosterPage> self(this);
    const DutyRosterData roster = _consumer.read(dutyRosterProvider);
    if (roster.config.members.size() < 2) {
        toastInfo(this, QStringLiteral("换班需要名单中至少 2 人"));
        co_return;
    }
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    const QList<DutyMember> members = roster.config.members;
    auto shown = dialogs->showBottomSheet(QStringLiteral("duty-swap-sheet"), [self, members] {
        struct Inputs
        {
            QDate day = today();
            DutySwapKind kind = DutySwapKind::swap;
            // For a cover, a is the person replaced and b the one who steps in. For a swap the two
            // are equal sides.
            std::optional<QString> a;
            std::optional<QString> b;
        };
        auto inputs = std::make_shared<Inputs>();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(label(QStringLiteral("录入换班 / 顶替"), {16, 700}, paletteRole(&AppPalette::textPrimary)));
        auto *datePillButton = datePill(QStringLiteral("calendar_today"), inputs->day, QStringLiteral("duty-swap-date"));
        column->addWidget(datePillButton, 0, Qt::AlignLeft);
        auto *kinds = new QHBoxLayout;
        kinds->setSpacing(8);
        QList<QPushButton *> segments;
        // The order is fixed: the handlers below take segment 0 as swap and segment 1 as cover.
        for (DutySwapKind kind : {DutySwapKind::swap, DutySwapKind::cover}) {
            const QString text = dutySwapKindLabel(kind) + QStringLiteral("（")
                + (kind == DutySwapKind::swap ? QStringLiteral("对调") : QStringLiteral("单向")) + QStringLiteral("）");
            auto *seg = new QPushButton(text);
            seg->setObjectName(QStringLiteral("duty-swap-kind-") + dutySwapKindName(kind));
            seg->setAccessibleName(text);
            seg->setCheckable(true);
            seg->setChecked(kind == inputs->kind);
            seg->setCursor(Qt::PointingHandCursor);
            segments.append(seg);
            kinds->addWidget(seg, 1);
        }
        column->addLayout(kinds);
        // The pickers know nothing of each other, so the same person can be chosen in both; save
        // turns that down.
        auto *pickA = new MemberPicker(members, QStringLiteral("换班一方"), [inputs](const QString &id) { inputs->a = id; });
        auto *pickB = new MemberPicker(members, QStringLiteral("换班另一方"), [inputs](const QString &id) { inputs->b = id; });
        pickA->setObjectName(QStringLiteral("duty-swap-picker-a"));
        pickB->setObjectName(QStringLiteral("duty-swap-picker-b"));
        column->addWidget(pickA);
        column->addWidget(pickB);
        auto *save = filledButton(QStringLiteral("保存"), QStringLiteral("duty-swap-save"));
        column->addWidget(save);
        auto *card = sheetCard(content);
        for (int i = 0; i < segments.size(); ++i) {
            const DutySwapKind kind = i == 0 ? DutySwapKind::swap : DutySwapKind::cover;
            QObject::connect(segments[i], &QPushButton::clicked, card, [segments, inputs, kind, pickA, pickB] {
                // A click on a checkable button flips it, so pressing the chosen kind again would
                // leave neither checked. Setting both states each time keeps exactly one on.
                inputs->kind = kind;
                segments[0]->setChecked(kind == DutySwapKind::swap);
                segments[1]->setChecked(kind == DutySwapKind::cover);
                const bool swap = kind == DutySwapKind::swap;
                // Only the captions change. People already picked stay in a and b and take on the
                // roles of the new kind.
                pickA->setLabel(swap ? QStringLiteral("换班一方") : QStringLiteral("被顶替人"));
                pickB->setLabel(swap ? QStringLiteral("换班另一方") : QStringLiteral("顶替人"));
            });
        }
        QPointer<GlassContainer> guard(card);
        QObject::connect(datePillButton, &QPushButton::clicked, card, [guard, inputs, datePillButton] {
            // The coroutine gets its values as parameters for the same reason as in the absence
            // sheet. The pill is a plain pointer, covered by guard because it sits inside the
            // card.
            async::spawn([](QPointer<GlassContainer> guard, std::shared_ptr<Inputs> inputs, QPushButton *pill) -> QCoro::Task<> {
                auto asked = askDay(guard, QStringLiteral("换班生效日"), inputs->day, kDutyFirstDay, kDutyLastDay);
                const auto day = co_await std::move(asked);
                if (!guard || !day)
                    co_return;
                inputs->day = *day;
                pill->findChild<AppText *>(QStringLiteral("duty-swap-date-text"))->setText(dayKey(*day));
                pill->setAccessibleName(dayKey(*day));
            }(guard, inputs, datePillButton),
                kTag);
        });
        QObject::connect(save, &QPushButton::clicked, card, [card, inputs, self] {
            // The two empty checks come first, so the comparison never reads an optional without a
            // value. On refusal the sheet stays open with its input.
            if (!inputs->a || !inputs->b || *inputs->a == *inputs->b) {
                toastInfo(card, QStringLiteral("请选择两个不同的人"));
                return;
            }
            if (self)
                self->store().addSwap(inputs->day, *inputs->a, *inputs->b, inputs->kind);
            ui::closeEnclosingRoute(card, true);
        });
        return card;
    });
    co_await std::move(shown);
}

// ---- preview ------------------------------------------------------------------------------------

QWidget *DutyRosterPage::previewSection(const DutyRosterData &roster)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionTitle(QStringLiteral("未来 14 天预览"), QStringLiteral("名单/规则变更后即时重算")));
    // Taken from nowProvider and not from today(), so the first row agrees with the value whose
    // change triggers a rebuild.
    const QDate from = _consumer.read(nowProvider).date();
    const QList<DutyDayResult> days = previewDays(roster, from);
    const QString selfId = roster.config.selfId;
    for (int i = 0; i < days.size(); ++i) {
        const DutyDayResult &d = days[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("duty-preview-") + QString::number(i));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        const QDateTime at(d.date, QTime(0, 0));
        // The first result is treated as today and gets the "今天" prefix and the stronger colour,
        // which relies on previewDays starting at the day it is given.
        auto *date = i == 0 ? label(QStringLiteral("今天 ") + fmtMd(at), {12, 700}, paletteRole(&AppPalette::primary))
                            : label(fmtDate(at), {12, 400}, paletteRole(&AppPalette::textSecondary));
        date->setObjectName(QStringLiteral("duty-preview-date-") + QString::number(i));
        date->setFixedWidth(96);
        h->addWidget(date);
        const bool mine = d.isSelf(selfId);
        // Two cases look alike but differ: a day with no member says that nobody is available,
        // while an id missing from the list shows the bare dash from nameOr.
        const QString who = d.memberId ? nameOr(roster.config, d.memberId) : QStringLiteral("—（无人可排）");
        auto *member = label(who, {12.5, mine ? 700 : 500}, mine ? fixedColor(kDutyGold) : paletteRole(&AppPalette::textPrimary),
            QStringLiteral("duty-preview-member-") + QString::number(i));
        h->addWidget(member);
        // A day that simply follows the rotation has no badge, so the ones shown mark the days
        // that came about in another way.
        if (d.origin != DutyDayOrigin::plan)
            h->addWidget(badge(dutyDayOriginLabel(d.origin), paletteRole(&AppPalette::primary), 0.1,
                QStringLiteral("duty-preview-origin-") + QString::number(i)));
        h->addStretch(1);
        // Joins date and person, so that the row can be announced as one piece.
        row->setAccessibleName(date->text() + QStringLiteral(" ") + who);
        column->addWidget(row);
    }
    return sectionCard(body);
}
