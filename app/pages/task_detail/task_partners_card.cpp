/*
 * Shows the units to be notified about a task, one row each, and turns taps on a row or on the
 * header chips into stored changes. Data comes in through setTask and the watched stage record;
 * refresh derives the list from both and rebuilds the rows when it differs. Each action hands an
 * edit function to change, which takes the task's turn at the gate, reads the stored list again,
 * applies the function and saves the outcome. Actions run as spawned coroutines that can outlast
 * the card, so they go through a QPointer or copied values once they have been suspended.
 */
#include "pages/task_detail/task_partners_card.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/task_detail/notify_template_sheet.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/completer.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>

namespace {

const QString kTag = QStringLiteral("[detail] partners");
using Units = QList<PartnerUnit>;

// Timestamps here are taken from the async clock instead of from QDateTime directly, so whichever
// clock is current decides what gets stored.
QDateTime now()
{
    return async::Clock::current().now();
}

// One write after another per task: a second action waits until the first has written, so each
// reads what the one before it stored.
class TaskWriteGate
{
public:
    // Returns at once for the first caller on a task; later callers queue and resume in arrival
    // order. Each finished acquire must be matched by one release, or the waiters behind it never
    // wake. Different task ids do not block each other.
    static QCoro::Task<> acquire(qint64 taskId)
    {
        // The map creates the entry on first use, with busy false. This reference must not be used
        // after the await below, since the map can change while the caller is suspended.
        auto &state = states()[taskId];
        if (!state.busy) {
            state.busy = true;
            co_return;
        }
        ui::Completer<bool> turn;
        state.waiters.push_back(turn);
        co_await turn;
    }
    static void release(qint64 taskId)
    {
        // With nobody waiting the entry is dropped, so the map holds only tasks with a write under
        // way. Otherwise busy stays true and the turn passes straight to the oldest waiter, which
        // keeps a newcomer from slipping in between.
        auto &state = states()[taskId];
        if (state.waiters.empty()) {
            states().remove(taskId);
            return;
        }
        // The completer is copied out before the pop, and completing it comes last: the woken
        // coroutine may change the map, so the entry is not touched afterwards.
        ui::Completer<bool> next = state.waiters.front();
        state.waiters.pop_front();
        next.complete(true);
    }

private:
    struct State
    {
        bool busy = false;
        std::deque<ui::Completer<bool>> waiters;
    };
    // One map shared by all cards, so two cards showing the same task also take turns. It has no
    // lock and relies on its callers staying on one thread.
    static QHash<qint64, State> &states()
    {
        static QHash<qint64, State> map;
        return map;
    }
};

// A small tappable pill: icon and text in one colour over a 12 % tint of it.
class PillChip : public DetailTapControl
{
public:
    // The colour is given as a pointer to a palette member, not as a value, so each paint looks it
    // up in the palette then in force. An empty icon or an empty text is allowed and changes both
    // width and layout.
    PillChip(QString icon, QString text, QColor AppPalette::*role, std::function<void()> onTap, bool filled = true)
        : DetailTapControl(std::move(onTap))
        , _icon(std::move(icon))
        , _text(std::move(text))
        , _role(role)
        , _filled(filled)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(appfonts::textFont(10.5, 600));
        const int iconW = _icon.isEmpty() ? 0 : 15;
        // With icon and text the width is 8 before, 15 for the icon, the text, and 8 after: a 40
        // px text gives 71. An icon alone comes to 23, but the callers here fix such chips at 22
        // by 22.
        return {fm.horizontalAdvance(_text) + iconW + (_text.isEmpty() ? 8 : 16), 22};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor colour = palette.*_role;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (_filled)
            p.fillPath(path, withOpacity(colour, 0.12));
        // An icon without text is centred: in a 22 px chip it starts at (22 - 14) / 2 = 4. With
        // text, the content starts at the 8 px padding that sizeHint counts.
        double x = _text.isEmpty() ? (width() - 14) / 2.0 : 8;
        if (!_icon.isEmpty()) {
            MaterialIcons::paint(p, _icon, QRectF(x, (height() - 14) / 2.0, 14, 14), 13, colour);
            x += 15;
        }
        p.setPen(colour);
        p.setFont(appfonts::textFont(10.5, 600));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _icon;
    QString _text;
    QColor AppPalette::*_role;
    bool _filled;
};

// A unit row's panel: soft corners, subtle fill and the 1-px state line on its left edge.
class UnitPanel : public QWidget
{
public:
    // The received state is fixed at construction; a changed state reaches the screen because
    // refresh builds a new panel.
    explicit UnitPanel(bool received)
        : _received(received)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, palette.subtleFill);
        p.fillRect(QRectF(0, 6, 1, height() - 12), _received ? palette.success : palette.warning);
    }

