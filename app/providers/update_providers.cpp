/*
 * Wires the self-update to the engine context: the platform's package information becomes a stream
 * of one event, and the updater is built over the context's messenger and URL launcher. The
 * context is taken with read rather than watch, so these providers do not follow later changes of
 * it.
 */
#include "providers/update_providers.h"

#include "platform/channels/channel_errors.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/url_launcher.h"

const state::StreamProvider<plugins::PackageInfo> packageInfoProvider = state::StreamProvider<plugins::PackageInfo>(
    [](state::Ref &ref) { return packageInfoOnce(ref.read(engineContextProvider)); });

const state::Provider<std::shared_ptr<AppUpdater>> appUpdaterProvider = state::Provider<std::shared_ptr<AppUpdater>>(
    [](state::Ref &ref) { return makeAppUpdater(ref.read(engineContextProvider)); });

const state::NotifierProvider<UpdateCheckController> updateCheckProvider = state::NotifierProvider<UpdateCheckController>();

const state::NotifierProvider<PredownloadController> predownloadProvider = state::NotifierProvider<PredownloadController>();


namespace {

// Each path ends with close, after either one value or one error. The sink is taken by value so
// that the coroutine owns a share of it while suspended; the source is only borrowed and has to
// outlive the read.
QCoro::Task<> readInto(plugins::PackageInfoSource *source, std::shared_ptr<async::Sink<plugins::PackageInfo>> sink)
{
    try {
        // Thrown inside the try, so an absent plugin reaches the listener as a stream error like a
        // failed read.
        if (!source)
            throw channels::MissingPluginException(QString::fromLatin1(plugins::PackageInfoSource::kName));
        auto reading = source->packageInfo();
        const plugins::PackageInfo info = co_await reading;
        sink->add(info);
        sink->close();
    } catch (...) {
        sink->addError(std::current_exception());
        sink->close();
    }
}

} // namespace

async::Stream<plugins::PackageInfo> packageInfoOnce(ui::EngineContext context)
{
    auto *source = context.plugins ? context.plugins->find<plugins::PackageInfoSource>() : nullptr;
    return async::Stream<plugins::PackageInfo>([source](std::shared_ptr<async::Sink<plugins::PackageInfo>> sink) {
        // The task starts at once, so an absent plugin's error is in the sink before the
        // subscription is returned. Dropping the task handle does not cancel the read.
        auto running = readInto(source, sink);
        Q_UNUSED(running);
        // A late answer after the listener went is dropped by the sink itself.
        return async::Subscription([sink] { sink->deactivate(); });
    });
}

std::shared_ptr<AppUpdater> makeAppUpdater(ui::EngineContext context)
{
    std::shared_ptr<plugins::UrlLauncher> launcher
        = context.plugins ? context.plugins->share<plugins::UrlLauncher>() : nullptr;
    return std::make_shared<AppUpdater>(context.messenger, std::move(launcher));
}
