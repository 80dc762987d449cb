/*
 * Lets the user move many tasks into the recycle bin at once, picked by category and by the age of
 * their deadline, in two steps. Provider updates, chip clicks and typing all end in recount(),
 * which derives the cutoff, the count, the texts and the button states from the dialog's fields.
 * render() rebuilds the widgets of the current step and must clear the old pointers first, since
 * recount() writes through those that are set. The count comes from an in-memory index, while
 * execute() hands the chosen categories and the cutoff to the database and closes the dialog only
 * on success.
 */
#include "pages/settings/data_cleanup_section.h"

#include "core/backup/backup_format.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/components/section_header.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <limits>
#include <vector>

namespace {

const QString kTag = QStringLiteral("[cleanup]");

// The order here is the order of the scope chips on screen. A scope left out of this list cannot
// be chosen, even if the switches below handle it.
const QList<CleanupTimeScope> &allScopes()
{
    static const QList<CleanupTimeScope> scopes {
        CleanupTimeScope::all, CleanupTimeScope::overYear, CleanupTimeScope::overMonth, CleanupTimeScope::overWeek};
    return scopes;
}

// The full-width box tinted with the danger colour behind the count.
class DangerBox : public QWidget
{
public:
    DangerBox() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up on each paint rather than stored, so a repaint after a theme
        // change picks up the new palette.
        const QColor c = PaletteContextExt::palette(this).danger;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c, 0.08));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The accessible name is a separate copy of the text, so code that changes the text later has to
// set both, as recount() does.
AppText *plainText(const QString &text, double size, PaletteColor color, int weight = 400)
{
    auto *t = new AppText(text, {size, weight, 0, 1.45}, std::move(color));
    t->setOverflow(AppText::Overflow::Wrap);
    t->setAccessibleName(text);
    return t;
}

} // namespace

