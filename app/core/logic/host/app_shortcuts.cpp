/*
 * Carries shortcuts both ways over one host channel: takeTarget asks for the pending one, and
 * setOnShortcut lets the host announce one. The announcement passes nothing to the callback, so
 * which shortcut it was comes only from takeTarget.
 */
#include "core/logic/host/app_shortcuts.h"

#include "core/logic/host/host_messenger.h"

#include "platform/channels/channel_errors.h"
#include "platform/channels/method_channel.h"

namespace {

const QString kChannel = QStringLiteral("veldo/shortcuts");

// The channel handler looks the callback up here at each call instead of capturing it, so a later
// setOnShortcut takes effect even for a handler already installed.
std::function<void()> &shortcutCallback()
{
    static std::function<void()> callback;
    return callback;
}

} // namespace

ShortcutLanding shortcutLandingOf(ShortcutTarget target)
{
    return target == ShortcutTarget::quickRecord ? ShortcutLanding::recordPanel : ShortcutLanding::minimalDrawer;
}

QCoro::Task<std::optional<ShortcutTarget>> AppShortcuts::takeTarget()
{
    QVariant reply;
    try {
        channels::MethodChannel channel(kChannel, hostMessenger());
        auto calling = channel.invokeMethod(QStringLiteral("takeShortcut"));
        reply = co_await calling;
    } catch (const channels::MissingPluginException &) {
        co_return std::nullopt;
    } catch (const channels::PlatformException &e) {
        qDebug() << "[shortcuts] no shortcut:" << e.message();
        co_return std::nullopt;
    }
    if (reply.typeId() == QMetaType::QString) {
        const QString name = reply.toString();
        if (name == QLatin1String("quick_note"))
            co_return ShortcutTarget::quickNote;
        if (name == QLatin1String("quick_record"))
            co_return ShortcutTarget::quickRecord;
    }
    co_return std::nullopt;
}

void AppShortcuts::setOnShortcut(std::function<void()> callback)
{
    // Stored before the messenger check: without a messenger the callback is kept, but no handler
    // is installed until a later call finds one.
    shortcutCallback() = std::move(callback);
    channels::BinaryMessenger *messenger = hostMessenger();
    if (!messenger)
        return;
    channels::MethodChannel(kChannel, messenger).setMethodCallHandler([](channels::MethodCall call) {
        if (call.method != QLatin1String("onShortcut"))
            return;
        // Runs a copy, so the callback may replace or clear the stored one while it is running.
        if (auto callback = shortcutCallback())
            callback();
    });
}
