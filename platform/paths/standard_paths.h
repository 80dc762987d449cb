// The application's standard folders. In production they come from QStandardPaths; a test points
// them all below one temporary folder so that nothing it does touches the real user's files.
#pragma once

#include <QString>

namespace paths {

// Where the database lives.
QString applicationSupportDirectory();
// Parent of the attachments, recordings and files-shared-in folders.
QString documentsDirectory();
// The preferences file.
QString applicationConfigDirectory();
// Scratch files: update packages, drops, exports, the Word-export log.
QString temporaryDirectory();

// Every folder becomes <root>/<name> and is created on first use; an empty root restores the defaults.
void setOverrideRoot(const QString &root);
QString overrideRoot();

} // namespace paths
