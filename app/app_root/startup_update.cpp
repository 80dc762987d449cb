/*
 * Runs the silent check, then passes its outcome to the start-up prompt along with a callback that
 * opens the update dialog. What is needed from scope before the check is read up front; after that
 * wait, owner is tested before scope is used again.
 */
#include "app_root/startup_update.h"

#include "pages/app_navigator.h"
#include "providers/core_providers.h"
#include "providers/update_providers.h"

#include "platform/async/app_error.h"

#include <QDebug>

namespace {

// A plain function, not a capturing lambda: its frame owns what it needs while the dialog is open.
QCoro::Task<> openUpdateDialog(std::function<QCoro::Task<>(QWidget *, UpdateManifest)> dialog, UpdateManifest manifest)
{
    // Looked up when the callback runs, not when the step began, so the dialog opens over the
    // context current by then.
    QWidget *context = kAppNavigatorKey.currentContext();
    if (!context || !dialog)
        co_return;
    auto showing = dialog(context, manifest);
    co_await showing;
}

} // namespace

QCoro::Task<> runStartupUpdateStep(state::ProviderContainer *scope, QPointer<QObject> owner)
{
    try {
        if (!owner || !scope)
            co_return;
        plugins::PreferencesStore *prefs = scope->read(prefsProvider);
        UpdateCheckController &check = scope->read(updateCheckProvider.notifier());
        std::shared_ptr<AppUpdater> updater = scope->read(appUpdaterProvider);
        const StartupUpdateHooks hooks = scope->read(startupUpdateHooksProvider);

        auto checking = check.silentCheck(updater);
        co_await checking;
        if (!owner || !hooks.startupPrompt)
            co_return;
        // Read after the wait so that it reflects the finished check.
        const UpdateCheckState checked = scope->read(updateCheckProvider);
        // Captures a copy of the dialog hook alone, so the callback does not depend on this
        // coroutine's frame.
        StartupUpdateHooks::PromptCallback open = [dialog = hooks.showUpdateDialog](UpdateManifest manifest) {
            return openUpdateDialog(dialog, std::move(manifest));
        };
        auto prompting = hooks.startupPrompt(prefs, checked, open);
        co_await prompting;
    } catch (...) {
        qDebug() << "[selfupdate] start-up update step:" << errorMessage(std::current_exception());
    }
}
