/*
 * Recognises double-brace placeholders in template text, fills them, and keeps the template list
 * as JSON text. One scanner, placeholderAt, decides what counts as a placeholder, so asking for
 * names, filling and testing a single placeholder always agree. The usual path is to decode the
 * list, extract the names from a body, build starting values for them, then render the preview
 * with the edited values. List changes and name checks are passed on to the shared templatelist
 * helpers. The functions here keep no changing state and return new values.
 */
#include "core/logic/documents/doc_templates.h"

#include "core/logic/documents/template_list.h"
#include "core/models/model_json.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"

namespace {

// Counted in UTF-16 code units where QString sizes are used; the number is also written out in the
// message of validateDocTemplateName, so change both together.
constexpr qsizetype kMaxNameLength = 16;
constexpr qsizetype kMaxPlaceholderLength = 20;

QString lines(std::initializer_list<const char16_t *> parts)
{
    QStringList out;
    for (const char16_t *p : parts)
        out.append(QString::fromUtf16(p));
    return out.join(QLatin1Char('\n'));
}

// The length of the placeholder that starts at i, or 0 when none starts there.
qsizetype placeholderAt(const QString &s, qsizetype i)
{
    // In "{{{标题}}" the scan at 0 finds a third brace and gives 0; the caller moves on by one and
    // matches at 1.
    const qsizetype n = s.size();
    if (i + 1 >= n || s[i] != u'{' || s[i + 1] != u'{')
        return 0;
    qsizetype j = i + 2;
    // The bound lets j run one unit past the limit, so an overlong name ends with inner at 21 and
    // is refused below, while the scan stays short even on a long line without closing braces.
    while (j < n && j - (i + 2) <= kMaxPlaceholderLength && s[j] != u'{' && s[j] != u'}' && s[j] != u'\n')
        ++j;
    const qsizetype inner = j - (i + 2);
    if (inner < 1 || inner > kMaxPlaceholderLength)
        return 0;
    if (j + 1 >= n || s[j] != u'}' || s[j + 1] != u'}')
        return 0;
    // The braces are included: "{{标题}}" gives 2 + 4 = 6, which callers add to their position.
    return inner + 4;
}

QString nameOf(const QString &s, qsizetype start, qsizetype length)
{
    // length is the result of placeholderAt and must not be 0. For "{{ 标题 }}" it is 8, so four
    // units are taken and trimmed to "标题".
    return textutil::trimmed(s.mid(start + 2, length - 4));
}

QString withoutTrailingSpace(const QString &s)
{
    // Only the end is cut, so the indent in front of a paragraph survives in the preview.
    qsizetype end = s.size();
    while (end > 0 && textutil::isTrimmable(s[end - 1]))
        --end;
    return s.left(end);
}

} // namespace

DocTemplate DocTemplate::copyWith(const Changes &changes) const
{
    DocTemplate t = *this;
    // An unset field keeps the old value, whereas a field set to the empty text does overwrite it.
    if (changes.id)
        t.id = *changes.id;
    if (changes.name)
        t.name = *changes.name;
    if (changes.cat)
        t.cat = *changes.cat;
    if (changes.body)
        t.body = *changes.body;
    return t;
}

QString DocTemplate::newId()
{
    return templatelist::newId(QStringLiteral("dt"));
}

Json DocTemplate::toJson() const
{
    Json o = Json::object();
    o["id"] = jsonutil::toStd(id);
    o["name"] = jsonutil::toStd(name);
    o["cat"] = jsonutil::toStd(cat);
    o["body"] = jsonutil::toStd(body);
    return o;
}

DocTemplate DocTemplate::fromJson(const Json &object)
{
    using modeljson::member;
    DocTemplate t;
    t.id = modeljson::text(member(object, "id"));
    // Trimming here also makes a name of white space only count as missing in decodeDocTemplates.
    t.name = textutil::trimmed(modeljson::text(member(object, "name")));
    t.cat = textutil::trimmed(modeljson::text(member(object, "cat")));
    t.body = modeljson::text(member(object, "body"));
    return t;
}

QList<DocTemplate> builtinDocTemplates()
{
    // These ids are fixed, so they stay the same from call to call, unlike those of newId.
    return {
        {QStringLiteral("builtin-red-doc"), QStringLiteral("红头文件"), QStringLiteral("红头文件"),
            lines({u"{{标题}}", u"{{编号}}", u"{{内容}}", u"{{单位}}", u"{{日期}}"})},
        {QStringLiteral("builtin-meeting-notice"), QStringLiteral("会议通知"), QStringLiteral("通知"),
            lines({u"{{标题}}", u"{{编号}}", u"各科室、各单位：", u"\u3000\u3000现将{{标题}}有关事项通知如下：",
                u"一、会议时间", u"{{时间}}", u"二、会议地点", u"{{地点}}", u"三、参会范围", u"{{参会单位}}",
                u"四、会议议程", u"{{议程}}", u"\u3000\u3000特此通知。", u"{{单位}}", u"{{日期}}"})},
        {QStringLiteral("builtin-sign-sheet"), QStringLiteral("签到表"), QStringLiteral("会议"),
            lines({u"{{标题}}", u"会议时间：{{时间}}", u"会议地点：{{地点}}", u"组织单位：{{单位}}", u"{{签到表}}"})},
        {QStringLiteral("builtin-work-points"), QStringLiteral("工作要点"), QStringLiteral("要点"),
            lines({u"{{标题}}", u"一、总体要求", u"{{内容}}", u"二、重点任务", u"{{要点}}", u"{{单位}}", u"{{日期}}"})},
    };
}

