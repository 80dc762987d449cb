/*
 * Shows a task's stored custom field values as one framed card of label and value lines, and takes
 * no room when there are none. The first show starts a watch on the current task's values; what it
 * delivers is kept in _values and the card is rebuilt from it. A different task id drops that
 * watch and binds again, while the same id just redraws from the kept values. At most once per
 * widget, a deferred database read also refreshes the shared field cache.
 */
#include "pages/task_detail/task_custom_fields_card.h"

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/core_providers.h"
#include "providers/task_field_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The widget can be destroyed while the read is suspended, so the guard is tested after the await,
// before its container is looked up.
QCoro::Task<> reloadFieldCache(QPointer<QWidget> card, AppDatabase *db)
{
    auto reading = getTaskFieldsOnce(*db);
    TaskFieldsMap all = co_await reading;
    if (!card)
        co_return;
    state::containerOf(card).read(taskFieldsCacheProvider.notifier()).state = std::move(all);
}

} // namespace

// Known keys of the category come first, in their defined order; values under other names follow,
// so none is hidden. With known keys A, B, C and values for C, A and X, the result is A, C, X.
QStringList customFieldDisplayOrder(const QString &category, const TaskFieldValues &values)
{
    QStringList names;
    for (const QString &name : taskFieldKeysFor(category))
        if (values.contains(name))
            names << name;
    for (const QString &name : values.keys())
        if (!names.contains(name))
            names << name;
    return names;
}

TaskCustomFieldsCard::TaskCustomFieldsCard(Task task, bool elevated, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _box(new QVBoxLayout(this))
{
    _box->setContentsMargins(0, 0, 0, 0);
}

void TaskCustomFieldsCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void TaskCustomFieldsCard::setTask(const Task &task)
{
    const bool swapped = task.id != _task.id;
    _task = task;
    // Nothing is watched before the first show; bind will pick up the stored task then.
    if (!_bound)
        return;
    if (swapped) {
        // Without this the previous task's watch would keep overwriting _values. Clearing _bound
        // matters too, since bind returns early while it is set.
        _consumer.cancelAll();
        _bound = false;
        _reloaded = true; // one reload per card start
        bind();
        return;
    }
    // The values may be unchanged, but a new category can change their order.
    present(_values);
}

void TaskCustomFieldsCard::bind()
{
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(taskCustomFieldsProvider(taskKeyOf(_task.id)), [this](const TaskFieldValues &values) {
        _values = values;
        present(values);
    });
    if (_reloaded)
        return;
    _reloaded = true;
    // After the first frame: the edit sheet may have stored values this cache has not seen.
    QPointer<QWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        // A card already taken out of the screen (a swap, a rebuild) has nothing to reload for.
        state::ProviderContainer *scope = self ? state::findContainer(self) : nullptr;
        if (scope)
            async::spawn(reloadFieldCache(self, scope->read(dbProvider)), QStringLiteral("[detail] custom fields"));
    });
}

void TaskCustomFieldsCard::present(const TaskFieldValues &values)
{
    if (_card) {
        // Deletion waits for the event loop, so hiding keeps the old card from showing beside its
        // replacement.
        _card->hide();
        _card->deleteLater();
        _card = nullptr;
    }
    if (values.isEmpty()) {
        // No values: no card, and no room taken.
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cardTitle(QStringLiteral("专项信息"), QStringLiteral("%1 项").arg(values.size())));
    column->addSpacing(5);
    for (const QString &name : customFieldDisplayOrder(_task.category, values)) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("detail-cf-") + name);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(2);
        auto *label = new AppText(name + QStringLiteral("："), {11.5, 700}, paletteRole(&AppPalette::textTertiary));
        label->setAccessibleName(label->text());
        row->addWidget(label, 0, Qt::AlignTop);
        auto *value = new AppText(values.value(name), {11.5, 600}, paletteRole(&AppPalette::textPrimary));
        value->setAccessibleName(values.value(name));
        value->setOverflow(AppText::Overflow::Wrap);
        // The value takes the remaining width, and top alignment keeps the label level with its
        // first line when it wraps.
        row->addWidget(value, 1, Qt::AlignTop);
        column->addWidget(line);
    }
    _card = detailCardFrame(_elevated, content, QString());
    _card->setObjectName(QStringLiteral("detail-custom-fields"));
    _box->addWidget(_card);
}
