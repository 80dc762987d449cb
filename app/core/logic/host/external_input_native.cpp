#include "core/logic/host/external_input_native.h"

#include "core/logic/attachments/external_file_filter.h"
#include "core/logic/host/host_messenger.h"

#include "platform/channels/method_channel.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <vector>

namespace {

const QString kChannel = QStringLiteral("veldo/external_input");

struct Registration
{
    QPointer<const QObject> owner;
    ExternalInputReceiver receiver;
};

struct ReceiverStack
{
    std::vector<Registration> entries;
    // The messenger the handler was installed on; a new messenger (a new engine) gets it again.
    QPointer<channels::BinaryMessenger> installedOn;
};

ReceiverStack &stack()
{
    static ReceiverStack s;
    return s;
}

void pruneGone()
{
    auto &entries = stack().entries;
    std::erase_if(entries, [](const Registration &r) { return !r.owner; });
}

// The topmost receiver at this moment, or none.
ExternalInputReceiver topmost()
{
    pruneGone();
    const auto &entries = stack().entries;
    return entries.empty() ? ExternalInputReceiver() : entries.back().receiver;
}

void sendToTopmost(const ExternalInputEvent &event)
{
    // A copy: the receiver may deregister itself while it handles the event.
    if (ExternalInputReceiver receiver = topmost())
        receiver(event);
}

ExternalInputEvent hoverEvent(bool hovering)
{
    return ExternalInputEvent {ExternalInputEventKind::dropHover, hovering, {}};
}

QCoro::Task<QVariant> onMethodCall(channels::MethodCall call)
{
    if (call.method == QLatin1String("onDropHover")) {
        sendToTopmost(hoverEvent(parseDropHover(call.arguments)));
    } else if (call.method == QLatin1String("onDrop")) {
        const QStringList paths = parseDropPaths(call.arguments);
        // The drop ends the hover.
        sendToTopmost(hoverEvent(false));
        auto reading = readDroppedFiles(paths);
        QList<ExternalDroppedFile> files = co_await reading;
        // Taken again: receivers may have come or gone while the files were read.
        if (!files.isEmpty())
            sendToTopmost(ExternalInputEvent {ExternalInputEventKind::dropFiles, false, std::move(files)});
    }
    co_return QVariant();
}

void installHandlerIfNeeded()
{
    channels::BinaryMessenger *messenger = hostMessenger();
    auto &s = stack();
    if (!messenger || s.installedOn == messenger)
        return;
    channels::MethodChannel(kChannel, messenger).setMethodCallHandler(onMethodCall);
    s.installedOn = messenger;
}

// budget: the bytes the drop may still bring in; what is read is taken from it.
std::optional<ExternalDroppedFile> readOne(const QString &path, qint64 &budget)
{
    const QFileInfo info(path);
    // Folders and missing paths are skipped, and so is anything that is not a plain file (a pipe
    // would block the read).
    if (!info.isFile())
        return std::nullopt;
    const QString name = path.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // The size decides before anything is read: a file too large to take is never held in memory,
    // and once the drop has brought in all it may, neither is any file after it.
    if (info.size() > kExternalFileMaxBytes)
        return ExternalDroppedFile {name, {}, info.size()};
    if (budget < 0 || info.size() > budget) {
        budget = -1;
        return ExternalDroppedFile {name, {}, info.size(), true};
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit tells a file that grew since it was measured.
    QByteArray bytes = f.read(kExternalFileMaxBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    if (bytes.size() > kExternalFileMaxBytes)
        return ExternalDroppedFile {name, {}, std::max<qint64>(bytes.size(), f.size())};
    if (bytes.size() > budget) {
        // It grew past what is left since it was measured.
        budget = -1;
        return ExternalDroppedFile {name, {}, bytes.size(), true};
    }
    budget -= bytes.size();
    return ExternalDroppedFile::ofBytes(name, std::move(bytes));
}

// One file after another, in order, each read whole before the next is opened.
QList<ExternalDroppedFile> readAll(const QStringList &paths)
{
    QList<ExternalDroppedFile> files;
    qint64 budget = kExternalDropMaxBytes;
    for (const QString &path : paths) {
        try {
            if (auto file = readOne(path, budget))
                files.append(std::move(*file));
        } catch (const std::exception &e) {
            qDebug() << "[external-input] a dropped file could not be read:" << e.what();
        }
    }
    return files;
}

} // namespace

bool externalInputActivate(const QObject *owner, ExternalInputReceiver receiver)
{
    pruneGone();
    stack().entries.push_back(Registration {owner, std::move(receiver)});
    installHandlerIfNeeded();
    return true;
}

void externalInputDeactivate(const QObject *owner)
{
    pruneGone();
    auto &entries = stack().entries;
    const auto it = std::find_if(
        entries.begin(), entries.end(), [owner](const Registration &r) { return r.owner.data() == owner; });
    if (it != entries.end())
        entries.erase(it);
}

const QObject *externalInputTopmostOwner()
{
    pruneGone();
    const auto &entries = stack().entries;
    return entries.empty() ? nullptr : entries.back().owner.data();
}

QStringList parseDropPaths(const QVariant &arguments)
{
    QStringList paths;
    if (arguments.typeId() != QMetaType::QVariantMap)
        return paths;
    const QVariant list = arguments.toMap().value(QStringLiteral("paths"));
    if (list.typeId() != QMetaType::QVariantList)
        return paths;
    for (const QVariant &v : list.toList()) {
        if (v.typeId() == QMetaType::QString)
            paths.append(v.toString());
    }
    return paths;
}

bool parseDropHover(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant enter = arguments.toMap().value(QStringLiteral("enter"));
    return enter.typeId() == QMetaType::Bool && enter.toBool();
}

QCoro::Task<QList<ExternalDroppedFile>> readDroppedFiles(QStringList paths)
{
    QFuture<QList<ExternalDroppedFile>> future = QtConcurrent::run(readAll, paths);
    co_return co_await future;
}

QCoro::Task<std::optional<ExternalClipboardImage>> readClipboardImage()
{
    QVariant reply;
    try {
        channels::MethodChannel channel(kChannel, hostMessenger());
        auto call = channel.invokeMethod(QStringLiteral("readClipboardImage"));
        reply = co_await call;
    } catch (const std::exception &e) {
        qDebug() << "[external-input] no clipboard image:" << e.what();
        co_return std::nullopt;
    }
    if (reply.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = reply.toMap();
    const QVariant bytes = map.value(QStringLiteral("bytes"));
    if (bytes.typeId() != QMetaType::QByteArray || bytes.toByteArray().isEmpty())
        co_return std::nullopt;
    const QVariant hasText = map.value(QStringLiteral("hasText"));
    co_return ExternalClipboardImage {bytes.toByteArray(), hasText.typeId() == QMetaType::Bool && hasText.toBool()};
}
