/*
 * Turns filter values and counts into the option lists of the chip groups, and turns a tapped
 * index back into a filter value. Option 0 of a named group is the all entry, so both directions
 * shift the names by one, and a tap must be resolved against the same list of names the options
 * were built from.
 */
#include "pages/tasks/task_filter_options.h"

#include "design_system/app_palette.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/state/provider_scope.h"

#include <QPainter>

#include <algorithm>

QList<FilterOption> namedFilterOptions(const QString &allLabel, const QStringList &names,
    const std::optional<NamedFilterCounts> &counts, const std::optional<QString> &chosen)
{
    const bool counted = counts.has_value();
    const NamedFilterCounts none;
    const NamedFilterCounts &figures = counted ? *counts : none;
    QList<FilterOption> options {{allLabel, countFor(figures, std::nullopt), !chosen, counted}};
    for (const QString &name : names)
        options.append({name, countFor(figures, name), chosen == name, counted});
    return options;
}

QList<FilterOption> statusFilterOptions(const std::optional<QMap<TaskFilter, int>> &counts, TaskFilter chosen)
{
    QList<FilterOption> options;
    for (TaskFilter f : {TaskFilter::all, TaskFilter::progress, TaskFilter::overdue, TaskFilter::done})
        options.append({enumLabel(f), counts ? counts->value(f, 0) : 0, chosen == f, counts.has_value()});
    return options;
}

std::optional<QString> namedFilterAt(const QStringList &names, int index)
{
    // With three names, index 3 gives names[2] and index 4 gives no filter.
    return index == 0 || index > names.size() ? std::nullopt : std::optional<QString>(names[index - 1]);
}

void chooseCategoryFilter(state::ProviderContainer &scope, int index)
{
    scope.read(categoryFilterProvider.notifier()).set(namedFilterAt(scope.read(categoryOptionsProvider), index));
}

void chooseStatusFilter(state::ProviderContainer &scope, int index)
{
    // The index is cast straight to the enum, so the order of the list in statusFilterOptions must
    // match the enum's values. An index of 7 is clamped to 3.
    scope.read(taskFilterProvider.notifier()).state = TaskFilter(std::clamp(index, 0, 3));
}

void paintFilterCard(QPainter &p, const QRectF &card, const AppPalette &pal, int rings, double drop, double peakAlpha)
{
    // The rings are filled from the outermost in and overlap, so the shadow darkens towards the
    // card. With 6 rings, ring 6 gets a sixth of peakAlpha and ring 1 all of it.
    for (int i = rings; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(argb(0xFF1F3A66), peakAlpha * (rings + 1 - i) / rings));
        p.drawRoundedRect(card.adjusted(-i, -i + drop, i, i + drop), 16 + i, 16 + i);
    }
    const bool dark = pal.isDark();
    p.setBrush(dark ? argb(0xFF232A38) : QColor(Qt::white));
    p.setPen(QPen(dark ? withOpacity(Qt::white, 0.14) : argb(0xFFE6E9F2), 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
