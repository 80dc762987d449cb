// The ledger of routine office work: one record category at a time, chosen from chips that count
// its tasks, with the buttons that manage the categories and register a new record, and below them
// the category's tasks as a grouped timeline whose rows carry up to two custom-field values. A row
// opens the task's detail page. Hosted by the phone Records tab and, embedded, by the desktop pane,
// where it scrolls its own timeline.
#pragma once

#include "core/logic/tasks/timeline_records.h"

#include "platform/state/consumer.h"

#include <QWidget>

class AppText;
class ListErrorState;
class QScrollArea;
class QVBoxLayout;
class SegmentedChips;
class TimelineView;

class RecordsView : public QWidget
{
    Q_OBJECT
public:
    explicit RecordsView(bool embedded, QWidget *parent = nullptr);

    bool embedded() const { return _embedded; }
    // The category shown: the stored index clamped into the record categories.
    const QString &currentCategory() const { return _category; }
    TimelineView *timeline() const { return _timeline; }
    SegmentedChips *chips() const { return _chips; }
    // Whether the stored field values have been asked for (once per view).
    bool fieldsRequested() const { return _fieldsRequested; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void updateChips();
    void updateBody();
    void loadFieldsOnce();
    void openManageSheet();
    void openNewRecord();
    void openTask(qint64 id);

    bool _embedded;
    bool _bound = false;
    bool _fieldsRequested = false;
    QString _category;
    QStringList _names;
    QList<int> _counts;
    QList<TimelineGroupData> _groups;
    SegmentedChips *_chips = nullptr;
    QVBoxLayout *_body = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_empty = nullptr;
    AppText *_emptyTitle = nullptr;
    AppText *_emptyHint = nullptr;
    QWidget *_listBox = nullptr;
    ListErrorState *_error = nullptr;
    // Why the tasks could not be read; empty while they read.
    QString _failure;
    TimelineView *_timeline = nullptr;
    state::Consumer _consumer {this};
};
