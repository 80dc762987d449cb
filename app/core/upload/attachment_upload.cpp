/*
 * Sends attachment files to the server one at a time and keeps a stored queue of those still
 * waiting. An attempt reads the file, shrinks a large image, waits its turn at the gate, posts the
 * bytes and writes the returned path into the row. The outcome then takes the id off the queue,
 * raises its count, or leaves it alone. A sign-in starts a delayed pass over the queue, which uses
 * the same attempt routine as a fresh save. Progress changes go to the sink as functions of the
 * current value, so the service holds no progress of its own.
 */
#include "core/upload/attachment_upload.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/attachments/recording_names.h"
#include "core/network/http_client.h"
#include "core/network/server_config.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

// ---- queue ----------------------------------------------------------------------------------------

QString encodeUploadQueue(const UploadQueue &queue)
{
    // JSON keys are text, so id 5 with two tries becomes {"5":{"tries":2}}.
    Json out = Json::object();
    for (auto it = queue.begin(); it != queue.end(); ++it)
        out[QString::number(it.key()).toStdString()] = Json {{"tries", it.value()}};
    return QString::fromStdString(out.dump());
}

UploadQueue decodeUploadQueue(const QString &text)
{
    const std::optional<Json> parsed = jsonutil::parse(text);
    if (!parsed || !parsed->is_object())
        return {};
    const Json &doc = *parsed;
    UploadQueue out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        bool ok = false;
        const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
        // A key that is not an integer loses only its own entry; the others are still read.
        if (!ok)
            continue;
        const Json &v = it.value();
        // An object without "tries" still queues the id, with no tries counted.
        int tries = 0;
        if (v.is_object()) {
            if (v.contains("tries")) {
                const Json &t = v["tries"];
                // A malformed count, or one beyond 64 bits, makes the whole queue unreadable.
                const std::optional<qint64> n = t.is_number() ? jsonutil::integerOf(t) : std::nullopt;
                if (!n)
                    return {};
                // Clamped before narrowing: 5000000000 becomes 2147483647 and so still counts as
                // too many tries, where a plain cast could wrap to a small or negative count.
                tries = int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            }
        } else {
            // A bare value is accepted too: both {"5":2} and {"5":"2"} give two tries. Text that
            // is no int, such as true, gives 0 and the id stays queued.
            const QString asText
                = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
            tries = asText.toInt(&ok);
            if (!ok)
                tries = 0;
        }
        out.insert(id, tries);
    }
    return out;
}

// ---- names --------------------------------------------------------------------------------------

namespace {

// Scales so that the longer side becomes edge, and does not enlarge: 4000 x 3000 at 1600 has the
// factor 0.4 and gives 1600 x 1200.
QImage resizeToEdge(const QImage &image, int edge)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= edge && h <= edge)
        return image;
    const double factor = double(edge) / double(std::max(w, h));
    // The lower bound keeps very narrow images alive: 5000 x 1 at 1600 would round its height of
    // 0.32 to 0, and an image without height cannot be encoded.
    const int nw = std::clamp(int(std::round(w * factor)), 1, edge);
    const int nh = std::clamp(int(std::round(h * factor)), 1, edge);
    return image.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return out;
}

} // namespace

QCoro::Task<PreparedUpload> prepareUploadBytes(QByteArray bytes, QString name)
{
    const QString ext = uploadableExtOf(name).value_or(QString());
    const bool image = ext == QLatin1String("jpg") || ext == QLatin1String("png") || ext == QLatin1String("webp");
    // Other files pass unchanged even above the limit; tryUpload measures the result again and
    // turns them away there.
    if (!image || bytes.size() <= kUploadLimitBytes)
        co_return PreparedUpload {bytes, ext};
    QImage decoded;
    // An image that cannot be decoded also goes back as it came, still above the limit, for
    // tryUpload to reject.
    if (!decoded.loadFromData(bytes))
        co_return PreparedUpload {bytes, ext};
    const QImage at1600 = resizeToEdge(decoded, 1600);
    // Scaled once, encoded up to three times; the first quality that fits wins, so a photo loses
    // no more detail than needed.
    for (int quality : {80, 60, 40}) {
        QByteArray encoded = jpeg(at1600, quality);
        if (encoded.size() <= kUploadLimitBytes)
            co_return PreparedUpload {encoded, QStringLiteral("jpg")};
    }
    // The last resort scales from the decoded original, not from the 1600 copy, to avoid
    // resampling twice. Its size is not checked here, so the caller must compare it with the
    // limit. The extension is jpg whatever came in, because the content now is.
    co_return PreparedUpload {jpeg(resizeToEdge(decoded, 1280), 40), QStringLiteral("jpg")};
}

