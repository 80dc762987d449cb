/*
 * Turns a byte count, a receive time and a search text into what the staging page and its task
 * picker show, without keeping any state between calls.
 */
#include "pages/share_in/share_in_rules.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

QString shareInSizeText(qint64 bytes)
{
    if (bytes >= 1048576)
        return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Halves round up, so 1536 bytes show as 2 KB; 1048575 bytes, one short of the MB branch, show
    // as 1024 KB.
    return QString::number(std::llround(static_cast<double>(bytes) / 1024.0)) + QStringLiteral(" KB");
}

QString shareInReceivedSuffix(qint64 receivedAtMs)
{
    if (receivedAtMs <= 0)
        return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(receivedAtMs).toLocalTime();
    return QStringLiteral(" · ") + at.toString(QStringLiteral("MM-dd HH:mm")) + QStringLiteral(" 收到");
}

QList<Task> taskPickerOffer(const QList<Task> &tasks, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<Task> out;
    for (const Task &t : tasks) {
        if (t.deletedAt)
            continue;
        if (!needle.isEmpty() && !t.name.toLower().contains(needle))
            continue;
        out.append(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const Task &a, const Task &b) {
        if (a.assignDate != b.assignDate)
            return a.assignDate > b.assignDate;
        return a.id > b.id;
    });
    // Cut only after sorting, so the tasks dropped are those last in the order, not those last in
    // the input.
    if (out.size() > kTaskPickerLimit)
        out.resize(kTaskPickerLimit);
    return out;
}
