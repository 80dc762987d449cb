// How a task repeats: the rule stored by name in the task's repeat_rule column, and the deadline a
// repeating task takes when it is done.
#pragma once

#include "core/models/enum_names.h"

#include <QDateTime>
#include <QString>

#include <optional>

enum class RepeatRule { daily, weekly, monthly, quarterly, yearly, workdays };

template<> struct EnumInfo<RepeatRule>
{
    static constexpr std::u16string_view typeName = u"RepeatRule";
    static constexpr std::array<EnumEntry, 6> entries {{
        {u"daily", u"每天"},
        {u"weekly", u"每周"},
        {u"monthly", u"每月"},
        {u"quarterly", u"每季度"},
        {u"yearly", u"每年"},
        {u"workdays", u"工作日"},
    }};
};

// The rule whose name equals the text exactly; none for no text or any other text (the task does
// not repeat).
std::optional<RepeatRule> repeatRuleFromName(const std::optional<QString> &name);
// The label of that rule ("每天" …), or none.
std::optional<QString> repeatRuleLabel(const std::optional<QString> &name);

// The next deadline after the given one, at whole seconds and the same wall-clock time: a day or a
// week later, one, three or twelve months later (the day held at the target month's last day), or
// the next Monday to Friday. Public holidays are not considered.
QDateTime nextOccurrence(const QDateTime &deadline, RepeatRule rule);
