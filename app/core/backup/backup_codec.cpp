/*
 * Turns the database into a backup document, packs that document with its checksum and files into
 * a ZIP, and reads such an archive back. Writing goes from buildBackup to packBackupZip or
 * packBackupZipFile. Reading starts with BackupReader::open or openFile, whose check() verifies
 * the archive and fills the records before the reader is returned; files are inflated afterwards,
 * one by one, from the same byte budget. The decode functions at the end each take a single record
 * and turn it into a row to insert, giving nothing when a needed field is missing.
 */
#include "core/backup/backup_codec.h"

#include "core/backup/backup_archive.h"
#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"

#include "platform/async/clock.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace backupmsg {
QString newerFormat(qint64 version)
{
    return QStringLiteral("备份来自更新版本的 App（格式 v%1），请先将 App 升级到最新版本再导入").arg(version);
}
QString olderFormat(qint64 version)
{
    return QStringLiteral("备份格式版本过旧（v%1），当前 App 无法导入，请在原来版本的设备上重新导出").arg(version);
}
} // namespace backupmsg

namespace backupjson {

// The pointer refers into object and holds only while object lives and is not changed. Null means
// no such key or no object at all; a JSON null comes back as a value.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<qint64> numberOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    return jsonutil::integerOf(*value);
}

// A missing or null value is not an error: it gives nothing, and the decoders below then drop the
// record. A value that is present but yields no integer throws instead.
std::optional<qint64> requiredNumber(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (auto n = numberOf(v))
        return n;
    throw AppError(QStringLiteral("数据类型错误：%1 应为数字").arg(QLatin1String(key)));
}

// Accepts every kind of value: text as it is, true and false as words, anything else as its JSON
// text. Only a missing value or null gives nothing.
std::optional<QString> textOf(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return jsonutil::dump(*value);
}

} // namespace backupjson

using backupjson::member;
using backupjson::numberOf;
using backupjson::textOf;

namespace {

std::string std8(const QString &s)
{
    return s.toStdString();
}

// The last segment of a local path, or the empty text when there is no usable one.
QString localFileOf(const QString &path)
{
    // A data: path carries its content inline and has no file name. Otherwise "a/b/photo.jpg"
    // gives "photo.jpg", and "a/b/" gives the empty text.
    if (path.isEmpty() || path.startsWith(QLatin1String("data:")))
        return {};
    const QString base = path.section(QLatin1Char('/'), -1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return {};
    return base;
}

QList<Json> mapList(Json &data, const char *key)
{
    QList<Json> out;
    // contains comes first because the non-const operator[] below would add a missing key to data.
    if (!data.is_object() || !data.contains(key))
        return out;
    Json &list = data[key];
    if (!list.is_array())
        return out;
    out.reserve(qsizetype(list.size()));
    for (Json &item : list) {
        // Items that are no objects are dropped silently. Each object is moved out, so a list can
        // be taken from data only once.
        if (item.is_object())
            out.append(std::move(item));
    }
    return out;
}

// Missing or unusable fields become 0 or the empty text rather than an error; check() judges
// formatVersion separately, before it calls this.
BackupManifest manifestOf(const Json &doc)
{
    BackupManifest m;
    m.formatVersion = numberOf(member(doc, "formatVersion")).value_or(0);
    m.schemaVersion = numberOf(member(doc, "schemaVersion")).value_or(0);
    m.appVersion = textOf(member(doc, "appVersion")).value_or(QString());
    m.createdAt = textOf(member(doc, "createdAt")).value_or(QString());
    const Json *account = member(doc, "account");
    if (account && account->is_object())
        m.account = BackupAccountInfo::fromJson(*account);
    const Json *counts = member(doc, "counts");
    if (counts && counts->is_object()) {
        for (auto it = counts->begin(); it != counts->end(); ++it)
            m.counts.insert(QString::fromStdString(it.key()), numberOf(&it.value()).value_or(0));
    }
    return m;
}

// Valid UTF-8 only: a malformed sequence is an error, not a replacement character.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode only returns a lazy result; converting it to a QString is what runs the decoder and
    // sets its error flag, though the text itself is not used.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

std::optional<QDateTime> dateOf(const Json &item, const char *key)
{
    return synccodec::parseDate(textOf(member(item, key)).value_or(QString()));
}

bool isUnsafeEntryName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    // A colon in second place is enough, so "C:x" is refused along with "C:\x".
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true; // a drive letter
    // Backslashes count as separators too: "a\..\b" becomes a, .. and b and is refused, while
    // "a..b" is one segment and passes.
    const QStringList segments = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return segments.contains(QStringLiteral(".."));
}

} // namespace

