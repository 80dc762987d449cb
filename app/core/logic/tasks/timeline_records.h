// The display records of the task list: one group of the timeline, one task row and one fragment of
// a row's meta line. Plain values, built by the timeline grouping and drawn by the task screens.
#pragma once

#include "core/models/task_enums.h"

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <optional>

struct SubPart
{
    QString text;
    bool emphasis = false;
    std::optional<QRgb> color; // none: the meta line's own colour

    SubPart() = default;
    SubPart(QString text, bool emphasis, std::optional<QRgb> color)
        : text(std::move(text))
        , emphasis(emphasis)
        , color(color)
    {
    }

    bool operator==(const SubPart &) const = default;
};

// A row's meta line: fragments that many rows share (registration, department, category and what a
// screen adds after them) and the row's own remark, shown after the first remarkAt of them behind
// the separator " · ". The remark is the task's own text, kept apart from the shared fragments, so
// a row with a remark needs no list and no text of its own. Read, it is the list of fragments as
// shown; two lines are equal when they show the same.
class MetaLine
{
public:
    MetaLine() = default;
    // A line of these fragments and no remark of its own.
    MetaLine(QList<SubPart> parts)
        : _parts(std::move(parts))
    {
    }
    MetaLine(std::initializer_list<SubPart> parts)
        : _parts(parts)
    {
    }
    // An empty remark shows nothing.
    MetaLine(QList<SubPart> shared, QString remark, qsizetype remarkAt);

    qsizetype size() const { return _parts.size() + (_remark.isEmpty() ? 0 : 1); }
    bool isEmpty() const { return size() == 0; }
    // The fragment at i as shown; the remark's is made when asked.
    SubPart at(qsizetype i) const;
    SubPart first() const { return at(0); }
    SubPart last() const { return at(size() - 1); }
    // After every fragment, the remark's too.
    void append(SubPart part);
    QList<SubPart> toList() const;

    // Each fragment's text in two pieces, without making it: before (the separator of the remark,
    // else empty) and then text. f(QStringView before, const QString &text, const SubPart &style).
    template<class F> void forEachText(F &&f) const
    {
        for (qsizetype i = 0; i <= _parts.size(); ++i) {
            if (i == _remarkAt && !_remark.isEmpty())
                f(separator(), _remark, remarkStyle());
            if (i < _parts.size())
                f(QStringView(), _parts[i].text, _parts[i]);
        }
    }

    class const_iterator
    {
    public:
        using value_type = SubPart;
        using difference_type = qsizetype;
        const_iterator(const MetaLine *line, qsizetype at)
            : _line(line)
            , _at(at)
        {
        }
        SubPart operator*() const { return _line->at(_at); }
        const_iterator &operator++()
        {
            ++_at;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const MetaLine *_line;
        qsizetype _at;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    bool operator==(const MetaLine &other) const;

    static QStringView separator() { return u" · "; }

private:
    static const SubPart &remarkStyle();

    QList<SubPart> _parts;
    QString _remark;
    qsizetype _remarkAt = 0; // within _parts
};

// What a row shows of its checklist: the counter "子任务 d/n", the item texts joined by one blank
// (what the desktop search reads) and whether every item is done; nothing for a checklist without
// items. Rows of equal checklists hold one copy of it; two are equal when they show the same.
class RowChecklist
{
public:
    RowChecklist() = default;
    RowChecklist(QString summary, QString text, bool complete);

    explicit operator bool() const { return bool(_texts); }
    const QString &summary() const; // empty for none
    const QString &text() const;
    bool complete() const { return _texts && _texts->complete; }

    bool operator==(const RowChecklist &other) const;

private:
    struct Texts
    {
        QString summary;
        QString text;
        bool complete = false;
    };
    std::shared_ptr<const Texts> _texts;
};

struct TaskLineItem
{
    qint64 id = 0;
    QString title;
    QString whenText; // the deadline text, or in the to-do form the age of the task
    QDateTime time; // completion time of a done task, else the deadline
    MetaLine subParts; // the meta line
    RowChecklist checklist;
    TimelineBucket bucket {};
    TaskStatus status {};
    bool hasAttachments = false;
    bool isDemo = false;

    TaskLineItem() = default;
    TaskLineItem(qint64 id, QString title, QString whenText, TimelineBucket bucket, QDateTime time,
        MetaLine subParts, TaskStatus status, RowChecklist checklist, bool hasAttachments, bool isDemo)
        : id(id)
        , title(std::move(title))
        , whenText(std::move(whenText))
        , time(std::move(time))
        , subParts(std::move(subParts))
        , checklist(std::move(checklist))
        , bucket(bucket)
        , status(status)
        , hasAttachments(hasAttachments)
        , isDemo(isDemo)
    {
    }

    bool operator==(const TaskLineItem &) const = default;
};

// Its fields hold no pointer into the row itself: a list of rows moves them as plain bytes.
Q_DECLARE_TYPEINFO(TaskLineItem, Q_RELOCATABLE_TYPE);

struct TimelineGroupData
{
    TimelineBucket bucket {};
    QList<TaskLineItem> items; // in display order
    QString title; // the group's head

    TimelineGroupData() = default;
    TimelineGroupData(TimelineBucket bucket, QList<TaskLineItem> items, QString title)
        : bucket(bucket)
        , items(std::move(items))
        , title(std::move(title))
    {
    }

    bool operator==(const TimelineGroupData &) const = default;
};
