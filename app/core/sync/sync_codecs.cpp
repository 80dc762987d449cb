/*
 * Turns rows into JSON records and texts, and received JSON records into companions. Encoders
 * format dates through wallText and build either a Json value or, for task lists, the text
 * directly with ObjectText. Decoders look a field up with member and read it through textForm,
 * parseDate, strictId or asInt; the helper chosen decides whether a bad value is replaced, drops
 * the record or throws. Two thread-local values steer decoding, t_storageDates and t_decodeNow.
 * Scoped objects set them and put the earlier value back, so scopes on a thread must end in
 * reverse order of their start.
 */
#include "core/sync/sync_codecs.h"

#include "core/models/sync_keys.h"
#include "core/utils/time_util.h"

#include "platform/async/clock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace synccodec {

namespace {

// Digits are collected from the lowest up and then written backwards after the padding: 7 with
// width 2 gives one zero and "07". A value longer than the width is written whole, never cut. The
// value must not be negative, since the sign is left to the caller.
void putDigits(std::string &out, qint64 value, int width)
{
    char buf[24];
    int n = 0;
    // The test comes after the first pass, so zero still yields one digit.
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 23);
    for (int i = n; i < width; ++i)
        out.push_back('0');
    while (n > 0)
        out.push_back(buf[--n]);
}

// Formats the parts as they are given and converts nothing: utc merely adds the "Z", so the caller
// must already have taken date and time in the right zone. The fraction comes from micros, counted
// within the second, because QTime stops at milliseconds.
std::string wallText(const QDate &d, const QTime &tm, int micros, bool utc)
{
    std::string out;
    out.reserve(32);
    const int year = d.year();
    if (year >= 0 && year <= 9999) {
        putDigits(out, year, 4);
    } else {
        // A year outside four digits gets a sign and six digits: 12345 becomes "+012345" and -5
        // becomes "-000005".
        out.push_back(year < 0 ? '-' : '+');
        putDigits(out, year < 0 ? -qint64(year) : year, 6);
    }
    out.push_back('-');
    putDigits(out, d.month(), 2);
    out.push_back('-');
    putDigits(out, d.day(), 2);
    out.push_back('T');
    putDigits(out, tm.hour(), 2);
    out.push_back(':');
    putDigits(out, tm.minute(), 2);
    out.push_back(':');
    putDigits(out, tm.second(), 2);
    out.push_back('.');
    putDigits(out, micros / 1000, 3);
    // 123456 gives "123" and then "456", while 123000 stops at "123". The second group is padded
    // too, so 123004 ends in "123004" and not in "1234".
    if (micros % 1000 != 0)
        putDigits(out, micros % 1000, 3);
    if (utc)
        out.push_back('Z');
    return out;
}

} // namespace

QString dateText(const QDateTime &t)
{
    // An invalid date gives the same empty text as a missing one, and parseDate reads that back as
    // none.
    if (!t.isValid())
        return QString();
    if (timeutil::isLocalTime(t))
        return QString::fromStdString(wallText(t.date(), t.time(), t.time().msec() * 1000, false));
    // A value with another offset is moved to universal time first, so 18:00 at +08:00 is written
    // as 10:00 with "Z".
    const QDateTime u = t.toUTC();
    return QString::fromStdString(wallText(u.date(), u.time(), u.time().msec() * 1000, true));
}

QString dateText(const std::optional<QDateTime> &t)
{
    return t ? dateText(*t) : QString();
}

// Splits the count into whole milliseconds for QDateTime and a rest of 0 to 999 microseconds,
// which is added back to the millisecond part before formatting.
QString dateTextMicros(qint64 epochMicros)
{
    qint64 ms = epochMicros / 1000;
    qint64 rest = epochMicros % 1000;
    // Division in C++ rounds toward zero, so times before the epoch leave a negative rest. For -1
    // the split is 0 and -1, corrected here to -1 ms and 999, which prints as ".999999" of the
    // second before the epoch.
    if (rest < 0) {
        rest += 1000;
        ms -= 1;
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
    const int micros = local.time().msec() * 1000 + int(rest);
    return QString::fromStdString(wallText(local.date(), local.time(), micros, false));
}

namespace {
// Kept per thread, so a scope opened on a database worker does not change how dates are parsed
// elsewhere.
thread_local bool t_storageDates = false;
} // namespace

// Remembers the earlier setting instead of assuming false, so the end of an inner scope leaves an
// enclosing one in force.
ScopedStorageDates::ScopedStorageDates()
    : _outer(t_storageDates)
{
    t_storageDates = true;
}

// Must run on the thread that made the object, since it writes that thread's copy of the flag.
ScopedStorageDates::~ScopedStorageDates()
{
    t_storageDates = _outer;
}

std::optional<QDateTime> parseDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The flag is read at each call, so it has to be set while the records are being decoded, not
    // when the result is used.
    return t_storageDates ? timeutil::parseIsoUtc(text) : timeutil::parseIso(text);
}