QString encodeDocTemplates(const QList<DocTemplate> &templates)
{
    Json items = Json::array();
    for (const DocTemplate &t : templates)
        items.push_back(t.toJson());
    Json o = Json::object();
    o["v"] = 1;
    o["items"] = std::move(items);
    return jsonutil::dump(o);
}

QList<DocTemplate> decodeDocTemplates(const QString &text)
{
    const std::optional<Json> items = templatelist::storedItems(text);
    // Unreadable text and a stored empty list look the same to the caller.
    if (!items)
        return {};
    QList<DocTemplate> out;
    for (const Json &e : *items) {
        if (!e.is_object())
            continue;
        DocTemplate t = DocTemplate::fromJson(e);
        if (t.name.isEmpty())
            continue;
        // The new id lives only in the returned list: decoding the same text again makes another
        // one until the list is encoded and stored.
        if (t.id.isEmpty())
            t.id = DocTemplate::newId();
        out.append(t);
    }
    return out;
}

QList<DocTemplate> upsertDocTemplate(const QList<DocTemplate> &templates, const DocTemplate &item)
{
    return templatelist::upsertById(templates, item);
}

QList<DocTemplate> removeDocTemplate(const QList<DocTemplate> &templates, const QString &id)
{
    return templatelist::removeById(templates, id);
}

std::optional<QString> validateDocTemplateName(
    const QString &name, const QList<DocTemplate> &templates, const std::optional<QString> &editingId)
{
    return templatelist::nameProblem(
        name, kMaxNameLength, QStringLiteral("模板名称限 16 字以内"), templatelist::otherNames(templates, editingId));
}

std::optional<QString> validateDocTemplateBody(const QString &body)
{
    // Only blank text is refused; a body without any placeholder passes.
    if (textutil::isBlank(body))
        return QStringLiteral("正文骨架不能为空（用 {{占位符}} 标注待填处）");
    return std::nullopt;
}

QStringList extractDocPlaceholders(const QString &body)
{
    QStringList names;
    for (qsizetype i = 0; i < body.size();) {
        const qsizetype len = placeholderAt(body, i);
        if (len == 0) {
            ++i;
            continue;
        }
        const QString name = nameOf(body, i, len);
        // "{{ }}" is a placeholder of length 5 whose trimmed name is empty, so there is nothing to
        // ask for. It is still stepped over as a whole.
        if (!name.isEmpty() && name != QStringView(docSignSheetPlaceholder) && !names.contains(name))
            names.append(name);
        i += len;
    }
    return names;
}

std::optional<QString> singleDocPlaceholderName(const QString &text)
{
    const qsizetype len = placeholderAt(text, 0);
    // "{{标题}}：" has length 6 but size 7, so it gives none. The sign-in table's name is returned
    // here, although extractDocPlaceholders leaves it out.
    if (len == 0 || len != text.size())
        return std::nullopt;
    return nameOf(text, 0, len);
}

QString fillDocPlaceholders(const QString &text, const QMap<QString, QString> &values)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = placeholderAt(text, i);
        if (len == 0) {
            out.append(text[i]);
            ++i;
            continue;
        }
        // The value goes straight to the output and is not scanned again, so braces typed into a
        // value stay as they are.
        out.append(values.value(nameOf(text, i, len)));
        i += len;
    }
    return out;
}

QMap<QString, QString> defaultDocPlaceholderValues(const QStringList &names, const QString &organisation)
{
    // Read once before the loop, so all date fields agree even around midnight. Local time matters
    // because cnDocDate takes the day as the given time states it.
    const QString today = cnDocDate(async::Clock::current().now().toLocalTime());
    QMap<QString, QString> values;
    for (const QString &name : names) {
        if (name == u"日期" || name == u"时间")
            values.insert(name, today);
        else if (name == u"单位")
            values.insert(name, textutil::trimmed(organisation));
        else
            values.insert(name, QString());
    }
    return values;
}

QString cnDocDate(const QDateTime &time)
{
    const QDate d = time.date();
    return QStringLiteral("%1年%2月%3日")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString renderDocPreview(const QString &body, const QMap<QString, QString> &values)
{
    static const QString signSheetLine
        = QStringLiteral("{{") + QString::fromUtf16(docSignSheetPlaceholder) + QStringLiteral("}}");
    QString out;
    for (const QString &line : body.split(QLatin1Char('\n'))) {
        // Tested before filling, since filling would replace the marker with its value, normally
        // the empty text.
        if (textutil::trimmed(line) == signSheetLine)
            out += QStringLiteral("── 签到表：序号 / 姓名 / 单位 / 备注 × 15 行（导出 Word 生成表格）──");
        else
            out += withoutTrailingSpace(fillDocPlaceholders(line, values));
        // Added after the last line too, so an empty body gives a single line feed.
        out += QLatin1Char('\n');
    }
    return out;
}

QString docTemplateFileName(const QString &name, const QDateTime &date)
{
    QString base = name;
    for (QChar &c : base) {
        switch (c.unicode()) {
        case u'/':
        case u'\\':
        case u':':
        case u'?':
        case u'*':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = u'_';
            break;
        default:
            break;
        }
    }
    // Replacement comes first, so a name of "//" becomes "__" and does not fall back to the
    // default name.
    base = textutil::trimmed(base);
    if (base.isEmpty())
        base = QStringLiteral("文档");
    return base + QLatin1Char('_') + date.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".docx");
}
