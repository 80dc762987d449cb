// The shared vocabulary of tasks and work-module records: status, priority, source, the seven work
// modules, the kinds of log entry and the timeline groups.
#pragma once

#include "core/models/enum_names.h"

// Status of a task and of a work-module record.
enum class TaskStatus { progress, done, overdue };
enum class TaskPriority { high, mid, low };
// Where a task came from.
enum class TaskSource { document, oral, wechat, meeting, other };
// The seven kinds of work-module record.
enum class WorkModule { meeting, document, trip, seal, supply, schedule, duty };
// Kind of a task log entry.
enum class LogType { did, feedback, plan };
// Group of a task in the timeline; the label is the group's title.
enum class TimelineBucket { overdue, today, later, done };

template<>
struct EnumInfo<TaskStatus> {
    static constexpr std::u16string_view typeName = u"TaskStatus";
    static constexpr std::array<EnumEntry, 3> entries{{
        {u"progress", u"进行中"},
        {u"done", u"已完成"},
        {u"overdue", u"已超期"},
    }};
};

template<>
struct EnumInfo<TaskPriority> {
    static constexpr std::u16string_view typeName = u"TaskPriority";
    static constexpr std::array<EnumEntry, 3> entries{{
        {u"high", u"高"},
        {u"mid", u"中"},
        {u"low", u"低"},
    }};
};

template<>
struct EnumInfo<TaskSource> {
    static constexpr std::u16string_view typeName = u"TaskSource";
    static constexpr std::array<EnumEntry, 5> entries{{
        {u"document", u"收发文"},
        {u"oral", u"口头"},
        {u"wechat", u"微信"},
        {u"meeting", u"会议"},
        {u"other", u"其他"},
    }};
};

template<>
struct EnumInfo<WorkModule> {
    static constexpr std::u16string_view typeName = u"WorkModule";
    static constexpr std::array<EnumEntry, 7> entries{{
        {u"meeting", u"会议"},
        {u"document", u"公文"},
        {u"trip", u"外出"},
        {u"seal", u"用章"},
        {u"supply", u"物资"},
        {u"schedule", u"日程"},
        {u"duty", u"值班"},
    }};
};

template<>
struct EnumInfo<LogType> {
    static constexpr std::u16string_view typeName = u"LogType";
    static constexpr std::array<EnumEntry, 3> entries{{
        {u"did", u"做了什么"},
        {u"feedback", u"得到反馈"},
        {u"plan", u"下一步计划"},
    }};
};

template<>
struct EnumInfo<TimelineBucket> {
    static constexpr std::u16string_view typeName = u"TimelineBucket";
    static constexpr std::array<EnumEntry, 4> entries{{
        {u"overdue", u"已超期"},
        {u"today", u"今天"},
        {u"later", u"明天及后续"},
        {u"done", u"已办结"},
    }};
};

// The lookups the app uses where a text names a member. Status and timeline group have none: the
// database reads a status through TaskStatusTextConverter.

// The member with that name; other when there is none.
TaskSource taskSourceFromName(const QString &name);
// The member with that name; did when there is none.
LogType logTypeFromName(const QString &name);
// The member with that name; NoSuchElementError when there is none (callers catch it: the sync
// decoder skips a record whose module it cannot read and takes mid for a priority).
WorkModule workModuleFromName(const QString &name);
TaskPriority taskPriorityFromName(const QString &name);
