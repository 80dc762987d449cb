// The pie menu of task actions: a disc of a few sectors around a point, drawn in the overlay above
// every route. A narrow window drives it by the finger of a long press (the opener feeds moves and
// the release to the session); a wide window opens it in tap mode, where the menu takes the mouse
// itself.
#pragma once

#include "design_system/app_palette.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;
enum class TaskStatus;

struct RadialActionItem
{
    QString id;
    QString label;
    QString icon; // Material ligature
    QColor color;
    std::function<void()> onTap;
};

// The state of one open menu. It is owned by the menu's overlay content; an opener keeps a QPointer.
class RadialMenuSession : public QObject
{
    Q_OBJECT
public:
    static constexpr double kInnerRadius = 36;
    static constexpr double kOuterRadius = 112;

    RadialMenuSession(QPoint centre, QString hubLabel, QList<RadialActionItem> items, QObject *parent = nullptr);

    QPoint centre() const { return _centre; }
    const QString &hubLabel() const { return _hubLabel; }
    const QList<RadialActionItem> &items() const { return _items; }
    std::optional<int> active() const { return _active; }
    bool closing() const { return _closing; }
    bool dwelling() const { return _dwell; }

    // Highlights the sector under a global point (none off the ring); notifies only on a change.
    void handleMove(QPoint globalPoint);
    // Closes first, then runs the highlighted item's action, if any.
    void handleUp();
    void startDwell();
    void clearActive();
    // The only way a session ends.
    void close();

Q_SIGNALS:
    void changed();

private:
    QPoint _centre;
    QString _hubLabel;
    QList<RadialActionItem> _items;
    std::optional<int> _active;
    bool _closing = false;
    bool _dwell = false;
};

// The sector of n under point for a disc at centre: none inside the hub (< 36) or beyond the disc
// (> 112); item 0 straight up, the others clockwise; a boundary belongs to the later sector.
std::optional<int> radialSectorAt(QPointF centre, QPointF point, int n);

// Keeps the disc 24 px inside an area of the given size: x in [136, max(136, w − 136)], y in
// [top + 136, max(top + 136, h − 136)].
QPoint clampRadialCentre(QPoint centre, QSize area, int topInset = 0);

// Whether the disc must repaint: a new active sector or a new palette.
bool radialDiscShouldRepaint(
    std::optional<int> oldActive, const AppPalette &oldPalette, std::optional<int> newActive, const AppPalette &newPalette);

class RadialActionMenu
{
public:
    // Opens the menu in the root overlay of context's navigator around a global centre (clamped to
    // that overlay). interactive: tap mode; otherwise a drag session fed by the caller's gesture.
    static RadialMenuSession *show(QWidget *context, QPoint globalCentre, QString hubLabel,
        QList<RadialActionItem> items, bool interactive = false);
    // Tap mode, awaited: the id of the chosen item once the menu has closed, or none when it closed
    // without a pick. The items' own actions are not run.
    static QCoro::Task<std::optional<QString>> pick(
        QWidget *context, QPoint globalCentre, QString hubLabel, QList<RadialActionItem> items);
};

// The task list's action set.
struct RadialActionHandlers
{
    std::function<void(QList<qint64>)> complete;
    std::function<void(QList<qint64>)> resume;
    std::function<void()> postpone;
    std::function<void()> select;
    std::function<void()> share;
    std::function<void(QList<qint64>)> remove;
};
struct RadialActionSet
{
    QString hubLabel;
    QList<RadialActionItem> items;
};
// batch: the list was in selection mode; targets: the ids acted on; statuses: every timeline row's
// status by id (a missing id counts as not done); pressedStatus: the pressed row's status.
RadialActionSet taskListRadialActions(bool batch, const QList<qint64> &targets,
    const QHash<qint64, TaskStatus> &statuses, TaskStatus pressedStatus, const AppPalette &palette,
    RadialActionHandlers handlers);
