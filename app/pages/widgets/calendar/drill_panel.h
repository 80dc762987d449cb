// The right-hand column of the desktop calendar: the selected day's detail (its lunar banner and
// every entry with its start time, built as they scroll into view) or a month's overview (its figures and one card per day that
// has entries, which picks that day). Both have the quick-add button and a short hint.
#pragma once

#include "core/logic/calendar/calendar_entries.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include <QDate>
#include <QMap>
#include <QWidget>

#include <functional>

class AppText;
class DrillDayList;
class ListErrorState;
class QVBoxLayout;

class DrillPanel : public QWidget
{
    Q_OBJECT
public:
    DrillPanel(std::function<void(QDate)> onPickDay, std::function<void()> onQuickAdd, QWidget *parent = nullptr);
    ~DrillPanel() override;

    void setData(DrillFocus focus, int year, int month, QDate selected, const MonthEntryMap &map, QDate today);
    // The failure of a read the entries come from, in the user's words (empty while the reads
    // stand), and what tries them again; the next setData shows it in place of the day's entries or
    // of the month's figures and day cards.
    void setReadFailure(const QString &failure, std::function<void()> retry);

private:
    QString daySubtitle(const QDate &d, int count) const;
    AppText *header(const QString &title, const QString &subtitle);
    void hint(const QString &first, const QString &second);
    void dayPanel();
    void showDayEntries(QList<DayEntry> entries);
    void monthPanel();
    void showMonthFigures(const DrillMonthFigures &figures);
    QWidget *dayRowCard(const DrillDayRow &row);

    std::function<void(QDate)> _onPickDay;
    std::function<void()> _onQuickAdd;
    DrillFocus _focus = DrillFocus::day;
    int _year = 0;
    int _month = 0;
    QDate _selected;
    MonthEntryMap _map;
    QDate _today;
    QString _failure;
    QString _shownFailure;
    std::function<void()> _retry;
    bool _built = false;
    QVBoxLayout *_column;
    // The day detail's count and lines, kept to be updated in place.
    DrillDayList *_dayList = nullptr;
    QVBoxLayout *_dayLines = nullptr;
    QWidget *_dayEmpty = nullptr;
    AppText *_daySubtitle = nullptr;
    // The month overview's figures and day cards, kept to be updated in place.
    struct Tile
    {
        QWidget *tile = nullptr;
        AppText *number = nullptr;
        QString caption;
    };
    struct DayCard
    {
        QWidget *card = nullptr;
        DrillDayRow row;
    };
    AppText *_monthSubtitle = nullptr;
    Tile _tiles[3];
    QVBoxLayout *_monthRows = nullptr;
    AppText *_monthNone = nullptr;
    ListErrorState *_monthError = nullptr;
    QMap<QDate, DayCard> _dayCards;
};
