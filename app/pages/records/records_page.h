// The Records tab of the phone layout: the title, a subtitle of the side shown, the 任务 / 文件
// segment with the recording button beside it, and the side's body: the record categories and
// their timeline, or the compact file manager. The side lives in recordsModeProvider, so leaving
// the tab and coming back keeps it.
#pragma once

#include "core/logic/cabinet/cabinet_files.h"

#include "platform/state/consumer.h"

#include <QWidget>

class AppText;
class QScrollArea;
class QVBoxLayout;
class RecordsView;

namespace recordsui {
class PillButton;
}

class RecordsPage : public QWidget
{
    Q_OBJECT
public:
    explicit RecordsPage(QWidget *parent = nullptr);

    RecordsMode mode() const { return _mode; }
    RecordsView *recordsView() const { return _records; }
    QWidget *filesView() const { return _files; }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void showMode(RecordsMode mode);
    void setMode(RecordsMode mode);

    RecordsMode _mode = RecordsMode::tasks;
    bool _bound = false;
    QScrollArea *_scroll = nullptr;
    AppText *_subtitle = nullptr;
    recordsui::PillButton *_segTasks = nullptr;
    recordsui::PillButton *_segFiles = nullptr;
    QVBoxLayout *_body = nullptr;
    RecordsView *_records = nullptr;
    QWidget *_files = nullptr;
    state::Consumer _consumer {this};
};