std::optional<QDateTime> parseDate(const Json &value)
{
    // A number is not taken for a timestamp; whatever is not a text counts as no date.
    if (!value.is_string())
        return std::nullopt;
    return parseDate(jsonutil::toQ(value.get_ref<const std::string &>()));
}

std::optional<QString> textForm(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return jsonutil::toQ(value->get_ref<const std::string &>());
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    if (value->is_number_unsigned())
        return QString::number(value->get<quint64>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // A whole number stored as floating point is written without a fraction, so 3.0 gives "3".
        // The bound lies below 2^53, where doubles still hold whole numbers exactly, and keeps the
        // cast within 64 bits. Other values get 17 significant digits, enough to read the same
        // double back.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    // Lets a field arrive either as a JSON text or as the list itself: "partners" sent as an array
    // is kept as that array's compact text.
    return jsonutil::dump(*value);
}

} // namespace synccodec

namespace {

using synccodec::dateText;
using synccodec::parseDate;
using synccodec::textForm;

// The pointer leads into map and lasts no longer than it does. An absent key gives nullptr, but a
// key holding null gives a pointer to that null; the attachment decoder depends on the difference.
const Json *member(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// Keeps none apart from the empty text: the first becomes null, the second "".
Json optText(const std::optional<QString> &text)
{
    return text ? Json(s(*text)) : Json(nullptr);
}

// A JSON number cut to an integer; none for anything else or a number beyond 64 bits.
std::optional<qint64> numberAsInt(const Json &v)
{
    return jsonutil::integerOf(v);
}

// A required number id: none when absent or null, an error when present and of another type.
std::optional<qint64> strictId(const Json &map, const char *what)
{
    const Json *v = member(map, "id");
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_number())
        throw SyncRecordError(QStringLiteral("%1记录的 id 不是数字").arg(QLatin1String(what)));
    // A fraction is cut, so 5.9 gives 5. A number that does not fit 64 bits gives none, which
    // makes the decoder drop the record instead of throwing.
    return numberAsInt(*v);
}

// A number cut to an integer, or a text holding a decimal integer.
std::optional<qint64> asInt(const Json *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return numberAsInt(*v);
    if (v->is_string()) {
        static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
        const QString t = jsonutil::toQ(v->get_ref<const std::string &>());
        // Stricter than toLongLong alone, which skips blanks around the digits: " 12" is refused
        // here.
        if (!re.match(t).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok, 10);
        // The pattern sets no limit on length, so ok is what catches a number too large for 64
        // bits.
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// The fallback stands in for an absent or null field only. An empty text that was sent stays
// empty, and a number arrives as its decimal text.
QString textOr(const Json &map, const char *key, const QString &fallback)
{
    return textForm(member(map, key)).value_or(fallback);
}

// Points at the time held inside the innermost living ScopedDecodeNow, without owning it; null
// means that the clock is asked.
thread_local const QDateTime *t_decodeNow = nullptr;

QDateTime dateOrNow(const Json &map, const char *key)
{
    if (const Json *v = member(map, key)) {
        if (auto d = parseDate(*v))
            return *d;
    }
    // Reached for an unreadable date as well as for an absent one. Without a scope the clock is
    // asked anew for each field.
    return t_decodeNow ? *t_decodeNow : async::Clock::current().now();
}

// Absent, null and unreadable dates all come out as none, so a caller cannot tell them apart.
std::optional<QDateTime> optDate(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    return v ? parseDate(*v) : std::nullopt;
}

// Accepts the JSON value true alone; 1 or the text "true" counts as false.
bool isTrue(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    return v && v->is_boolean() && v->get<bool>();
}

TaskStatus statusOf(const Json &map)
{
    const QString t = textOr(map, "status", QStringLiteral("progress"));
    if (t == QLatin1String("done"))
        return TaskStatus::done;
    if (t == QLatin1String("overdue"))
        return TaskStatus::overdue;
    // An unknown status ends here together with an absent one, so a status never causes a record
    // to be refused.
    return TaskStatus::progress;
}

// The rows are taken by value, so a caller that moves its list in has it sorted without a copy.
// Rows with equal ids keep the order they came in.
template<class Row> QList<Row> byId(QList<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    return rows;
}

template<class Row> QString encodeList(const QList<Row> &rows, Json (*encode)(const Row &))
{
    Json list = Json::array();
    for (const Row &r : rows)
        list.push_back(encode(r));
    return jsonutil::dump(list);
}

} // namespace

// The thread's pointer is saved before it is replaced by the address of this object's own member.
// The object must therefore stay where it is until it is destroyed.
synccodec::ScopedDecodeNow::ScopedDecodeNow(QDateTime now)
    : _now(std::move(now))
    , _outer(t_decodeNow)
{
    t_decodeNow = &_now;
}

synccodec::ScopedDecodeNow::~ScopedDecodeNow()
{
    t_decodeNow = _outer;
}

// ---- tasks ---------------------------------------------------------------------------------------

Json encodeTask(const Task &t)
{
    // encodeTaskText writes the same fields in the same sequence. A field added, renamed or
    // formatted differently here needs the same change there, or the two texts stop matching.
    Json o = Json::object();
    o["id"] = t.id;
    o["name"] = s(t.name);
    o["category"] = s(t.category);
    o["department"] = optText(t.department);
    o["source"] = s(enumName(t.source));
    o["assignDate"] = s(dateText(t.assignDate));
    o["deadline"] = s(dateText(t.deadline));
    o["assigner"] = s(t.assigner);
    o["partners"] = s(t.partners);
    o["stages"] = s(t.stages);
    // Unlike the department, a missing checklist is written as the empty text, so none and empty
    // look the same to the receiver.
    o["checklist"] = s(t.checklist.value_or(QString()));
    o["status"] = s(enumName(t.status));
    o["priority"] = s(enumName(t.priority));
    o["remark"] = s(t.remark);
    o["workSummary"] = s(t.workSummary);
    o["progress"] = t.progress;
    o["code"] = s(t.code);
    o["createdAt"] = s(dateText(t.createdAt));
    o["updatedAt"] = s(dateText(t.updatedAt));
    // A task not completed or not deleted carries an empty text here, which optDate turns back
    // into none.
    o["completedAt"] = s(dateText(t.completedAt));
    o["deletedAt"] = s(dateText(t.deletedAt));
    return o;
}

namespace {

// The compact text of a JSON object written field by field, as dumping the value built from the
// same fields writes it (quotes, backslashes and control characters escaped as the library escapes
// them, everything else as it is; a surrogate without its pair becomes "?", as Qt's UTF-8 has it).
class ObjectText
{
public:
    explicit ObjectText(qsizetype reserve) { _out.reserve(reserve); }
    void text(const char *key, const QString &value)
    {
        name(key);
        quoted(value);
    }
    void number(const char *key, qint64 value)
    {
        name(key);
        _out.append(QString::number(value));
    }
    void optText(const char *key, const std::optional<QString> &value)
    {
        if (value)
            return text(key, *value);
        name(key);
        _out.append(QLatin1String("null"));
    }
    // Gives the buffer away, so the object is used up afterwards. The opening brace is written
    // with the first field, which is why an object without fields needs both braces here.
    QString finish()
    {
        _out.append(_fields == 0 ? QLatin1String("{}") : QLatin1String("}"));
        return std::move(_out);
    }

private:
    void name(const char *key)
    {
        // The count is zero only for the first field: an id of 1 and a name of a give
        // {"id":1,"name":"a"}. The key is not escaped, so it must be plain ASCII without quotes or
        // backslashes.
        _out.append(_fields++ ? u',' : u'{');
        _out.append(u'"');
        _out.append(QLatin1String(key));
        _out.append(QLatin1String("\":"));
    }
    // Copies unchanged stretches in one go and breaks them only where a character is replaced. For
    // a"b the quote at index 1 flushes a, writes the escape and sets run to 2; the last flush then
    // adds b.
    void quoted(const QString &value)
    {
        static const char16_t hex[] = u"0123456789abcdef";
        _out.append(u'"');
        const qsizetype n = value.size();
        const char16_t *p = reinterpret_cast<const char16_t *>(value.constData());
        qsizetype run = 0; // the start of the characters written as they are
        const auto flush = [&](qsizetype to) {
            if (to > run)
                _out.append(QStringView(p + run, to - run));
        };
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            const char *escape = nullptr;
            switch (c) {
            case u'"':
                escape = "\\\"";
                break;
            case u'\\':
                escape = "\\\\";
                break;
            case u'\b':
                escape = "\\b";
                break;
            case u'\f':
                escape = "\\f";
                break;
            case u'\n':
                escape = "\\n";
                break;
            case u'\r':
                escape = "\\r";
                break;
            case u'\t':
                escape = "\\t";
                break;
            default:
                break;
            }
            if (escape) {
                flush(i);
                _out.append(QLatin1String(escape));
                run = i + 1;
            } else if (c < 0x20) {
                flush(i);
                const char16_t escaped[] = {u'\\', u'u', u'0', u'0', hex[c >> 4], hex[c & 0xf]};
                _out.append(QStringView(escaped, 6));
                run = i + 1;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                // Steps over the second half of a valid pair, which would otherwise be met alone
                // on the next pass and replaced. Both halves stay in the current run.
                ++i;
            } else if (QChar::isSurrogate(c)) {
                flush(i);
                _out.append(u'?');
                run = i + 1;
            }
        }
        // Writes what follows the last replaced character, or the whole text when nothing was
        // replaced.
        flush(n);
        _out.append(u'"');
    }

    QString _out;
    int _fields = 0;
};

} // namespace

// Mirrors encodeTask field by field, including its choices for missing values: null for the
// department, the empty text for the checklist and the dates.
QString encodeTaskText(const Task &t)
{
    ObjectText o(512);
    o.number("id", t.id);
    o.text("name", t.name);
    o.text("category", t.category);
    o.optText("department", t.department);
    o.text("source", enumName(t.source));
    o.text("assignDate", dateText(t.assignDate));
    o.text("deadline", dateText(t.deadline));
    o.text("assigner", t.assigner);
    o.text("partners", t.partners);
    o.text("stages", t.stages);
    o.text("checklist", t.checklist.value_or(QString()));
    o.text("status", enumName(t.status));
    o.text("priority", enumName(t.priority));
    o.text("remark", t.remark);
    o.text("workSummary", t.workSummary);
    o.number("progress", t.progress);
    o.text("code", t.code);
    o.text("createdAt", dateText(t.createdAt));
    o.text("updatedAt", dateText(t.updatedAt));
    o.text("completedAt", dateText(t.completedAt));
    o.text("deletedAt", dateText(t.deletedAt));
    return o.finish();
}

QString encodeTasks(QList<Task> rows)
{
    // Record by record, each row let go of once written: the parsed list of a hundred thousand
    // records would be several times the size of its text, beside the rows themselves.
    rows = byId(std::move(rows));
    QString out(QLatin1Char('['));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += encodeTaskText(rows[i]);
        // Overwriting the row drops its texts at once, so memory shrinks as the output grows. It
        // must come after the row has been encoded.
        rows[i] = Task();
    }
    out += QLatin1Char(']');
    return out;
}

