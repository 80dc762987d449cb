/*
 * Lets the user add, edit, reorder, switch and delete the keyword rules in a bottom sheet. Opening
 * reads the stored rules into the provider first, and the sheet then draws whatever the provider
 * holds. Each change takes a fresh copy of the provider's list, alters it and hands the whole list
 * to save(), which writes it to storage before it updates the provider. The provider watch then
 * redraws the rows, so no handler touches them directly. Dialogs and writes are coroutines that
 * can outlive the sheet, hence the guarded pointers around each wait.
 */
#include "pages/settings/category_rules_sheet.h"

#include "core/backup/backup_format.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/settings/duty_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/data_providers.h"
#include "providers/settings_rules_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[rules]");

// The shown text doubles as the accessible name, so a label made here needs no separate one.
AppText *text(const QString &t, TextStyleSpec style, PaletteColor color)
{
    auto *a = new AppText(t, style, std::move(color));
    a->setAccessibleName(t);
    return a;
}

// The dialog "编辑规则": the keyword field and one chip per category; closes with {kw, cat}.
class RuleEditDialog : public QWidget
{
public:
    RuleEditDialog(const CategoryRule &rule, const QStringList &options)
    {
        setObjectName(QStringLiteral("cat-rules-edit-content"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        auto *frame = new SettingsAlertFrame(QStringLiteral("编辑规则"));
        box->addWidget(frame);
        _field = settingsField(QStringLiteral("关键词（标题含此词即归类）"), QStringLiteral("cat-rules-edit-field"));
        _field->setText(rule.keyword);
        frame->content()->addWidget(_field);
        frame->content()->addWidget(text(QStringLiteral("目标类目"), {12.5, 600}, paletteRole(&AppPalette::textSecondary)));
        // A rule whose category is no longer offered starts with no chip chosen. Saving without a
        // pick then returns an empty category, which edit() passes to validateRule().
        if (options.contains(rule.category))
            _chosen = rule.category;
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(chips);
        for (const QString &name : options) {
            auto *chip = new ChoiceChip(name, _chosen == name, QStringLiteral("cat-rules-edit-chip-") + name);
            // Exactly the clicked chip ends up selected, because each chip's text is compared with
            // the clicked name. Clicking the chosen chip again keeps it chosen, unlike the chips
            // of the sheet's add form.
            connect(chip, &QAbstractButton::clicked, this, [this, name, chips] {
                _chosen = name;
                for (auto *c : chips->findChildren<ChoiceChip *>())
                    c->setSelected(c->text() == name);
            });
            flow->addWidget(chip);
        }
        frame->content()->addWidget(chips);
        auto *cancel = new PillButton(QStringLiteral("取消"), PillTone::text, QStringLiteral("cat-rules-edit-cancel"));
        auto *save = new PillButton(QStringLiteral("保存"), PillTone::primary, QStringLiteral("cat-rules-edit-save"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
        // The answer goes back as typed; trimming and validation happen in edit() after the dialog
        // has closed. Cancel closes without a map, and that is how edit() tells the two apart.
        connect(save, &QAbstractButton::clicked, this, [this] {
            QVariantMap result;
            result.insert(QStringLiteral("kw"), _field->text());
            result.insert(QStringLiteral("cat"), _chosen.value_or(QString()));
            ui::closeEnclosingRoute(this, result);
        });
        frame->actions()->addWidget(cancel);
        frame->actions()->addWidget(save);
        _field->setFocus();
    }

private:
    QLineEdit *_field;
    // Empty until a category is known or picked; the save handler turns that into an empty string.
    std::optional<QString> _chosen;
};

} // namespace

// Builds the fixed frame once: the header, the scrolling rule list and the add form. The rows and
// the category chips are filled in later by the watches that event() sets up.
CategoryRulesSheet::CategoryRulesSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("category-rules-sheet-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 16);
    auto *card = new SheetCard;
    outer->addWidget(card);
    QVBoxLayout *column = card->column();

    auto *head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("分类规则"), {17, 700}, paletteRole(&AppPalette::textPrimary)), 1);
    auto *close = new IconButton(QStringLiteral("close"), QStringLiteral("cat-rules-close"), QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    head->addWidget(close);
    column->addLayout(head);
    auto *caption = text(QStringLiteral("新建任务未手动选类目时 · 标题含关键词自动归类 · 顺序即优先级 · 仅存本机"), {12, 400},
        paletteRole(&AppPalette::textTertiary));
    caption->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(caption);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cat-rules-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listBody = new QWidget;
    listBody->setAutoFillBackground(false);
    _list = new QVBoxLayout(listBody);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(6);
    scroll->setWidget(listBody);
    // The scroll area turns the fill on; the page beneath shows through.
    listBody->setAutoFillBackground(false);
    scroll->setMinimumHeight(120);
    // The list is the only stretching part of the column, so it takes the spare height while the
    // header and the add form keep theirs.
    column->addWidget(scroll, 1);

    column->addWidget(text(QStringLiteral("新增规则"), {13, 600}, paletteRole(&AppPalette::textSecondary)));
    auto *addLine = new QHBoxLayout;
    _keyword = settingsField(QStringLiteral("关键词（如：会议）"), QStringLiteral("cat-rule-add-kw"));
    connect(_keyword, &QLineEdit::returnPressed, this, [this] { add(); });
    addLine->addWidget(_keyword, 1);
    auto *plus = new IconButton(QStringLiteral("add"), QStringLiteral("cat-rule-add-btn"), QStringLiteral("添加规则"),
        paletteRole(&AppPalette::primary), 38);
    connect(plus, &QAbstractButton::clicked, this, [this] { add(); });
    addLine->addWidget(plus);
    column->addLayout(addLine);
    column->addWidget(text(QStringLiteral("归入类目（单选）"), {13, 600}, paletteRole(&AppPalette::textSecondary)));
    auto *chips = new QWidget;
    _chips = new FlowLayout(chips);
    column->addWidget(chips);
    // No rules have arrived yet, so this first pass puts up the empty-list text.
    renderRules();
}

bool CategoryRulesSheet::event(QEvent *event)
{
    // The providers are reachable only once a container is found for this widget, so binding waits
    // for a parent change or show where the lookup succeeds, and happens once.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        // The rows depend on the options as well as the chips do: a category that disappears turns
        // its rules into skipped ones, and one that comes back clears that mark.
        _consumer.watch(categoryOptionsProvider, [this](const QStringList &options) {
            _options = options;
            renderChips();
            renderRules();
        });
        _consumer.watch(categoryRulesProvider, [this](const QList<CategoryRule> &rules) {
            _rules = rules;
            renderRules();
        });
    }
    return QWidget::event(event);
}

// Click handlers start from the provider's list rather than from _rules, the copy kept for
// drawing. Without a container the result is empty, but save() then returns before writing, so the
// empty list never reaches storage.
QList<CategoryRule> CategoryRulesSheet::currentRules() const
{
    state::ProviderContainer *scope = state::findContainer(this);
    return scope ? scope->read(categoryRulesProvider) : QList<CategoryRule>();
}

// Rebuilds all chips from _options, marking the one that equals _chosen. The choice is kept
// outside the chips and so survives a rebuild; if its category has gone, no chip is marked.
void CategoryRulesSheet::renderChips()
{
    _chips->clear();
    for (const QString &name : _options) {
        auto *chip = new ChoiceChip(name, _chosen == name, QStringLiteral("cat-rule-add-chip-") + name);
        connect(chip, &QAbstractButton::clicked, this, [this, name] {
            // Tapping the chosen chip clears the choice.
            if (_chosen == name)
                _chosen.reset();
            else
                _chosen = name;
            renderChips();
        });
        _chips->addWidget(chip);
    }
}

void CategoryRulesSheet::renderRules()
{
    clearLayout(_list);
    if (_rules.isEmpty()) {
        auto *empty = text(QStringLiteral("尚未设置规则 · 保存新任务时将不做自动归类"), {12.5, 400},
            paletteRole(&AppPalette::textTertiary));
        empty->setObjectName(QStringLiteral("cat-rules-empty"));
        empty->setOverflow(AppText::Overflow::Wrap);
        _list->addWidget(empty);
    }
    for (int i = 0; i < _rules.size(); ++i)
        _list->addWidget(ruleRow(_rules[i], i, int(_rules.size())));
    // The trailing stretch takes the leftover height, so a short list stays at the top instead of
    // spreading out.
    _list->addStretch(1);
}

// Builds one row for a rule. The index and count serve only to enable the arrows; the handlers
// find the rule again by its id.
QWidget *CategoryRulesSheet::ruleRow(const CategoryRule &rule, int index, int count)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("cat-rule-item-") + rule.id);
    row->setAttribute(Qt::WA_TranslucentBackground);
    const bool missing = !_options.contains(rule.category);
    // A disabled rule and one with a missing category are greyed alike, but only the missing
    // category adds the warning line below. The switch still shows the rule's own enabled flag.
    const bool grey = !rule.enabled || missing;
    row->setAccessibleName(QStringLiteral("「") + rule.keyword + QStringLiteral("」 → ") + rule.category);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 0, 2);
    line->setSpacing(2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *main = new AppText(QString(), {13.5, 400}, paletteRole(&AppPalette::textPrimary));
    main->setObjectName(QStringLiteral("cat-rule-text-") + rule.id);
    const PaletteColor tertiary = paletteRole(&AppPalette::textTertiary);
    main->setSpans({{QStringLiteral("「") + rule.keyword + QStringLiteral("」"),
                        grey ? tertiary : paletteRole(&AppPalette::primary), 700},
        {QStringLiteral(" → "), grey ? tertiary : paletteRole(&AppPalette::textSecondary)},
        {rule.category, grey ? tertiary : paletteRole(&AppPalette::textPrimary)}});
    main->setOverflow(AppText::Overflow::Ellipsis);
    // With the width hint ignored, a long keyword cannot widen the row and push the buttons out;
    // the text is cut with an ellipsis instead.
    main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    main->setAccessibleName(row->accessibleName());
    texts->addWidget(main);
    if (missing) {
        auto *warn = text(QStringLiteral("目标类目已删除 · 该规则自动跳过"), {11, 500}, paletteRole(&AppPalette::warning));
        warn->setObjectName(QStringLiteral("cat-rule-missing-") + rule.id);
        texts->addWidget(warn);
    }
    line->addLayout(texts, 1);
    auto *up = new IconButton(QStringLiteral("arrow_upward"), QStringLiteral("cat-rule-up-") + rule.id, QStringLiteral("上移"));
    // The ends of the list cannot move further. Of three rules, index 0 has "up" off and index 2
    // has "down" off; a single rule has both off.
    up->setEnabled(index > 0);
    auto *down = new IconButton(
        QStringLiteral("arrow_downward"), QStringLiteral("cat-rule-down-") + rule.id, QStringLiteral("下移"));
    down->setEnabled(index < count - 1);
    auto *editBtn = new IconButton(QStringLiteral("edit"), QStringLiteral("cat-rule-edit-") + rule.id, QStringLiteral("编辑"));
    auto *del = new IconButton(QStringLiteral("delete_outline"), QStringLiteral("cat-rule-del-") + rule.id,
        QStringLiteral("删除"), paletteRole(&AppPalette::danger));
    auto *toggle = new RowSwitch(PaletteContextExt::palette(this).primary, QStringLiteral("cat-rule-switch-") + rule.id);
    toggle->setAccessibleName(QStringLiteral("启用规则"));
    toggle->setChecked(rule.enabled);
    // The handlers keep the id and not the index, since the position may have changed by the time
    // of the click. If the id is no longer in the list, the move handlers save nothing.
    const QString id = rule.id;
    connect(up, &QAbstractButton::clicked, this, [this, id] {
        QList<CategoryRule> rules = currentRules();
        for (int i = 0; i < rules.size(); ++i)
            if (rules[i].id == id)
                async::spawn(save(movedRule(rules, i, -1), {}), kTag);
    });
    connect(down, &QAbstractButton::clicked, this, [this, id] {
        QList<CategoryRule> rules = currentRules();
        for (int i = 0; i < rules.size(); ++i)
            if (rules[i].id == id)
                async::spawn(save(movedRule(rules, i, +1), {}), kTag);
    });
    // The signal carries the state after the click, so it is stored as it comes. The empty toast
    // text keeps a successful switch silent, as with the moves.
    connect(toggle, &QAbstractButton::clicked, this, [this, id](bool on) {
        QList<CategoryRule> rules = currentRules();
        for (CategoryRule &r : rules)
            if (r.id == id)
                r.enabled = on;
        async::spawn(save(rules, {}), kTag);
    });
    // These two take the whole rule because their dialogs show its keyword and category; the
    // change itself still goes by id.
    connect(editBtn, &QAbstractButton::clicked, this, [this, rule] { edit(rule); });
    connect(del, &QAbstractButton::clicked, this, [this, rule] { remove(rule); });
    for (QWidget *w : std::initializer_list<QWidget *> {up, down, editBtn, del, toggle})
        line->addWidget(w, 0, Qt::AlignVCenter);
    return row;
}

