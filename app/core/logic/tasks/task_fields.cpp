/*
 * Defines which custom fields a category offers and keeps the values entered for each task in one
 * stored JSON map. Saving cleans the values, decodes the stored map, replaces the one task's entry
 * and encodes the whole map again. Displaying goes the other way: the decoded values are ordered
 * by the fields of the task's category. Since all tasks share a single text, a save must read and
 * write it within one transaction, or it would undo another task's save.
 */
#include "core/logic/tasks/task_fields.h"

#include "core/db/task_dao.h"
#include "core/models/model_json.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"

#include <array>

namespace {

// One row of the table below. The array holds exactly two fields, so a category with another
// number of them needs a different layout here.
struct CategoryFields
{
    // Plain UTF-16 literals let the table be constexpr; a QString is made from them when the specs
    // are asked for.
    const char16_t *category;
    std::array<std::pair<const char16_t *, CategoryFieldType>, 2> fields;
};

constexpr std::array<CategoryFields, 6> kFieldTable {{
    {u"会议", {{{u"参会人员", CategoryFieldType::text}, {u"会议地点", CategoryFieldType::text}}}},
    {u"外出", {{{u"目的地", CategoryFieldType::text}, {u"同行人", CategoryFieldType::text}}}},
    {u"用章", {{{u"用印类型", CategoryFieldType::text}, {u"份数", CategoryFieldType::number}}}},
    {u"物资", {{{u"物资名称", CategoryFieldType::text}, {u"数量", CategoryFieldType::number}}}},
    {u"公文", {{{u"文号", CategoryFieldType::text}, {u"收文日期", CategoryFieldType::date}}}},
    {u"文件收发", {{{u"文号", CategoryFieldType::text}, {u"来文单位", CategoryFieldType::text}}}},
}};

} // namespace

QList<CategoryFieldSpec> taskFieldSpecsFor(const QString &category)
{
    const QString name = textutil::trimmed(category);
    if (name.isEmpty())
        return {};
    for (const CategoryFields &entry : kFieldTable) {
        // The whole name must match, unlike isOutdoorCategory, which looks for a part: "外出办事"
        // counts as outdoor there but has no fields here.
        if (name == QStringView(entry.category)) {
            QList<CategoryFieldSpec> specs;
            for (const auto &[field, type] : entry.fields)
                specs.append(CategoryFieldSpec {QString::fromUtf16(field), type});
            return specs;
        }
    }
    return {};
}

QStringList taskFieldKeysFor(const QString &category)
{
    QStringList keys;
    for (const CategoryFieldSpec &spec : taskFieldSpecsFor(category))
        keys.append(spec.name);
    return keys;
}

QList<TaskFieldEntry> orderedTaskFieldEntries(const QString &category, const TaskFieldValues &values)
{
    if (values.isEmpty())
        return {};
    QList<TaskFieldEntry> out;
    // Two passes set the order. For the category "会议" with 目的地 and 会议地点 stored in that order, the
    // first pass gives 会议地点, the second adds 目的地, and 参会人员 is left out for want of a value.
    const QStringList own = taskFieldKeysFor(category);
    for (const QString &name : own) {
        if (const QString *value = values.find(name)) {
            const QString trimmed = textutil::trimmed(*value);
            if (!trimmed.isEmpty())
                out.append({name, trimmed});
        }
    }
    // Values under names the category does not define, for example after the task changed
    // category, are still shown instead of vanishing from view.
    for (const auto &[name, value] : values) {
        if (own.contains(name))
            continue;
        const QString trimmed = textutil::trimmed(value);
        if (!trimmed.isEmpty())
            out.append({name, trimmed});
    }
    return out;
}

