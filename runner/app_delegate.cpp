/*
 * Sets up the host side once launching has finished: channels for updates, audio and external
 * input are opened on the active controller's messenger. All of this happens before the engine
 * runs, so the app program starts with the channels already in place. The delegate owns the
 * updater and external input channels and the audio bridge, while the shared router only borrows
 * the external input channel, which is why the destructor takes it back.
 */
#include "app_delegate.h"

#include "audio_bridge.h"
#include "engine_view_controller.h"
#include "external_input_router.h"
#include "png_image_data.h"
#include "qt_audio_backend.h"
#include "tolvane_updater.h"

#include "platform/channels/channel_errors.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QMimeData>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

AppDelegate::~AppDelegate()
{
    // The router borrows the channel; it must not keep it past this delegate.
    if (!_externalInput)
        return;
    auto &router = ExternalInputRouter::shared();
    // Cleared only if the router still holds this delegate's channel; one set by another owner in
    // the meantime stays in place.
    if (router.channel() == _externalInput.get())
        router.setChannel(nullptr);
}

void AppDelegate::applicationDidFinishLaunching()
{
    EngineViewController *controller = activeController.data();
    // Without a controller nothing is opened and run is not called, so openedChannels stays empty.
    if (!controller) {
        qDebug() << "[host] no view controller: host channels stay closed";
        return;
    }
    auto *messenger = controller->messenger();

    _updater = std::make_unique<channels::MethodChannel>(kUpdaterChannel, messenger, channels::Side::Host);
    TolvaneUpdater::serve(*_updater);
    _opened.append(kUpdaterChannel);

    attachAudio(messenger);

    attachExternalInput(messenger);

    Q_EMIT hostChannelsOpened();
    // With the host's channels in place the engine runs the app program.
    controller->run();
}

void AppDelegate::attachAudio(channels::BinaryMessenger *messenger)
{
    _audio = std::make_unique<AudioBridge>(std::make_unique<QtAudioBackend>());
    _audio->attach(messenger);
    _opened.append(kAudioChannel);
    _opened.append(kAudioPositionChannel);
}

void AppDelegate::attachExternalInput(channels::BinaryMessenger *messenger)
{
    _externalInput = std::make_unique<channels::MethodChannel>(kExternalInputChannel, messenger, channels::Side::Host);
    _opened.append(kExternalInputChannel);
    ExternalInputRouter::shared().setChannel(_externalInput.get());
    _externalInput->setMethodCallHandler([](channels::MethodCall call) -> QVariant {
        if (call.method != QLatin1String("readClipboardImage"))
            throw channels::MissingPluginException(kExternalInputChannel, call.method);
        return clipboardImageReply(QGuiApplication::clipboard()->mimeData());
    });
}

std::optional<QByteArray> AppDelegate::clipboardPngData(const QMimeData *clipboard)
{
    return pngImageData(clipboard);
}

QVariant AppDelegate::clipboardImageReply(const QMimeData *clipboard)
{
    const auto png = clipboardPngData(clipboard);
    if (!png)
        return {};
    // A text format holding an empty string counts as no text; the flag is true only when actual
    // text accompanies the image.
    const bool hasText = clipboard->hasText() && !clipboard->text().isEmpty();
    return QVariantMap {{QStringLiteral("bytes"), *png}, {QStringLiteral("hasText"), hasText}};
}