// These strings become part of the scope chips' object names, by which a click finds the chip to
// mark. They must therefore stay distinct from one another.
QString cleanupScopeName(CleanupTimeScope scope)
{
    switch (scope) {
    case CleanupTimeScope::all:
        return QStringLiteral("all");
    case CleanupTimeScope::overYear:
        return QStringLiteral("overYear");
    case CleanupTimeScope::overMonth:
        return QStringLiteral("overMonth");
    case CleanupTimeScope::overWeek:
        return QStringLiteral("overWeek");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new scope is not handled.
    return {};
}

QString cleanupScopeLabel(CleanupTimeScope scope)
{
    switch (scope) {
    case CleanupTimeScope::all:
        return QStringLiteral("全部时间");
    case CleanupTimeScope::overYear:
        return QStringLiteral("一年前及更早");
    case CleanupTimeScope::overMonth:
        return QStringLiteral("一月前及更早");
    case CleanupTimeScope::overWeek:
        return QStringLiteral("一周前及更早");
    }
    return {};
}

std::optional<int> cleanupScopeDays(CleanupTimeScope scope)
{
    switch (scope) {
    case CleanupTimeScope::all:
        return std::nullopt;
    case CleanupTimeScope::overYear:
        return 365;
    case CleanupTimeScope::overMonth:
        return 30;
    case CleanupTimeScope::overWeek:
        return 7;
    }
    return std::nullopt;
}

std::optional<QDateTime> cleanupCutoffFrom(CleanupTimeScope scope, const QDateTime &now)
{
    // The product in the return below needs 64 bits: 30 days are 2,592,000,000 ms, already beyond
    // a 32-bit int. For overWeek the shift is 7 * 24 * 3600 * 1000 = 604,800,000 ms back from now.
    const std::optional<int> days = cleanupScopeDays(scope);
    if (!days)
        return std::nullopt;
    // Exact 24-hour days, not calendar days: a month reaches back 720 hours, time of day included.
    return now.addMSecs(-qint64(*days) * 24 * 3600 * 1000);
}

// Numbers the categories in order of first appearance and keeps two parallel lists, one entry per
// task. Tasks in categories A, B, A give categories [A, B] and category [0, 1, 0]. An empty list
// gives an empty index, whose count is 0.
CleanupIndex CleanupIndex::of(const QList<Task> &tasks)
{
    CleanupIndex index;
    QHash<QString, int> ids;
    index.category.reserve(tasks.size());
    index.deadlineMs.reserve(tasks.size());
    for (const Task &t : tasks) {
        auto it = ids.constFind(t.category);
        if (it == ids.constEnd()) {
            // The id is the list's size before the append, which is exactly the position the name
            // takes on the next line. Swapping the two steps would shift every id by one.
            it = ids.insert(t.category, int(index.categories.size()));
            index.categories.append(t.category);
        }
        index.category.append(*it);
        index.deadlineMs.append(t.deadline.toMSecsSinceEpoch());
    }
    return index;
}

// Names are compared once per distinct category, then the tasks are scanned by number alone. With
// categories [A, B], chosen {B}, ids [0, 1, 0], deadlines [100, 200, 300] and a limit of 250, the
// flags are [0, 1] and only the second task counts, so the result is 1. Chosen names that no task
// carries have no effect.
int CleanupIndex::count(const QSet<QString> &chosen, const std::optional<QDateTime> &cutoff) const
{
    std::vector<char> on(size_t(categories.size()), 0);
    bool any = false;
    for (int i = 0; i < categories.size(); ++i) {
        on[size_t(i)] = chosen.contains(categories[i]) ? 1 : 0;
        any = any || on[size_t(i)];
    }
    if (!any)
        return 0;
    // Without a cutoff the limit is the largest possible value, so the same comparison lets every
    // deadline through.
    const qint64 limit = cutoff ? cutoff->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    int n = 0;
    const qsizetype size = category.size();
    for (qsizetype i = 0; i < size; ++i)
        n += on[size_t(category[i])] && deadlineMs[i] <= limit ? 1 : 0;
    return n;
}

int countCleanupMatches(const QList<Task> &tasks, const QSet<QString> &categories, const std::optional<QDateTime> &cutoff)
{
    return CleanupIndex::of(tasks).count(categories, cutoff);
}

// ---- DataCleanupSection -------------------------------------------------------------------------

DataCleanupSection::DataCleanupSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("data-cleanup-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("数据管理")));
    column->addWidget(settingsCard({new SettingRow({QStringLiteral("cleaning_services"),
        PaletteContextExt::palette(this).danger, QStringLiteral("清空任务数据"), QStringLiteral("软删进回收站 · 30 天可恢复"),
        true, [this] { showDataCleanupDialog(this); }, QStringLiteral("data-cleanup-entry")})}));
}

// ---- DataCleanupDialog --------------------------------------------------------------------------

DataCleanupDialog::DataCleanupDialog(QWidget *parent)
    : QWidget(parent)
    , _frame(new SettingsAlertFrame(QStringLiteral("清空任务数据")))
    , _body(new QWidget)
    , _confirmField(settingsField(QStringLiteral("输入「清空」确认执行"), QStringLiteral("data-cleanup-confirm-input")))
{
    setObjectName(QStringLiteral("data-cleanup-dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);
    _body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(10);
    _frame->content()->addWidget(_body);
    // While the choosing step is shown the field sits in no layout, so the dialog itself owns it
    // and keeps it hidden.
    _confirmField->setParent(this);
    _confirmField->hide();
    // The execute button depends on the typed word, so each edit has to refresh its state.
    connect(_confirmField, &QLineEdit::textChanged, this, [this] {
        if (_confirming)
            recount();
    });
    // Builds the first step before any provider is bound; the category chips appear once the
    // options arrive and render() runs again.
    render();
}

// Subscribes once, at the first parent change or show at which a provider container can be found
// from this widget. If none is found yet, a later event of either kind tries again. The event
// still goes on to QWidget.
bool DataCleanupDialog::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        // Set before the subscriptions, so an event that arrives while they are being made cannot
        // subscribe a second time.
        _bound = true;
        _consumer.watch(categoryOptionsProvider, [this](const QStringList &options) {
            _options = options;
            // Every opening starts with every category chosen.
            if (!_initialised) {
                // Later updates of the options keep the user's choice, so a category added while
                // the dialog is open appears unticked.
                _initialised = true;
                _selected = QSet<QString>(options.begin(), options.end());
            }
            render();
        });
        // A change of the tasks only replaces the index and recounts; the widgets stay, so typing
        // in the confirm field is not interrupted.
        _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &tasks) {
            _tasksLoaded = tasks.hasValue();
            _index = CleanupIndex::of(tasks.valueOr({}));
            recount();
        });
    }
    return QWidget::event(event);
}

void DataCleanupDialog::render()
{
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    // The field outlives the steps: back and forth keeps the typed word.
    _confirmField->hide();
    // Moved out of the body before the layout is cleared, so the clearing does not take the field
    // with it.
    _confirmField->setParent(this);
    clearLayout(column);
    clearLayout(_frame->actions());
    // recount() skips null pointers, which is how one function serves both steps. A pointer left
    // over from the previous step would make it write to a widget that is no longer in use.
    _countText = nullptr;
    _countBox = nullptr;
    _confirmText = nullptr;
    _next = _execute = _back = nullptr;
    _frame->actions()->addStretch(1);
    if (_confirming)
        renderConfirming();
    else
        renderChoosing();
    // The step functions create the count and confirm texts empty, and this call fills them and
    // sets the buttons.
    recount();
}