// ---- records -------------------------------------------------------------------------------------

Json BackupAccountInfo::toJson() const
{
    Json j = Json::object();
    j["name"] = std8(name);
    j["userId"] = userId;
    j["guest"] = guest;
    return j;
}

BackupAccountInfo BackupAccountInfo::fromJson(const Json &object)
{
    BackupAccountInfo a;
    a.name = textOf(member(object, "name")).value_or(QString());
    a.userId = numberOf(member(object, "userId")).value_or(0);
    const Json *guest = member(object, "guest");
    // Only a JSON true makes a guest; 1 or "true" does not.
    a.guest = guest && guest->is_boolean() && guest->get<bool>();
    return a;
}

// ---- writing -------------------------------------------------------------------------------------

QCoro::Task<std::pair<QString, QMap<QString, qint64>>> buildBackup(
    BackupAccountInfo account, QString appVersion, QMap<QString, QByteArray> files, AppDatabase &db)
{
    struct Rows
    {
        QList<Task> tasks;
        QList<ModuleItem> moduleItems;
        QList<Attachment> attachments;
        QList<CabinetTag> tags;
        QList<TaskLog> logs;
        QList<DeletedRecord> deletions;
        QList<AppSetting> settings;
    };
    // One piece of work on the database's only connection: no write lands between the reads.
    auto read = db.run([](sql::Connection &c) {
        Rows r;
        r.tasks = tasksTable.select(c);
        r.moduleItems = moduleItemsTable.select(c);
        r.attachments = attachmentsTable.select(c);
        r.tags = cabinetTagsTable.select(c);
        r.logs = taskLogsTable.select(c);
        r.deletions = deletedRecordsTable.select(c);
        r.settings = appSettingsTable.select(c);
        return r;
    });
    Rows rows = co_await read;

    // Sorting makes the document's order independent of the order the rows are selected in.
    const auto byId = [](const auto &a, const auto &b) { return a.id < b.id; };
    std::stable_sort(rows.tasks.begin(), rows.tasks.end(), byId);
    std::stable_sort(rows.moduleItems.begin(), rows.moduleItems.end(), byId);
    std::stable_sort(rows.attachments.begin(), rows.attachments.end(), byId);
    std::stable_sort(rows.logs.begin(), rows.logs.end(), byId);
    std::stable_sort(rows.deletions.begin(), rows.deletions.end(), byId);
    // Tags are ordered by name, since their record in the document carries no id.
    std::stable_sort(
        rows.tags.begin(), rows.tags.end(), [](const CabinetTag &a, const CabinetTag &b) { return a.name < b.name; });
    // Just the settings rows whose key has the prefix are backed up, with the prefix kept in the
    // key.
    QMap<QString, QString> kv;
    for (const AppSetting &s : std::as_const(rows.settings)) {
        if (s.key.startsWith(QLatin1String(kKvRowPrefix)))
            kv.insert(s.key, s.value);
    }

    Json tasks = Json::array();
    for (const Task &t : std::as_const(rows.tasks))
        tasks.push_back(encodeTask(t));
    Json moduleItems = Json::array();
    for (const ModuleItem &m : std::as_const(rows.moduleItems))
        moduleItems.push_back(encodeModuleItem(m));
    Json attachments = Json::array();
    for (const Attachment &a : std::as_const(rows.attachments)) {
        Json j = encodeAttachment(a);
        j["localFile"] = std8(localFileOf(a.path));
        attachments.push_back(std::move(j));
    }
    Json tags = Json::array();
    for (const CabinetTag &t : std::as_const(rows.tags)) {
        Json j = Json::object();
        j["name"] = std8(t.name);
        j["createdAt"] = std8(synccodec::dateText(t.createdAt));
        tags.push_back(std::move(j));
    }
    Json logs = Json::array();
    for (const TaskLog &l : std::as_const(rows.logs)) {
        Json j = Json::object();
        j["id"] = l.id;
        j["taskId"] = l.taskId;
        j["timestamp"] = std8(synccodec::dateText(l.timestamp));
        j["type"] = std8(enumName(l.type));
        j["content"] = std8(l.content);
        logs.push_back(std::move(j));
    }
    Json deletions = Json::array();
    for (const DeletedRecord &d : std::as_const(rows.deletions)) {
        Json j = Json::object();
        j["id"] = d.id;
        j["kind"] = std8(d.kind);
        j["remoteId"] = d.remoteId;
        j["deletedAt"] = std8(synccodec::dateText(d.deletedAt));
        deletions.push_back(std::move(j));
    }
    Json kvJson = Json::object();
    for (auto it = kv.cbegin(); it != kv.cend(); ++it)
        kvJson[std8(it.key())] = std8(it.value());

    QMap<QString, qint64> counts;
    Json countsJson = Json::object();
    // The counts are taken here, before the arrays are moved into data below and lose their
    // contents. files contributes only its number: the bytes go into the archive through the pack
    // functions.
    const std::pair<const char *, qint64> countList[] = {{"tasks", qint64(tasks.size())},
        {"moduleItems", qint64(moduleItems.size())}, {"attachments", qint64(attachments.size())},
        {"cabinetTags", qint64(tags.size())}, {"taskLogs", qint64(logs.size())},
        {"deletedRecords", qint64(deletions.size())}, {"kv", qint64(kv.size())}, {"files", qint64(files.size())}};
    for (const auto &[key, n] : countList) {
        counts.insert(QLatin1String(key), n);
        countsJson[key] = n;
    }

    Json data = Json::object();
    data["tasks"] = std::move(tasks);
    data["moduleItems"] = std::move(moduleItems);
    data["attachments"] = std::move(attachments);
    data["cabinetTags"] = std::move(tags);
    data["taskLogs"] = std::move(logs);
    data["deletedRecords"] = std::move(deletions);
    data["kv"] = std::move(kvJson);

    Json doc = Json::object();
    doc["formatVersion"] = kBackupFormatVersion;
    doc["schemaVersion"] = AppDatabase::schemaVersion;
    doc["appVersion"] = std8(appVersion);
    // dateTextMicros is given microseconds, hence the factor: 1,500 ms becomes 1,500,000.
    doc["createdAt"] = std8(synccodec::dateTextMicros(async::Clock::current().nowMs() * 1000));
    doc["account"] = account.toJson();
    doc["counts"] = std::move(countsJson);
    doc["data"] = std::move(data);
    co_return std::pair<QString, QMap<QString, qint64>>(jsonutil::dump(doc), counts);
}