private:
    bool _received;
};

// The feedback line: icon and one elided line, tappable.
class FeedbackLine : public DetailTapControl
{
public:
    // hasFeedback tells real feedback from a prompt and affects only the colours. The full text
    // stays in the accessible name even when the painted line is cut short.
    FeedbackLine(QString text, bool hasFeedback, std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
        , _text(std::move(text))
        , _hasFeedback(hasFeedback)
    {
        setAccessibleName(_text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        MaterialIcons::paint(p, QStringLiteral("chat_bubble_outline"), QRectF(0, 3, 14, 14), 13,
            _hasFeedback ? palette.success : palette.textTertiary);
        const QFont font = appfonts::textFont(10.5);
        p.setFont(font);
        p.setPen(_hasFeedback ? palette.textSecondary : palette.textTertiary);
        // The 20 px taken off are the icon column on the left; the text is elided to exactly the
        // width it is then drawn in.
        const QString shown = QFontMetrics(font).elidedText(_text, Qt::ElideRight, width() - 20);
        p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    QString _text;
    bool _hasFeedback;
};

QLineEdit *dialogField(const QString &key, const QString &label, const QString &hint)
{
    auto *field = new QLineEdit;
    field->setObjectName(key);
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setFont(appfonts::textFont(13));
    return field;
}

QPushButton *dialogButton(const QString &key, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(key);
    button->setAccessibleName(text);
    return button;
}

// A small form dialog: title, the given fields, "取消" and the confirm button. The confirm closes
// the route with the field texts, anything else closes it without a result.
QWidget *formDialog(const QString &keyPrefix, const QString &title, const QList<QWidget *> &fields,
    const QString &confirmText, std::function<QVariant()> result)
{
    auto *box = new QWidget;
    box->setMinimumWidth(300);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto *heading = new AppText(title, {15, 700}, paletteRole(&AppPalette::textPrimary));
    heading->setObjectName(keyPrefix + QStringLiteral("-title"));
    column->addWidget(heading);
    for (QWidget *f : fields)
        column->addWidget(f);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = dialogButton(keyPrefix + QStringLiteral("-cancel"), QStringLiteral("取消"));
    QPushButton *confirm = dialogButton(keyPrefix + QStringLiteral("-confirm"), confirmText);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ui::closeEnclosingRoute(box); });
    // result() runs before the route is asked to close, so it can still read the fields it
    // captured. Cancel closes without a value, which callers recognise by the type of the answer.
    QObject::connect(confirm, &QPushButton::clicked, box, [box, result] { ui::closeEnclosingRoute(box, result()); });
    // Queued because the box is not yet part of a shown dialog here; the focus request runs once
    // control is back in the event loop.
    if (!fields.isEmpty())
        QMetaObject::invokeMethod(fields.first(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    return box;
}

} // namespace

// Finds a unit in a list that may have changed since its row was drawn. The drawn position wins if
// the name still matches, which keeps units of the same name apart; otherwise the first match by
// name is taken. If B was drawn at 1 in [A, B] and A has since been removed, position 1 is out of
// range and the search returns 0. Callers pass -1 to search by name alone, and get -1 back when
// nothing matches.
int locatePartner(const QList<PartnerUnit> &units, int pos, const QString &name)
{
    if (pos >= 0 && pos < units.size() && units[pos].name == name)
        return pos;
    for (int i = 0; i < units.size(); ++i)
        if (units[i].name == name)
            return i;
    return -1;
}

QString partnerNoticeText(const PartnerUnit &unit)
{
    if (!unit.notifiedAt)
        return QStringLiteral("选通知时间");
    return QStringLiteral("通知 ") + fmtMd(*unit.notifiedAt);
}

// Written feedback comes first, whatever the received state. A unit that has neither replied nor
// got any feedback yields an empty string, and partnerRow then leaves the line out. A received
// unit without a recorded time gets only the prompt to add feedback.
QString partnerFeedbackText(const PartnerUnit &unit)
{
    if (!unit.feedback.isEmpty())
        return unit.feedback;
    if (!unit.received)
        return {};
    if (!unit.receivedAt)
        return QStringLiteral("补记反馈…");
    return QStringLiteral("已收到 · ") + fmtMd(*unit.receivedAt) + QLatin1Char(' ')
        + unit.receivedAt->toString(QStringLiteral("HH:mm")) + QStringLiteral(" · 补记反馈…");
}

// A new day keeps the old time of day to the minute: 14:37:25 becomes 14:37:00 on the chosen day.
// A unit that had no notice time before gets 09:00.
QDateTime partnerNoticeAt(QDate day, const std::optional<QDateTime> &old)
{
    const QTime time = old ? QTime(old->time().hour(), old->time().minute()) : QTime(9, 0);
    return QDateTime(day, time);
}

// Skipped units are mentioned only when there are some: 3 added and 0 skipped uses the short form,
// 3 and 2 the form with both counts.
QString partnerImportToast(int added, int skipped)
{
    if (skipped == 0)
        return QStringLiteral("已导入 %1 家单位").arg(added);
    return QStringLiteral("已导入 %1 家 · 跳过同名 %2 家").arg(added).arg(skipped);
}

// Fills the card from the task alone, since no stage record has been watched yet. The refresh at
// the end needs the title, the mark-all chip and the rows layout, so it has to stay after them.
TaskPartnersCard::TaskPartnersCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _stageId(std::move(stageId))
{
    QVBoxLayout *column = detailCardColumn(this, elevated, QStringLiteral("elevated-detail-partners"));
    _title = new CardTitleDragRow(QStringLiteral("通知清单"), QStringLiteral("相关单位 0/0"));
    _markAll = new PillChip(QString(), QStringLiteral("全部标记已收到"), &AppPalette::success,
        [this] { async::spawn(markAllReceived(), kTag); });
    _markAll->setObjectName(QStringLiteral("partners-mark-all"));
    _title->addTrailing(_markAll);
    auto *templates = new PillChip(QStringLiteral("menu_book"), QStringLiteral("模板"), &AppPalette::primary,
        [this] { async::spawn(openTemplates(), kTag); });
    templates->setObjectName(QStringLiteral("partners-template-entry"));
    _title->addTrailing(templates);
    auto *add = new PillChip(QStringLiteral("add"), QString(), &AppPalette::primary,
        [this] { async::spawn(addUnit(), kTag); });
    add->setObjectName(QStringLiteral("partners-add-entry"));
    add->setAccessibleName(QStringLiteral("添加相关单位"));
    add->setFixedSize(22, 22);
    _title->addTrailing(add);
    column->addWidget(new SectionDragHandle(_title));

    _rowsHost = new QWidget;
    _rowsHost->setObjectName(QStringLiteral("partners-collapse-body"));
    _rows = new QVBoxLayout(_rowsHost);
    _rows->setContentsMargins(0, 8, 0, 0);
    _rows->setSpacing(6);
    _collapse = new SectionCollapseBox(_rowsHost);
    column->addWidget(_collapse);
    refresh();
}

void TaskPartnersCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void TaskPartnersCard::bind()
{
    // showEvent comes again each time the card is shown; without this guard every show would add
    // another pair of watches.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        refresh();
    });
    _consumer.watch(sectionDragCollapseProvider, [this](bool collapsed) { _collapse->setCollapsed(collapsed); });
}

