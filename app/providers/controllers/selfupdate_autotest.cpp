/*
 * Polls the update state on a timer and, once a newer version is available and its package is
 * downloaded, hands that package over for installation. maybeStartSelfupdateAutotest() arms the
 * first tick; a tick reads both providers and either arms the next one or spawns install(). The
 * timer, the container and the started flag live in one process-wide Hook, which the reset
 * function clears.
 */
#include "providers/controllers/selfupdate_autotest.h"

#include "core/update/update_package.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "providers/update_providers.h"

#include <QDebug>

namespace {

constexpr qint64 kTickMs = 2000;

struct Hook
{
    bool started = false;
    // Bumped by a reset, so that a tick or an install from before it does nothing more.
    quint64 generation = 0;
    state::ProviderContainer *container = nullptr;
    async::Subscription timer;
};

Hook &hook()
{
    static Hook h;
    return h;
}

void schedule();

QCoro::Task<> install(std::shared_ptr<AppUpdater> updater, QString path, std::optional<QString> digest)
{
    auto applying = updater->applyMacUpdate(path, digest);
    const std::optional<QString> message = co_await applying;
    qDebug().noquote() << QStringLiteral("[selfupdate-autotest] applyUpdate 返回: ")
            + message.value_or(QStringLiteral("null（成功，native 即将 exit 重启）"));
}

void tick()
{
    Hook &h = hook();
    if (!h.container)
        return;
    try {
        const UpdateCheckState check = h.container->read(updateCheckProvider);
        const PredownloadState pre = h.container->read(predownloadProvider);
        // All three conditions must hold in the same tick. Once install() has been spawned no
        // further tick is armed, so an install that reports an error is not retried.
        if (check.phase != UpdateCheckPhase::available || pre.phase != PredownloadPhase::ready || !pre.filePath) {
            schedule();
            return;
        }
        h.timer.cancel();
        const QString path = *pre.filePath;
        qDebug().noquote() << QStringLiteral("[selfupdate-autotest] 预下载就绪 → 自动 applyUpdate: ") + path;
        // Stays empty when the state carries no manifest; install() then passes no digest on.
        std::optional<QString> digest;
        if (pre.manifest)
            digest = expectedPackageSha256(*pre.manifest, kUpdaterUsesMacPackage);
        async::spawn(
            install(h.container->read(appUpdaterProvider), path, digest), QStringLiteral("selfupdate-autotest"));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[selfupdate-autotest] 异常: ") + QString::fromUtf8(e.what());
        schedule();
    }
}

void schedule()
{
    Hook &h = hook();
    const quint64 generation = h.generation;
    // A timer armed at generation 0 does nothing if it fires after a reset has raised the number
    // to 1.
    h.timer = async::Clock::current().schedule(kTickMs, nullptr, [generation] {
        if (hook().generation == generation)
            tick();
    });
}

} // namespace

void maybeStartSelfupdateAutotest(state::ProviderContainer &container)
{
    Hook &h = hook();
    if (h.started)
        return;
    if (qEnvironmentVariable("B19_SELFUPDATE_AUTOTEST") != QLatin1String("1"))
        return;
    // Set only after the variable has matched, so a call without it leaves a later call free to
    // start.
    h.started = true;
    h.container = &container;
    qDebug().noquote() << QStringLiteral("[selfupdate-autotest] 已启用：等待静默检查+预下载就绪后自动 applyUpdate");
    schedule();
}

void resetSelfupdateAutotestForTesting()
{
    Hook &h = hook();
    h.timer.cancel();
    h.started = false;
    h.container = nullptr;
    ++h.generation;
}
