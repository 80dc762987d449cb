// The bulk clean-up of the data page: the entry row and the two-step dialog that moves many tasks
// at once into the recycle bin, chosen by category and by how far their deadline lies in the past,
// after the typed word "清空".
#pragma once

#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <optional>

class AppText;
class FlowLayout;
class PillButton;
class QLineEdit;
class SettingsAlertFrame;
class QStackedWidget;

enum class CleanupTimeScope { all, overYear, overMonth, overWeek };

QString cleanupScopeName(CleanupTimeScope scope);
QString cleanupScopeLabel(CleanupTimeScope scope);
// Days of the scope, none for all.
std::optional<int> cleanupScopeDays(CleanupTimeScope scope);
// now minus the scope's span of exact 24-hour days; none for all.
std::optional<QDateTime> cleanupCutoffFrom(CleanupTimeScope scope, const QDateTime &now);
// The task list in the form the live count reads at every keystroke: each task's category as an
// index into the distinct names, and its deadline in epoch milliseconds. Built once per change of
// the list, so a count touches no text and no time zone.
struct CleanupIndex
{
    QStringList categories;
    QList<int> category;
    QList<qint64> deadlineMs;

    static CleanupIndex of(const QList<Task> &tasks);
    // Tasks of the chosen categories due on or before the cutoff (any deadline without one).
    int count(const QSet<QString> &chosen, const std::optional<QDateTime> &cutoff) const;
};

int countCleanupMatches(const QList<Task> &tasks, const QSet<QString> &categories, const std::optional<QDateTime> &cutoff);

class DataCleanupSection : public QWidget
{
    Q_OBJECT
public:
    explicit DataCleanupSection(QWidget *parent = nullptr);
};

class DataCleanupDialog : public QWidget
{
    Q_OBJECT
public:
    explicit DataCleanupDialog(QWidget *parent = nullptr);

    bool confirming() const { return _confirming; }
    int shownCount() const { return _count; }
    bool isBusy() const { return _busy; }

protected:
    bool event(QEvent *event) override;

private:
    void render();
    void renderChoosing();
    void renderConfirming();
    void recount();
    bool armed() const;
    void execute();

    bool _confirming = false;
    QStringList _options;
    QSet<QString> _selected;
    bool _initialised = false;
    CleanupTimeScope _scope = CleanupTimeScope::all;
    CleanupIndex _index;
    bool _tasksLoaded = false;
    bool _busy = false;
    int _count = 0;
    std::optional<QDateTime> _cutoff;
    bool _bound = false;

    SettingsAlertFrame *_frame;
    QWidget *_body;
    QLineEdit *_confirmField;
    AppText *_countText = nullptr;
    QWidget *_countBox = nullptr;
    AppText *_confirmText = nullptr;
    PillButton *_next = nullptr;
    PillButton *_execute = nullptr;
    PillButton *_back = nullptr;
    state::Consumer _consumer {this};
};

void showDataCleanupDialog(QWidget *context);
