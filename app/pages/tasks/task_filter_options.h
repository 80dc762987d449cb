// What the phone filter panel and the desktop filter card share: the options of their chip groups
// built from the filter holders and their counts, what a tap on an option writes, and the floating
// card they are drawn on.
#pragma once

#include "core/logic/tasks/task_list_filters.h"
#include "pages/tasks/filter_chip_group.h"

#include <QMap>
#include <QRectF>
#include <QStringList>

#include <optional>

class QPainter;
struct AppPalette;

namespace state {
class ProviderContainer;
}

// allLabel ("全部类目", "全部科室") first, then each name, each with its count; the chosen one (none:
// the first) marked. Without counts (the tasks could not be read) the options show no figure.
QList<FilterOption> namedFilterOptions(const QString &allLabel, const QStringList &names,
    const std::optional<NamedFilterCounts> &counts, const std::optional<QString> &chosen);
// The statuses all, in progress, overdue and done with their counts, or without a figure as above.
QList<FilterOption> statusFilterOptions(const std::optional<QMap<TaskFilter, int>> &counts, TaskFilter chosen);

// The name an option of a named group stands for: none for the first and for one beyond the names.
std::optional<QString> namedFilterAt(const QStringList &names, int index);
// A tap on an option of the category group, or of the status group, writes its filter.
void chooseCategoryFilter(state::ProviderContainer &scope, int index);
void chooseStatusFilter(state::ProviderContainer &scope, int index);

// The white (dark: deep slate) card with a 16-px radius and its hairline, over a soft shadow of
// rings rings dropped by drop, the innermost at peakAlpha.
void paintFilterCard(QPainter &p, const QRectF &card, const AppPalette &pal, int rings, double drop, double peakAlpha);