QByteArray packBackupZip(const QString &document, const QMap<QString, QByteArray> &files)
{
    // The checksum is taken over exactly these UTF-8 bytes, the ones stored in the archive. json
    // and checksum must stay in scope until writeArchive returns, because the entries only point
    // to them.
    const QByteArray json = document.toUtf8();
    const QByteArray checksum = QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex();
    QList<backupzip::EntryRef> entries;
    entries.reserve(files.size() + 2);
    entries.append({QLatin1String(kBackupDocumentEntry), &json, {}});
    entries.append({QLatin1String(kBackupChecksumEntry), &checksum, {}});
    // QMap keeps its keys in code-unit order: "10" before "9".
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries.append({QLatin1String(kBackupFilesPrefix) + it.key(), &it.value(), {}});
    return backupzip::writeArchive(entries);
}

void packBackupZipFile(const QString &target, const QString &document, const QMap<QString, QString> &filePaths)
{
    const QByteArray json = document.toUtf8();
    const QByteArray checksum = QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex();
    QList<backupzip::EntryRef> entries;
    entries.reserve(filePaths.size() + 2);
    entries.append({QLatin1String(kBackupDocumentEntry), &json, {}});
    entries.append({QLatin1String(kBackupChecksumEntry), &checksum, {}});
    // A null bytes pointer makes the archive writer read the file at the path while it writes, so
    // a file that cannot be read then fails the whole backup.
    for (auto it = filePaths.cbegin(); it != filePaths.cend(); ++it)
        entries.append({QLatin1String(kBackupFilesPrefix) + it.key(), nullptr, it.value()});
    backupzip::writeArchiveFile(target, entries);
}

