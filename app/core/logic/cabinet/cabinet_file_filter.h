// The file cabinet's filter of attachment rows by a typed text and a tag, and the reading of an
// attachment's tags text.
#pragma once

#include "core/db/attachments.h"

#include <QList>
#include <QString>
#include <QStringList>

// The items of a tags text (a JSON list) as texts; anything but a JSON list gives no tags.
QStringList parseAttachmentTags(const QString &tagsJson);

// Cabinet files (attachments of no task) in input order; with a tag, those carrying it; with a
// non-blank query, those whose lower-cased name or any lower-cased tag holds the trimmed,
// lower-cased query.
QList<Attachment> filterCabinetFiles(const QList<Attachment> &attachments, const QString &query, const QString &tag = {});
