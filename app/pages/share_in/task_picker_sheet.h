// The sheet in which the user picks the task a staged file is attached to: a focused search field
// over the tasks outside the recycle bin, newest assignment first, at most 50 rows.
#pragma once

#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppText;
class ListErrorState;
class QVBoxLayout;

namespace taskedit {
class FormField;
}

class TaskPickerSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("share-in-task-picker");

    explicit TaskPickerSheet(std::function<void(const Task &)> onChosen, QWidget *parent = nullptr);

    const QString &searchText() const { return _search; }
    const QList<Task> &offered() const { return _offered; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void render();

    std::function<void(const Task &)> _onChosen;
    state::Consumer _consumer {this};
    bool _bound = false;
    bool _focusedOnce = false;
    QList<Task> _tasks;
    // The failure of the read of the tasks, in the user's words; empty while it stands.
    QString _failure;
    QList<Task> _offered;
    QString _search;
    taskedit::FormField *_field = nullptr;
    QWidget *_listHost = nullptr;
    QVBoxLayout *_list = nullptr;
    AppText *_none = nullptr;
    ListErrorState *_error = nullptr;
};

// Opens the picker as a bottom sheet of at most 72 % of the window; the chosen task, or none when
// it was dismissed.
QCoro::Task<std::optional<Task>> showTaskPickerSheet(QWidget *context);
