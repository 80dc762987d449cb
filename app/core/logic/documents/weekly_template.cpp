/*
 * Reads and writes weekly report templates as JSON and builds the report's blocks from a template
 * and the collected material. Reading has two levels: the fromJson functions accept incomplete
 * input and fill in defaults, while fromJsonText wraps them with checks that throw a message for
 * the user. buildWeeklyDoc walks the sections in template order and lets each source choose
 * between a summary, numbered entries and a fixed text. Module sections find their entries by
 * category name, which ties this code to the labels set in weekly_material.cpp.
 */
#include "core/logic/documents/weekly_template.h"

#include "core/logic/documents/weekly_material.h"
#include "core/utils/text_util.h"

#include <array>
#include <utility>

namespace {

// One table serves both directions, so writing and reading use the same keys. The keys live in
// stored templates: after renaming one, older templates would read that section as manual. A new
// source needs a row here, or it is written as manual.
constexpr std::array<std::pair<WeeklySectionSource, const char *>, 9> kSourceKeys {{
    {WeeklySectionSource::summary, "summary"},
    {WeeklySectionSource::tasksVerbose, "tasks_verbose"},
    {WeeklySectionSource::meeting, "module:meeting"},
    {WeeklySectionSource::document, "module:document"},
    {WeeklySectionSource::trip, "module:trip"},
    {WeeklySectionSource::seal, "module:seal"},
    {WeeklySectionSource::supply, "module:supply"},
    {WeeklySectionSource::department, "dept"},
    {WeeklySectionSource::manual, "manual"},
}};

const QString kNoRecords = QStringLiteral("（本期无相关记录）");

// A value as text: a text as it is, null as the empty text, anything else (a number) as JSON.
QString valueText(const Json &object, const char *key)
{
    if (!object.is_object())
        return QString();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QString();
    if (it->is_string())
        return jsonutil::toQ(it->get<std::string>());
    return jsonutil::dump(*it);
}

// Where the parser gave up, as line and column of characters (not bytes) for the user.
QString parseErrorMessage(const QByteArray &utf8, std::size_t byte)
{
    if (textutil::isBlank(QString::fromUtf8(utf8)))
        return QStringLiteral("内容为空");
    // The position counts from 1, so the bytes before it number byte - 1; 0 is treated like 1. The
    // minimum keeps the loop inside the text when the position lies past its end.
    const qsizetype upto = std::min<qsizetype>(utf8.size(), byte > 0 ? static_cast<qsizetype>(byte - 1) : 0);
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < upto; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("第 %1 行第 %2 列附近格式有误").arg(line).arg(column);
}

// Entries numbered from 1: "1、" + line.
void appendNumbered(QList<GovBlock> &blocks, const QList<MaterialEntry> &entries)
{
    // Counts per call, so in appendGroups the numbering starts again at 1 under each group name.
    int n = 0;
    for (const MaterialEntry &e : entries)
        blocks.append({GovBlockKind::body, QString::number(++n) + QStringLiteral("、") + e.line()});
}

void appendGroups(QList<GovBlock> &blocks, const QList<MaterialGroup> &groups)
{
    for (const MaterialGroup &g : groups) {
        blocks.append({GovBlockKind::body, g.name + QStringLiteral("：")});
        appendNumbered(blocks, g.entries);
    }
}

QString summaryText(const WeeklyMaterial &material)
{
    QStringList parts;
    for (const MaterialGroup &g : material.byCategory) {
        QString part = g.name + QStringLiteral(" 共 ") + QString::number(g.entries.size()) + QStringLiteral(" 项");
        qsizetype done = 0;
        for (const MaterialEntry &e : g.entries) {
            // The text must match the state that taskToEntry sets. Module records have an empty
            // state and are never counted.
            if (e.state == QStringLiteral("已办结"))
                ++done;
        }
        if (done >= 1)
            part += QStringLiteral("（已办结 ") + QString::number(done) + QStringLiteral(" 项）");
        parts.append(part);
    }
    if (parts.isEmpty())
        return kNoRecords;
    // Two 会议 entries and three 督办 entries, one of them finished, give "本期工作涉及会议 共 2 项、督办 共 3 项（已办结
    // 1 项），具体情况如下。".
    return QStringLiteral("本期工作涉及") + parts.join(QStringLiteral("、")) + QStringLiteral("，具体情况如下。");
}

// The names must equal the categories moduleToEntry gives its entries; with a mismatch the section
// would say that there are no records.
QString moduleCategory(WeeklySectionSource source)
{
    switch (source) {
    case WeeklySectionSource::meeting:
        return QStringLiteral("会议");
    case WeeklySectionSource::document:
        return QStringLiteral("公文");
    case WeeklySectionSource::trip:
        return QStringLiteral("外出");
    case WeeklySectionSource::seal:
        return QStringLiteral("用章");
    case WeeklySectionSource::supply:
        return QStringLiteral("物资");
    default:
        // Not reached from buildWeeklyDoc, which asks only for the five module sources.
        return QString();
    }
}

} // namespace

QString weeklySectionSourceKey(WeeklySectionSource source)
{
    for (const auto &[member, key] : kSourceKeys) {
        if (member == source)
            return QString::fromLatin1(key);
    }
    return QStringLiteral("manual");
}

WeeklySectionSource weeklySectionSourceFromJson(const QString &key)
{
    for (const auto &[member, stored] : kSourceKeys) {
        if (key == QLatin1String(stored))
            return member;
    }
    return WeeklySectionSource::manual;
}