// Refuses a record in two ways: none drops this one record, while an exception reaches the caller.
// A record with no name and a "progress" sent as text therefore throws and is not quietly dropped.
std::optional<TasksCompanion> decodeTaskCompanion(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const std::optional<qint64> id = strictId(map, "任务");
    const Json *name = member(map, "name");
    const std::optional<QDateTime> deadline = optDate(map, "deadline");
    // "progress" is checked before anything is refused, so a bad value always ends the key.
    int progress = 0;
    if (const Json *p = member(map, "progress"); p && !p->is_null()) {
        if (!p->is_number())
            throw SyncRecordError(QStringLiteral("任务记录的 progress 不是数字"));
        // A fraction is cut, so 55.9 gives 55, and a number beyond 64 bits counts as 0. An absent
        // or null value also leaves 0.
        progress = int(numberAsInt(*p).value_or(0));
    }
    // Only the type of the name is checked, so an empty name is accepted.
    if (!id || !name || !name->is_string() || !deadline)
        return std::nullopt;

    TasksCompanion c;
    c.id = *id;
    c.name = jsonutil::toQ(name->get_ref<const std::string &>());
    c.deadline = *deadline;
    // A task without a readable assignment date is taken as assigned on its deadline, which is
    // known to be present by now.
    c.assignDate = optDate(map, "assignDate").value_or(*deadline);
    c.category = textOr(map, "category", QStringLiteral("任务"));
    const QString department = textOr(map, "department", QString()).trimmed();
    // A department of nothing but blanks becomes none; any other is stored without the blanks
    // around it.
    c.department = department.isEmpty() ? std::nullopt : std::optional<QString>(department);
    // Two fallbacks are at work: an absent source is read as the text "other", and a name the enum
    // does not know gives none, replaced by the same value.
    c.source = enumByName<TaskSource>(textOr(map, "source", QStringLiteral("other"))).value_or(TaskSource::other);
    c.assigner = textOr(map, "assigner", QString());
    c.partners = textOr(map, "partners", QStringLiteral("[]"));
    c.stages = textOr(map, "stages", QStringLiteral("[]"));
    c.checklist = std::optional<QString>(textOr(map, "checklist", QString()));
    c.status = statusOf(map);
    c.priority = enumByName<TaskPriority>(textOr(map, "priority", QStringLiteral("mid"))).value_or(TaskPriority::mid);
    c.remark = textOr(map, "remark", QString());
    c.workSummary = textOr(map, "workSummary", QString());
    c.progress = progress;
    c.code = textOr(map, "code", QString());
    c.createdAt = dateOrNow(map, "createdAt");
    c.updatedAt = dateOrNow(map, "updatedAt");
    c.completedAt = optDate(map, "completedAt");
    c.deletedAt = optDate(map, "deletedAt");
    return c;
}

