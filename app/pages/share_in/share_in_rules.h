// The plain rules of the share-in page: the size text of a staged file, its receive time, and the
// tasks the picker offers for a search text.
#pragma once

#include "core/db/tasks.h"

#include <QList>
#include <QString>

inline constexpr int kTaskPickerLimit = 50;

// "1023 B", "1 KB" (whole KiB, rounded), "1.0 MB" (one decimal) from 1 MiB on.
QString shareInSizeText(qint64 bytes);

// " · MM-dd HH:mm 收到" of the local time of epoch milliseconds; empty when not above 0.
QString shareInReceivedSuffix(qint64 receivedAtMs);

// The tasks outside the recycle bin whose lower-cased name contains the trimmed, lower-cased query
// (every task for a blank one), newest assignment date first (the larger id first on a tie), at most 50.
QList<Task> taskPickerOffer(const QList<Task> &tasks, const QString &query);