void TaskPartnersCard::setTask(const Task &task)
{
    // The watch is keyed by task id, so another task needs a new one. The new task is stored first
    // because bind takes the id from it, and the old record is cleared so that its stages are not
    // applied to the new task. cancelAll also ends the collapse watch, which bind sets up again. A
    // card not yet bound skips all this and binds with the latest id when first shown.
    if (task.id != _task.id && _bound) {
        _task = task;
        _consumer.cancelAll();
        _bound = false;
        _record.reset();
        bind();
    }
    _task = task;
    refresh();
}

// Derives the unit list from record, task and stage, and is run after any of them changes. The
// header count and the mark-all chip are updated before the early return, so they are set on each
// call. With 2 of 5 received the title reads 2/5 and the chip shows; at 5/5, or with no units at
// all, it is hidden.
void TaskPartnersCard::refresh()
{
    _units = effectiveStageNotices(_record, _task, _stageId);
    int received = 0;
    for (const PartnerUnit &u : _units)
        received += u.received ? 1 : 0;
    _title->setTexts(QStringLiteral("通知清单"), QStringLiteral("相关单位 %1/%2").arg(received).arg(_units.size()));
    _markAll->setVisible(received < _units.size());

    // Rows are few (a handful of units); the list is rebuilt only when what it shows changed.
    const QString key = PartnerUnit::listToJson(_units);
    // The serialised list stands for everything the rows show. The count check forces a build
    // while the layout is still empty, so the hint for an empty list also appears the first time.
    if (key == _builtKey && _rows->count() > 0)
        return;
    _builtKey = key;
    while (QLayoutItem *item = _rows->takeAt(0)) {
        // The rebuild may be set off by a tap on one of these very rows, so the widgets are
        // deleted later, not on the spot. Hiding them first keeps old rows from showing beside the
        // new ones until then. The layout item is separate from its widget and is deleted here.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_units.isEmpty()) {
        auto *hint = new AppText(QStringLiteral("尚未通知任何单位 · 点右上「＋」逐家添加，或点「模板」一键套用"), {10.5, 500},
            paletteRole(&AppPalette::textTertiary));
        hint->setObjectName(QStringLiteral("partners-empty"));
        hint->setOverflow(AppText::Overflow::Wrap);
        _rows->addWidget(hint);
        return;
    }
    for (int i = 0; i < _units.size(); ++i)
        _rows->addWidget(partnerRow(_units[i], i));
}