// ---- work-module records -------------------------------------------------------------------------

Json encodeModuleItem(const ModuleItem &m)
{
    Json o = Json::object();
    o["id"] = m.id;
    o["module"] = s(enumName(m.module));
    o["title"] = s(m.title);
    o["date"] = s(dateText(m.date));
    o["status"] = s(enumName(m.status));
    o["detail"] = s(m.detail);
    o["createdAt"] = s(dateText(m.createdAt));
    o["updatedAt"] = s(dateText(m.updatedAt));
    return o;
}

// Sorting once before the rows are shared out is enough: each list is filled in the order of the
// loop and so stays in ascending id order.
QMap<QString, QString> encodeModuleItems(QList<ModuleItem> rows)
{
    QMap<QString, Json> lists;
    for (const ModuleItem &m : byId(std::move(rows))) {
        const std::optional<QString> key = moduleSyncKey(m.module);
        if (!key)
            continue;
        auto it = lists.find(*key);
        // A list is created when its first row turns up, so a module without rows gets no entry;
        // applyPulled puts "[]" in its place.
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
    if (!map.is_object())
        return std::nullopt;
    const std::optional<qint64> id = strictId(map, "模块");
    const Json *title = member(map, "title");
    const std::optional<QDateTime> date = optDate(map, "date");
    // There is no default module as there is a default source: a record whose module is absent or
    // unknown is dropped.
    const std::optional<WorkModule> module = enumByName<WorkModule>(textOr(map, "module", QString()));
    if (!id || !title || !title->is_string() || !date || !module)
        return std::nullopt;

    ModuleItemsCompanion c;
    c.id = *id;
    c.module = *module;
    c.title = jsonutil::toQ(title->get_ref<const std::string &>());
    c.date = *date;
    c.status = statusOf(map);
    // The detail is the text of a JSON object, so its empty form is "{}" where the list fields of
    // a task use "[]".
    c.detail = textOr(map, "detail", QStringLiteral("{}"));
    c.createdAt = dateOrNow(map, "createdAt");
    c.updatedAt = dateOrNow(map, "updatedAt");
    return c;
}

// ---- attachments ---------------------------------------------------------------------------------

Json encodeAttachment(const Attachment &a)
{
    Json o = Json::object();
    o["id"] = a.id;
    o["taskId"] = a.taskId ? Json(*a.taskId) : Json(nullptr);
    // The key is "moduleId" although the field is moduleItemId; the decoder reads the same key.
    o["moduleId"] = a.moduleItemId ? Json(*a.moduleItemId) : Json(nullptr);
    o["name"] = s(a.name);
    o["tags"] = s(a.tags);
    o["isImage"] = a.isImage;
    o["createdAt"] = s(dateText(a.createdAt));
    o["updatedAt"] = s(dateText(a.updatedAt));
    // No address is written as the empty text, and the decoder turns an empty text back into none.
    o["remoteUrl"] = s(a.remoteUrl.value_or(QString()));
    o["folderId"] = optText(a.folderId);
    o["dueDate"] = s(dateText(a.dueDate));
    // The keys of the flags are shorter than the field names and must match those the decoder
    // looks for. The values must stay JSON booleans, because isTrue accepts nothing else.
    o["star"] = a.starFlag;
    o["red"] = a.redFlag;
    o["opens"] = a.opens;
    o["lastOpenAt"] = s(dateText(a.lastOpenAt));
    o["done"] = a.doneFlag;
    o["ignored"] = a.ignoreFlag;
    o["dueSource"] = s(a.dueSource);
    return o;
}

QString encodeAttachments(QList<Attachment> rows)
{
    return encodeList<Attachment>(byId(std::move(rows)), &encodeAttachment);
}

std::optional<AttachmentsCompanion> decodeAttachmentCompanion(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    // More lenient than strictId: the text "12" is accepted as 12, and an unusable id drops the
    // record without throwing.
    const std::optional<qint64> id = asInt(member(map, "id"));
    const Json *name = member(map, "name");
    if (!id || !name || !name->is_string())
        return std::nullopt;

    AttachmentsCompanion c;
    c.id = *id;
    c.name = jsonutil::toQ(name->get_ref<const std::string &>());
    c.path = QString();
    // A missing, null or unreadable reference leaves the attachment without a task; the record
    // itself is still accepted.
    c.taskId = asInt(member(map, "taskId"));
    c.moduleItemId = asInt(member(map, "moduleId"));
    c.tags = textOr(map, "tags", QStringLiteral("[]"));
    c.isImage = isTrue(map, "isImage");
    c.createdAt = dateOrNow(map, "createdAt");
    c.updatedAt = dateOrNow(map, "updatedAt");
    const Json *remote = member(map, "remoteUrl");
    // An absent key and an empty text both set the address to none, in contrast to the folder
    // below, where an absent key leaves the field unset.
    if (remote && remote->is_string() && !remote->get_ref<const std::string &>().empty())
        c.remoteUrl = std::optional<QString>(jsonutil::toQ(remote->get_ref<const std::string &>()));
    else
        c.remoteUrl = std::optional<QString>();

    // Three outcomes: without the key the field is not touched, a filled text sets the folder, and
    // null, an empty text or another type sets it to none.
    if (const Json *v = member(map, "folderId")) {
        if (v->is_string() && !v->get_ref<const std::string &>().empty())
            c.folderId = std::optional<QString>(jsonutil::toQ(v->get_ref<const std::string &>()));
        else
            c.folderId = std::optional<QString>();
    }
    // A key with an empty or unreadable date clears the due date; only a missing key leaves it
    // alone.
    if (const Json *v = member(map, "dueDate"))
        c.dueDate = parseDate(*v);
    // Presence is tested apart from the value, so a flag sent as null is set to false, while a
    // flag not sent stays unset.
    if (member(map, "star"))
        c.starFlag = isTrue(map, "star");
    if (member(map, "red"))
        c.redFlag = isTrue(map, "red");
    if (member(map, "done"))
        c.doneFlag = isTrue(map, "done");
    if (member(map, "ignored"))
        c.ignoreFlag = isTrue(map, "ignored");
    // Goes through asInt, so the text "3" counts as 3; a value that cannot be read becomes 0.
    if (const Json *v = member(map, "opens"))
        c.opens = int(asInt(v).value_or(0));
    if (const Json *v = member(map, "lastOpenAt"))
        c.lastOpenAt = parseDate(*v);
    // Only a value that is not a text becomes "manual"; an empty text is kept as sent.
    if (const Json *v = member(map, "dueSource"))
        c.dueSource = v->is_string() ? jsonutil::toQ(v->get_ref<const std::string &>()) : QStringLiteral("manual");
    return c;
}
