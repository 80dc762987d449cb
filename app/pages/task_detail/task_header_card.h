// The header card of one task's detail: the title, the category and department chips, the stage
// mode switch, the copy-as-text button and the time line. It stands on the phone detail page and,
// elevated (roomier, keyed "elevated-detail-header", the title editable), in the desktop pane.
#pragma once

#include "core/db/tasks.h"

#include "design_system/components/app_text.h"
#include "pages/task_detail/detail_tap_control.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class DetailTitleText;
class GlassContainer;
class StageModeCapsule;

// The category pill: the trimmed name ("任务" when blank) in the category's colour on its 12 % tint.
class CategoryBadgeChip : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryBadgeChip(QString category, QWidget *parent = nullptr);
    void setCategory(const QString &category);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QColor _colour;
};

// The outlined department pill; nothing at all (no size) for a blank department.
class DepartmentBadgeChip : public QWidget
{
    Q_OBJECT
public:
    explicit DepartmentBadgeChip(QString department, QWidget *parent = nullptr);
    void setDepartment(const QString &department);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

// The round copy button: the task as plain text onto the clipboard, then "已复制" if still shown.
class HeaderCopyTextButton : public DetailTapControl
{
    Q_OBJECT
public:
    explicit HeaderCopyTextButton(Task task, QWidget *parent = nullptr);
    void setTask(const Task &task) { _task = task; }
    QCoro::Task<> copy();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Task _task;
};

// The text pieces of the time line: each with its colour role (empty: the line's own colour).
struct TimeLinePiece
{
    QString text;
    enum class Tone { plain, success, danger, primary } tone = Tone::plain;
    bool operator==(const TimeLinePiece &) const = default;
};
QList<TimeLinePiece> headerTimeLinePieces(const Task &task, const QDateTime &now);

// The time line under the header's first row (10.5 px, secondary text colour, line height 1.4).
class HeaderTimeLine : public QWidget
{
    Q_OBJECT
public:
    explicit HeaderTimeLine(QWidget *parent = nullptr);
    void setLine(const Task &task, const QDateTime &now);
    QString text() const;

private:
    AppText *_text;
};

class TaskHeaderCard : public QWidget
{
    Q_OBJECT
public:
    TaskHeaderCard(Task task, bool elevated, QWidget *parent = nullptr);
    void setTask(const Task &task);
    const Task &task() const { return _task; }
    bool elevated() const { return _elevated; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void refreshTimeLine();

    Task _task;
    bool _elevated;
    state::Consumer _consumer {this};
    bool _bound = false;
    QDateTime _now;
    GlassContainer *_card;
    DetailTitleText *_title;
    CategoryBadgeChip *_category;
    QWidget *_departmentGap;
    DepartmentBadgeChip *_department;
    StageModeCapsule *_capsule;
    HeaderCopyTextButton *_copy;
    HeaderTimeLine *_timeLine;
};
