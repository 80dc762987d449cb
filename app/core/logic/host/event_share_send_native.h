// The temporary file of the shareable event card.
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

// Writes the card into the event-card folder under name (replacing an earlier card of that name) and
// returns the path. A name that would leave the folder is refused with AppError.
QCoro::Task<QString> writeEventShareTempFile(QByteArray bytes, QString name);
