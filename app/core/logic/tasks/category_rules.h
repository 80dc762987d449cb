// Keyword rules that put a new task into a category by its name. The list order is the priority: the
// first enabled rule whose keyword occurs in the text wins. The rules are stored, unsynchronised, in
// the settings row "category_rules" as {"v":1,"rules":[{"id","kw","cat","on"}…]}.
#pragma once

#include "core/utils/json_util.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr auto categoryRulesSettingKey = "category_rules";

struct CategoryRule
{
    QString id;
    QString keyword; // stored trimmed; the editors allow at most 20 characters
    QString category; // the target category
    bool enabled = true;

    bool operator==(const CategoryRule &) const = default;

    // {"id", "kw", "cat", "on"} in this order.
    Json toJson() const;
};

// The current time in microseconds since the epoch in base 36, "-", and a running number of this run
// (the first id made after start ends in 1).
QString newRuleId();

// The rules of a stored text, in order. Unreadable text gives the empty list; entries that are not
// objects or have a blank keyword or category are passed over; an entry without a usable id gets a
// fresh one (so a new one at every read); "on" that is not a boolean counts as enabled.
QList<CategoryRule> decodeCategoryRules(const QString &text);
QString encodeCategoryRules(const QList<CategoryRule> &rules);

// None when the rule may be saved, else the message. The category is compared exactly.
std::optional<QString> validateRule(const QString &keyword, const QString &category, const QStringList &categories);

// A new list with the rule at index moved to index + offset; the given list itself when either index
// lies outside it.
QList<CategoryRule> movedRule(const QList<CategoryRule> &rules, int index, int offset);

struct CategoryClassifyInput
{
    QString text; // what to classify, e.g. the trimmed name of a new task
    QList<CategoryRule> rules;
    QStringList categories; // the existing categories; a rule aiming elsewhere never matches

    bool operator==(const CategoryClassifyInput &) const = default;
};

// The category of the first enabled rule whose target exists and whose keyword occurs in the text,
// both lower-cased; none when no rule matches.
std::optional<QString> matchKeywordRule(const CategoryClassifyInput &input);

// Automatic categorising, so a screen can be given another matcher in a test.
class CategoryMatcher
{
public:
    virtual ~CategoryMatcher() = default;
    virtual std::optional<QString> match(const CategoryClassifyInput &input) const = 0;
};

// The matcher by keyword rules; it holds no state.
class KeywordCategoryMatcher final : public CategoryMatcher
{
public:
    std::optional<QString> match(const CategoryClassifyInput &input) const override { return matchKeywordRule(input); }
};