void DataCleanupDialog::renderChoosing()
{
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    _frame->titleText()->setText(QStringLiteral("清空任务数据"));
    _frame->titleText()->setColor(paletteRole(&AppPalette::textPrimary));
    column->addWidget(plainText(QStringLiteral("勾选要清空的类目"), 13, paletteRole(&AppPalette::textSecondary), 600));
    auto *cats = new QWidget;
    auto *catFlow = new FlowLayout(cats);
    for (const QString &name : _options) {
        auto *chip = new ChoiceChip(name, _selected.contains(name), QStringLiteral("data-cleanup-cat-") + name);
        chip->setShowsCheck(true);
        connect(chip, &QAbstractButton::clicked, this, [this, chip, name] {
            if (_selected.contains(name))
                _selected.remove(name);
            else
                _selected.insert(name);
            // Only this chip and the count are updated; the step is not rebuilt for a toggle.
            chip->setSelected(_selected.contains(name));
            recount();
        });
        catFlow->addWidget(chip);
    }
    column->addWidget(cats);
    column->addWidget(plainText(QStringLiteral("时间范围（按截止日期）"), 13, paletteRole(&AppPalette::textSecondary), 600));
    auto *scopes = new QWidget;
    auto *scopeFlow = new FlowLayout(scopes);
    for (CleanupTimeScope scope : allScopes()) {
        auto *chip = new ChoiceChip(
            cleanupScopeLabel(scope), scope == _scope, QStringLiteral("data-cleanup-scope-") + cleanupScopeName(scope));
        // Makes the scope chips exclusive: every chip in the row is compared by object name with
        // the clicked scope, so one ends up selected and the others are cleared.
        connect(chip, &QAbstractButton::clicked, this, [this, scope, scopes] {
            _scope = scope;
            for (auto *c : scopes->findChildren<ChoiceChip *>())
                c->setSelected(c->objectName() == QStringLiteral("data-cleanup-scope-") + cleanupScopeName(scope));
            recount();
        });
        scopeFlow->addWidget(chip);
    }
    column->addWidget(scopes);
    _countBox = new DangerBox;
    _countBox->setObjectName(QStringLiteral("data-cleanup-count"));
    auto *countColumn = new QVBoxLayout(_countBox);
    countColumn->setContentsMargins(12, 10, 12, 10);
    _countText = plainText(QString(), 13, paletteRole(&AppPalette::danger), 600);
    countColumn->addWidget(_countText);
    column->addWidget(_countBox);

    auto *cancel = new PillButton(QStringLiteral("取消"), PillTone::text, QStringLiteral("data-cleanup-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    _next = new PillButton(QStringLiteral("清空"), PillTone::danger, QStringLiteral("data-cleanup-next"));
    connect(_next, &QAbstractButton::clicked, this, [this] {
        if (_count <= 0)
            return;
        _confirming = true;
        render();
    });
    _frame->actions()->addWidget(cancel);
    _frame->actions()->addWidget(_next);
}

void DataCleanupDialog::renderConfirming()
{
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    _frame->titleText()->setText(QStringLiteral("二次确认"));
    _frame->titleText()->setColor(paletteRole(&AppPalette::danger));
    _confirmText = plainText(QString(), 13.5, paletteRole(&AppPalette::textPrimary));
    _confirmText->setObjectName(QStringLiteral("data-cleanup-confirm-text"));
    column->addWidget(_confirmText);
    // The field returns with whatever was typed before, so going back and forward again can leave
    // the execute button enabled at once.
    column->addWidget(_confirmField);
    _confirmField->show();
    _confirmField->setFocus();
    _back = new PillButton(QStringLiteral("上一步"), PillTone::text, QStringLiteral("data-cleanup-back"));
    connect(_back, &QAbstractButton::clicked, this, [this] {
        if (_busy)
            return;
        _confirming = false;
        render();
    });
    _execute = new PillButton(QStringLiteral("确认清空"), PillTone::danger, QStringLiteral("data-cleanup-execute"));
    connect(_execute, &QAbstractButton::clicked, this, [this] { execute(); });
    _frame->actions()->addWidget(_back);
    _frame->actions()->addWidget(_execute);
}

// The whole text must equal the word, apart from white space at either end: " 清空 " passes, "清空吧"
// does not.
bool DataCleanupDialog::armed() const
{
    return _confirmField->text().trimmed() == QStringLiteral("清空");
}

void DataCleanupDialog::recount()
{
    // The cutoff is taken from the current time on each call, so it moves forward while the dialog
    // is open, and _count always belongs to the _cutoff stored with it.
    _cutoff = cleanupCutoffFrom(_scope, async::Clock::current().now());
    // Until the tasks have loaded the count is 0, which also keeps the first step's button
    // disabled.
    _count = _tasksLoaded ? _index.count(_selected, _cutoff) : 0;
    if (_countText) {
        const QString text = _count > 0 ? QStringLiteral("将清空 ") + QString::number(_count)
                + QStringLiteral(" 项任务（软删进回收站，30 天内可恢复）")
                                        : QStringLiteral("当前范围内没有可清空的任务");
        _countText->setText(text);
        _countText->setAccessibleName(text);
        _countText->setColor(paletteRole(_count > 0 ? &AppPalette::danger : &AppPalette::textSecondary));
    }
    if (_next)
        _next->setEnabled(_count > 0);
    if (_confirmText) {
        const QString text = QStringLiteral("将把 ") + QString::number(_count)
            + QStringLiteral(" 项任务移入回收站（不物理删除，30 天内可恢复）。\n此为破坏性批量操作，请输入「清空」以确认执行。");
        _confirmText->setText(text);
        _confirmText->setAccessibleName(text);
    }
    if (_execute) {
        // While the deletion runs, the label shows progress and both buttons of this step are
        // disabled.
        _execute->setText(_busy ? QStringLiteral("清空中…") : QStringLiteral("确认清空"));
        _execute->setAccessibleName(_execute->text());
        _execute->setEnabled(armed() && !_busy);
    }
    if (_back)
        _back->setEnabled(!_busy);
}

void DataCleanupDialog::execute()
{
    if (!armed() || _busy)
        return;
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        return;
    _busy = true;
    // Copied before the recount() below renews _cutoff, so the deletion uses the cutoff behind the
    // count last shown.
    const std::optional<QDateTime> cutoff = _cutoff;
    QStringList categories;
    // Walks the options rather than the set, which gives the names in display order and drops any
    // that are no longer offered.
    for (const QString &name : _options)
        if (_selected.contains(name))
            categories << name;
    recount();
    AppDatabase *db = scope->read(dbProvider);
    QPointer<DataCleanupDialog> self(this);
    // The lambda captures nothing and takes its data as parameters, because a coroutine keeps
    // copies of its parameters in its frame, while captures would die with the lambda object when
    // execute() returns.
    auto run = [](QPointer<DataCleanupDialog> self, AppDatabase *db, QStringList categories,
                   std::optional<QDateTime> cutoff) -> QCoro::Task<> {
        try {
            auto moving = db->taskDao().softDeleteRange(categories, cutoff);
            const int moved = co_await moving;
            // The dialog may have been destroyed during the wait. The deletion is not undone then;
            // only the closing and the message are skipped.
            if (!self)
                co_return;
            // Fetched before the route is closed, so the message is attached to the navigator and
            // not to the dialog that is going away.
            QWidget *context = ui::Navigator::of(self);
            ui::closeEnclosingRoute(self);
            // The number shown is the one the database call returned, which can differ from the
            // earlier count if tasks changed in between.
            AppToast::show(context,
                QStringLiteral("已将 ") + QString::number(moved) + QStringLiteral(" 项任务移入回收站，30 天内可在回收站恢复"),
                ToastOptions {QStringLiteral("cleaning_services")});
        } catch (...) {
            const QString message = errorMessage(std::current_exception());
            if (!self)
                co_return;
            // After a failure the dialog stays on the confirming step with the typed word in
            // place; clearing the flag before recount() enables the buttons for another try.
            self->_busy = false;
            self->recount();
            AppToast::show(self, QStringLiteral("操作失败：") + briefErrorText(message), ToastOptions {QStringLiteral("error")});
        }
    };
    async::spawn(run(self, db, categories, cutoff), kTag);
}

void showDataCleanupDialog(QWidget *context)
{
    // Does nothing when no dialog service is found for the context. Each opening builds a new
    // dialog, so step, scope and ticks start afresh.
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        return;
    auto showing = dialogs->showDialog(QStringLiteral("data-cleanup-dialog"), [] { return new DataCleanupDialog; },
        alertDialogOptions(420, QStringLiteral("data-cleanup-dialog")));
    async::spawn(std::move(showing), kTag);
}