// Writes the whole list, then publishes it. Both arguments are taken by value so that they live in
// the coroutine while it waits. An empty toast means no message on success; a failure always shows
// one if the sheet is still there.
QCoro::Task<> CategoryRulesSheet::save(QList<CategoryRule> rules, QString toast)
{
    QPointer<CategoryRulesSheet> self(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        co_return;
    CategoryRulesNotifier &holder = scope->read(categoryRulesProvider.notifier());
    // A list never read from storage would overwrite the stored rules.
    if (!holder.isLoaded())
        co_return;
    try {
        auto writing = saveCategoryRules(scope->read(dbProvider), rules);
        co_await writing;
    } catch (...) {
        // Returning from here leaves the provider as it was, so it does not announce a list that
        // storage failed to take.
        const QString message = errorMessage(std::current_exception());
        if (self)
            AppToast::show(self, QStringLiteral("操作失败：") + briefErrorText(message), ToastOptions {QStringLiteral("error")});
        co_return;
    }
    // This comes after the write and does not depend on self: even when the sheet was closed in
    // the meantime, the other watchers, such as the settings row, must see the stored list.
    holder.set(rules);
    if (self && !toast.isEmpty())
        AppToast::show(self, toast, ToastOptions {QStringLiteral("check_circle")});
}

void CategoryRulesSheet::add()
{
    const QString keyword = _keyword->text().trimmed();
    // With no chip chosen the category is an empty string, and validateRule() decides on it
    // together with the trimmed keyword.
    const QString category = _chosen.value_or(QString());
    if (const std::optional<QString> message = validateRule(keyword, category, _options)) {
        AppToast::show(this, *message, ToastOptions {QStringLiteral("error")});
        return;
    }
    CategoryRule rule {newRuleId(), keyword, category, true};
    // Only the keyword is cleared. The chosen category stays, so several keywords can be added to
    // it one after another.
    _keyword->clear();
    QList<CategoryRule> rules = currentRules();
    // Order is priority, so a new rule goes last and ranks below the existing ones until it is
    // moved up.
    rules.append(rule);
    async::spawn(save(rules, QStringLiteral("已添加「") + keyword + QStringLiteral(" → ") + category + QStringLiteral("」")),
        kTag);
}

void CategoryRulesSheet::edit(CategoryRule rule)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        return;
    QPointer<CategoryRulesSheet> self(this);
    const QStringList options = _options;
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures would stay in the lambda object, which is gone once
    // edit() returns with the dialog still open.
    auto run = [](QPointer<CategoryRulesSheet> self, ui::DialogService *dialogs, CategoryRule rule,
                   QStringList options) -> QCoro::Task<> {
        auto asking = dialogs->showDialog(QStringLiteral("cat-rules-edit-dialog"),
            [rule, options] { return new RuleEditDialog(rule, options); },
            alertDialogOptions(380, QStringLiteral("cat-rules-edit-dialog")));
        const QVariant answer = co_await asking;
        // Anything but a map means the dialog was closed without saving. The sheet itself may also
        // have gone while the dialog was open, so self is checked before it is used.
        if (!self || answer.typeId() != QMetaType::QVariantMap)
            co_return;
        const QVariantMap map = answer.toMap();
        const QString keyword = map.value(QStringLiteral("kw")).toString().trimmed();
        const QString category = map.value(QStringLiteral("cat")).toString();
        // Checked against the sheet's present options, not the copy given to the dialog, because
        // categories can change while it is open.
        if (const std::optional<QString> message = validateRule(keyword, category, self->_options)) {
            AppToast::show(self, *message, ToastOptions {QStringLiteral("error")});
            co_return;
        }
        // The list is read again after the wait, so changes made meanwhile are kept. Only the
        // keyword and category are replaced; the rule's id, enabled flag and place in the order
        // stay.
        QList<CategoryRule> rules = self->currentRules();
        for (CategoryRule &r : rules) {
            if (r.id == rule.id) {
                r.keyword = keyword;
                r.category = category;
            }
        }
        auto saving = self->save(rules, QStringLiteral("规则已更新"));
        co_await saving;
    };
    async::spawn(run(self, dialogs, rule, options), kTag);
}