// The tap handlers carry copies of the unit and its position as drawn, not references into _units,
// because that list is replaced on every refresh. The position also goes into the object names, so
// these are renumbered when the list is rebuilt.
QWidget *TaskPartnersCard::partnerRow(const PartnerUnit &unit, int pos)
{
    const QString n = QString::number(pos);
    auto *panel = new UnitPanel(unit.received);
    panel->setObjectName(QStringLiteral("partners-row-") + n);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 7, 8, 7);
    column->setSpacing(4);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    QString title = unit.name;
    if (!unit.contact.isEmpty())
        title += QStringLiteral(" · ") + unit.contact;
    auto *name = new AppText(title, {12, 700}, paletteRole(&AppPalette::textPrimary));
    name->setObjectName(QStringLiteral("partners-name-") + n);
    name->setOverflow(AppText::Overflow::Ellipsis);
    // The name's own width is ignored and it takes what the chips leave over. A long name is
    // therefore elided instead of pushing the row wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(name, 1);
    auto *state = new PillChip(unit.received ? QStringLiteral("check_circle") : QStringLiteral("schedule"),
        unit.received ? QStringLiteral("已收到") : QStringLiteral("待反馈"),
        unit.received ? &AppPalette::success : &AppPalette::warning,
        [this, unit, pos] { async::spawn(toggleReceived(unit, pos), kTag); });
    state->setObjectName(QStringLiteral("partners-state-") + n);
    first->addWidget(state);
    auto *remove = new PillChip(QStringLiteral("close"), QString(), &AppPalette::textTertiary,
        [this, unit, pos] { async::spawn(removeUnit(unit, pos), kTag); }, false);
    remove->setObjectName(QStringLiteral("partners-remove-") + n);
    remove->setAccessibleName(QStringLiteral("移除 ") + unit.name);
    remove->setFixedSize(22, 22);
    first->addWidget(remove);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    auto *notice = new PillChip(QStringLiteral("calendar_today"), partnerNoticeText(unit), &AppPalette::primary,
        [this, unit, pos] { async::spawn(pickNotifiedDate(unit, pos), kTag); });
    notice->setObjectName(QStringLiteral("partners-notice-") + n);
    second->addWidget(notice);
    second->addStretch(1);
    auto *minus = new PillChip(QStringLiteral("remove"), QString(), &AppPalette::primary,
        [this, unit, pos] { async::spawn(stepHeadcount(unit, pos, -1), kTag); });
    minus->setObjectName(QStringLiteral("partners-minus-") + n);
    minus->setAccessibleName(QStringLiteral("减少人数"));
    minus->setFixedSize(22, 22);
    second->addWidget(minus);
    auto *count = new AppText(QString::number(unit.headcount) + QStringLiteral(" 人"), {11.5, 700},
        paletteRole(&AppPalette::textPrimary));
    count->setObjectName(QStringLiteral("partners-headcount-") + n);
    second->addWidget(count);
    auto *plus = new PillChip(QStringLiteral("add"), QString(), &AppPalette::primary,
        [this, unit, pos] { async::spawn(stepHeadcount(unit, pos, 1), kTag); });
    plus->setObjectName(QStringLiteral("partners-plus-") + n);
    plus->setAccessibleName(QStringLiteral("增加人数"));
    plus->setFixedSize(22, 22);
    second->addWidget(plus);
    column->addLayout(second);

    const QString feedback = partnerFeedbackText(unit);
    if (!feedback.isEmpty()) {
        auto *line = new FeedbackLine(
            feedback, !unit.feedback.isEmpty(), [this, unit] { async::spawn(editFeedback(unit), kTag); });
        line->setObjectName(QStringLiteral("partners-feedback-") + n);
        column->addWidget(line);
    }
    return panel;
}

