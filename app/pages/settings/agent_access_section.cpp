/*
 * Shows one settings row with the number of agent keys and opens the key dialog when it is tapped.
 * The row is first drawn without data, then reload() fetches the list once a state container is
 * reachable, and again after the dialog is done. Each load ends in render(), which rebuilds the
 * row from the stored keys.
 */
#include "pages/settings/agent_access_section.h"

#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/settings/agent_keys_dialog.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/network_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString kTag = QStringLiteral("[agent-keys]");
}

AgentAccessSection::AgentAccessSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent-access-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("Agent 接入")));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settingsCard({body}));
    render();
}

bool AgentAccessSection::event(QEvent *event)
{
    // A container may not be reachable at construction, so both events retry until one is found;
    // the flag limits this to a single first load.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        async::spawn(reload(), kTag);
    }
    return QWidget::event(event);
}

void AgentAccessSection::render()
{
    clearLayout(_rows);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // Not loaded yet and loaded but empty look the same: neutral colour and "未创建". Two keys give
    // the success colour and "2 把有效".
    const bool none = !_keys || _keys->isEmpty();
    _rows->addWidget(new SettingRow({QStringLiteral("smart_toy"), none ? palette.neutral : palette.success,
        QStringLiteral("Agent API Key"),
        none ? QStringLiteral("未创建") : QString::number(_keys->size()) + QStringLiteral(" 把有效"), true,
        [this] { async::spawn(openDialog(), kTag); }, QStringLiteral("agent-access-row")}));
}

QCoro::Task<> AgentAccessSection::reload()
{
    // The section may be destroyed while the list is fetched, so members are touched again only
    // after this guard is checked. The shared pointer below keeps the service alive for the same
    // wait.
    QPointer<AgentAccessSection> self(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        co_return;
    std::shared_ptr<AgentKeyService> client = scope->read(agentKeyServiceProvider);
    auto listing = client->list();
    const ServiceAnswer<QList<AgentKeyInfo>> answer = co_await listing;
    if (!self)
        co_return;
    // A failed load reads as no keys; the dialog is where the message shows.
    _keys = answer.ok() ? *answer.value : QList<AgentKeyInfo>();
    render();
}

QCoro::Task<> AgentAccessSection::openDialog()
{
    QPointer<AgentAccessSection> self(this);
    auto showing = showAgentKeysDialog(this);
    co_await showing;
    if (!self)
        co_return;
    // Keys may have changed in the dialog, so the count is fetched anew rather than adjusted.
    auto again = reload();
    co_await again;
}
