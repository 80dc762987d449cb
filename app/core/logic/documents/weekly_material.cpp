/*
 * Turns tasks and module records into entries of one report line each and groups them for the
 * weekly report. collectWeeklyMaterial drops what lies outside the days, converts the rest through
 * taskToEntry or moduleToEntry, and only then tests the category, because the entry holds its
 * final form. Department groups are filled with copies first and category groups by moving the
 * same entries afterwards, so these two passes cannot change places. The remaining functions
 * supply category choices, date texts and the default week.
 */
#include "core/logic/documents/weekly_material.h"

#include "core/logic/tasks/departments.h"

#include "core/db/module_items.h"
#include "core/db/tasks.h"
#include "core/logic/records/module_schemas.h"
#include "core/models/partner_unit.h"
#include "core/models/task_enums.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"
#include "platform/async/clock.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// collectWeeklyMaterial keeps a task without a category only when this name is among the chosen
// categories.
const QString kUncategorised = QStringLiteral("未分类");

// A department as the report groups it: trimmed, none when blank.

QString bracketed(const QString &inner)
{
    return QStringLiteral("〔") + inner + QStringLiteral("〕");
}

// "〔label：value〕" when the key is present and its value not blank.
void addLabelled(QStringList &details, const ModuleDetailMap &detail, const char *key, const char *label)
{
    const QString k = QString::fromLatin1(key);
    if (!detail.contains(k))
        return;
    const QString v = textutil::trimmed(detail.value(k));
    if (v.isEmpty())
        return;
    // The label is Chinese text in a plain char literal, so it must be read as UTF-8; the Latin-1
    // reading that suits the ASCII keys would garble it.
    details.append(bracketed(QString::fromUtf8(label) + QStringLiteral("：") + v));
}

// "03-09 14:30".
QString recordTimeText(const QDateTime &date)
{
    // Converted to local time before the hour is taken, so a date held in UTC still shows local
    // clock time.
    const QTime tm = date.toLocalTime().time();
    return fmtMd(date) + QLatin1Char(' ') + p2(tm.hour()) + QLatin1Char(':') + p2(tm.minute());
}

// From start's day to end's day, both included.
bool inRange(const QDateTime &t, const QDate &first, const QDate &last)
{
    // Comparing days makes the time of day irrelevant: with a range that ends on Friday 00:00, a
    // record of Friday 16:00 is still inside.
    const QDate d = localDate(t);
    return d >= first && d <= last;
}

// "2026年03月09日".
QString chineseDate(const QDateTime &t)
{
    const QDate d = localDate(t);
    return QString::number(d.year()) + QStringLiteral("年") + p2(d.month()) + QStringLiteral("月") + p2(d.day())
        + QStringLiteral("日");
}

// Stable by date. Comparing local date-times converts both on every comparison, so each entry's
// instant is taken once and the entries are moved into their order.
void sortByDate(QList<MaterialEntry> &entries)
{
    // Each pair is an entry's instant and its index in the unsorted list.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        order.emplace_back(entries[i].date.toMSecsSinceEpoch(), i);
    const auto byInstant = [](const auto &a, const auto &b) { return a.first < b.first; };
    // Entries already in order are left untouched; this also covers empty and single-entry lists.
    if (std::is_sorted(order.begin(), order.end(), byInstant))
        return;
    // Only the instant is compared, so ties keep their input order: instants 30, 10, 10 at indexes
    // 0, 1, 2 come out as indexes 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), byInstant);
    QList<MaterialEntry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs once in the order, so no entry is moved from twice.
    for (const auto &o : order)
        sorted.append(std::move(entries[o.second]));
    entries = std::move(sorted);
}

} // namespace

// A finished task 甲 with the remark 乙 reads "甲（已办结）〔备注：乙〕". Details carry their own brackets, so
// they are joined without a separator.
QString MaterialEntry::line() const
{
    QString out = title;
    if (!state.isEmpty())
        out += QStringLiteral("（") + state + QStringLiteral("）");
    for (const QString &d : details)
        out += d;
    return out;
}

QList<MaterialEntry> WeeklyMaterial::entriesOfCategory(const QString &category) const
{
    // The first group of that name answers; collectWeeklyMaterial makes one group per name, so
    // there is no second one to miss.
    for (const MaterialGroup &g : byCategory) {
        if (g.name == category)
            return g.entries;
    }
    return {};
}