void CategoryRulesSheet::remove(CategoryRule rule)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        return;
    // Passes its state as parameters for the same reason as the coroutine in edit(): it must
    // outlast this call.
    auto run = [](QPointer<CategoryRulesSheet> self, ui::DialogService *dialogs, CategoryRule rule) -> QCoro::Task<> {
        ui::ConfirmRequest request;
        request.title = QStringLiteral("删除规则");
        request.message = QStringLiteral("确定删除规则「") + rule.keyword + QStringLiteral(" → ") + rule.category
            + QStringLiteral("」？");
        request.confirmText = QStringLiteral("删除");
        request.destructive = true;
        request.confirmKey = QStringLiteral("cat-rule-del-confirm");
        auto asking = dialogs->confirm(request);
        const bool yes = co_await asking;
        if (!yes || !self)
            co_return;
        QList<CategoryRule> rules = self->currentRules();
        // Removal goes by id on a freshly read list, so the rule is found even if it was moved or
        // edited since the row was drawn.
        rules.removeIf([&rule](const CategoryRule &r) { return r.id == rule.id; });
        auto saving = self->save(rules, QStringLiteral("已删除"));
        co_await saving;
    };
    async::spawn(run(QPointer<CategoryRulesSheet>(this), dialogs, rule), kTag);
}