// Runs fn on the stored list and saves what it returns. fn answers nullopt to leave everything as
// it is. The result is true only after a completed save; false covers a missing task, a declined
// edit and a failed write alike, so a caller that must tell them apart has to note it inside fn.
QCoro::Task<bool> TaskPartnersCard::change(Change fn)
{
    // Everything needed from the card is copied before the first suspension. The card may be
    // destroyed or given another task while this waits, and the write still has to go to the task
    // that was tapped.
    QPointer<TaskPartnersCard> self(this);
    state::ProviderContainer &ref = state::containerOf(this);
    AppDatabase *db = ref.read(dbProvider);
    const qint64 taskId = _task.id;
    const std::optional<QString> stageId = _stageId;
    const QString taskKey = taskKeyOf(taskId);
    auto waiting = TaskWriteGate::acquire(taskId);
    co_await waiting;
    bool written = false;
    try {
        // The read has to come after the gate. Two quick taps on plus at a headcount of 3 then end
        // at 5, because the second one reads the 4 stored by the first.
        auto readingTask = db->taskDao().getById(taskId);
        const std::optional<Task> task = co_await readingTask;
        if (task) {
            auto readingStages = getTaskStagesOnce(*db);
            const TaskStagesMap stages = co_await readingStages;
            const TaskStageRecord *found = stages.find(taskKey);
            const std::optional<TaskStageRecord> record = found ? std::optional(*found) : std::nullopt;
            const std::optional<Units> next = fn(effectiveStageNotices(record, *task, stageId));
            if (next) {
                // Without a chosen stage, or when the task has no stage record, the list is saved
                // on the task itself. That branch publishes nothing here: refresh uses _task,
                // which only setTask replaces.
                if (!stageId || !record) {
                    auto saving = db->taskDao().savePartners(taskId, *next);
                    co_await saving;
                } else {
                    auto saving = setStageNotices(*db, taskKey, *stageId, *next);
                    const std::optional<TaskStageRecord> updated = co_await saving;
                    // The updated record is handed to the provider state so that those watching it
                    // can follow, this card's refresh included. If the card is gone there is no
                    // container to look up, but the save has already been made.
                    if (self)
                        applyStageRecord(state::containerOf(self), taskKey, updated);
                }
                written = true;
            }
        }
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
    }
    // Reached after success, a declined edit and a caught exception alike, since the handler above
    // does not rethrow. A return placed earlier would leave the task locked for later writes.
    TaskWriteGate::release(taskId);
    co_return written;
}

