// What the recycle bin shows of a task: the days it is still kept (counted in calendar days, so a
// task deleted late yesterday has lost one whole day by this morning), the meta line of its row and
// the counts of the read-only preview.
#pragma once

#include "core/db/tasks.h"
#include "core/models/partner_unit.h"

#include <QDateTime>
#include <QString>

inline constexpr int kRecycleKeepDays = 30;
// At this many days left or fewer the meta line turns red.
inline constexpr int kRecycleUrgentDays = 3;

// 30 less the calendar days from the deletion day to today, at least 0; 0 without a deletion time.
int recycleDaysLeft(const Task &task, const QDateTime &now);

// "登记 MM-DD", the trimmed category unless empty or "任务", "删除 MM-DD" (the update time without a
// deletion time), then "剩 N 天" or "今日到期", joined with " · ".
QString recycleMetaLine(const Task &task, const QDateTime &now);

// Done items over all items of the checklist: "2/5".
QString recycleChecklistSpan(const Task &task);

// The unit's name, its contact when not empty, and "已收到" or "待反馈", joined with " · ".
QString recyclePartnerLine(const PartnerUnit &unit);