// Decides for the retry pass only; a fresh save goes straight to tryUpload, which therefore
// repeats the tests on names and remote address.
bool shouldAttemptUpload(const Attachment &row, const UploadQueue &queue, bool fileExists)
{
    if (isRecordingName(row.name) || isRecordingName(row.path))
        return false;
    if (!queue.contains(row.id))
        return false;
    if (row.remoteUrl && !row.remoteUrl->isEmpty())
        return false;
    if (!uploadableExtOf(row.name))
        return false;
    // A count of 2 allows one more try, 3 does not. Such an id is passed over but stays in the
    // queue.
    return queue.value(row.id) < 3 && fileExists && !row.path.isEmpty();
}

std::optional<QUrl> attachmentRemoteImageUrl(const QString &remoteUrl, const QString &token)
{
    // The pattern allows no slash, so a path into a further folder, such as /api/files/a/b.jpg, is
    // refused.
    static const QRegularExpression fileName(QString::fromLatin1(kRemoteFileNamePattern));
    const QString prefix = QStringLiteral("/api/files/");
    if (!remoteUrl.startsWith(prefix) || !fileName.match(remoteUrl.mid(prefix.size())).hasMatch())
        return std::nullopt;
    // The origin the rest of the program talks to, with the token as one encoded query value: a
    // token holding "+", "&" or "/" must reach the server unchanged.
    QUrl url = serverBaseUrl();
    QString base = url.path();
    // remoteUrl starts with a slash, so a base path of "/app/" must lose its own to give
    // "/app/api/files/…" without a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + remoteUrl);
    // The token a+b goes out as token=a%2Bb; an unencoded plus could be read as a blank.
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)), QUrl::StrictMode);
    return url;
}

std::optional<AttachmentImageSource> attachmentDisplayImage(const Attachment &attachment, const QString &token)
{
    if (!attachment.path.isEmpty() && QFileInfo::exists(attachment.path)) {
        // A file that exists but yields no image falls through to the server's copy.
        if (auto image = attachmentImageProvider(attachment.path))
            return AttachmentImageSource {std::move(image), std::nullopt};
    }
    const QString remote = attachment.remoteUrl.value_or(QString());
    if (remote.isEmpty() || token.isEmpty())
        return std::nullopt;
    if (auto url = attachmentRemoteImageUrl(remote, token))
        return AttachmentImageSource {std::nullopt, std::move(url)};
    return std::nullopt;
}

// ---- labels and progress ------------------------------------------------------------------------

std::optional<double> uploadFractionOf(qint64 sent, qint64 total)
{
    // Rejects an unknown total and keeps zero out of the division; a sent count beyond the total
    // is clamped to 1 below.
    if (total < 1 || sent < 0)
        return std::nullopt;
    return std::clamp(double(sent) / double(total), 0.0, 1.0);
}

std::optional<QString> uploadPercentLabelOf(qint64 sent, qint64 total)
{
    const auto f = uploadFractionOf(sent, total);
    if (!f)
        return std::nullopt;
    // Rounded to the nearest whole number, so 999 of 1000 bytes already reads 100%.
    return QString::number(qint64(std::round(*f * 100.0))) + QLatin1Char('%');
}

QString uploadBatchLabelOf(int index, int count)
{
    if (count < 1)
        return {};
    return QString::number(std::clamp(index, 0, count)) + QLatin1Char('/') + QString::number(count);
}

std::optional<double> AttachmentUploadProgress::fraction() const
{
    return uploading() ? uploadFractionOf(sentBytes, totalBytes) : std::nullopt;
}

std::optional<QString> AttachmentUploadProgress::percentLabel() const
{
    return uploading() ? uploadPercentLabelOf(sentBytes, totalBytes) : std::nullopt;
}

