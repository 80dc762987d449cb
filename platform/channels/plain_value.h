// What may cross a channel: maps with text keys, texts, booleans, 64-bit integers, doubles, byte
// arrays, lists and null (an invalid QVariant). Both sides of a channel live in one process, so the
// check is what keeps them honest: a value that could not be sent between two processes is refused
// here too, so that neither side starts to depend on sharing objects.
#pragma once

#include <QString>
#include <QVariant>

namespace channels {

// The value in its one canonical form: every integer type becomes qint64, float becomes double,
// QVariantHash becomes QVariantMap, QStringList becomes a QVariantList of texts, nullptr becomes an
// invalid QVariant. Throws NonPlainValueError naming the first offending place (below `where`).
QVariant toPlainValue(const QVariant &value, const QString &where = QStringLiteral("value"));

bool isPlainValue(const QVariant &value);

} // namespace channels