TaskFieldsMap decodeTaskFieldsKv(const QString &text)
{
    if (textutil::isBlank(text))
        return {};
    const auto root = jsonutil::parse(text);
    if (!root || !root->is_object())
        return {};
    const Json *tasks = modeljson::member(*root, "tasks");
    if (!tasks || !tasks->is_object())
        return {};
    TaskFieldsMap out;
    for (auto it = tasks->begin(); it != tasks->end(); ++it) {
        if (!it.value().is_object())
            continue;
        TaskFieldValues values;
        for (auto field = it.value().begin(); field != it.value().end(); ++field) {
            // An absent (null) value reads as the empty text and is dropped like a blank one; the
            // others are kept untrimmed.
            const QString value = modeljson::text(&field.value());
            if (!textutil::isBlank(value))
                values.insert(jsonutil::toQ(field.key()), value);
        }
        // A task left without values gets no entry, which agrees with withTaskFields: there an
        // empty set of values means removal.
        if (!values.isEmpty())
            out.insert(jsonutil::toQ(it.key()), std::move(values));
    }
    return out;
}

QString encodeTaskFieldsKv(const TaskFieldsMap &tasks)
{
    // A map's keys are distinct, so members are appended as they are: assigning through the
    // object's subscript would look each key up along all the members before it.
    Json byTask = Json::object();
    // Needs the value to be an object already: a default Json is null, and asking it for an object
    // reference would throw. Hence the Json::object() above.
    auto &members = byTask.get_ref<Json::object_t &>();
    members.reserve(std::size_t(tasks.size()));
    for (const auto &[key, values] : tasks) {
        Json fields = Json::object();
        auto &fieldMembers = fields.get_ref<Json::object_t &>();
        fieldMembers.reserve(std::size_t(values.size()));
        for (const auto &[name, value] : values)
            fieldMembers.emplace_back(jsonutil::toStd(name), jsonutil::toStd(value));
        members.emplace_back(jsonutil::toStd(key), std::move(fields));
    }
    Json root = Json::object();
    root["v"] = 1;
    root["tasks"] = std::move(byTask);
    return jsonutil::dump(root);
}

TaskFieldsMap withTaskFields(const TaskFieldsMap &tasks, const QString &taskKey, const TaskFieldValues &values)
{
    TaskFieldsMap out = tasks;
    // Clearing all of a task's fields deletes its entry, so the stored text does not collect empty
    // objects.
    if (values.isEmpty())
        out.remove(taskKey);
    else
        out.insert(taskKey, values);
    return out;
}

QCoro::Task<TaskFieldsMap> getTaskFieldsOnce(AppDatabase &db)
{
    auto read = db.taskDao().getSetting(QString::fromLatin1(taskFieldsRowKey));
    const std::optional<QString> text = co_await read;
    co_return text ? decodeTaskFieldsKv(*text) : TaskFieldsMap {};
}

// Only values are trimmed; the names pass unchanged, as they are the keys the values are looked up
// by. Both writers, saveTaskCustomFields and writeTaskEdit, call this before storing.
TaskFieldValues cleanedTaskFieldValues(const TaskFieldValues &values)
{
    TaskFieldValues out;
    for (const auto &[name, value] : values) {
        const QString trimmed = textutil::trimmed(value);
        if (!trimmed.isEmpty())
            out.insert(name, trimmed);
    }
    return out;
}

// The key and the values are taken by value because the coroutine can outlast the caller's
// arguments while it is suspended; db is a reference and must stay alive until it finishes.
QCoro::Task<TaskFieldValues> saveTaskCustomFields(AppDatabase &db, QString taskKey, TaskFieldValues values)
{
    TaskFieldValues clean = cleanedTaskFieldValues(values);
    // The stored map is read afresh and written back in one transaction, so a save of another
    // task's values that runs at the same time is never lost.
    auto write = db.taskDao().updateSetting(
        QString::fromLatin1(taskFieldsRowKey), [taskKey, clean](const std::optional<QString> &stored) {
            // An absent row starts from an empty map, so the first save creates the text with this
            // one task in it.
            const TaskFieldsMap current = stored ? decodeTaskFieldsKv(*stored) : TaskFieldsMap {};
            return std::optional<QString>(encodeTaskFieldsKv(withTaskFields(current, taskKey, clean)));
        });
    co_await write;
    co_return clean;
}