QString AttachmentUploadProgress::summaryLabel() const
{
    if (queued < 1)
        return QStringLiteral("无进行中");
    // While a file is being sent the position is that file's own: one finished of three gives 2/3.
    // Between sends it is the finished count, raised to 1 so that a waiting batch does not read
    // 0/3.
    const int position = std::clamp(uploading() ? finished + 1 : finished, 1, queued);
    const QString batch = uploadBatchLabelOf(position, queued);
    if (!uploading())
        return QStringLiteral("排队中 ") + batch;
    QString name = textutil::trimmed(fileName.value_or(QString()));
    if (name.size() > 18)
        name = name.left(18) + QStringLiteral("…");
    if (const auto percent = percentLabel())
        return name + QLatin1Char(' ') + *percent + QStringLiteral("（") + batch + QStringLiteral("）");
    return name + QStringLiteral(" 上传中（") + batch + QStringLiteral("）");
}

// Counts a file as soon as it waits for the gate, so the batch total covers files whose turn has
// not come.
AttachmentUploadProgress AttachmentUploadProgress::taskQueued() const
{
    AttachmentUploadProgress p = *this;
    ++p.queued;
    return p;
}

// Keeps finished and queued, so the batch position carries over from file to file.
AttachmentUploadProgress AttachmentUploadProgress::sending(qint64 id, const QString &name, qint64 total) const
{
    AttachmentUploadProgress p = *this;
    p.attachmentId = id;
    p.fileName = name;
    p.sentBytes = 0;
    p.totalBytes = total;
    return p;
}

AttachmentUploadProgress AttachmentUploadProgress::tick(qint64 sent, qint64 total) const
{
    // The network layer closes a transfer with a report of (0, 0), and an unknown total is -1:
    // neither says how far the upload is, so the last real report stands.
    if (!uploading() || total < 1)
        return *this;
    AttachmentUploadProgress p = *this;
    p.sentBytes = sent;
    p.totalBytes = total;
    return p;
}

AttachmentUploadProgress AttachmentUploadProgress::finishOne() const
{
    // A fresh value drops the id, name and byte counts, so uploading() is false until the next
    // sending(). With two queued, the first finish gives 1 of 2; the second returns the empty
    // value, and the next batch counts from zero.
    if (finished + 1 < queued) {
        AttachmentUploadProgress p;
        p.finished = finished + 1;
        p.queued = queued;
        return p;
    }
    return AttachmentUploadProgress {};
}

// ---- the service --------------------------------------------------------------------------------

