/*
 * Keeps the choices behind a weekly report: date range, category filter and template. The range
 * and filter live in memory only, while the template is read from the preferences on build and
 * written back by save, which restoring and importing also go through.
 */
#include "providers/weekly_providers.h"

#include "core/logic/documents/weekly_material.h"

#include "platform/plugins/preferences_store.h"

const state::NotifierProvider<WeeklyRangeNotifier> weeklyRangeProvider = state::NotifierProvider<WeeklyRangeNotifier>();

const state::NotifierProvider<WeeklyCatFilterNotifier> weeklyCatFilterProvider = state::NotifierProvider<WeeklyCatFilterNotifier>();

const state::NotifierProvider<WeeklyTemplateNotifier> weeklyTemplateProvider = state::NotifierProvider<WeeklyTemplateNotifier>();


WeeklyTemplate defaultWeeklyTemplate()
{
    WeeklyTemplate t;
    t.name = QStringLiteral("默认周报模板");
    // The headings carry their own numbers, so the order of this list has to match them.
    t.sections = {
        {QStringLiteral("一、本周工作概述"), WeeklySectionSource::summary,
            QStringLiteral("用一段话概述本期整体工作情况，涵盖主要成果和进度。")},
        {QStringLiteral("二、重点工作进展"), WeeklySectionSource::tasksVerbose,
            QStringLiteral("逐项梳理本期各项重点工作的推进情况和阶段性成果。")},
        {QStringLiteral("三、会议与协调"), WeeklySectionSource::meeting, QStringLiteral("列出本期参加的会议和协调事项。")},
        {QStringLiteral("四、文件流转"), WeeklySectionSource::document, QStringLiteral("列出本期收发的重要文件。")},
        {QStringLiteral("五、下周工作计划"), WeeklySectionSource::manual,
            QStringLiteral("根据以上工作进展，列出下周的工作计划。")},
    };
    return t;
}

QStringList effectiveWeeklyCats(const QStringList &options, const QSet<QString> &chosen)
{
    if (chosen.isEmpty())
        return options;
    QStringList out;
    // Options A, B, C with C, A, X chosen give A, C: X is dropped. If no chosen name is among the
    // options, the result is empty, not all of them.
    for (const QString &o : options)
        if (chosen.contains(o))
            out.append(o);
    return out;
}

namespace {

QDateTime dayStart(const QDateTime &t)
{
    // Keeps the date as t states it and reads midnight in local time, whatever time zone t had.
    return QDateTime(t.date(), QTime(0, 0));
}

} // namespace

WeeklyRange WeeklyRangeNotifier::build()
{
    // Watching the clock provider means that a new value from it rebuilds the range and replaces
    // one set by hand.
    return defaultWeekRange(ref().watch(nowProvider));
}

void WeeklyRangeNotifier::set(const QDateTime &start, const QDateTime &end)
{
    QDateTime a = dayStart(start);
    QDateTime b = dayStart(end);
    // Compared after the cut, so two times on one day never swap. 10 March 15:30 and 3 March 09:00
    // become 3 March 00:00 and 10 March 00:00; the end is the start of the last day.
    if (a > b)
        std::swap(a, b);
    state = WeeklyRange {a, b};
}

WeeklyRange WeeklyRangeNotifier::resetToThisWeek()
{
    const WeeklyRange range = defaultWeekRange(ref().read(nowProvider));
    state = range;
    return range;
}

QSet<QString> WeeklyCatFilterNotifier::setAll(const QStringList &names)
{
    // Duplicates collapse and the order of names is lost; effectiveWeeklyCats takes its order from
    // the options.
    const QSet<QString> next(names.begin(), names.end());
    state = next;
    return next;
}

WeeklyTemplate WeeklyTemplateNotifier::build()
{
    const auto text = ref().watch(prefsProvider)->getString(QString::fromLatin1(weeklyTemplatePrefKey));
    if (!text || text->isEmpty())
        return defaultWeeklyTemplate();
    try {
        return WeeklyTemplate::fromJsonText(*text);
    } catch (const WeeklyTemplateException &) {
        // A damaged stored template stays as it is; the default stands in until the user saves.
        return defaultWeeklyTemplate();
    }
}

void WeeklyTemplateNotifier::save(const WeeklyTemplate &weeklyTemplate)
{
    state = weeklyTemplate;
    // The store takes the value before its task first waits, so writes land in the order of the
    // saves and the later one stays; nobody waits for the disk.
    (void)ref().read(prefsProvider)->setString(QString::fromLatin1(weeklyTemplatePrefKey), weeklyTemplate.toJsonText());
}

void WeeklyTemplateNotifier::restoreDefault()
{
    // Writes the default out as a stored template instead of removing the key.
    save(defaultWeeklyTemplate());
}

std::optional<QString> WeeklyTemplateNotifier::importFromText(const QString &text)
{
    try {
        // Parsing finishes before save is entered, so a rejected text leaves both state and store
        // untouched.
        save(WeeklyTemplate::fromJsonText(text));
        return std::nullopt;
    } catch (const WeeklyTemplateException &e) {
        return e.message();
    }
}
