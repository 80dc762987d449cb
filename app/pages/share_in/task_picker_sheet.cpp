/*
 * Lets the user pick one task in a searchable bottom sheet and hands it to the awaiting caller.
 * The watched tasks and the search text both lead to render(), which filters them through
 * taskPickerOffer() and rebuilds the rows when the offer has changed. A tapped row first passes
 * its task to the callback, which stores it in an optional shared with showTaskPickerSheet(), and
 * then closes the route with the task's id. A sheet closed without a choice gives nullopt.
 */
#include "pages/share_in/task_picker_sheet.h"

#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/share_in/share_in_rules.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

// Used both for the sheet's options and in heightForWidth(), so that the two limits stay the same.
constexpr double kMaxHeightFactor = 0.72;

AppText *label(const QString &text, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// One dense row: the check-circle icon, the name and, when the task has one, its code below.
class PickerRow : public QAbstractButton
{
public:
    explicit PickerRow(const Task &task)
    {
        setObjectName(QStringLiteral("share-in-task-") + QString::number(task.id));
        setAccessibleName(task.code.isEmpty() ? task.name : task.name + QStringLiteral("，") + task.code);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        row->addWidget(new AppIcon(QStringLiteral("check_circle_outline"), 20, paletteRole(&AppPalette::primary)), 0,
            Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = label(task.name, {13, 600}, paletteRole(&AppPalette::textPrimary));
        name->setOverflow(AppText::Overflow::Ellipsis);
        // Presses on the text must land on the row, which is the button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        if (!task.code.isEmpty()) {
            auto *code = label(task.code, {10.5, 500}, paletteRole(&AppPalette::textTertiary),
                QStringLiteral("share-in-task-code-") + QString::number(task.id));
            code->setOverflow(AppText::Overflow::Ellipsis);
            code->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(code);
        }
        row->addLayout(texts, 1);
        // heightForWidth() adds up these same two heights, 40 without a code and 50 with one;
        // change them together.
        setFixedHeight(task.code.isEmpty() ? 40 : 50);
    }

protected:
    // QAbstractButton leaves painting to its subclasses. The icon and texts are child widgets that
    // draw themselves, so only the background of a hovered or pressed row is painted here.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !isDown())
            return;
        QPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(PaletteContextExt::palette(this).subtleFill);
        p.drawRect(rect());
    }
};

} // namespace

TaskPickerSheet::TaskPickerSheet(std::function<void(const Task &)> onChosen, QWidget *parent)
    : QWidget(parent)
    , _onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("share-in-task-picker-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g3, 22, QMargins(0, 0, 0, 0), false);
    outer->addWidget(card);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(0);

    auto *title = label(QStringLiteral("挂到哪个任务？"), {14.5, 700}, paletteRole(&AppPalette::textPrimary),
        QStringLiteral("share-in-task-title"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 10, 16, 4);
    _field = new taskedit::FormField(taskedit::FormField::Kind::line, QStringLiteral("搜索任务名称"), 13, 1);
    _field->setObjectName(QStringLiteral("share-in-task-search"));
    _field->setAccessibleName(QStringLiteral("搜索任务名称"));
    if (QLineEdit *line = _field->lineEdit()) {
        // The search icon at the field's start, the text after it.
        auto *icon = new AppIcon(QStringLiteral("search"), 16, paletteRole(&AppPalette::textTertiary), _field);
        icon->setFixedSize(18, 18);
        icon->move(8, (_field->height() - 18) / 2);
        line->setTextMargins(16, 0, 0, 0);
        connect(line, &QLineEdit::textChanged, this, [this](const QString &text) {
            _search = text;
            render();
        });
    }
    fieldRow->addWidget(_field);
    column->addLayout(fieldRow);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("share-in-task-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    _listHost = new QWidget;
    _listHost->setAttribute(Qt::WA_TranslucentBackground);
    _list = new QVBoxLayout(_listHost);
    _list->setContentsMargins(0, 4, 0, 0);
    _list->setSpacing(0);
    scroll->setWidget(_listHost);
    column->addWidget(scroll, 1);

    _none = label(QStringLiteral("没有匹配的任务"), {12.5, 400}, paletteRole(&AppPalette::textTertiary),
        QStringLiteral("share-in-task-none"));
    _none->setAlignment(Qt::AlignHCenter);
    _none->setContentsMargins(24, 24, 24, 24);
    column->addWidget(_none);
    _error = new ListErrorState(QStringLiteral("share-in-task-error"), QStringLiteral("share-in-task-error-retry"));
    _error->hide();
    column->addWidget(_error);
    column->addSpacing(8);
    card->setChild(body);
    // Comes last because render() uses the list, the "nothing matches" label and the error state.
    // With no tasks yet, it shows the label.
    render();
}

void TaskPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
    if (_focusedOnce)
        return;
    // Focus is moved on the first show only, so a later show does not take it from another
    // control.
    _focusedOnce = true;
    // On the next turn: the navigator gives the new route's first control the focus after it is shown.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TaskPickerSheet>(this)] {
            if (self && self->_field->lineEdit())
                self->_field->lineEdit()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// Needs the container that showTaskPickerSheet() attaches after the constructor has run, so it is
// called on show. Without a container the sheet stays unbound and the next show tries again.
void TaskPickerSheet::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // While the tasks load the sheet works with none; tasks that could not be read are said to be so.
    _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &value) {
        _tasks = value.valueOr({});
        _failure = readFailure(value);
        render();
    });
}

