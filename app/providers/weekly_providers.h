// The weekly-report writer's shared state: the date range of the material, the chosen material
// categories, and the report template kept in the preferences under "weekly_template_v1". One of
// each per scope, so the phone page and the desktop pane see the same values.
#pragma once

#include "core/logic/documents/weekly_template.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/state/state.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

inline constexpr auto weeklyTemplatePrefKey = "weekly_template_v1";

// "默认周报模板": overview, key work, meetings, documents and next week's plan.
WeeklyTemplate defaultWeeklyTemplate();

// The options themselves when nothing is chosen; else the chosen options, in the options' order.
QStringList effectiveWeeklyCats(const QStringList &options, const QSet<QString> &chosen);

using WeeklyRange = std::pair<QDateTime, QDateTime>;

class WeeklyRangeNotifier : public state::Notifier<WeeklyRange>
{
public:
    WeeklyRange build();
    // Both ends cut to 00:00; a reversed pair is put in order.
    void set(const QDateTime &start, const QDateTime &end);
    WeeklyRange resetToThisWeek();
};

class WeeklyCatFilterNotifier : public state::Notifier<QSet<QString>>
{
public:
    QSet<QString> build() { return {}; }
    // An empty list means every category again.
    QSet<QString> setAll(const QStringList &names);
};

class WeeklyTemplateNotifier : public state::Notifier<WeeklyTemplate>
{
public:
    WeeklyTemplate build();
    // The state changes at once; the text is written behind it, the later of two writes winning.
    void save(const WeeklyTemplate &weeklyTemplate);
    void restoreDefault();
    // The parser's message when the text cannot be used; nothing changes then.
    std::optional<QString> importFromText(const QString &text);
};

extern const state::NotifierProvider<WeeklyRangeNotifier> weeklyRangeProvider;
extern const state::NotifierProvider<WeeklyCatFilterNotifier> weeklyCatFilterProvider;
extern const state::NotifierProvider<WeeklyTemplateNotifier> weeklyTemplateProvider;
