// Files a test makes for the screens to pick, drop or open, outside every folder the app owns or as
// stored copies inside its attachments folder, the tags of an attachment row as it stores them, and
// what a ZIP file the app wrote holds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// The file "outside/<name>" in the test's folder holding these bytes (its folders made); returns
// its path.
QString writeOutsideFile(const QString &name, const QByteArray &bytes);

// A stored copy of these bytes in the attachments folder, named from the prefix and the stamp (made
// unique) with the extension (".pdf"); returns its path.
QString writeAttachmentFile(const QString &prefix, const QString &stamp, const QString &ext, const QByteArray &bytes);

// The bytes of one entry of the ZIP file at path ("word/document.xml"); empty when the file or the
// entry is not there.
QByteArray zipEntry(const QString &path, const char *entry);

// The tags as an attachment row holds them: a JSON array of strings.
QString attachmentTagsJson(const QStringList &tags);

} // namespace testsupport