void TaskPickerSheet::render()
{
    // The retry only refreshes the provider; its result comes back through the watch in bind(),
    // which sets the failure anew and renders again. A failure is set nowhere else, so the
    // consumer is bound by then.
    const bool failed = _error->showFailure(QStringLiteral("读取任务失败："), _failure, [this] {
        _consumer.container().refresh(tasksProvider);
    });
    // Nothing to pick from while the tasks cannot be read, and no "nothing matches" either.
    const QList<Task> offered = failed ? QList<Task>() : taskPickerOffer(_tasks, _search);
    QList<qint64> ids, shownIds;
    for (const Task &t : offered)
        ids << t.id;
    for (const Task &t : std::as_const(_offered))
        shownIds << t.id;
    // Rows are kept when the offer is unchanged, for example when one more typed letter still
    // matches the same tasks. The ids are compared in order and the tasks in full, so a renamed
    // task rebuilds the list. The count is 0 only before the first fill, which must go through
    // even with nothing to offer.
    const bool same = ids == shownIds && offered == _offered && _list->count() > 0;
    _offered = offered;
    if (!same) {
        taskedit::clearLayout(_list);
        for (const Task &t : offered) {
            auto *row = new PickerRow(t);
            const qint64 id = t.id;
            // The row remembers only the id and looks the task up in the current offer at the
            // click.
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                for (const Task &task : std::as_const(_offered))
                    if (task.id == id) {
                        // The callback must run before the route closes, because closing resumes
                        // the caller, which reads the stored task. The return then ends the loop
                        // over a list that belongs to the closing sheet.
                        if (_onChosen)
                            _onChosen(task);
                        ui::closeEnclosingRoute(this, QVariant(id));
                        return;
                    }
            });
            _list->addWidget(row);
        }
        // Keeps the rows at the top, and leaves the layout with a count above 0 even when there
        // are no rows.
        _list->addStretch(1);
    }
    const bool empty = offered.isEmpty();
    // The host's parent is the scroll area's viewport and the next one up is the scroll area
    // itself, which is what must be hidden.
    _listHost->parentWidget()->parentWidget()->setVisible(!empty);
    _none->setVisible(empty && !failed);
    updateGeometry();
}

int TaskPickerSheet::heightForWidth(int) const
{
    // As tall as it needs, at most 72 % of the window.
    int rows = 0;
    for (const Task &t : _offered)
        rows += t.code.isEmpty() ? 40 : 50;
    // Top space and title, the search row, the list's top and the gap below, with a little slack.
    const int fixed = 12 + 24 + 54 + 4 + 8 + 18;
    // The fixed part is 120. Two tasks with a code and one without add 140, giving 260; with
    // nothing offered the label and its margins add 68, giving 188.
    int natural = _offered.isEmpty() ? fixed + 24 + 20 + 24 : fixed + rows;
    if (!_failure.isEmpty())
        natural = fixed + _error->minimumHeight();
    if (auto *nav = ui::Navigator::of(this))
        natural = std::min(natural, static_cast<int>(nav->height() * kMaxHeightFactor));
    // The minimum is applied after the window limit and wins over it: in a navigator 150 high the
    // limit is about 108, yet the result is 140.
    return std::max(natural, 140);
}

QSize TaskPickerSheet::sizeHint() const
{
    const int w = parentWidget() ? parentWidget()->width() : 390;
    return QSize(w, heightForWidth(w));
}

QCoro::Task<std::optional<Task>> showTaskPickerSheet(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!dialogs)
        co_return std::nullopt;
    // Shared, since the sheet's callback holds it as well as this coroutine, and either may be the
    // last to let go.
    auto chosen = std::make_shared<std::optional<Task>>();
    ui::BottomSheetOptions options;
    options.modal.objectName = TaskPickerSheet::sheetName;
    options.maxHeightFactor = kMaxHeightFactor;
    options.maxWidth = 560;
    auto opening = dialogs->showBottomSheet(
        TaskPickerSheet::sheetName,
        [chosen, container]() -> QWidget * {
            // The sheet is made without a parent, so it is given the caller's container here;
            // otherwise bind() might find none and the list would stay empty.
            auto *sheet = new TaskPickerSheet([chosen](const Task &t) { *chosen = t; });
            if (container)
                state::attachContainer(sheet, container);
            return sheet;
        },
        options);
    const QVariant result = co_await std::move(opening);
    // An answer that carries the id alone (a scripted one): the stored task, when outside the bin.
    if (!*chosen && result.isValid() && !result.isNull() && container) {
        // Skipped after a tap, which has already stored the task. A missing task or one in the bin
        // leaves the answer at nullopt.
        if (AppDatabase *db = container->read(dbProvider)) {
            auto reading = db->taskDao().getById(result.toLongLong());
            const std::optional<Task> stored = co_await std::move(reading);
            if (stored && !stored->deletedAt)
                *chosen = stored;
        }
    }
    co_return *chosen;
}