// The caller passes now in, so all tasks of one collection count their overdue days from the same
// instant.
MaterialEntry taskToEntry(const Task &task, const QDateTime &now)
{
    MaterialEntry e;
    e.kind = QStringLiteral("task");
    const QString category = textutil::trimmed(task.category);
    // The trimmed form is what the chosen categories are compared with, so a task typed with
    // surrounding spaces joins the same group.
    e.category = category.isEmpty() ? kUncategorised : category;
    e.department = normalizeDepartment(task.department);
    e.title = task.name;
    e.date = task.assignDate;
    switch (task.status) {
    case TaskStatus::overdue:
        e.state = QStringLiteral("已超期（超期 ") + QString::number(overdueDays(task.deadline, now))
            + QStringLiteral(" 天）");
        break;
    case TaskStatus::done:
        // summaryText in weekly_template.cpp counts finished entries by comparing the state with
        // exactly this text, so the two literals must change together.
        e.state = QStringLiteral("已办结");
        break;
    case TaskStatus::progress:
        e.state = QStringLiteral("推进中");
        break;
    }

    const QString source = enumLabel(task.source);
    if (!source.isEmpty())
        e.details.append(bracketed(QStringLiteral("来源：") + source));
    const QString remark = textutil::trimmed(task.remark);
    if (!remark.isEmpty())
        e.details.append(bracketed(QStringLiteral("备注：") + remark));
    const QString summary = textutil::trimmed(task.workSummary);
    if (!summary.isEmpty())
        e.details.append(bracketed(QStringLiteral("小结：") + summary));
    const QList<PartnerUnit> units = PartnerUnit::listFromJson(task.partners);
    if (!units.isEmpty()) {
        // The closing bracket waits until the replies are known. Three units of which 甲 and 乙 have
        // answered give "〔配合单位 3 家，甲、乙已反馈〕"; with no answer the middle part is left out.
        QString part = QStringLiteral("〔配合单位 ") + QString::number(units.size()) + QStringLiteral(" 家");
        QStringList received;
        for (const PartnerUnit &u : units) {
            if (u.received)
                received.append(u.name);
        }
        if (!received.isEmpty())
            part += QStringLiteral("，") + received.join(QStringLiteral("、")) + QStringLiteral("已反馈");
        e.details.append(part + QStringLiteral("〕"));
    }
    return e;
}

// The department and the state stay unset, which keeps records out of the department groups and
// out of the finished count. Details appear in the report in the order of the calls below.
MaterialEntry moduleToEntry(const ModuleItem &item)
{
    MaterialEntry e;
    e.kind = enumName(item.module);
    e.category = enumLabel(item.module);
    e.title = item.title;
    e.date = item.date;

    const ModuleDetailMap d = moduleDetailOf(item);
    QStringList &out = e.details;
    switch (item.module) {
    case WorkModule::meeting:
        // The time comes from the record's own date, not from the detail map, so this part is
        // present even when the map is empty.
        out.append(bracketed(QStringLiteral("会议时间：") + recordTimeText(item.date)));
        addLabelled(out, d, "place", "地点");
        addLabelled(out, d, "receiver", "参会人");
        addLabelled(out, d, "remark", "备注");
        break;
    case WorkModule::document:
        addLabelled(out, d, "no", "编号");
        addLabelled(out, d, "direction", "类型");
        addLabelled(out, d, "sourceUnit", "来源单位");
        addLabelled(out, d, "docKind", "文种");
        addLabelled(out, d, "remark", "备注");
        break;
    case WorkModule::trip:
        addLabelled(out, d, "type", "类型");
        addLabelled(out, d, "place", "地点");
        addLabelled(out, d, "members", "参与人员");
        addLabelled(out, d, "summary", "摘要");
        // A flag rather than a labelled value: only the exact text "是" shows it, and any other
        // value leaves no trace in the line.
        if (d.contains(QStringLiteral("useCar")) && d.value(QStringLiteral("useCar")) == QStringLiteral("是"))
            out.append(QStringLiteral("〔用车〕"));
        addLabelled(out, d, "remark", "备注");
        break;
    case WorkModule::seal:
        addLabelled(out, d, "user", "用章人");
        addLabelled(out, d, "approver", "审批人");
        out.append(bracketed(QStringLiteral("时间：") + recordTimeText(item.date)));
        addLabelled(out, d, "remark", "备注");
        break;
    case WorkModule::supply: {
        addLabelled(out, d, "spec", "规格");
        // Kind and quantity as typed: an empty kind still shows the quantity.
        const QString kind = d.value(QStringLiteral("kind"), QStringLiteral("入库"));
        const QString qty = d.value(QStringLiteral("qty"), QStringLiteral("1"));
        // The defaults stand in for absent keys only: with neither key stored this reads "〔入库 ×
        // 1〕".
        out.append(bracketed(kind + QStringLiteral(" × ") + qty));
        addLabelled(out, d, "handler", "经手人");
        addLabelled(out, d, "sourceUnit", "来源单位");
        addLabelled(out, d, "remark", "备注");
        break;
    }
    // These have no details, so their line is the title alone. collectWeeklyMaterial drops
    // schedule records before converting them, while duty records do get here.
    case WorkModule::schedule:
    case WorkModule::duty:
        break;
    }
    return e;
}

