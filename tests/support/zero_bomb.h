// A backup file far larger inflated than on disk, written by hand, for the tests and the benchmarks
// of what reading one may hold in memory.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace testsupport {

// A backup file at path: backup.json (stored) with its checksum, then `count` entries "files/1",
// "files/2" … that each inflate to `each` zero bytes (one deflated stream, written again for every
// entry). With `declaredEach` the headers claim that size instead of the true one. Never holds the
// zeros.
void writeZeroBombFile(const QString &path, const QByteArray &document, int count, qint64 each,
    std::optional<quint32> declaredEach = std::nullopt);

// A backup file at path: backup.json and its checksum, then one stored (not deflated) entry
// "files/1" of `size` zero bytes (below 4 GiB) that the file holds as a hole: large to read, small on
// disk.
void writeSparseStoredBackupFile(const QString &path, const QByteArray &document, qint64 size);

} // namespace testsupport