// One send at a time, in the order handed over; a failed send lets the next one go.
class AttachmentUploadService::Gate
{
public:
    // The awaiter behind co_await: a free gate is taken at once without suspending, a busy one
    // parks the coroutine. No lock is held, so acquire and release must run on one thread.
    struct Acquire
    {
        Gate *gate;
        bool await_ready()
        {
            if (!gate->_busy) {
                gate->_busy = true;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> h) { gate->_waiters.push_back(h); }
        void await_resume() { }
    };
    Acquire acquire() { return Acquire {this}; }
    void release()
    {
        if (_waiters.empty()) {
            _busy = false;
            return;
        }
        // The gate passes straight to the next waiter, resumed from the event loop.
        const auto next = _waiters.front();
        // _busy stays true during the hand-over; otherwise a send arriving before the queued
        // resume could take the gate and two would run together.
        _waiters.pop_front();
        // A direct resume would run the next send inside release(), before the finished one had
        // returned its result.
        QMetaObject::invokeMethod(
            qApp, [next] { next.resume(); }, Qt::QueuedConnection);
    }

private:
    bool _busy = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

AttachmentUploadService::AttachmentUploadService(
    AppDatabase *db, HttpClient *client, TokenSource token, ProgressSink progress, QObject *parent)
    : QObject(parent)
    , _db(db)
    , _client(client)
    , _token(std::move(token))
    , _progress(std::move(progress))
    , _gate(std::make_unique<Gate>())
{
    _hadToken = hasToken();
}

// Defined here because destroying the unique_ptr needs the full Gate type, which the header only
// declares.
AttachmentUploadService::~AttachmentUploadService() = default;

bool AttachmentUploadService::hasToken() const
{
    // Calling an empty std::function throws, so a missing token source counts as signed out.
    const auto t = _token ? _token() : std::nullopt;
    return t && !t->isEmpty();
}

void AttachmentUploadService::tokenChanged(const std::optional<QString> &token)
{
    const bool has = token && !token->isEmpty();
    // Only the step from no token to a token counts; swapping one token for another starts no
    // retry.
    const bool signedIn = has && !_hadToken;
    _hadToken = has;
    if (!signedIn)
        return;
    QPointer<AttachmentUploadService> self = this;
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the lambda object when tokenChanged returns.
    auto later = [](QPointer<AttachmentUploadService> s) -> QCoro::Task<> {
        auto wait = async::delay(6000);
        co_await wait;
        // The service may have been destroyed during the delay, which leaves the QPointer null.
        if (s) {
            auto retry = s->retryPending();
            co_await retry;
        }
    };
    async::spawn(later(self), QStringLiteral("[upload]"));
}

QCoro::Task<UploadQueue> AttachmentUploadService::loadQueue()
{
    auto read = _db->taskDao().getSetting(QString::fromLatin1(kUploadQueueKey));
    const std::optional<QString> text = co_await read;
    co_return text ? decodeUploadQueue(*text) : UploadQueue();
}

// Adds delta to the count of an id, queueing it if absent, or takes the id out; delta is ignored
// when remove is set.
QCoro::Task<> AttachmentUploadService::changeQueue(qint64 id, int delta, bool remove)
{
    // One read-modify-write of the row, so changes close together are applied one after another
    // and none is lost.
    auto change = _db->taskDao().updateSetting(QString::fromLatin1(kUploadQueueKey),
        [id, delta, remove](const std::optional<QString> &stored) -> std::optional<QString> {
            UploadQueue queue = stored ? decodeUploadQueue(*stored) : UploadQueue();
            if (remove) {
                if (!queue.remove(id))
                    return std::nullopt;
            } else {
                queue[id] = queue.value(id, 0) + delta;
            }
            return encodeUploadQueue(queue);
        });
    co_await change;
}

QCoro::Task<> AttachmentUploadService::onAttachmentSaved(Attachment attachment)
{
    auto attempt = tryUpload(std::move(attachment));
    co_await attempt;
}

QCoro::Task<> AttachmentUploadService::retryPending()
{
    // Tested before the loop because tryUpload without a token adds a try to the row, which would
    // use up tries with nothing sent.
    if (!hasToken())
        co_return;
    try {
        auto load = loadQueue();
        // Queue and rows are read once, before the loop; counts changed by the attempts show only
        // in the next pass.
        const UploadQueue queue = co_await load;
        if (queue.isEmpty())
            co_return;
        auto all = _db->taskDao().getAllAttachments();
        const QList<Attachment> rows = co_await all;
        for (const Attachment &row : rows) {
            auto read = readAttachmentBytes(row.path);
            const auto bytes = co_await read;
            // An empty file counts as missing, as it does in tryUpload.
            const bool exists = bytes && !bytes->isEmpty();
            if (!shouldAttemptUpload(row, queue, exists))
                continue;
            auto attempt = tryUpload(row);
            co_await attempt;
        }
    } catch (...) {
        qDebug() << "[upload] the retry of the queue stopped";
    }
}

QCoro::Task<> AttachmentUploadService::tryUpload(Attachment row)
{
    try {
        if (isRecordingName(row.name) || isRecordingName(row.path))
            co_return;
        if (row.remoteUrl && !row.remoteUrl->isEmpty())
            co_return;
        // Signed out, the row is queued with one try, or gains one, and waits for a later retry.
        if (!hasToken()) {
            auto bump = changeQueue(row.id, 1, false);
            co_await bump;
            co_return;
        }
        if (!uploadableExtOf(row.name) || row.path.isEmpty())
            co_return;
        auto read = readAttachmentBytes(row.path);
        const auto bytes = co_await read;
        if (!bytes || bytes->isEmpty())
            co_return;
        auto prepare = prepareUploadBytes(*bytes, row.name);
        const PreparedUpload prepared = co_await prepare;
        // Another try would meet the same limit, so the id leaves the queue. Exactly
        // kUploadLimitBytes still passes.
        if (prepared.bytes.size() > kUploadLimitBytes) {
            auto drop = changeQueue(row.id, 0, true);
            co_await drop;
            if (onTooLarge)
                onTooLarge(row.name);
            co_return;
        }
        // Announced only after the early returns: the matching finishOne() comes from gatedSend,
        // and a file counted without it would keep the batch from ever completing.
        if (_progress)
            _progress([](const AttachmentUploadProgress &p) { return p.taskQueued(); });

        std::optional<QString> url;
        // The handlers only record the failure, since co_await is not allowed inside them. 0
        // stands for a failure without an HTTP status, such as a malformed reply.
        int failedStatus = -1;
        try {
            auto send = gatedSend(row.id, row.name, prepared.bytes, prepared.ext);
            url = co_await send;
        } catch (const HttpFailure &f) {
            failedStatus = f.status();
        } catch (...) {
            failedStatus = 0;
        }
        // The address is stored before the id leaves the queue. If work stops in between, the next
        // pass skips the row for its address; the other order could leave it with neither address
        // nor queue entry.
        if (url) {
            auto write = _db->taskDao().updateAttachmentRemoteUrl(row.id, *url);
            co_await write;
            auto done = changeQueue(row.id, 0, true);
            co_await done;
            co_return;
        }
        if (failedStatus == 401)
            co_return; // the login is ending; the row keeps its place
        // A 4xx answer would come again for the same file, so 413 drops the id. A timeout (408) or
        // too many requests (429) may pass, so these add a try, as do 500 and 0.
        const bool refused = failedStatus >= 400 && failedStatus <= 499 && failedStatus != 408 && failedStatus != 429;
        auto change = changeQueue(row.id, refused ? 0 : 1, refused);
        co_await change;
    } catch (...) {
        qDebug() << "[upload] an attempt stopped for attachment" << row.id;
    }
}

QCoro::Task<QString> AttachmentUploadService::gatedSend(qint64 id, QString name, QByteArray bytes, QString ext)
{
    auto turn = _gate->acquire();
    co_await turn;
    if (_progress) {
        // Taken before the bytes are moved into postBytes, and captured by value because the sink
        // may apply the change later.
        const qint64 total = bytes.size();
        _progress([id, name, total](const AttachmentUploadProgress &p) { return p.sending(id, name, total); });
    }
    std::optional<QString> url;
    std::exception_ptr error;
    // The error is held back so that finishOne() and release() run on both paths; without the
    // release every later send would wait for ever.
    try {
        auto post = postBytes(std::move(bytes), std::move(ext));
        url = co_await post;
    } catch (...) {
        error = std::current_exception();
    }
    // Runs after a failed send too, so finished counts sends that ended, not those that succeeded.
    if (_progress)
        _progress([](const AttachmentUploadProgress &p) { return p.finishOne(); });
    _gate->release();
    if (error)
        std::rethrow_exception(error);
    // Without an error postBytes has returned, so url holds a value here.
    co_return *url;
}

QCoro::Task<QString> AttachmentUploadService::postBytes(QByteArray bytes, QString ext)
{
    HttpRequestOptions options;
    // The length is read here because the bytes are moved into the request further down.
    options.headers
        = {{"Content-Type", "application/octet-stream"}, {"Content-Length", QByteArray::number(bytes.size())}};
    options.sendTimeoutMs = 120000;
    options.receiveTimeoutMs = 30000;
    QPointer<AttachmentUploadService> self = this;
    // The request may report after the service is gone, so the callback holds a guarded pointer.
    options.onSendProgress = [self](qint64 sent, qint64 total) {
        if (self && self->_progress)
            self->_progress([sent, total](const AttachmentUploadProgress &p) { return p.tick(sent, total); });
    };
    HttpQuery query {{QStringLiteral("ext"), ext}};
    auto request = _client->post(QStringLiteral("/api/upload"), HttpBody::bytes(std::move(bytes)), query, options);
    const HttpReply reply = co_await request;
    const Json &data = reply.data;
    // Each contains() and type test guards the read after it, so their order matters. The
    // exception reaches tryUpload as status 0 and costs one try.
    if (!data.is_object() || !data.contains("ok") || !data["ok"].is_boolean() || !data["ok"].get<bool>()
        || !data.contains("url") || !data["url"].is_string())
        throw AppError(QStringLiteral("upload 响应异常"));
    co_return QString::fromStdString(data["url"].get<std::string>());
}