Json WeeklyTemplateSection::toJson() const
{
    Json o = Json::object();
    o["heading"] = jsonutil::toStd(heading);
    o["source"] = jsonutil::toStd(weeklySectionSourceKey(source));
    o["prompt"] = jsonutil::toStd(prompt);
    return o;
}

WeeklyTemplateSection WeeklyTemplateSection::fromJson(const Json &object)
{
    WeeklyTemplateSection s;
    s.heading = valueText(object, "heading");
    s.source = weeklySectionSourceFromJson(valueText(object, "source"));
    s.prompt = valueText(object, "prompt");
    return s;
}

Json WeeklyTemplate::toJson() const
{
    Json o = Json::object();
    o["name"] = jsonutil::toStd(name);
    Json list = Json::array();
    for (const WeeklyTemplateSection &s : sections)
        list.push_back(s.toJson());
    o["sections"] = std::move(list);
    return o;
}

QString WeeklyTemplate::toJsonText() const
{
    return jsonutil::dumpPretty(toJson());
}

WeeklyTemplate WeeklyTemplate::fromJson(const Json &object)
{
    WeeklyTemplate t;
    // valueText returns the empty text for an absent name, for null and for "". This test tells
    // them apart, so that a name stored as "" stays empty and only the first two get the default.
    const bool hasName = object.is_object() && object.contains("name") && !object["name"].is_null();
    t.name = hasName ? valueText(object, "name") : QStringLiteral("自定义模板");
    if (object.is_object()) {
        const auto it = object.find("sections");
        if (it != object.end() && it->is_array()) {
            for (const Json &element : *it) {
                // Elements that are not objects are skipped, so the result can be shorter than the
                // array, or empty.
                if (element.is_object())
                    t.sections.append(WeeklyTemplateSection::fromJson(element));
            }
        }
    }
    return t;
}

WeeklyTemplate WeeklyTemplate::fromJsonText(const QString &text)
{
    const QString prefix = QStringLiteral("JSON 解析失败：");
    // The reported failure position is an offset into these bytes, so the error message must be
    // worked out from the same array and not from the QString.
    const QByteArray utf8 = text.toUtf8();
    jsonutil::ParseFailure failure;
    const std::optional<Json> parsed = jsonutil::parse(utf8, &failure);
    if (!parsed)
        throw WeeklyTemplateException(prefix
            + (failure.overBounds ? QStringLiteral("嵌套层级或字段数量超出上限")
                                  : parseErrorMessage(utf8, failure.byte)));
    const Json &decoded = *parsed;
    // The shape is checked before the conversion because fromJson would quietly turn a wrong top
    // level or a lacking array into a template without sections.
    if (!decoded.is_object())
        throw WeeklyTemplateException(prefix + QStringLiteral("顶层应为对象"));
    const auto sections = decoded.find("sections");
    if (sections == decoded.end() || !sections->is_array())
        throw WeeklyTemplateException(QStringLiteral("缺少 sections 数组"));
    WeeklyTemplate t = fromJson(decoded);
    // Tested on the converted sections, not on the array: [1, 2] has elements but yields no
    // section and is refused as well.
    if (t.sections.isEmpty())
        throw WeeklyTemplateException(QStringLiteral("sections 不能为空"));
    for (const WeeklyTemplateSection &s : t.sections) {
        // An absent or null heading was read as the empty text and is caught here too. One blank
        // heading rejects the whole import.
        if (textutil::isBlank(s.heading))
            throw WeeklyTemplateException(QStringLiteral("存在空的节标题（heading）"));
    }
    return t;
}

QList<GovBlock> buildWeeklyDoc(const WeeklyMaterial &material, const WeeklyTemplate &weeklyTemplate)
{
    QList<GovBlock> blocks;
    blocks.append({GovBlockKind::title, QStringLiteral("工作梳理汇总")});
    blocks.append({GovBlockKind::dateLine,
        QStringLiteral("（") + weekDateLabel(material.start, material.end) + QStringLiteral("）")});

    for (const WeeklyTemplateSection &section : weeklyTemplate.sections) {
        // The heading is written whether or not there is material, and every source below adds at
        // least one body block, so no heading stands alone.
        blocks.append({GovBlockKind::h1, section.heading});
        switch (section.source) {
        case WeeklySectionSource::summary:
            blocks.append({GovBlockKind::body, summaryText(material)});
            break;
        case WeeklySectionSource::tasksVerbose:
            // The material holds no empty groups, so this one test covers the case without
            // records.
            if (material.byCategory.isEmpty())
                blocks.append({GovBlockKind::body, kNoRecords});
            else
                appendGroups(blocks, material.byCategory);
            break;
        case WeeklySectionSource::meeting:
        case WeeklySectionSource::document:
        case WeeklySectionSource::trip:
        case WeeklySectionSource::seal:
        case WeeklySectionSource::supply: {
            const QList<MaterialEntry> entries = material.entriesOfCategory(moduleCategory(section.source));
            if (entries.isEmpty())
                blocks.append({GovBlockKind::body, kNoRecords});
            else
                appendNumbered(blocks, entries);
            break;
        }
        case WeeklySectionSource::department:
            // Can be empty while byCategory is not, when the period has only module records or
            // tasks without a department; hence its own text.
            if (material.byDepartment.isEmpty())
                blocks.append({GovBlockKind::body, QStringLiteral("（本期无分科任务）")});
            else
                appendGroups(blocks, material.byDepartment);
            break;
        case WeeklySectionSource::manual:
            // Sections whose stored source was not recognised also end here, since they are read
            // as manual.
            blocks.append({GovBlockKind::body, QStringLiteral("（待补充）")});
            break;
        }
    }
    return blocks;
}
