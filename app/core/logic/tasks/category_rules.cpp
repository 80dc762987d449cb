/*
 * Turns stored rule text into an ordered list, lets the editors check and reorder it, and finds
 * the category for a task's text. Decoding is lenient and drops single bad entries, so one damaged
 * rule does not cost the others. Matching checks each rule against the existing categories again,
 * because a category can disappear after its rule was saved.
 */
#include "core/logic/tasks/category_rules.h"

#include "core/models/model_json.h"
#include "core/utils/text_util.h"
#include "core/utils/time_util.h"

#include "platform/async/clock.h"

namespace {

constexpr qsizetype kMaxKeywordLength = 20;

// Counts the ids made in this run, so two ids made in the same microsecond still differ.
qint64 gRuleIdCounter = 0;

} // namespace

Json CategoryRule::toJson() const
{
    Json o = Json::object();
    o["id"] = jsonutil::toStd(id);
    o["kw"] = jsonutil::toStd(keyword);
    o["cat"] = jsonutil::toStd(category);
    o["on"] = enabled;
    return o;
}

QString newRuleId()
{
    ++gRuleIdCounter;
    const qint64 micros = timeutil::epochMicros(async::Clock::current().now());
    // The time is in base 36 and the counter in decimal: 36 microseconds and a first id give
    // "10-1".
    return QString::number(micros, 36) + QLatin1Char('-') + QString::number(gRuleIdCounter);
}

QList<CategoryRule> decodeCategoryRules(const QString &text)
{
    if (textutil::isBlank(text))
        return {};
    const std::optional<Json> value = jsonutil::parse(text);
    if (!value || !value->is_object())
        return {};
    const Json *list = modeljson::member(*value, "rules");
    if (!list || !list->is_array())
        return {};

    QList<CategoryRule> rules;
    for (const Json &e : *list) {
        if (!e.is_object())
            continue;
        CategoryRule rule;
        rule.keyword = textutil::trimmed(modeljson::text(modeljson::member(e, "kw")));
        rule.category = textutil::trimmed(modeljson::text(modeljson::member(e, "cat")));
        if (rule.keyword.isEmpty() || rule.category.isEmpty())
            continue;
        const QString id = modeljson::text(modeljson::member(e, "id"));
        // A stored id is kept exactly as it is, untrimmed. A generated one lives only in the
        // returned list until the caller saves that list.
        rule.id = textutil::isBlank(id) ? newRuleId() : id;
        const Json *on = modeljson::member(e, "on");
        // A missing "on" and the string "false" both give true; only a real boolean false disables
        // the rule.
        rule.enabled = on && on->is_boolean() ? on->get<bool>() : true;
        rules.append(rule);
    }
    return rules;
}

QString encodeCategoryRules(const QList<CategoryRule> &rules)
{
    Json list = Json::array();
    for (const CategoryRule &rule : rules)
        list.push_back(rule.toJson());
    Json o = Json::object();
    o["v"] = 1;
    o["rules"] = std::move(list);
    return jsonutil::dump(o);
}

std::optional<QString> validateRule(const QString &keyword, const QString &category, const QStringList &categories)
{
    const QString kw = textutil::trimmed(keyword);
    if (kw.isEmpty())
        return QStringLiteral("关键词不能为空");
    if (kw.size() > kMaxKeywordLength)
        return QStringLiteral("关键词限 20 字以内");
    if (textutil::isBlank(category))
        return QStringLiteral("请选择目标类目");
    // The category is compared untrimmed, so " 会议 " passes the blank check above but is refused
    // here.
    if (!categories.contains(category))
        return QStringLiteral("目标类目不存在");
    return std::nullopt;
}

QList<CategoryRule> movedRule(const QList<CategoryRule> &rules, int index, int offset)
{
    const qsizetype n = rules.size();
    // Widened before adding, so with a 64-bit qsizetype a large offset cannot overflow int. With
    // three rules A, B, C, index 0 and offset 2 give B, C, A; index 2 and offset 1 reach 3 and
    // change nothing.
    const qsizetype target = qsizetype(index) + offset;
    if (index < 0 || index >= n || target < 0 || target >= n)
        return rules;
    QList<CategoryRule> out = rules;
    out.move(index, target);
    return out;
}

std::optional<QString> matchKeywordRule(const CategoryClassifyInput &input)
{
    const QString text = input.text.toLower();
    for (const CategoryRule &rule : input.rules) {
        // The blank check matters because every text contains the empty string: such a keyword
        // would match everything and hide all later rules.
        if (!rule.enabled || !input.categories.contains(rule.category) || textutil::isBlank(rule.keyword))
            continue;
        if (text.contains(rule.keyword.toLower()))
            return rule.category;
    }
    return std::nullopt;
}
