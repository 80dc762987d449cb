// The host application's delegate: once launching has finished it opens the channels the host
// serves — "veldo/updater" (served by TolvaneUpdater), "veldo/audio" with its position stream
// "veldo/audio/pos" (served by the audio bridge), and "veldo/external_input" (drops through
// ExternalInputRouter, the clipboard image answered here) — on the messenger of activeController,
// then lets the engine run the app program. A channel or method without a handler answers as
// missing, which the app reads as "not available". Closing the last window ends the application.
#pragma once

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class AudioBridge;
class QMimeData;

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
    AudioBridge *audioBridge() const { return _audio.get(); }
    channels::MethodChannel *externalInputChannel() const { return _externalInput.get(); }

    // The clipboard's image as PNG bytes: PNG as it is, another image format encoded as PNG.
    static std::optional<QByteArray> clipboardPngData(const QMimeData *clipboard);
    // The answer to "readClipboardImage": null without an image, else {"bytes", "hasText"}.
    static QVariant clipboardImageReply(const QMimeData *clipboard);

Q_SIGNALS:
    // After the channels are open and before the app program runs.
    void hostChannelsOpened();

private:
    void attachAudio(channels::BinaryMessenger *messenger);
    void attachExternalInput(channels::BinaryMessenger *messenger);

    std::unique_ptr<channels::MethodChannel> _updater;
    std::unique_ptr<AudioBridge> _audio;
    std::unique_ptr<channels::MethodChannel> _externalInput;
    QStringList _opened;
};
