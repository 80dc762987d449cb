// The calendar's week view: the week's total, then one card per day (rows on the phone, seven
// columns on the desktop) with the day's head and every one of its entries, of which only the lines
// in view are built. A tap hands the day to the board. While the entries cannot be read, the error
// view with its retry stands in place of the cards, which would call every day free.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include <QDate>
#include <QWidget>

#include <functional>

class AppText;
class ListErrorState;
class QBoxLayout;

class WeekViewBoard : public QWidget
{
    Q_OBJECT
public:
    WeekViewBoard(bool compact, std::function<void(QDate)> onPickDay, QWidget *parent = nullptr);

    void setData(const QList<QDate> &days, const MonthEntryMap &map, QDate today);
    // The failure of a read the entries come from, in the user's words (empty while the reads
    // stand), and what tries them again; the next setData shows it.
    void setReadFailure(const QString &failure, std::function<void()> retry);

private:
    // One day's card and the parts that follow its entries.
    struct DayParts
    {
        QDate day;
        class GlassContainer *card = nullptr;
        QWidget *empty = nullptr;
        class CalEntryColumn *lines = nullptr;
        QList<DayEntry> raw; // the day's list as the map held it when last shown
        bool built = false;
    };
    void rebuildCards();

    bool _compact;
    std::function<void(QDate)> _onPickDay;
    AppText *_hint;
    ListErrorState *_error;
    QString _failure;
    std::function<void()> _retry;
    QBoxLayout *_cards;
    QList<QDate> _days;
    QDate _today;
    QList<DayParts> _parts;
};
