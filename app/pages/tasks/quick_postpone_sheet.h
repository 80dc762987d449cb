// Quick postpone of one task's deadline: a chooser of five options ("+1 天", "+3 天", "+7 天",
// "下周一", "自定义"), each showing where the deadline would land, computed from the moment the
// chooser opened. It is a dialog at most 360 wide on a window at least 420 wide, else a bottom
// sheet at most 520 wide. "自定义" opens the date-and-time picker at the old deadline.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct QuickPostponeOption
{
    QString value; // what the chooser returns: "1", "3", "7", "next-monday", "custom"
    QString label;
    QString icon;
    QString preview;

    bool operator==(const QuickPostponeOption &) const = default;
};

// The five options with their previews for this deadline, as of now.
QList<QuickPostponeOption> quickPostponeOptions(const QDateTime &deadline, const QDateTime &now);
// The new deadline of a day or "next-monday" value; none for "custom" and anything unreadable.
std::optional<QDateTime> quickPostponeDeadline(const QString &value, const QDateTime &deadline, const QDateTime &now);

// The chooser's body (key "quick-postpone-sheet"): the title "延期至" and one row per option, keyed
// "postpone-" + its value; a tap closes the enclosing route with the value.
class QuickPostponeBody : public QWidget
{
    Q_OBJECT
public:
    QuickPostponeBody(QDateTime deadline, QDateTime now, QWidget *parent = nullptr);
    const QList<QuickPostponeOption> &options() const { return _options; }

private:
    QList<QuickPostponeOption> _options;
};

class QuickPostponeSheet
{
public:
    static inline const QString dialogName = QStringLiteral("quick-postpone-sheet");

    QuickPostponeSheet() = delete;

    // Completes when the chooser is closed and, when a deadline was chosen, after onPicked (given
    // the new deadline) has completed. Nothing happens without a choice or when the picker is
    // cancelled.
    static QCoro::Task<> show(
        QWidget *context, QDateTime deadline, QDateTime now, std::function<QCoro::Task<>(QDateTime)> onPicked);
};
