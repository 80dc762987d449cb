#include "core/sync/sync_codecs.h"

#include "core/sync/sync_keys.h"

#include "platform/async/clock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

std::string std8(const QString &s)
{
    return s.toStdString();
}

const Json *member(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

bool present(const Json &map, const char *key)
{
    return member(map, key) != nullptr;
}

// A number truncated to an integer; none for anything else.
std::optional<qint64> asNumber(const Json *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->is_number_unsigned() ? qint64(v->get<quint64>()) : v->get<qint64>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    return std::nullopt;
}

// A required integer id: none when absent or null, an error when present of another type.
std::optional<qint64> requiredId(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (auto n = asNumber(v))
        return n;
    throw SyncRecordError(QStringLiteral("同步数据格式错误：%1 应为数字").arg(QLatin1String(key)));
}

// A number, or a text holding a decimal integer.
std::optional<qint64> looseInt(const Json *v)
{
    if (auto n = asNumber(v))
        return n;
    if (v && v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString textOr(const Json &map, const char *key, const QString &fallback)
{
    return synccodec::textForm(member(map, key)).value_or(fallback);
}

std::optional<QString> requiredText(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    if (v && v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return std::nullopt;
}

bool trueOnly(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    return v && v->is_boolean() && v->get<bool>();
}

QDateTime dateOrNow(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    if (v) {
        if (auto d = synccodec::parseDate(*v))
            return *d;
    }
    return async::Clock::current().now();
}

std::optional<QDateTime> dateOrNone(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    return v ? synccodec::parseDate(*v) : std::nullopt;
}

Json nullOr(const std::optional<QString> &v)
{
    return v ? Json(std8(*v)) : Json(nullptr);
}

Json nullOr(const std::optional<qint64> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

TaskStatus statusOf(const QString &text)
{
    if (text == QLatin1String("done"))
        return TaskStatus::done;
    if (text == QLatin1String("overdue"))
        return TaskStatus::overdue;
    return TaskStatus::progress;
}

} // namespace

namespace synccodec {

QString dateText(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    if (t.timeSpec() == Qt::UTC)
        return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString dateText(const std::optional<QDateTime> &t)
{
    return t ? dateText(*t) : QString();
}

QString dateTextMicros(qint64 epochMicros)
{
    const qint64 ms = epochMicros >= 0 ? epochMicros / 1000 : -((-epochMicros + 999) / 1000);
    const qint64 micros = epochMicros - ms * 1000;
    QString out = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return out;
}

std::optional<QDateTime> parseDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    if (!m.captured(7).isEmpty())
        ms = QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time = m.captured(4).isEmpty()
        ? QTime(0, 0)
        : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, Qt::UTC);
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60))).toUTC();
}

std::optional<QDateTime> parseDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseDate(QString::fromStdString(value.get<std::string>()));
}

std::optional<QString> textForm(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return jsonutil::dump(*value);
}

} // namespace synccodec

using synccodec::dateText;

// ---- tasks ---------------------------------------------------------------------------------------

Json encodeTask(const Task &t)
{
    Json j = Json::object();
    j["id"] = t.id;
    j["name"] = std8(t.name);
    j["category"] = std8(t.category);
    j["department"] = nullOr(t.department);
    j["source"] = std8(enumName(t.source));
    j["assignDate"] = std8(dateText(t.assignDate));
    j["deadline"] = std8(dateText(t.deadline));
    j["assigner"] = std8(t.assigner);
    j["partners"] = std8(t.partners);
    j["stages"] = std8(t.stages);
    j["checklist"] = std8(t.checklist.value_or(QString()));
    j["status"] = std8(enumName(t.status));
    j["priority"] = std8(enumName(t.priority));
    j["remark"] = std8(t.remark);
    j["workSummary"] = std8(t.workSummary);
    j["progress"] = t.progress;
    j["code"] = std8(t.code);
    j["createdAt"] = std8(dateText(t.createdAt));
    j["updatedAt"] = std8(dateText(t.updatedAt));
    j["completedAt"] = std8(dateText(t.completedAt));
    j["deletedAt"] = std8(dateText(t.deletedAt));
    return j;
}

