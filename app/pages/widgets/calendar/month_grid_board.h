// The calendar's month view: the weekday header, the day cells (six weeks, or on the phone in week
// mode the selected week) with their lunar text, count pill and holiday marks, and the month's
// footer. A tap picks the day once the double-tap window has passed; a double tap or a long press
// starts the quick add for that day. While the entries cannot be read, the error view with its retry
// stands in place of the cells, whose missing counts would call every day free.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class AppText;
class ListErrorState;
class QGridLayout;
class QVBoxLayout;

struct MonthGridData
{
    QDate month; // the 1st
    QList<QDate> cells; // a multiple of seven
    MonthEntryMap map;
    QDate today;
    QDate selected;
    QDate workdaysAsOf;
    std::optional<QString> hint;
    bool weekMode = false;
    // The failure of a read the entries come from, in the user's words; empty while they stand.
    QString failure;
    std::function<void()> retry;
};

class MonthGridBoard : public QWidget
{
    Q_OBJECT
public:
    MonthGridBoard(bool compact, std::function<void(QDate)> onPickDay, std::function<void(QDate)> onQuickAdd,
        std::function<void()> onToggleWeek, QWidget *parent = nullptr);

    void setData(MonthGridData data);
    const MonthGridData &data() const { return _data; }

private:
    void rebuildCells();

    bool _compact;
    std::function<void(QDate)> _onPickDay;
    std::function<void(QDate)> _onQuickAdd;
    std::function<void()> _onToggleWeek;
    MonthGridData _data;
    QGridLayout *_grid;
    QList<QWidget *> _weekdays;
    ListErrorState *_error;
    QList<class CalMonthCell *> _cells;
    AppText *_foot;
    AppText *_fullMonth = nullptr;
    class CalPainted *_expand = nullptr;
};
