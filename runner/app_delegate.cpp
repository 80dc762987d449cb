#include "app_delegate.h"

#include "engine_view_controller.h"
#include "tolvane_updater.h"

#include <QApplication>
#include <QDebug>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    EngineViewController *controller = activeController.data();
    if (!controller) {
        qDebug() << "[host] no view controller: host channels stay closed";
        return;
    }
    auto *messenger = controller->messenger();

    _updater = std::make_unique<channels::MethodChannel>(kUpdaterChannel, messenger, channels::Side::Host);
    TolvaneUpdater::serve(*_updater);
    _opened.append(kUpdaterChannel);

    attachAudio(messenger);

    _externalInput = std::make_unique<channels::MethodChannel>(kExternalInputChannel, messenger, channels::Side::Host);
    _opened.append(kExternalInputChannel);

    Q_EMIT hostChannelsOpened();
    // With the host's channels in place the engine runs the app program.
    controller->run();
}

void AppDelegate::attachAudio(channels::BinaryMessenger *messenger)
{
    _audio = std::make_unique<channels::MethodChannel>(kAudioChannel, messenger, channels::Side::Host);
    _opened.append(kAudioChannel);
    _audioPosition = std::make_unique<channels::EventChannel>(kAudioPositionChannel, messenger, channels::Side::Host);
    _opened.append(kAudioPositionChannel);
}