QString encodeTasks(QList<Task> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Task &a, const Task &b) { return a.id < b.id; });
    Json list = Json::array();
    for (const Task &t : rows)
        list.push_back(encodeTask(t));
    return jsonutil::dump(list);
}

std::optional<TasksCompanion> decodeTaskCompanion(const Json &map)
{
    const std::optional<qint64> id = requiredId(map, "id");
    const std::optional<QString> name = requiredText(map, "name");
    const std::optional<QDateTime> deadline = dateOrNone(map, "deadline");
    if (!id || !name || !deadline)
        return std::nullopt;
    const QDateTime assign = dateOrNone(map, "assignDate").value_or(*deadline);
    TaskPriority priority = TaskPriority::mid;
    try {
        priority = taskPriorityFromName(textOr(map, "priority", QStringLiteral("mid")));
    } catch (const NoSuchElementError &) {
    }
    TasksCompanion c = TasksCompanion::insert(*name, taskSourceFromName(textOr(map, "source", QStringLiteral("other"))),
        assign, *deadline, statusOf(textOr(map, "status", QStringLiteral("progress"))), priority);
    c.id = *id;
    c.category = textOr(map, "category", QStringLiteral("任务"));
    const QString department = textOr(map, "department", QString()).trimmed();
    c.department = department.isEmpty() ? std::optional<QString>() : std::optional<QString>(department);
    c.assigner = textOr(map, "assigner", QString());
    c.partners = textOr(map, "partners", QStringLiteral("[]"));
    c.stages = textOr(map, "stages", QStringLiteral("[]"));
    c.checklist = std::optional<QString>(textOr(map, "checklist", QString()));
    c.remark = textOr(map, "remark", QString());
    c.workSummary = textOr(map, "workSummary", QString());
    c.code = textOr(map, "code", QString());
    const Json *progress = member(map, "progress");
    if (!progress || progress->is_null()) {
        c.progress = 0;
    } else if (auto n = asNumber(progress)) {
        c.progress = int(*n);
    } else {
        throw SyncRecordError(QStringLiteral("同步数据格式错误：progress 应为数字"));
    }
    c.createdAt = dateOrNow(map, "createdAt");
    c.updatedAt = dateOrNow(map, "updatedAt");
    c.completedAt = dateOrNone(map, "completedAt");
    c.deletedAt = dateOrNone(map, "deletedAt");
    return c;
}

// ---- work-module records -------------------------------------------------------------------------

Json encodeModuleItem(const ModuleItem &m)
{
    Json j = Json::object();
    j["id"] = m.id;
    j["module"] = std8(enumName(m.module));
    j["title"] = std8(m.title);
    j["date"] = std8(dateText(m.date));
    j["status"] = std8(enumName(m.status));
    j["detail"] = std8(m.detail);
    j["createdAt"] = std8(dateText(m.createdAt));
    j["updatedAt"] = std8(dateText(m.updatedAt));
    return j;
}

QMap<QString, QString> encodeModuleItems(QList<ModuleItem> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ModuleItem &a, const ModuleItem &b) { return a.id < b.id; });
    QMap<QString, Json> lists;
    for (const ModuleItem &m : rows) {
        const std::optional<QString> key = moduleSyncKey(m.module);
        if (!key)
            continue;
        auto it = lists.find(*key);
        if (it == lists.end())
            it = lists.insert(*key, Json::array());
        it->push_back(encodeModuleItem(m));
    }
    QMap<QString, QString> out;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        out.insert(it.key(), jsonutil::dump(it.value()));
    return out;
}

