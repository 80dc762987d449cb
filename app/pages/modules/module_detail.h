// One work-module record: the title with the module's pill, the date line with the time of the last
// change, the grid of its values as the schema lays them out, its photos and attachments, and the
// two actions edit and delete. ModuleDetailBody is shown by the page of the route "/module-detail",
// which follows the stored row, and by the bottom sheet of showModuleDetailSheet, which shows the
// record it was given.
#pragma once

#include "core/db/module_items.h"

#include "platform/state/async_value.h"
#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

struct ModuleSchema;
class QVBoxLayout;

// One cell of the field grid: the field's key, label and stored text, and whether it is wide.
struct ModuleGridCell
{
    QString key;
    QString label;
    QString value;
    bool wide = false;
    bool operator==(const ModuleGridCell &) const = default;
};
// The grid's rows: one wide cell, or one or two narrow cells (one means an empty right half).
QList<QList<ModuleGridCell>> moduleDetailGrid(const ModuleSchema &schema, const ModuleItem &item);
// "03-05 周四 09:00 · 更新于 03-04".
QString moduleDetailTimeLine(const ModuleItem &item);

class ModuleDetailBody : public QWidget
{
    Q_OBJECT
public:
    ModuleDetailBody(ModuleItem item, bool inSheet, std::function<void()> onClosed = {}, QWidget *parent = nullptr);
    const ModuleItem &item() const { return _item; }

    QCoro::Task<> deleteRecord();

private:
    ModuleItem _item;
    bool _inSheet;
    std::function<void()> _onClosed;
};

// The page of "/module-detail": loading, "加载失败：…", "记录不存在" alone, or the bar with the
// module's label + "详情" above the body, which follows every change of the row.
class ModuleDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleDetailPage(qint64 id, QWidget *parent = nullptr);
    qint64 id() const { return _id; }

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void showState(const state::AsyncValue<std::optional<ModuleItem>> &value);

    qint64 _id;
    QVBoxLayout *_column;
    std::optional<ModuleItem> _shown;
    int _shownKind = -1;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// The record in a bottom sheet at most 0.82 of the window high; closes itself after a deletion.
QCoro::Task<> showModuleDetailSheet(QWidget *context, ModuleItem record);
