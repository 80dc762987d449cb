// The host's end of "veldo/external_input": the drop-target view tells the app program through it
// that a drag hovers over the window and which files were dropped. The application delegate sets
// the channel once launching has finished; until then nothing reaches the app.
//
// Files that a drop carries only as data (no file on disk) are written into a folder of their own
// in the temporary directory, "tolvane-drop-" and a UUID, which is removed 120 s after the paths
// were sent: long enough for the app program to have read them.
#pragma once

#include "platform/async/stream.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <list>

namespace channels {
class MethodChannel;
}

// One file of a drop that exists only as data: the name it is written under and its bytes.
struct DroppedData
{
    QString name;
    QByteArray bytes;
};

class ExternalInputRouter : public QObject
{
    Q_OBJECT
public:
    static inline const QString kDropFolderPrefix = QStringLiteral("tolvane-drop-");
    static constexpr qint64 kDropFolderLifetimeMs = 120000;

    static ExternalInputRouter &shared();

    // The channel is borrowed; its owner clears it (setChannel(nullptr)) before it goes.
    void setChannel(channels::MethodChannel *channel) { _channel = channel; }
    channels::MethodChannel *channel() const { return _channel; }

    // "onDropHover" {"enter": entered}, when there is a channel.
    void notifyHover(bool entered);
    // "onDrop" {"paths": paths}, without waiting for a reply; nothing for no paths or no channel.
    void notifyDrop(const QStringList &paths);
    // Writes the files into a new drop folder, one after another off the UI thread, then sends the
    // paths that were written, sorted by file name, and schedules the folder's removal. A file that
    // cannot be written is left out; when none is written nothing is sent.
    void receiveDataFiles(QList<DroppedData> files);

Q_SIGNALS:
    // The paths of data files once they are on disk and have been sent (tests follow it).
    void dataFilesReceived(const QStringList &paths);

private:
    explicit ExternalInputRouter(QObject *parent = nullptr);

    channels::MethodChannel *_channel = nullptr;
    // Pending folder removals; each one drops its own entry when it has run.
    std::list<async::Subscription> _removals;
};
