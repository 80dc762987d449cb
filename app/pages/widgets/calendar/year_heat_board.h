// The calendar's year view: the heat legend, twelve month cards of day squares filled by how busy
// each day is (the month's head picks the month, a square picks the day), and the year's footer.
// While the entries cannot be read, the error view with its retry stands in place of the cards,
// whose empty squares would call the year free.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include <QDate>
#include <QWidget>

#include <functional>

class AppText;
class HeatCell;
class ListErrorState;
class QGridLayout;

class YearHeatBoard : public QWidget
{
    Q_OBJECT
public:
    YearHeatBoard(int columns, std::function<void(int)> onPickMonth, std::function<void(QDate)> onPickDay,
        QWidget *parent = nullptr);

    void setData(int year, const MonthEntryMap &map, QDate today, QDate selected);
    // The failure of a read the entries come from, in the user's words (empty while the reads
    // stand), and what tries them again; the next setData shows it.
    void setReadFailure(const QString &failure, std::function<void()> retry);
    bool compact() const { return _columns < 3; }

private:
    struct MonthParts
    {
        QWidget *card = nullptr;
        AppText *lunar = nullptr;
        class CalPainted *pill = nullptr;
        QWidget *outline = nullptr;
        QList<HeatCell *> cells;
        int total = 0;
    };
    void rebuild();

    int _columns;
    std::function<void(int)> _onPickMonth;
    std::function<void(QDate)> _onPickDay;
    int _year = 0;
    QDate _today;
    QDate _selected;
    MonthEntryMap _map;
    QWidget *_legend;
    QGridLayout *_grid;
    ListErrorState *_error;
    QString _failure;
    std::function<void()> _retry;
    AppText *_foot;
    QList<MonthParts> _months;
};
