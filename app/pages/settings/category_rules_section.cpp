/*
 * Shows the keyword rules as a single settings row and keeps it in step with the rules provider.
 * The widget starts out with an empty list, then binds on the first parent change or show that
 * finds a provider container. Binding also starts one read of the stored rules; the list it sets
 * comes back through the watch, which redraws the row.
 */
#include "pages/settings/category_rules_section.h"

#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/settings/category_rules_sheet.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/settings_rules_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Once per run: the row shows the stored count before any sheet has opened.
QCoro::Task<> loadOnce(state::ProviderContainer *scope)
{
    CategoryRulesNotifier &rules = scope->read(categoryRulesProvider.notifier());
    if (rules.isLoaded())
        co_return;
    auto reading = getCategoryRulesOnce(scope->read(dbProvider));
    QList<CategoryRule> stored = co_await reading;
    // The sheet may have filled the provider while this read was waiting, so the check is made a
    // second time; otherwise an older list could replace newer rules.
    if (!rules.isLoaded())
        rules.set(std::move(stored));
}

} // namespace

QString categoryRulesRowValue(const QList<CategoryRule> &rules)
{
    if (rules.isEmpty())
        return QStringLiteral("未设置");
    int enabled = 0;
    for (const CategoryRule &r : rules)
        enabled += r.enabled ? 1 : 0;
    // Three rules with two enabled give "2/3 条 · 关键词".
    return QString::number(enabled) + QLatin1Char('/') + QString::number(rules.size()) + QStringLiteral(" 条 · 关键词");
}

CategoryRulesSection::CategoryRulesSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("category-rules-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("分类规则")));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settingsCard({body}));
    render({});
}

bool CategoryRulesSection::event(QEvent *event)
{
    // No container may be reachable yet when the constructor runs. A failed lookup leaves _bound
    // false, so the next such event tries again; once set, it keeps later events from adding the
    // watches twice.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        if (state::ProviderContainer *scope = state::findContainer(this)) {
            _bound = true;
            _consumer.watch(categoryMatcherProvider, [](const std::shared_ptr<const CategoryMatcher> &) {});
            _consumer.watch(categoryRulesProvider, [this](const QList<CategoryRule> &rules) { render(rules); });
            async::spawn(loadOnce(scope), QStringLiteral("[rules]"));
        }
    }
    return QWidget::event(event);
}

void CategoryRulesSection::render(const QList<CategoryRule> &rules)
{
    clearLayout(_rows);
    const AppPalette &palette = PaletteContextExt::palette(this);
    bool anyEnabled = false;
    for (const CategoryRule &r : rules)
        anyEnabled = anyEnabled || r.enabled;
    // Warning means rules exist but none is enabled, as with a row value of "0/2 条 · 关键词".
    const QColor tint = rules.isEmpty() ? palette.neutral : (anyEnabled ? palette.success : palette.warning);
    _rows->addWidget(new SettingRow({QStringLiteral("call_split"), tint, QStringLiteral("自动分类规则"),
        categoryRulesRowValue(rules), true, [this] { showCategoryRulesSheet(this); }, QStringLiteral("cat-rules-row")}));
}
