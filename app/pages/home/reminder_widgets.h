// The cards of the two reminders: the foreground "到期提醒" and the Monday "本周工作提醒".
#pragma once

#include "core/db/tasks.h"

#include <QAbstractButton>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

// A pill button of the reminders: outlined in the primary colour, or filled with it.
class ReminderPill : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Style { outlined, filled, plain };
    ReminderPill(const QString &text, const QString &key, Style style, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style _style;
};

// "due-reminder-card": the alarm header with "N 项", one row per task, and "知道了", "稍后提醒"
// (runs onSnooze, then closes while still shown), "去处理" (closes with "open").
QWidget *buildDueReminderCard(const QList<Task> &tasks, std::function<QCoro::Task<>()> onSnooze);

// "weekly-reminder-dialog": the week's due tasks, at most five rows and "…还有 N 件"; "知道了"
// closes, "看全部" closes with "all".
QWidget *buildWeeklyReminderDialog(const QList<Task> &tasks);
