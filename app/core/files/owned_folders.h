// The application's own folders on disk, and the one rule for destroying files: a file is deleted or
// overwritten only when its canonical path lies inside one of these folders. Paths that arrive from a
// backup, the server, a drop or another application are data, never places to write or delete.
#pragma once

#include <QString>
#include <QStringList>

namespace ownedfs {

// Folders under the documents directory, created on demand.
QString attachmentsDir();
QString recordingsDir();
QString shareInDir();
// Scratch folders under the temporary directory, created on demand.
QString shareAttachmentsDir();
QString eventCardsDir();
// Copies of cloud files fetched to be opened in the system's viewer.
QString cloudCopiesDir();

QStringList ownedFolders();
// True when path (after resolving links and "..") lies strictly inside one of the owned folders.
bool isInsideOwnedFolder(const QString &path);

// The extension kept in a stored name: the name's last "." on, when what follows is 1 to 10 ASCII
// letters or digits; otherwise none. A name starting with "." and without another dot has none.
QString safeExtension(const QString &name);

// Creates a new, empty file in dir named prefix + stamp (+ "-n" on a clash) + ext, exclusively, and
// returns its path; throws AppError when the folder cannot be written.
QString createUniqueFile(const QString &dir, const QString &prefix, const QString &stamp, const QString &ext);

} // namespace ownedfs
