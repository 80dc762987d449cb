// The calendar's day view: the day's entries as a small timeline under the day's lunar banner.
// A tap opens an entry where it lives (a task's detail, the duty roster, or the record's edit
// sheet); a schedule or duty record can be deleted here after a confirmation. Only the rows in
// view are built, so a day of thousands of entries opens at once.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include <QDate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppText;
class DayTimelineList;
class ListErrorState;
class LunarBanner;

class DayViewBoard : public QWidget
{
    Q_OBJECT
public:
    explicit DayViewBoard(std::function<void()> onQuickAdd, QWidget *parent = nullptr);

    void setData(QDate day, QList<DayEntry> entries);
    // The failure of a read the entries come from, in the user's words (empty while the reads
    // stand), and what tries them again; shown by the next setData in place of the entries.
    void setReadFailure(const QString &failure, std::function<void()> retry);
    const QList<DayEntry> &entries() const { return _entries; }

private:
    void open(const DayEntry &entry);
    QCoro::Task<> editModuleEntry(DayEntry entry);
    QCoro::Task<> deleteSchedule(qint64 id);

    std::function<void()> _onQuickAdd;
    QDate _day;
    QList<DayEntry> _entries;
    QString _failure;
    QString _shownFailure;
    std::function<void()> _retry;
    bool _built = false;
    AppText *_header;
    LunarBanner *_banner;
    QWidget *_empty;
    ListErrorState *_error;
    // Only the rows in view exist; they are kept and updated by entry.
    DayTimelineList *_list;
};
