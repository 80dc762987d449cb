// One calendar year of task activity as a grid of small squares: a column per week, Monday at the
// top. Its shading follows the day, the week or the running share of the year; hovering or tapping
// a square shows the numbers behind it. The grid scrolls sideways and opens at today's week.
#pragma once

#include "core/logic/records/statistics.h"
#include "design_system/accessibility.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;
struct AppPalette;

// What one build of the map shows, computed from its inputs.
struct HeatSnapshot
{
    int year = 0;
    int weeks = 1;
    QDate firstMonday;
    QMap<int, DayActivity> daily;
    QList<int> weekSums;
    QList<int> running;
    int yearTotal = 0;
    QDate today;
    HeatmapGranularity granularity = HeatmapGranularity::daily;
    int todayWeek = -1;
    int todayWeekday = 0;
    QList<std::pair<int, QString>> monthLabels;

    QDate dateOf(int week, int weekday) const { return firstMonday.addDays(7 * week + weekday); }
    int columnOf(const QDate &date) const { return static_cast<int>(firstMonday.daysTo(date) / 7); }
    // In the year and not after today.
    bool isCounted(const QDate &date) const { return date.year() == year && date <= today; }
    bool selectable(int week, int weekday) const { return isCounted(dateOf(week, weekday)); }
    int level(int week, int weekday) const;
    bool operator==(const HeatSnapshot &) const = default;
};

HeatSnapshot buildHeatSnapshot(
    int year, const QMap<int, DayActivity> &daily, HeatmapGranularity granularity, const QDateTime &now);

int heatLevelForDay(int activity);
int heatLevelForWeek(int weekSum);
int heatLevelForShare(int running, int yearTotal);
// The colour of a level 0..4, the legend's too.
QColor heatLevelColor(const AppPalette &palette, int level);
QColor heatBlankColor(const AppPalette &palette);

struct HeatTooltip
{
    QString title;
    QString detail;
};
HeatTooltip heatTooltipText(const HeatSnapshot &snapshot, int week, int weekday);

// Geometry of the canvas, in logical pixels.
namespace heatgeo {
inline constexpr int kCell = 13;
inline constexpr int kStep = 16;
inline constexpr int kLeft = 16;
inline constexpr int kTop = 15;
inline constexpr int kHeight = 127;
inline constexpr int kTooltipWidth = 178;
inline int canvasWidth(int weeks) { return weeks * kStep + kLeft; }
// The square under a point of the canvas, clamped to the grid.
std::pair<int, int> cellAt(QPointF point, int weeks);
// The tooltip's top-left corner in the canvas, given its height.
QPoint tooltipTopLeft(int weeks, int week, int weekday, int tooltipHeight);
} // namespace heatgeo

class HeatmapCanvas;
class HeatmapTooltipBox;

class ActivityHeatmap : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityHeatmap(QWidget *parent = nullptr);

    void setData(int year, const QMap<int, DayActivity> &daily, HeatmapGranularity granularity, const QDateTime &now);

    const HeatSnapshot &snapshot() const { return _snapshot; }
    struct Selection
    {
        int week = 0;
        int weekday = 0;
        bool pinned = false;
        bool operator==(const Selection &) const = default;
    };
    const std::optional<Selection> &selection() const { return _selection; }
    QScrollArea *strip() const { return _strip; }
    HeatmapCanvas *canvas() const { return _canvas; }

    // Pointer input of the canvas, in its coordinates.
    void hoverAt(QPointF point);
    void pointerLeft();
    void tapAt(QPointF point);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setSelection(std::optional<Selection> selection);
    void updateTooltip();
    void scheduleJumpToToday();
    void jumpToToday();

    HeatSnapshot _snapshot;
    std::optional<Selection> _selection;
    bool _scrolledToToday = false;
    QScrollArea *_strip;
    HeatmapCanvas *_canvas;
    HeatmapTooltipBox *_tooltip;
};

// Each square is a target of its own for a screen reader: its date and numbers, and a press that
// pins it as a tap does.
class HeatmapCanvas : public QWidget, public PaintedTargets
{
    Q_OBJECT
public:
    explicit HeatmapCanvas(ActivityHeatmap *owner);
    void setSnapshot(const HeatSnapshot *snapshot, const std::optional<ActivityHeatmap::Selection> *selection);

    int targetCount() const override;
    QRect targetRect(int index) const override;
    QString targetName(int index) const override;
    bool targetSelected(int index) const override;
    void pressTarget(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<ActivityHeatmap> _owner;
    const HeatSnapshot *_snapshot = nullptr;
    const std::optional<ActivityHeatmap::Selection> *_selection = nullptr;
};
