/*
 * Fixes the names, labels and order of the task enums and what each lookup does with a name it
 * does not know. Small helpers turn a whole enum into a list, which is compared with one
 * space-separated string. Lookups come in three kinds: source and log type fall back to a default,
 * module and priority throw, and enumByName gives nullopt.
 */
#include "core/models/task_enums.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

template<class E>
QStringList namesOf()
{
    QStringList out;
    for (E e : enumValues<E>())
        out << enumName(e);
    return out;
}
template<class E>
QStringList labelsOf()
{
    QStringList out;
    for (E e : enumValues<E>())
        out << enumLabel(e);
    return out;
}
// Splits at each single space, so a label that contained a space would come out as two entries and
// could not be tested this way.
QStringList split(const char16_t *s)
{
    return QString::fromUtf16(s).split(QLatin1Char(' '));
}

} // namespace

TEST(TaskEnums, NamesAndLabelsInDeclarationOrder)
{
    EXPECT_EQ(namesOf<TaskStatus>(), split(u"progress done overdue"));
    EXPECT_EQ(labelsOf<TaskStatus>(), split(u"进行中 已完成 已超期"));
    EXPECT_EQ(namesOf<TaskPriority>(), split(u"high mid low"));
    EXPECT_EQ(labelsOf<TaskPriority>(), split(u"高 中 低"));
    EXPECT_EQ(namesOf<TaskSource>(), split(u"document oral wechat meeting other"));
    EXPECT_EQ(labelsOf<TaskSource>(), split(u"收发文 口头 微信 会议 其他"));
    EXPECT_EQ(namesOf<WorkModule>(), split(u"meeting document trip seal supply schedule duty"));
    EXPECT_EQ(labelsOf<WorkModule>(), split(u"会议 公文 外出 用章 物资 日程 值班"));
    EXPECT_EQ(namesOf<LogType>(), split(u"did feedback plan"));
    EXPECT_EQ(labelsOf<LogType>(), split(u"做了什么 得到反馈 下一步计划"));
    EXPECT_EQ(namesOf<TimelineBucket>(), split(u"overdue today later done"));
    EXPECT_EQ(labelsOf<TimelineBucket>(), split(u"已超期 今天 明天及后续 已办结"));
    // The numeric value is pinned as well: duty is seventh, so 6 when counted from zero, and a
    // module inserted before it would shift it.
    EXPECT_EQ(static_cast<int>(WorkModule::duty), 6);
}

TEST(TaskEnums, DebugTextIsTypeDotMember)
{
    EXPECT_EQ(enumDebugText(TaskStatus::done), QStringLiteral("TaskStatus.done"));
    EXPECT_EQ(enumDebugText(TimelineBucket::later), QStringLiteral("TimelineBucket.later"));
}

TEST(TaskEnums, SourceAndLogTypeFallBackOnUnknownNames)
{
    EXPECT_EQ(taskSourceFromName(QStringLiteral("wechat")), TaskSource::wechat);
    EXPECT_EQ(taskSourceFromName(QStringLiteral("fax")), TaskSource::other);
    EXPECT_EQ(taskSourceFromName(QStringLiteral("Wechat")), TaskSource::other);
    EXPECT_EQ(logTypeFromName(QStringLiteral("plan")), LogType::plan);
    // The fallback differs by type: LogType falls back to did, its first member, TaskSource to
    // other, its last.
    EXPECT_EQ(logTypeFromName(QString()), LogType::did);
}

TEST(TaskEnums, ModuleAndPriorityRefuseUnknownNames)
{
    EXPECT_EQ(workModuleFromName(QStringLiteral("seal")), WorkModule::seal);
    EXPECT_EQ(taskPriorityFromName(QStringLiteral("low")), TaskPriority::low);
    // Nothing is trimmed or case-folded before the lookup, so " meeting" and "Meeting" are refused
    // just like "urgent".
    for (const char *bad : {"Meeting", " meeting", "", "urgent"}) {
        EXPECT_THROW(workModuleFromName(QString::fromUtf8(bad)), NoSuchElementError) << bad;
        EXPECT_THROW(taskPriorityFromName(QString::fromUtf8(bad)), NoSuchElementError) << bad;
    }
    // Catching by the AppError type gives access to the message, which has to name both the enum
    // and the rejected text. FAIL() is reached only if nothing was thrown.
    try {
        workModuleFromName(QStringLiteral("Meeting"));
        FAIL();
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("WorkModule")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Meeting")));
    }
}

TEST(TaskEnums, StrictLookupGivesNoneForUnknownNames)
{
    EXPECT_EQ(enumByName<TaskStatus>(QStringLiteral("overdue")), TaskStatus::overdue);
    EXPECT_EQ(enumByName<TaskStatus>(QStringLiteral("Done")), std::nullopt);
    // taskSourceFromName turns the same "fax" into other; here a caller can still tell an unknown
    // name from a real other.
    EXPECT_EQ(enumByName<TaskSource>(QStringLiteral("fax")), std::nullopt);
}
