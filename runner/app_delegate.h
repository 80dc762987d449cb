// The host application's delegate: once launching has finished it opens the channels the host
// serves — "veldo/updater", "veldo/audio" with its position stream "veldo/audio/pos", and
// "veldo/external_input" — on the messenger of activeController, then lets the engine run the app
// program. "veldo/updater" is served by TolvaneUpdater; a channel whose handler has not been
// installed answers every call as missing, which the app reads as "not available". Closing the last
// window ends the application.
#pragma once

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"

#include <QObject>
#include <QStringList>

#include <memory>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static inline const QString kUpdaterChannel = QStringLiteral("veldo/updater");
    static inline const QString kAudioChannel = QStringLiteral("veldo/audio");
    static inline const QString kAudioPositionChannel = QStringLiteral("veldo/audio/pos");
    static inline const QString kExternalInputChannel = QStringLiteral("veldo/external_input");

    // Applies applicationShouldTerminateAfterLastWindowClosed() to the running application.
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Opens the host channels when activeController is set, then runs the app program on it.
    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Names of the channels opened, in the order they were opened.
    QStringList openedChannels() const { return _opened; }
    channels::MethodChannel *updaterChannel() const { return _updater.get(); }
    channels::MethodChannel *audioChannel() const { return _audio.get(); }
    channels::EventChannel *audioPositionChannel() const { return _audioPosition.get(); }
    channels::MethodChannel *externalInputChannel() const { return _externalInput.get(); }

Q_SIGNALS:
    // After the channels are open and before the app program runs.
    void hostChannelsOpened();

private:
    void attachAudio(channels::BinaryMessenger *messenger);

    std::unique_ptr<channels::MethodChannel> _updater;
    std::unique_ptr<channels::MethodChannel> _audio;
    std::unique_ptr<channels::EventChannel> _audioPosition;
    std::unique_ptr<channels::MethodChannel> _externalInput;
    QStringList _opened;
};