// ---- reading -------------------------------------------------------------------------------------

BackupReader::BackupReader(std::unique_ptr<backupzip::ArchiveReader> zip, const BackupReadLimits &limits)
    : _zip(std::move(zip))
    , _limits(limits)
    , _budget(limits.maxInflatedBytes)
{
}

BackupReader::~BackupReader() = default;

std::unique_ptr<BackupReader> BackupReader::open(const QByteArray &bytes, const BackupReadLimits &limits)
{
    std::unique_ptr<backupzip::ArchiveReader> zip = backupzip::ArchiveReader::open(bytes);
    if (!zip)
        throw BackupFormatException(backupmsg::notZip);
    std::unique_ptr<BackupReader> reader(new BackupReader(std::move(zip), limits));
    // check() throws for an archive it rejects, and the unique_ptr then frees the reader, so a
    // caller only ever holds a reader whose records are filled.
    reader->check();
    return reader;
}

std::unique_ptr<BackupReader> BackupReader::openFile(const QString &path, const BackupReadLimits &limits)
{
    std::unique_ptr<backupzip::ArchiveReader> zip = backupzip::ArchiveReader::openFile(path);
    if (!zip)
        throw BackupFormatException(backupmsg::notZip);
    std::unique_ptr<BackupReader> reader(new BackupReader(std::move(zip), limits));
    reader->check();
    return reader;
}

