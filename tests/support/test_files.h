// Files a test makes for the screens to pick, drop or open, outside every folder the app owns or as
// stored copies inside its attachments folder, and the tags of an attachment row as it stores them.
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

// The tags as an attachment row holds them: a JSON array of strings.
QString attachmentTagsJson(const QStringList &tags);

} // namespace testsupport
