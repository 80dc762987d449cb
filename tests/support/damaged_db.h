// Real damage done to real SQLite files and folders, for the tests of what a user meets when the
// store fails: a page overwritten with junk, an index's page gone bad, a file or folder that may not
// be written (also for root, through the immutable flag, since root ignores permission bits).
#pragma once

#include <QString>

namespace testsupport {

// The page size and the root page of a table or index, read with plain SQLite (the file must be
// closed by everything else; a -wal beside it is folded in first).
int pageSizeOf(const QString &dbPath);
int rootPageOf(const QString &dbPath, const QString &objectName);
// Overwrites page `page` (1-based) with junk, leaving the rest of the file as it was; returns what
// the page held, so that a test can mend the file again with writePage.
QByteArray overwritePage(const QString &dbPath, int page);
void writePage(const QString &dbPath, int page, const QByteArray &bytes);

// Takes write permission away from a file or folder (and gives it back). Scoped: the destructor
// gives it back, so the test's folder can be removed.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(QString path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;
    void release();

private:
    QString _path;
    bool _held = false;
    bool _immutable = false;
};

} // namespace testsupport
