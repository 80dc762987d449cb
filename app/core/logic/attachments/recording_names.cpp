/*
 * Recognises recordings by extension, formats their names and durations, and builds their
 * attachment rows. isRecordingName relies on recordingExtOf, which works on names and on paths
 * with forward slashes.
 */
#include "core/logic/attachments/recording_names.h"

QString recordingExtOf(const QString &name)
{
    // The folders are cut off first, so a dot in "/a.b/memo" is not taken for the start of an
    // extension.
    const QString base = name.section(QLatin1Char('/'), -1);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == base.size() - 1)
        return {};
    return base.mid(dot + 1).toLower();
}

bool isRecordingName(const QString &nameOrPath)
{
    static const QStringList kinds {QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("mp3"),
        QStringLiteral("wav"), QStringLiteral("amr"), QStringLiteral("ogg"), QStringLiteral("flac"),
        QStringLiteral("3gp"), QStringLiteral("opus")};
    const QString ext = recordingExtOf(nameOrPath);
    return !ext.isEmpty() && kinds.contains(ext);
}

QString recordingDurationLabel(qint64 seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QChar(0x2033);
    // Seconds are padded to two digits: 3725 gives 62 minutes and a remainder of 5, shown as
    // 62′05″.
    return QString::number(seconds / 60) + QChar(0x2032)
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + QChar(0x2033);
}

QString recordingDisplayName(const QDateTime &at)
{
    return QStringLiteral("录音_") + at.toString(QStringLiteral("MMdd_HHmmss")) + QStringLiteral(".m4a");
}

AttachmentsCompanion buildRecordingCompanion(
    const QString &name, std::optional<qint64> moduleItemId, const QString &storedPath)
{
    AttachmentsCompanion row = AttachmentsCompanion::insert(name, storedPath);
    row.isImage = false;
    // Without an item the field is left untouched rather than assigned an empty value.
    if (moduleItemId)
        row.moduleItemId = std::optional<qint64>(moduleItemId);
    return row;
}