WeeklyMaterial collectWeeklyMaterial(const QList<Task> &tasks, const QList<ModuleItem> &modules, const QDateTime &start,
    const QDateTime &end, const QStringList &categories)
{
    // The set serves the membership tests; the list itself is still needed below for the order of
    // the groups.
    const QSet<QString> chosen(categories.cbegin(), categories.cend());
    const QDateTime now = async::Clock::current().now();
    const QDate first = localDate(start);
    const QDate last = localDate(end);

    QList<MaterialEntry> kept;
    for (const Task &t : tasks) {
        // Tested before the conversion, which reads the partner list and builds every text of the
        // entry.
        if (!inRange(t.assignDate, first, last))
            continue;
        MaterialEntry e = taskToEntry(t, now);
        if (chosen.contains(e.category))
            kept.append(std::move(e));
    }
    for (const ModuleItem &m : modules) {
        if (m.module == WorkModule::schedule || !inRange(m.date, first, last))
            continue;
        MaterialEntry e = moduleToEntry(m);
        if (chosen.contains(e.category))
            kept.append(std::move(e));
    }

    WeeklyMaterial material;
    material.start = start;
    material.end = end;

    for (const MaterialEntry &e : kept) {
        if (e.kind != QStringLiteral("task") || !e.department)
            continue;
        auto it = std::find_if(material.byDepartment.begin(), material.byDepartment.end(),
            [&](const MaterialGroup &g) { return g.name == *e.department; });
        // A group is created together with its first entry and is therefore never empty, which the
        // calls of entries.first() below depend on.
        if (it == material.byDepartment.end())
            material.byDepartment.append(MaterialGroup {*e.department, {e}});
        else
            it->entries.append(e);
    }
    for (MaterialGroup &g : material.byDepartment)
        sortByDate(g.entries);
    // Each group is sorted, so its first entry is its earliest; equal starts keep first appearance.
    std::stable_sort(material.byDepartment.begin(), material.byDepartment.end(),
        [](const MaterialGroup &a, const MaterialGroup &b) { return a.entries.first().date < b.entries.first().date; });

    // The categories in the order given, each once, with the kept entries in their order; one pass
    // over the entries, whatever the number of categories.
    QHash<QString, qsizetype> slotOf;
    QList<MaterialGroup> groups;
    for (const QString &name : categories) {
        if (slotOf.contains(name))
            continue;
        // The size before the append is the index of the new group: 会议, 公文, 会议 gives the slots 0
        // and 1, and the repeat is skipped.
        slotOf.insert(name, groups.size());
        groups.append(MaterialGroup {name, {}});
    }
    // Every kept entry passed the chosen set, which holds the same names, so its slot exists; an
    // unknown name would fall into slot 0. The move empties kept, so nothing may read it after
    // this loop.
    for (MaterialEntry &e : kept)
        groups[slotOf.value(e.category)].entries.append(std::move(e));
    for (MaterialGroup &g : groups) {
        // Dropping empty groups here lets the report treat an empty byCategory as the sign that
        // there is nothing to show.
        if (g.entries.isEmpty())
            continue;
        sortByDate(g.entries);
        material.byCategory.append(std::move(g));
    }
    return material;
}

QStringList distinctTaskCategories(const QList<Task> &tasks)
{
    QStringList out;
    QSet<QString> seen;
    for (const Task &t : tasks) {
        const QString c = textutil::trimmed(t.category);
        // The set answers whether a name was met before, and the list keeps the order of first
        // appearance.
        if (c.isEmpty() || seen.contains(c))
            continue;
        seen.insert(c);
        out.append(c);
    }
    return out;
}

QStringList weeklyCategoryOptions(const QList<Task> &tasks)
{
    QStringList out = distinctTaskCategories(tasks);
    // collectWeeklyMaterial compares a chosen name with the module label that moduleToEntry sets,
    // so these texts must equal those labels or the records are filtered out.
    out << QStringLiteral("会议") << QStringLiteral("公文") << QStringLiteral("外出") << QStringLiteral("用章")
        << QStringLiteral("物资");
    return out;
}

QString weekDayLabel(const QDateTime &t)
{
    return fmtDate(t);
}

QString weekDateLabel(const QDateTime &start, const QDateTime &end)
{
    return chineseDate(start) + QStringLiteral(" — ") + chineseDate(end);
}

QString weeklyDocxFileName(const QDateTime &start, const QDateTime &end)
{
    const QDate s = localDate(start);
    return QStringLiteral("周报_") + QString::number(s.year()) + QLatin1Char('-') + p2(s.month()) + QLatin1Char('-')
        + p2(s.day()) + QLatin1Char('_') + fmtMd(end) + QStringLiteral(".docx");
}

QDateTime mondayOf(const QDateTime &t)
{
    // Counted in calendar days, so a week that crosses a daylight-saving change still starts at
    // midnight.
    const QDate d = localDate(t);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so Sunday 2026-03-15 goes back six days to
    // 2026-03-09 and a Monday stays where it is.
    return QDateTime(d.addDays(1 - d.dayOfWeek()), QTime(0, 0), Qt::LocalTime);
}

std::pair<QDateTime, QDateTime> defaultWeekRange(const QDateTime &now)
{
    const QDateTime monday = mondayOf(now);
    // For Wednesday 2026-03-11 the range is 03-09 to 03-13. Because collectWeeklyMaterial compares
    // days, the whole Friday counts although the end is its midnight; Saturday and Sunday are
    // outside.
    return {monday, QDateTime(monday.date().addDays(4), QTime(0, 0), Qt::LocalTime)};
}