std::optional<ModuleItemsCompanion> decodeModuleItemCompanion(const Json &map)
{
    const std::optional<qint64> id = requiredId(map, "id");
    const std::optional<QString> title = requiredText(map, "title");
    const std::optional<QDateTime> date = dateOrNone(map, "date");
    const auto module = enumByName<WorkModule>(textOr(map, "module", QString()));
    if (!id || !title || !date || !module)
        return std::nullopt;
    ModuleItemsCompanion c = ModuleItemsCompanion::insert(
        *module, *title, *date, statusOf(textOr(map, "status", QStringLiteral("progress"))));
    c.id = *id;
    c.detail = textOr(map, "detail", QStringLiteral("{}"));
    c.createdAt = dateOrNow(map, "createdAt");
    c.updatedAt = dateOrNow(map, "updatedAt");
    return c;
}

// ---- attachments ---------------------------------------------------------------------------------

Json encodeAttachment(const Attachment &a)
{
    Json j = Json::object();
    j["id"] = a.id;
    j["taskId"] = nullOr(a.taskId);
    j["moduleId"] = nullOr(a.moduleItemId);
    j["name"] = std8(a.name);
    j["tags"] = std8(a.tags);
    j["isImage"] = a.isImage;
    j["createdAt"] = std8(dateText(a.createdAt));
    j["updatedAt"] = std8(dateText(a.updatedAt));
    j["remoteUrl"] = std8(a.remoteUrl.value_or(QString()));
    j["folderId"] = nullOr(a.folderId);
    j["dueDate"] = std8(dateText(a.dueDate));
    j["star"] = a.starFlag;
    j["red"] = a.redFlag;
    j["opens"] = a.opens;
    j["lastOpenAt"] = std8(dateText(a.lastOpenAt));
    j["done"] = a.doneFlag;
    j["ignored"] = a.ignoreFlag;
    j["dueSource"] = std8(a.dueSource);
    return j;
}

QString encodeAttachments(QList<Attachment> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Attachment &a, const Attachment &b) { return a.id < b.id; });
    Json list = Json::array();
    for (const Attachment &a : rows)
        list.push_back(encodeAttachment(a));
    return jsonutil::dump(list);
}

std::optional<AttachmentsCompanion> decodeAttachmentCompanion(const Json &map)
{
    const std::optional<qint64> id = looseInt(member(map, "id"));
    const std::optional<QString> name = requiredText(map, "name");
    if (!id || !name)
        return std::nullopt;
    AttachmentsCompanion c = AttachmentsCompanion::insert(*name, QString());
    c.id = *id;
    c.taskId = looseInt(member(map, "taskId"));
    c.moduleItemId = looseInt(member(map, "moduleId"));
    c.tags = textOr(map, "tags", QStringLiteral("[]"));
    c.isImage = trueOnly(map, "isImage");
    c.createdAt = dateOrNow(map, "createdAt");
    c.updatedAt = dateOrNow(map, "updatedAt");
    const std::optional<QString> remote = requiredText(map, "remoteUrl");
    c.remoteUrl = remote && !remote->isEmpty() ? remote : std::optional<QString>();
    if (present(map, "folderId")) {
        const std::optional<QString> folder = requiredText(map, "folderId");
        c.folderId = folder && !folder->isEmpty() ? folder : std::optional<QString>();
    }
    if (present(map, "dueDate"))
        c.dueDate = dateOrNone(map, "dueDate");
    if (present(map, "star"))
        c.starFlag = trueOnly(map, "star");
    if (present(map, "red"))
        c.redFlag = trueOnly(map, "red");
    if (present(map, "done"))
        c.doneFlag = trueOnly(map, "done");
    if (present(map, "ignored"))
        c.ignoreFlag = trueOnly(map, "ignored");
    if (present(map, "opens"))
        c.opens = int(looseInt(member(map, "opens")).value_or(0));
    if (present(map, "lastOpenAt"))
        c.lastOpenAt = dateOrNone(map, "lastOpenAt");
    if (present(map, "dueSource"))
        c.dueSource = requiredText(map, "dueSource").value_or(QStringLiteral("manual"));
    return c;
}