QCoro::Task<> TaskPartnersCard::stepHeadcount(PartnerUnit shown, int pos, int step)
{
    const QString name = shown.name;
    auto writing = change([pos, name, step](Units units) -> std::optional<Units> {
        const int at = locatePartner(units, pos, name);
        if (at < 0)
            return std::nullopt;
        // The step is applied to the stored count, not to the one on screen, and kept within 1 to
        // 999. Minus at 1 gives 1 again, and the unchanged list is still saved.
        units[at].headcount = std::clamp(units[at].headcount + step, 1, 999);
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::toggleReceived(PartnerUnit shown, int pos)
{
    // The moment of the tap is recorded, not the moment the write gets its turn at the gate.
    const QDateTime at = now();
    auto writing = change([shown, pos, at](Units units) -> std::optional<Units> {
        const int i = locatePartner(units, pos, shown.name);
        if (i < 0)
            return std::nullopt;
        PartnerUnit next = shown;
        next.received = !shown.received;
        // Turning a unit back to waiting also clears its received time, so the two fields stay in
        // step.
        next.receivedAt = next.received ? std::optional(at) : std::nullopt;
        units[i] = next;
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::removeUnit(PartnerUnit shown, int pos)
{
    const QString name = shown.name;
    auto writing = change([pos, name](Units units) -> std::optional<Units> {
        const int at = locatePartner(units, pos, name);
        if (at < 0)
            return std::nullopt;
        units.removeAt(at);
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::pickNotifiedDate(PartnerUnit shown, int pos)
{
    QPointer<TaskPartnersCard> self(this);
    auto picking = CalendarCardPicker::show(
        this, shown.notifiedAt ? *shown.notifiedAt : now(), false, CalendarCardMode::dateOnly);
    const std::optional<CalendarCardPick> pick = co_await picking;
    // The calendar can stay open for long, so the card is checked before change is called on it. A
    // dismissed calendar gives no pick and nothing is written.
    if (!self || !pick)
        co_return;
    const QDate day = pick->dateOnly().date();
    auto writing = self->change([shown, pos, day](Units units) -> std::optional<Units> {
        const int i = locatePartner(units, pos, shown.name);
        if (i < 0)
            return std::nullopt;
        // The time of day is taken from the unit as stored now, not from the copy the row was
        // drawn with.
        units[i].notifiedAt = partnerNoticeAt(day, units[i].notifiedAt);
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::editFeedback(PartnerUnit shown)
{
    QPointer<TaskPartnersCard> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    const QString initial = shown.feedback;
    const QString title = shown.name + QStringLiteral(" · 反馈");
    auto asking = dialogs->showDialog(feedbackDialogName, [initial, title] {
        auto *field = new QPlainTextEdit(initial);
        field->setObjectName(QStringLiteral("partners-feedback-field"));
        field->setAccessibleName(QStringLiteral("反馈"));
        field->setPlaceholderText(QStringLiteral("记录对方反馈的内容…"));
        field->setFont(appfonts::textFont(13));
        field->setFixedHeight(QFontMetrics(field->font()).lineSpacing() * 3 + 14);
        return formDialog(QStringLiteral("partners-feedback"), title, {field}, QStringLiteral("保存"),
            [field] { return QVariant(field->toPlainText()); });
    });
    const QVariant answer = co_await asking;
    // Cancelling gives an answer that is not a string. An emptied field still arrives as a string,
    // so saving it clears the feedback.
    if (!self || answer.typeId() != QMetaType::QString)
        co_return;
    const QString text = answer.toString().trimmed();
    const QString name = shown.name;
    auto writing = self->change([name, text](Units units) -> std::optional<Units> {
        // This action is given no position, so the unit is looked up by name alone. If it was
        // removed while the dialog was open, nothing is written.
        const int i = locatePartner(units, -1, name);
        if (i < 0)
            return std::nullopt;
        units[i].feedback = text;
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::addUnit()
{
    QPointer<TaskPartnersCard> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    auto asking = dialogs->showDialog(addDialogName, [] {
        QLineEdit *name = dialogField(QStringLiteral("partners-add-name"), QStringLiteral("单位名称"), QStringLiteral("如：宣传股"));
        QLineEdit *contact = dialogField(
            QStringLiteral("partners-add-contact"), QStringLiteral("联系人（选填）"), QStringLiteral("如：王科长"));
        auto *nameLabel = new AppText(QStringLiteral("单位名称"), {11, 600}, paletteRole(&AppPalette::textSecondary));
        auto *contactLabel
            = new AppText(QStringLiteral("联系人（选填）"), {11, 600}, paletteRole(&AppPalette::textSecondary));
        // The edits are listed before their labels because formDialog focuses the first widget in
        // the list, and the keyboard should start in the name field.
        QWidget *box = formDialog(QStringLiteral("partners-add"), QStringLiteral("添加相关单位"),
            {name, nameLabel, contact, contactLabel}, QStringLiteral("添加"),
            [name, contact] { return QVariant(QStringList {name->text(), contact->text()}); });
        // Labels above their fields.
        auto *layout = static_cast<QVBoxLayout *>(box->layout());
        // Index 0 is the heading, so the column starts as heading, name, name label, contact,
        // contact label. Moving the name label to 1 and then the contact label to 3 gives heading,
        // name label, name, contact label, contact. The second index counts on the first move
        // having been made.
        layout->removeWidget(nameLabel);
        layout->insertWidget(1, nameLabel);
        layout->removeWidget(contactLabel);
        layout->insertWidget(3, contactLabel);
        return box;
    });
    const QVariant answer = co_await asking;
    if (!self || answer.typeId() != QMetaType::QStringList)
        co_return;
    const QStringList texts = answer.toStringList();
    const QString name = texts.value(0).trimmed();
    const QString contact = texts.value(1).trimmed();
    // Names are trimmed before this test, so one made only of spaces adds nothing. The dialog has
    // already closed by then.
    if (name.isEmpty())
        co_return;
    const QDateTime at = now();
    auto writing = self->change([name, contact, at](Units units) -> std::optional<Units> {
        // A name already in the list does not make a second entry: only its contact is replaced,
        // while dates, headcount and feedback stay. Otherwise the unit is appended with the
        // current time as its notice time.
        const int i = locatePartner(units, -1, name);
        if (i >= 0) {
            units[i].contact = contact;
            return units;
        }
        PartnerUnit unit;
        unit.name = name;
        unit.contact = contact;
        unit.notifiedAt = at;
        units << unit;
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::markAllReceived()
{
    const QDateTime at = now();
    auto writing = change([at](Units units) -> std::optional<Units> {
        // Units already received are passed over and keep the time they were first marked with.
        // The others all share one timestamp.
        for (PartnerUnit &u : units)
            if (!u.received) {
                u.received = true;
                u.receivedAt = at;
            }
        return units;
    });
    co_await writing;
}

QCoro::Task<> TaskPartnersCard::openTemplates()
{
    QPointer<TaskPartnersCard> self(this);
    // The sheet may report a choice after the card is gone, so the callback holds a QPointer.
    // Applying runs as its own task and does not hold up the sheet.
    auto showing = NotifyTemplateSheet::show(this, [self](NotifyTemplate chosen) {
        if (self)
            async::spawn(self->applyTemplate(std::move(chosen)), kTag);
    });
    co_await showing;
}

QCoro::Task<> TaskPartnersCard::applyTemplate(NotifyTemplate notifyTemplate)
{
    QPointer<TaskPartnersCard> self(this);
    // Counted over the list as it is stored when the write runs, so the toast tells what happened.
    auto result = std::make_shared<std::optional<ApplyTemplateResult>>();
    auto writing = change([notifyTemplate, result](Units units) -> std::optional<Units> {
        *result = applyTemplateToPartners(units, notifyTemplate);
        const ApplyTemplateResult &r = **result;
        // When every template unit is already in the list there is nothing to save, and declining
        // here avoids a needless write.
        if (r.added == 0)
            return std::nullopt;
        return r.partners;
    });
    const bool written = co_await writing;
    if (!self)
        co_return;
    // A save that went through reports its counts. If nothing was added, the second toast says
    // that the units were already there. If units were to be added but the save failed, neither
    // branch applies, since change has already reported the error.
    if (written && *result) {
        ToastOptions options;
        options.icon = QStringLiteral("check_circle");
        AppToast::show(self, partnerImportToast((*result)->added, (*result)->skipped), options);
    } else if (*result && (*result)->added == 0) {
        ToastOptions options;
        options.icon = QStringLiteral("info");
        AppToast::show(self, QStringLiteral("模板单位都已在本清单中"), options);
    }
}
