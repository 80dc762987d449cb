/*
 * Describes the form of each work module as data and applies those descriptions to records and
 * form values. The schemas are built once and shared; display, validation, search and saving all
 * look up fields, visibility and the date field there. On saving, a form is split: the date field
 * goes to the record's date column, the title to its own column, and the visible, filled fields
 * other than the date into a JSON detail text. Reading a field reverses that split.
 * validateModuleForm is separate from the functions that build rows, which do not call it.
 */
#include "core/logic/records/module_schemas.h"

#include "core/db/module_items.h"
#include "core/utils/date_util.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"
#include "core/utils/time_util.h"
#include "platform/async/clock.h"

#include <QDateTime>

// ---------------------------------------------------------------- detail map

ModuleDetailMap::ModuleDetailMap(std::initializer_list<std::pair<QString, QString>> entries)
{
    // Going through insert() keeps keys unique: a repeated key keeps its first position and takes
    // the last value.
    for (const auto &[k, v] : entries)
        insert(k, v);
}

void ModuleDetailMap::insert(const QString &key, const QString &value)
{
    for (auto &entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    // New keys go to the end, so entries stay in insertion order. Lookups are linear.
    _entries.append({key, value});
}

bool ModuleDetailMap::contains(const QString &key) const
{
    for (const auto &entry : _entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

QString ModuleDetailMap::value(const QString &key, const QString &fallback) const
{
    for (const auto &entry : _entries) {
        if (entry.first == key)
            return entry.second;
    }
    // The fallback stands in for a missing key only; a key stored with an empty value returns that
    // empty text.
    return fallback;
}

// ---------------------------------------------------------------- schemas

bool ModuleFieldDef::isShown(const ModuleFormValues &values) const
{
    if (!showWhenKey)
        return true;
    // A missing key reads as empty text, so a condition without showWhenValue shows the field
    // while the other one is empty. The comparison uses the raw value, without trimming.
    return values.value(*showWhenKey) == showWhenValue.value_or(QString());
}

const ModuleFieldDef &ModuleSchema::dateField() const
{
    for (const ModuleFieldDef &f : fields) {
        if (f.dateColumn)
            return f;
    }
    // Without a marked field the first one serves, so a schema must have at least one field. If
    // several are marked, the first wins.
    return fields.first();
}

const ModuleFieldDef *ModuleSchema::field(const QString &key) const
{
    for (const ModuleFieldDef &f : fields) {
        // The pointer refers into the schema's own list and is valid only as long as that list is
        // neither changed nor destroyed.
        if (f.key == key)
            return &f;
    }
    return nullptr;
}

const ModuleSchema *ModuleSchemaMap::find(WorkModule module) const
{
    for (const ModuleSchema &s : _schemas) {
        if (s.module == module)
            return &s;
    }
    return nullptr;
}

const ModuleSchema &ModuleSchemaMap::at(WorkModule module) const
{
    const ModuleSchema *s = find(module);
    // Debug builds stop here for a module without a schema. Release builds compile the assertion
    // out and fall back to the first schema, which requires a non-empty list.
    Q_ASSERT(s);
    return s ? *s : _schemas.first();
}

QList<WorkModule> ModuleSchemaMap::keys() const
{
    QList<WorkModule> out;
    for (const ModuleSchema &s : _schemas)
        out.append(s.module);
    return out;
}

QString _joinNonEmpty(const QList<std::optional<QString>> &parts)
{
    QStringList kept;
    // Absent and empty parts leave no separator behind: "A", nothing, "" and "B" give "A · B".
    for (const auto &p : parts) {
        if (p && !p->isEmpty())
            kept.append(*p);
    }
    return kept.join(QStringLiteral(" · "));
}

namespace {

using Type = ModuleFieldType;

// Field builders, so the tables below read like the forms they describe.
ModuleFieldDef field(const char *key, const char *label, Type type)
{
    // Keys and labels arrive as UTF-8 literals; everything not set here keeps the default of
    // ModuleFieldDef.
    ModuleFieldDef f;
    f.key = QString::fromUtf8(key);
    f.label = QString::fromUtf8(label);
    f.type = type;
    return f;
}

// Like the other wrappers, this takes a field by value and returns the changed copy, so calls can
// be nested in any order around field() or select().
ModuleFieldDef required(ModuleFieldDef f)
{
    f.required = true;
    return f;
}

ModuleFieldDef hinted(ModuleFieldDef f, const char *hint)
{
    f.hint = QString::fromUtf8(hint);
    return f;
}

ModuleFieldDef dateColumn(ModuleFieldDef f)
{
    f.dateColumn = true;
    return f;
}

ModuleFieldDef select(
    const char *key, const char *label, QStringList options, std::optional<QString> defaultValue = std::nullopt)
{
    ModuleFieldDef f = field(key, label, Type::select);
    f.options = std::move(options);
    f.defaultValue = std::move(defaultValue);
    return f;
}

ModuleFieldDef shownWhen(ModuleFieldDef f, const char *key, const char *value)
{
    f.showWhenKey = QString::fromUtf8(key);
    f.showWhenValue = QString::fromUtf8(value);
    return f;
}

ModuleFieldDef remark()
{
    ModuleFieldDef f = field("remark", "备注", Type::multiline);
    f.wide = true;
    return f;
}

std::optional<QString> part(const ModuleDetailMap &d, const char *key)
{
    const QString k = QString::fromUtf8(key);
    // A missing key becomes nothing rather than empty text. _joinNonEmpty drops both, so subtitles
    // can list their parts without checking them.
    if (!d.contains(k))
        return std::nullopt;
    return d.value(k);
}

// Schedule and duty: the end must come after the start. Times are written with two-digit hours
// by the picker, so text order is time order; equal times are refused.
std::optional<QString> endAfterStart(const ModuleFormValues &values)
{
    const QString start = values.value(QStringLiteral("start"));
    const QString end = values.value(QStringLiteral("end"));
    // With either time left empty there is nothing to compare, and the rule passes.
    if (!start.isEmpty() && !end.isEmpty() && !(end > start))
        return QStringLiteral("结束时间需晚于开始时间");
    return std::nullopt;
}

QList<ModuleSchema> buildSchemas()
{
    // The order of the append calls is the order of ModuleSchemaMap::keys(), and the first schema
    // is also the fallback of at(). Each schema here has a required "title", which the row
    // builders read by that key, and one date column of type date or datetime, the two types that
    // parseModuleDateColumn can convert. A new module needs both.
    QList<ModuleSchema> all;

    ModuleSchema meeting;
    meeting.module = WorkModule::meeting;
    meeting.label = QStringLiteral("会议");
    meeting.icon = QStringLiteral("desktop_windows");
    meeting.color = 0xFF0A84FF;
    meeting.fields = {
        hinted(required(field("title", "主题", Type::text)), "如：主任办公会"),
        field("sendTo", "发送对象", Type::text),
        field("receiver", "接收方（参会人）", Type::text),
        field("notifyAt", "通知时间", Type::datetime),
        dateColumn(field("meetingAt", "会议时间", Type::datetime)),
        hinted(field("place", "地点", Type::text), "如：三楼会议室"),
        remark(),
    };
    // The title is not listed in any schema's searchKeys because moduleMatchQuery checks it on the
    // record itself.
    meeting.searchKeys = {"sendTo", "receiver", "place"};
    meeting.subtitle = [](const ModuleDetailMap &d) { return _joinNonEmpty({part(d, "receiver"), part(d, "place")}); };
    all.append(meeting);

    ModuleSchema schedule;
    schedule.module = WorkModule::schedule;
    schedule.label = QStringLiteral("日程");
    schedule.icon = QStringLiteral("event");
    schedule.color = 0xFF5856D6;
    schedule.fields = {
        hinted(required(field("title", "事项标题", Type::text)), "如：列席党办例会"),
        dateColumn(field("date", "日期", Type::date)),
        field("person", "人员", Type::text),
        field("start", "开始时间", Type::time),
        field("end", "结束时间", Type::time),
        field("place", "地点", Type::text),
        remark(),
    };
    schedule.searchKeys = {"person", "place"};
    schedule.subtitle = [](const ModuleDetailMap &d) {
        // The word for "starts" is attached only to an existing time; otherwise the subtitle would
        // show it alone.
        const QString start = d.value(QStringLiteral("start"));
        return _joinNonEmpty({start.isEmpty() ? std::nullopt : std::optional<QString>(start + QStringLiteral(" 开始")),
            part(d, "place")});
    };
    // A message from this rule is reported under the key "end", so a schema that sets validate
    // should have a field of that name, as schedule and duty do.
    schedule.validate = endAfterStart;
    all.append(schedule);

    ModuleSchema document;
    document.module = WorkModule::document;
    document.label = QStringLiteral("文件收发");
    document.icon = QStringLiteral("description");
    document.color = 0xFF0A84FF;
    // sendScope depends on 发文 and receipt on 收文, so at most one of the two is visible. If the
    // direction changes, the value of the field that disappears is not saved, because
    // moduleDetailText leaves hidden fields out.
    document.fields = {
        hinted(required(field("title", "标题", Type::text)), "如：转发省市督查通报"),
        hinted(field("no", "编号", Type::text), "如：明电〔2026〕45号"),
        select("direction", "收发类型", {"发文", "收文"}, QStringLiteral("收文")),
        dateColumn(field("date", "日期", Type::date)),
        select("secret", "密级", {"公开", "内部", "秘密", "机密", "绝密"}),
        field("sourceUnit", "来源单位", Type::text),
        select("docKind", "文种", {"请示", "报告", "通知", "函", "批复", "纪要", "通报", "决定", "其他"}),
        hinted(field("category", "一级类目", Type::category), "与任务类目一致"),
        field("handler", "经办人", Type::text),
        shownWhen(field("sendScope", "发送范围", Type::text), "direction", "发文"),
        shownWhen(select("receipt", "回执状态", {"待回执", "已回执", "已办结"}), "direction", "收文"),
        remark(),
    };
    document.searchKeys = {"no", "sourceUnit", "handler", "category"};
    document.subtitle = [](const ModuleDetailMap &d) {
        return _joinNonEmpty({part(d, "no"), part(d, "direction"), part(d, "secret")});
    };
    all.append(document);

    ModuleSchema trip;
    trip.module = WorkModule::trip;
    trip.label = QStringLiteral("外出");
    trip.icon = QStringLiteral("place");
    trip.color = 0xFF30B15C;
    // Built outside the table because no wrapper sets wide for a field other than the remark.
    ModuleFieldDef summary = field("summary", "摘要", Type::multiline);
    summary.wide = true;
    trip.fields = {
        dateColumn(field("time", "时间", Type::datetime)),
        select("type", "类型", {"外出调研", "考察学习", "公务差旅", "其他"}, QStringLiteral("外出调研")),
        hinted(required(field("title", "主题", Type::text)), "如：社工站建设调研"),
        field("place", "地点", Type::text),
        field("members", "参与人员", Type::text),
        summary,
        select("useCar", "用车", {"是", "否"}, QStringLiteral("否")),
        remark(),
    };
    trip.searchKeys = {"place", "members"};
    trip.subtitle = [](const ModuleDetailMap &d) {
        // Only 是 adds the car label; 否 and a missing value both add nothing.
        const bool car = d.value(QStringLiteral("useCar")) == QStringLiteral("是");
        return _joinNonEmpty({part(d, "place"), part(d, "members"),
            car ? std::optional<QString>(QStringLiteral("用车")) : std::nullopt});
    };
    all.append(trip);

    ModuleSchema seal;
    seal.module = WorkModule::seal;
    seal.label = QStringLiteral("用章");
    seal.icon = QStringLiteral("approval");
    seal.color = 0xFFFF453A;
    seal.fields = {
        dateColumn(field("time", "时间", Type::datetime)),
        required(field("user", "用章人", Type::text)),
        hinted(required(field("title", "文件名称", Type::text)), "如：党建材料用章"),
        required(field("approver", "审批人", Type::text)),
        remark(),
    };
    seal.searchKeys = {"user", "approver"};
    seal.subtitle = [](const ModuleDetailMap &d) {
        // As with the start time of a schedule, the prefix is added only when there is a name to
        // follow it.
        const QString approver = d.value(QStringLiteral("approver"));
        return _joinNonEmpty({part(d, "user"),
            approver.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("审批 ") + approver)});
    };
    all.append(seal);

    ModuleSchema supply;
    supply.module = WorkModule::supply;
    supply.label = QStringLiteral("物资");
    supply.icon = QStringLiteral("inventory_2");
    supply.color = 0xFFFF9F0A;
    supply.fields = {
        hinted(required(field("title", "名称", Type::text)), "如：口罩"),
        hinted(field("spec", "规格", Type::text), "如：N95"),
        required(field("qty", "数量", Type::positiveInt)),
        select("kind", "类型", {"入库", "领用"}, QStringLiteral("入库")),
        dateColumn(field("time", "经手时间", Type::datetime)),
        field("handler", "经手人", Type::text),
        field("sourceUnit", "来源单位", Type::text),
        remark(),
    };
    supply.searchKeys = {"spec", "handler", "sourceUnit"};
    supply.subtitle = [](const ModuleDetailMap &d) {
        const QString kind = d.value(QStringLiteral("kind"));
        const QString qty = d.value(QStringLiteral("qty"));
        // The amount is left out only when both halves are empty. Kind 入库 with quantity 20 reads
        // "入库 × 20".
        const std::optional<QString> amount = kind.isEmpty() && qty.isEmpty()
            ? std::nullopt
            : std::optional<QString>(kind + QStringLiteral(" × ") + qty);
        return _joinNonEmpty({part(d, "spec"), amount, part(d, "sourceUnit")});
    };
    all.append(supply);

    ModuleSchema duty;
    duty.module = WorkModule::duty;
    duty.label = QStringLiteral("值班");
    duty.icon = QStringLiteral("shield");
    duty.color = 0xFFAF52DE;
    duty.fields = {
        hinted(required(field("title", "值班事项", Type::text)), "如：综合值班室带班"),
        dateColumn(field("date", "日期", Type::date)),
        field("person", "带班人", Type::text),
        field("start", "开始时间", Type::time),
        field("end", "结束时间", Type::time),
        hinted(field("place", "地点", Type::text), "如：值班室"),
        remark(),
    };
    duty.searchKeys = {"person", "place"};
    duty.subtitle = [](const ModuleDetailMap &d) { return _joinNonEmpty({part(d, "person"), part(d, "place")}); };
    duty.validate = endAfterStart;
    all.append(duty);

    return all;
}

QString jsonValueText(const Json &v)
{
    // Null reads as empty text and strings come without quotes. Other values keep their JSON form,
    // so 5 gives "5" and true gives "true".
    if (v.is_null())
        return QString();
    if (v.is_string())
        return jsonutil::toQ(v.get<std::string>());
    return jsonutil::dump(v);
}

bool isAsciiDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        // The explicit range admits ASCII digits only; QChar::isDigit() would also accept digits
        // of other scripts.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// "9:05" and "09:05"; the minutes need exactly two digits.
bool isTimeText(const QString &s)
{
    // The hour may have one or two digits, so the colon must sit at index 1 or 2. For "9:05" it is
    // at 1, and 4 - 1 - 1 = 2 characters remain for the minutes.
    const qsizetype colon = s.indexOf(u':');
    if (colon < 1 || colon > 2)
        return false;
    return isAsciiDigits(QStringView(s).left(colon)) && s.size() - colon - 1 == 2
        && isAsciiDigits(QStringView(s).mid(colon + 1));
}

bool isPositiveInt(const QString &s)
{
    // One sign is set aside for the digit check only; the number is then read from the whole text.
    // "+5" passes, "-3" and "0" fail at n >= 1, and a number beyond 64 bits fails through ok.
    QStringView digits(s);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (!isAsciiDigits(digits))
        return false;
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    return ok && n >= 1;
}

std::optional<QDateTime> parseLocal(const QString &text)
{
    const std::optional<QDateTime> t = timeutil::parseIso(text);
    if (!t)
        return std::nullopt;
    // Texts that carry another offset are moved to local time, so the day and hour taken from the
    // result are the user's.
    return t->toLocalTime();
}

ModuleFormValues trimmedValues(const ModuleFormValues &values)
{
    // Lets a schema's rule compare the same trimmed texts that moduleDetailText stores.
    ModuleFormValues out;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out.insert(it.key(), textutil::trimmed(it.value()));
    return out;
}

} // namespace

const ModuleSchemaMap &kModuleSchemas()
{
    // Built on the first call and kept until the program ends, so pointers and references to
    // schemas may be held. Initialisation of a local static is thread-safe.
    static const ModuleSchemaMap schemas(buildSchemas());
    return schemas;
}

// ---------------------------------------------------------------- values of a record

ModuleDetailMap moduleDetailOf(const ModuleItem &item)
{
    ModuleDetailMap out;
    const std::optional<Json> parsed = jsonutil::parse(item.detail);
    // Unreadable detail gives an empty map, so the record then shows empty fields instead of
    // failing.
    if (!parsed || !parsed->is_object())
        return out;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        out.insert(jsonutil::toQ(it.key()), jsonValueText(it.value()));
    return out;
}

QString moduleFieldValue(const ModuleItem &item, const ModuleFieldDef &field)
{
    const ModuleSchema *schema = kModuleSchemas().find(item.module);
    // The schema decides which field is the date, including the first-field fallback of
    // dateField(). The field's own flag counts only for a module that has no schema.
    const bool isDateColumn = schema ? schema->dateField().key == field.key : field.dateColumn;
    if (!isDateColumn)
        return moduleDetailOf(item).value(field.key);
    // The date field is read from the record's column and not from the detail, where
    // moduleDetailText never writes it.
    if (!item.date.isValid())
        return QString();
    const QDateTime local = item.date.toLocalTime();
    switch (field.type) {
    case ModuleFieldType::date:
        return local.date().toString(QStringLiteral("yyyy-MM-dd"));
    case ModuleFieldType::datetime:
        return timeutil::isoText(local);
    default:
        return QString();
    }
}

QString formatModuleValue(const ModuleFieldDef &field, const QString &value)
{
    if (value.isEmpty())
        return value;
    if (field.type == ModuleFieldType::datetime) {
        // Text that cannot be parsed falls through to the end and is shown unchanged, as are
        // values of all other types. A local 5 March, 14:30 shows as "03-05 14:30".
        if (const auto t = parseLocal(value))
            return t->toString(QStringLiteral("MM-dd HH:mm"));
    } else if (field.type == ModuleFieldType::date) {
        if (const auto t = parseLocal(value))
            return fmtDate(*t);
    }
    return value;
}

QDateTime parseModuleDateColumn(const ModuleSchema &schema, const ModuleFormValues &values)
{
    const ModuleFieldDef &f = schema.dateField();
    const QString text = textutil::trimmed(values.value(f.key));
    if (!text.isEmpty()) {
        if (const auto t = parseLocal(text)) {
            // A field without a time of day gets 09:00 local time, so records of the same day
            // share one moment.
            if (f.type == ModuleFieldType::date)
                return QDateTime(t->date(), QTime(9, 0));
            if (f.type == ModuleFieldType::datetime)
                return *t;
        }
    }
    // Reached for an empty text, an unreadable one, or a date field of another type. The function
    // therefore always returns a time, for new and edited records alike.
    return async::Clock::current().now();
}

// ---------------------------------------------------------------- form rules

QMap<QString, QString> validateModuleForm(const ModuleSchema &schema, const ModuleFormValues &values)
{
    QMap<QString, QString> errors;
    for (const ModuleFieldDef &f : schema.fields) {
        // A hidden field is not checked even if it is required, since the user would have no way
        // to fill it in.
        if (!f.isShown(values))
            continue;
        const QString v = textutil::trimmed(values.value(f.key));
        // The required check comes first and ends the work on this field, so an empty required
        // number is reported as missing and not as malformed. Empty optional fields pass without a
        // format check.
        if (f.required && v.isEmpty()) {
            errors.insert(f.key, QStringLiteral("请填写") + f.label);
            continue;
        }
        if (v.isEmpty())
            continue;
        if (f.type == ModuleFieldType::time && !isTimeText(v))
            errors.insert(f.key, QStringLiteral("格式应为 HH:mm"));
        else if (f.type == ModuleFieldType::positiveInt && !isPositiveInt(v))
            errors.insert(f.key, QStringLiteral("请输入正整数"));
    }
    // The rule across fields runs only once each field is fine by itself, so it never sees a text
    // that failed its own format check.
    if (errors.isEmpty() && schema.validate) {
        if (const std::optional<QString> message = schema.validate(trimmedValues(values)))
            errors.insert(QStringLiteral("end"), *message);
    }
    return errors;
}

bool moduleMatchQuery(const ModuleItem &item, const QString &query)
{
    const QString q = textutil::trimmed(query).toLower();
    if (q.isEmpty())
        return true;
    // Both sides are lower-cased, which makes the search ignore case. The title is tried before
    // the detail, whose JSON then needs parsing only when the title does not match.
    if (item.title.toLower().contains(q))
        return true;
    const ModuleSchema *schema = kModuleSchemas().find(item.module);
    if (!schema)
        return false;
    const ModuleDetailMap detail = moduleDetailOf(item);
    for (const QString &key : schema->searchKeys) {
        if (detail.value(key).toLower().contains(q))
            return true;
    }
    return false;
}

QString moduleDetailText(const ModuleSchema &schema, const ModuleFormValues &values)
{
    const QString dateKey = schema.dateField().key;
    Json detail = Json::object();
    for (const ModuleFieldDef &f : schema.fields) {
        // The date has its own column, and a second copy here could drift from it. The title does
        // stay in the detail besides its column, because moduleFieldValue reads every field other
        // than the date from there.
        if (f.key == dateKey || !f.isShown(values))
            continue;
        const QString v = textutil::trimmed(values.value(f.key));
        // Blank values are omitted, so a cleared field and one never filled are stored alike. A
        // form with only a title gives an object with just that key, and one with nothing filled
        // gives an empty object.
        if (!v.isEmpty())
            detail[jsonutil::toStd(f.key)] = jsonutil::toStd(v);
    }
    return jsonutil::dump(detail);
}

// A new record starts in TaskStatus::progress. The values are taken as they are, so the caller
// should run validateModuleForm first to keep an empty title out.
ModuleItemsCompanion moduleItemInsertFromForm(const ModuleSchema &schema, const ModuleFormValues &values)
{
    ModuleItemsCompanion row
        = ModuleItemsCompanion::insert(schema.module, textutil::trimmed(values.value(QStringLiteral("title"))),
            parseModuleDateColumn(schema, values), TaskStatus::progress);
    row.detail = moduleDetailText(schema, values);
    return row;
}

ModuleItem moduleItemEditedFromForm(
    const ModuleItem &existing, const ModuleSchema &schema, const ModuleFormValues &values)
{
    // Starting from a copy keeps every column that is not assigned below.
    ModuleItem row = existing;
    row.title = textutil::trimmed(values.value(QStringLiteral("title")));
    row.date = parseModuleDateColumn(schema, values);
    // The detail is rebuilt from the form and not merged with the old one: keys the schema does
    // not know, and fields now hidden or blank, disappear from the record.
    row.detail = moduleDetailText(schema, values);
    row.updatedAt = async::Clock::current().now();
    return row;
}