// The order matters: limits and names are tested before anything is inflated, the checksum before
// the document is parsed, and the format version before the records are read.
void BackupReader::check()
{
    using backupzip::ArchiveReader;
    const ArchiveReader &zip = *_zip;
    // An archive that says it inflates past the budget is refused before a byte is inflated.
    if (zip.names().size() > _limits.maxEntries || zip.declaredInflatedTotal() > _limits.maxInflatedBytes)
        throw BackupFormatException(backupmsg::tooLarge);
    for (const QString &name : zip.names()) {
        if (isUnsafeEntryName(name))
            throw BackupFormatException(backupmsg::unsafeName);
    }
    // Past its own cap an entry fails with overCap; past the archive's budget the whole is too large.
    const auto readEntry = [&](qsizetype index, const QString &unreadable, qint64 cap, const QString &overCap) {
        // read changes _budget, so the old value is kept to choose the message. With a cap of 50
        // bytes and 80 left, an overrun broke the entry's own cap (overCap); with 30 left, the
        // archive's budget ran out first (tooLarge).
        const qint64 before = _budget;
        ArchiveReader::Read r = zip.read(index, _budget, cap);
        if (r.status == ArchiveReader::Status::overBudget)
            throw BackupFormatException(cap < before ? overCap : backupmsg::tooLarge);
        if (r.status != ArchiveReader::Status::ok)
            throw BackupFormatException(unreadable);
        return r.bytes;
    };

    const qsizetype docIndex = zip.indexOf(QLatin1String(kBackupDocumentEntry));
    if (docIndex < 0)
        throw BackupFormatException(backupmsg::noDocument);
    // These bytes are hashed and parsed both; nothing is read from the archive twice.
    QByteArray json
        = readEntry(docIndex, backupmsg::documentUnreadable, _limits.maxDocumentBytes, backupmsg::documentUnreadable);
    if (!isValidUtf8(json))
        throw BackupFormatException(backupmsg::documentUnreadable);

    const qsizetype sumIndex = zip.indexOf(QLatin1String(kBackupChecksumEntry));
    if (sumIndex < 0)
        throw BackupFormatException(backupmsg::noChecksum);
    // A digest and perhaps a line break: anything much longer cannot match and is not held.
    const QByteArray sumBytes
        = readEntry(sumIndex, backupmsg::checksumUnreadable, 64 * 1024, backupmsg::checksumMismatch);
    if (!isValidUtf8(sumBytes))
        throw BackupFormatException(backupmsg::checksumUnreadable);
    const QString expected = QString::fromUtf8(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
    // toHex gives lower-case digits, so the stored text is trimmed and lower-cased before
    // comparing: "AB12" plus a line feed matches "ab12".
    if (QString::fromUtf8(sumBytes).trimmed().toLower() != expected)
        throw BackupFormatException(backupmsg::checksumMismatch);

    std::optional<Json> parsed = jsonutil::parse(json);
    // The raw text is released as soon as it is parsed, so a large document is not held twice
    // while the records are built.
    json.clear();
    if (!parsed || !parsed->is_object())
        throw BackupFormatException(backupmsg::notAnObject);
    Json doc = std::move(*parsed);
    parsed.reset();

    const Json *version = member(doc, "formatVersion");
    qint64 format = 0;
    // A missing or null version counts as 0 and goes on to the comparisons below; a text such as
    // "2" is a type error.
    if (version && !version->is_null()) {
        if (!version->is_number())
            throw AppError(QStringLiteral("数据类型错误：formatVersion 应为数字"));
        // A number no program ever wrote (1e300): the document is damaged.
        const std::optional<qint64> n = numberOf(version);
        if (!n)
            throw BackupFormatException(backupmsg::notAnObject);
        format = *n;
    }
    // Just the current format is accepted. An older one is refused rather than converted.
    if (format > kBackupFormatVersion)
        throw BackupFormatException(backupmsg::newerFormat(format));
    if (format < kBackupFormatVersion)
        throw BackupFormatException(backupmsg::olderFormat(format));

    try {
        _records.manifest = manifestOf(doc);
        const QString prefix = QLatin1String(kBackupFilesPrefix);
        for (qsizetype i = 0; i < zip.names().size(); ++i) {
            const QString &name = zip.names().at(i);
            // The size test leaves out an entry that is nothing but the prefix; the others are
            // keyed by the name after it.
            if (name.startsWith(prefix) && name.size() > prefix.size())
                _files.insert(name.mid(prefix.size()), i);
        }
        // The records are moved out of the document, never copied.
        Json empty = Json::object();
        // A missing data section, or one that is no object, is read as empty and gives a backup
        // without records rather than an error.
        Json *dataValue = doc.is_object() && doc.contains("data") ? &doc["data"] : nullptr;
        Json &data = dataValue && dataValue->is_object() ? *dataValue : empty;
        _records.tasks = mapList(data, "tasks");
        _records.moduleItems = mapList(data, "moduleItems");
        _records.attachments = mapList(data, "attachments");
        _records.cabinetTags = mapList(data, "cabinetTags");
        _records.taskLogs = mapList(data, "taskLogs");
        _records.deletedRecords = mapList(data, "deletedRecords");
        const Json *kv = member(data, "kv");
        // Keys keep the form they have in the document; a null value is stored as the empty text.
        if (kv && kv->is_object()) {
            for (auto it = kv->begin(); it != kv->end(); ++it)
                _records.kv.insert(QString::fromStdString(it.key()), textOf(&it.value()).value_or(QString()));
        }
    } catch (const BackupFormatException &) {
        // A format error keeps its own message instead of being replaced by the general one below.
        throw;
    } catch (const std::exception &e) {
        // The cause goes to the debug log only; the caller gets the one message for unreadable
        // data.
        qDebug() << "[backup] data section:" << e.what();
        throw BackupFormatException(backupmsg::dataUnreadable);
    }
}

qint64 BackupReader::inflateFile(const QString &name, const std::function<bool(const char *, qint64)> &sink)
{
    using backupzip::ArchiveReader;
    const auto it = _files.constFind(name);
    if (it == _files.cend())
        throw BackupFormatException(backupmsg::dataUnreadable);
    qint64 size = 0;
    // _budget is what check() left, so the document, the checksum and the files draw on one limit,
    // and inflating the same file twice is charged twice.
    const ArchiveReader::Status status = _zip->stream(*it, _budget, [&](const char *data, qint64 n) {
        size += n;
        // A sink that returns false ends as dataUnreadable below, the same message as for a
        // damaged entry. Chunks may already have been delivered when this function throws, so the
        // receiver must discard what it has.
        return !sink || sink(data, n);
    });
    if (status == ArchiveReader::Status::overBudget)
        throw BackupFormatException(backupmsg::tooLarge);
    if (status != ArchiveReader::Status::ok)
        throw BackupFormatException(backupmsg::dataUnreadable);
    return size;
}

qint64 BackupReader::declaredFileSize(const QString &name) const
{
    const auto it = _files.constFind(name);
    // An unknown name gives 0, the same as an entry without a declared size; inflateFile throws
    // for it instead.
    return it == _files.cend() ? 0 : _zip->declaredSize(*it);
}

// The files end up in memory together, so maxInflatedBytes also bounds how much file content this
// call holds.
BackupBundle parseBackup(const QByteArray &bytes, const BackupReadLimits &limits)
{
    const std::unique_ptr<BackupReader> reader = BackupReader::open(bytes, limits);
    BackupBundle bundle = reader->takeRecords();
    for (const QString &name : reader->fileNames()) {
        QByteArray content;
        reader->inflateFile(name, [&content](const char *data, qint64 n) {
            content.append(data, qsizetype(n));
            return true;
        });
        bundle.files.insert(name, content);
    }
    return bundle;
}

BackupManifest manifestFromBackupJson(const QString &document)
{
    const std::optional<Json> doc = jsonutil::parse(document);
    if (!doc || !doc->is_object())
        throw BackupFormatException(backupmsg::notAnObject);
    // Neither checksum nor format version is checked here, so a manifest of any version is
    // returned.
    return manifestOf(*doc);
}

// ---- the backup's own record kinds ---------------------------------------------------------------

std::optional<TaskLogsCompanion> decodeTaskLogCompanion(const Json &item)
{
    // A log needs its id, task, content and time; unlike in the two decoders below, a missing time
    // drops the record instead of becoming the present.
    const std::optional<qint64> id = backupjson::requiredNumber(item, "id");
    const std::optional<qint64> taskId = backupjson::requiredNumber(item, "taskId");
    const Json *content = member(item, "content");
    const std::optional<QDateTime> timestamp = dateOf(item, "timestamp");
    if (!id || !taskId || !content || !content->is_string() || !timestamp)
        return std::nullopt;
    // An entry without a type is read as "did"; an empty content is allowed so long as it is text.
    TaskLogsCompanion c = TaskLogsCompanion::insert(*taskId,
        logTypeFromName(textOf(member(item, "type")).value_or(QStringLiteral("did"))),
        QString::fromStdString(content->get<std::string>()));
    // Setting the id explicitly keeps the backup's own numbering.
    c.id = *id;
    c.timestamp = *timestamp;
    return c;
}

std::optional<CabinetTagsCompanion> decodeCabinetTagCompanion(const Json &item)
{
    const Json *name = member(item, "name");
    if (!name || !name->is_string() || name->get<std::string>().empty())
        return std::nullopt;
    CabinetTagsCompanion c;
    c.name = QString::fromStdString(name->get<std::string>());
    // A tag is dropped only for its name; a missing or unreadable date becomes the current time.
    c.createdAt = dateOf(item, "createdAt").value_or(async::Clock::current().now());
    return c;
}

std::optional<DeletedRecordsCompanion> decodeDeletedRecordCompanion(const Json &item)
{
    const std::optional<qint64> id = backupjson::requiredNumber(item, "id");
    const std::optional<qint64> remoteId = backupjson::requiredNumber(item, "remoteId");
    const Json *kind = member(item, "kind");
    // !remoteId tests whether the number is there, not its value: 0 passes.
    if (!id || !remoteId || !kind || !kind->is_string() || kind->get<std::string>().empty())
        return std::nullopt;
    DeletedRecordsCompanion c
        = DeletedRecordsCompanion::insert(QString::fromStdString(kind->get<std::string>()), *remoteId);
    c.id = *id;
    c.deletedAt = dateOf(item, "deletedAt").value_or(async::Clock::current().now());
    return c;
}
