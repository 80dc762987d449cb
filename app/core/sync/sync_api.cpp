#include "core/sync/sync_api.h"

#include "core/network/http_client.h"
#include "core/utils/json_deferred.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <unordered_set>
#include <vector>

namespace {

// Texts shorter than this are read with the rest of the reply: settings rows, small keys.
constexpr std::size_t kDeferBytes = 64 * 1024;
// Smaller replies (and pushes) are read (made) on the calling thread; larger ones on the pool, so
// the window paints on.
constexpr qsizetype kReadAwayBytes = 256 * 1024;

// The "data" object of a pull reply read with its long texts deferred; none for any other body.
std::optional<Json> dataOf(const QByteArray &body)
{
    std::vector<jsonutil::DeferredString> deferred;
    std::optional<Json> parsed
        = jsonutil::parseDeferring(body.constData(), body.constData() + body.size(), kDeferBytes, 2, deferred);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto ok = parsed->find("ok");
    if (ok == parsed->end() || !ok->is_boolean() || !ok->get<bool>())
        return std::nullopt;
    const auto data = parsed->find("data");
    const bool hasData = data != parsed->end() && data->is_object();
    // The long texts the caller is given are its to read; every other one (of another member, or
    // of a key given twice) must read now, as a whole parse would have read it.
    std::unordered_set<std::size_t> given;
    if (hasData) {
        for (const Json &member : *data) {
            if (const std::optional<jsonutil::DeferredString> at = jsonutil::deferredString(member))
                given.insert(at->begin);
        }
    }
    for (const jsonutil::DeferredString &at : deferred) {
        if (!given.contains(at.begin) && !jsonutil::readDeferred(body.constData(), at))
            return std::nullopt;
    }
    if (!hasData)
        return Json::object();
    // Moved, not copied: the data set of a large account is megabytes of JSON.
    return std::move(*data);
}

} // namespace

std::optional<std::string> PulledData::text(const Json &member) const
{
    const std::optional<jsonutil::DeferredString> at = jsonutil::deferredString(member);
    if (!at || !body)
        return std::nullopt;
    return jsonutil::readDeferred(body->constData(), *at);
}

HttpSyncApi::HttpSyncApi(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

QCoro::Task<PulledData> HttpSyncApi::pullDeferring()
{
    HttpRequestOptions options;
    options.decodeBody = false;
    auto request = _client->get(QStringLiteral("/api/data"), {}, std::move(options));
    HttpReply reply = co_await request;
    PulledData out;
    out.body = std::make_shared<const QByteArray>(std::move(reply.raw));
    std::optional<Json> data;
    if (out.body->size() < kReadAwayBytes) {
        data = dataOf(*out.body);
    } else {
        QFuture<std::optional<Json>> reading = QtConcurrent::run([body = out.body] { return dataOf(*body); });
        data = co_await reading;
    }
    if (!data)
        throw SyncPullFormatError();
    out.data = std::move(*data);
    co_return out;
}

QCoro::Task<Json> HttpSyncApi::pull()
{
    auto deferring = pullDeferring();
    PulledData pulled = co_await deferring;
    // Every long text read, one after the other on the pool (each of them in parts when long).
    QFuture<std::optional<Json>> reading = QtConcurrent::run([pulled = std::move(pulled)]() mutable {
        for (auto &[key, value] : pulled.data.items()) {
            if (!jsonutil::deferredString(value))
                continue;
            std::optional<std::string> text = pulled.text(value);
            if (!text)
                return std::optional<Json>();
            value = std::move(*text);
        }
        return std::optional<Json>(std::move(pulled.data));
    });
    std::optional<Json> data = co_await reading;
    if (!data)
        throw SyncPullFormatError();
    co_return std::move(*data);
}

namespace {

// The bytes appendQuoted writes for a text.
qsizetype quotedSize(const QByteArray &utf8)
{
    qsizetype n = utf8.size() + 2;
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
            n += 1;
        else if (c < 0x20)
            n += 5;
    }
    return n;
}

// A UTF-8 text as a JSON string, quotes included: the bytes jsonutil::appendQuotedUtf8 writes for
// the same text as a QString.
void appendQuoted(QByteArray &out, const QByteArray &utf8)
{
    out.append('"');
    jsonutil::appendEscapedUtf8(out, utf8.constData(), utf8.size());
    out.append('"');
}

// {"data":{key:text,...}} written straight into its bytes, as dumping the value made of the texts
// writes it (a key given twice in its first place with its last text): a value would hold each
// text once more, and its dump twice. Each text is let go of once written, so that the texts and
// the body stand together no longer than it takes to write them.
HttpBody pushBody(SyncPushData data)
{
    // Written once into a body of its size: growing a body of many megabytes would leave pages of
    // its earlier places behind.
    qsizetype length = 11;
    for (const auto &[key, text] : std::as_const(data))
        length += key.size() + 4 + quotedSize(text);
    QByteArray out;
    out.reserve(length);
    out.append("{\"data\":{");
    bool first = true;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QString &key = data[i].first;
        bool seen = false;
        for (qsizetype j = 0; j < i && !seen; ++j)
            seen = data[j].first == key;
        if (seen)
            continue;
        qsizetype last = i;
        for (qsizetype j = i + 1; j < data.size(); ++j) {
            if (data[j].first == key)
                last = j;
        }
        if (!first)
            out.append(',');
        first = false;
        jsonutil::appendQuotedUtf8(out, key);
        out.append(':');
        appendQuoted(out, data[last].second);
        data[last].second = QByteArray();
    }
    out.append("}}");
    return HttpBody::bytes(std::move(out));
}

} // namespace

QCoro::Task<> HttpSyncApi::push(SyncPushData data, SyncHeaders headers)
{
    qsizetype length = 0;
    for (const auto &[key, text] : std::as_const(data))
        length += text.size();
    HttpBody body;
    if (length < kReadAwayBytes) {
        body = pushBody(std::move(data));
    } else {
        // Escaped on the pool: a big account's texts are tens of megabytes.
        QFuture<HttpBody> making
            = QtConcurrent::run([data = std::move(data)]() mutable { return pushBody(std::move(data)); });
        body = co_await making;
    }
    HttpRequestOptions options;
    options.headers = std::move(headers);
    auto request = _client->post(QStringLiteral("/api/data"), std::move(body), {}, std::move(options));
    co_await request;
}