// Reads storage and fills the provider before the sheet is created, so the sheet never starts from
// a list older than that read. It does nothing when the context has no container or dialog
// service.
static QCoro::Task<> openRulesSheet(QPointer<QWidget> context)
{
    state::ProviderContainer *scope = context ? state::findContainer(context) : nullptr;
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!scope || !dialogs)
        co_return;
    auto reading = getCategoryRulesOnce(scope->read(dbProvider));
    QList<CategoryRule> stored = co_await reading;
    // The widget that asked may be destroyed during the read; in that case no sheet opens and the
    // provider is left alone.
    if (!context)
        co_return;
    // Unlike the settings row's first load, this replaces the provider's list on each opening,
    // whether or not it was loaded before.
    scope->read(categoryRulesProvider.notifier()).set(stored);
    ui::BottomSheetOptions options;
    options.modal.objectName = QStringLiteral("category-rules-sheet");
    options.maxWidth = 520;
    options.maxHeightFactor = 1.0;
    auto showing = dialogs->showBottomSheet(
        QStringLiteral("category-rules-sheet"), [] { return new CategoryRulesSheet; }, options);
    co_await showing;
}

// Returns at once; the read and the sheet run in the spawned coroutine, which holds the context
// through a guarded pointer.
void showCategoryRulesSheet(QWidget *context)
{
    async::spawn(openRulesSheet(QPointer<QWidget>(context)), kTag);
}
