// The Monday-morning reminder around the signed-in home shell: once per ISO week and device, on a
// Monday from 08:00 to 11:59, the unfinished tasks due this week are listed in a dialog. Checked
// after the first frame and on every return to the foreground; a test run never shows it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class WeeklyReminderGate : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kLastWeekKey = QStringLiteral("weekly_reminder_last_week");

    explicit WeeklyReminderGate(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    bool busy() const { return _busy; }
    // One check-and-show; callers need not await it.
    QCoro::Task<> maybeFire();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool onScreen() const;

    QPointer<QWidget> _child;
    bool _busy = false;
    bool _firstShown = false;
};
