/*
 * Turns folder rows, file names and dates into what the phone file manager shows, keeping no
 * changing state between calls. A file name passes through fmTypeExtOf to a lower-case extension,
 * which fmTypeVisual tests with fmIsAudioExt first and then looks up in its own table to pick the
 * label. fmTypeBlockGeometry supplies the measures that fmTypeBlockLabelSize needs to shrink that
 * label. The time is passed in by the caller, and the quick dates are worked out on local calendar
 * days.
 */
#include "pages/fm_compact/fm_compact_rules.h"

#include "core/logic/attachments/recording_names.h"
#include "core/utils/date_util.h"
#include "design_system/app_palette.h"

#include <QHash>

#include <algorithm>

QList<Folder> fmBreadcrumbPath(const std::optional<QString> &folderId, const QList<Folder> &folders)
{
    // The map holds pointers into the caller's list, so it must not outlive this call; the path
    // takes copies. If two rows share an id, the later one wins.
    QHash<QString, const Folder *> byId;
    byId.reserve(folders.size());
    for (const Folder &f : folders)
        byId.insert(f.id, &f);
    // Rows from other devices may name each other as parents; the guard ends such a walk.
    qsizetype guard = folders.size() + 1;
    QList<Folder> path;
    std::optional<QString> id = folderId;
    // The walk ends at a root, at a parent id no row has, or when the guard runs out. An orphan
    // therefore still gets a path, starting at its topmost known ancestor.
    while (id && byId.contains(*id) && guard > 0) {
        const Folder *f = byId.value(*id);
        path.prepend(*f);
        --guard;
        id = f->parentId;
    }
    return path;
}

// Returns a copy of the node with its whole subtree, so changing the result leaves the forest as
// it was.
std::optional<FolderNode> fmFindNode(const QList<FolderNode> &forest, const QString &folderId)
{
    for (const FolderNode &node : forest) {
        if (node.folder.id == folderId)
            return node;
        if (auto inner = fmFindNode(node.children, folderId))
            return inner;
    }
    return std::nullopt;
}

std::optional<FmRecordsDueBadge> fmRecordsDueBadgeOf(const Attachment &file, const QDateTime &now)
{
    if (!file.dueDate)
        return std::nullopt;
    if (file.doneFlag)
        return FmRecordsDueBadge {QStringLiteral("已办结"), FmDueBadgeKind::done};
    if (file.ignoreFlag)
        return FmRecordsDueBadge {QStringLiteral("已忽略"), FmDueBadgeKind::ignored};
    // A date that falls in no bucket gets no badge; a bucket other than overdue is worded as
    // "soon" below.
    const std::optional<CabinetDueBucket> bucket = cabinetDueBucketOf(file, now);
    if (!bucket)
        return std::nullopt;
    const int d = daysUntil(*file.dueDate, now);
    // The day count is negative once the date has passed, so it is negated for the text: d = -3
    // reads "超期 3 天".
    if (*bucket == CabinetDueBucket::overdue)
        return FmRecordsDueBadge {QStringLiteral("超期 %1 天").arg(-d), FmDueBadgeKind::overdue};
    if (d == 0)
        return FmRecordsDueBadge {QStringLiteral("今天到期"), FmDueBadgeKind::soon};
    return FmRecordsDueBadge {QStringLiteral("剩 %1 天").arg(d), FmDueBadgeKind::soon};
}

QString fmStagingSizeLabel(qint64 bytes)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes >= kMb) {
        // In whole tenths, so a half rounds up (1,310,720 B is 1.25 MB and reads "1.3 MB"), which the
        // round-half-even of a formatted double would not do.
        const qint64 tenths = (bytes * 10 + kMb / 2) / kMb;
        return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
    }
    if (bytes < kKb)
        return QString::number(std::max<qint64>(bytes, 0)) + QStringLiteral(" B");
    // Adding half a KB before the integer division rounds to nearest: 1536 B gives 2048 / 1024 =
    // "2 KB".
    return QString::number((bytes + kKb / 2) / kKb) + QStringLiteral(" KB");
}

// A dot or slash is refused because the extension is glued to a made-up name: "x.mp3" would become
// "a.x.mp3" and pass as a recording.
bool fmIsAudioExt(const QString &extension)
{
    // One list of recording kinds for the whole app: the one that decides what is played.
    return !extension.isEmpty() && !extension.contains(QLatin1Char('/')) && !extension.contains(QLatin1Char('.'))
        && isRecordingName(QStringLiteral("a.") + extension);
}

QString fmTypeExtOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers a missing dot (-1), a leading one (".profile") and a trailing one ("a."), all of
    // which count as no extension.
    if (dot <= 0 || dot >= name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

FmTypeVisual fmTypeVisual(const QString &name)
{
    const QString ext = fmTypeExtOf(name);
    struct Group
    {
        std::initializer_list<const char *> extensions;
        const char *label;
    };
    static const Group groups[] = {
        {{"pdf"}, "PDF"},
        {{"doc", "docx"}, "DOC"},
        {{"txt", "md"}, "TXT"},
        {{"xls", "xlsx", "csv"}, "XLS"},
        {{"ppt", "pptx"}, "PPT"},
        {{"jpg", "jpeg", "png", "gif", "webp", "heic", "bmp"}, "IMG"},
        {{"zip", "rar", "7z"}, "ZIP"},
    };
    QString label;
    if (ext.isEmpty())
        label = QStringLiteral("文件");
    else if (fmIsAudioExt(ext))
        label = QStringLiteral("录音");
    else {
        for (const Group &g : groups)
            for (const char *e : g.extensions)
                if (ext == QLatin1String(e))
                    label = QLatin1String(g.label);
        // An empty label here means no group matched; the extension then names itself, cut to four
        // letters, so "torrent" reads "TORR".
        if (label.isEmpty())
            label = ext.left(4).toUpper();
    }
    return {label, FmTokens::typeColorOf(ext)};
}

FmTypeBlockGeometry fmTypeBlockGeometry(double size)
{
    FmTypeBlockGeometry g;
    g.width = 0.86 * size;
    g.height = size;
    g.radius = 0.22 * size;
    g.fold = 0.3 * size;
    g.fontSize = 0.3 * size;
    return g;
}

double fmTypeBlockLabelSize(const FmTypeBlockGeometry &g, double naturalWidth)
{
    // For a block of size 40 the room is 34.4 - 3 = 31.4; a label 40 wide at size 12 shrinks to 12
    // * 31.4 / 40 = 9.42. The floor of 1 keeps the size positive when a tiny block has no room.
    const double room = g.width - 2 * g.sidePadding;
    if (naturalWidth <= room || naturalWidth <= 0)
        return g.fontSize;
    return std::max(1.0, g.fontSize * room / naturalWidth);
}

// Only the given level is split; the children inside each node keep their order.
QList<FolderNode> fmSortFolderNodesRedFirst(const QList<FolderNode> &nodes)
{
    QList<FolderNode> out = nodes;
    std::stable_partition(out.begin(), out.end(), [](const FolderNode &n) { return n.folder.redFlag; });
    return out;
}

QDateTime fmStartOfDay(const QDateTime &t)
{
    return localDate(t).startOfDay(Qt::LocalTime);
}

QDateTime fmNextFriday(const QDateTime &date)
{
    const QDate day = localDate(date);
    const int w = day.dayOfWeek();
    // The remainder of a negative number is negative in C++, hence the second + 7. Wednesday gives
    // 2 + 7 = 9 days and a Friday gives 0 + 7, so never the same day.
    const int add = (((5 - w) % 7) + 7) % 7 + 7;
    return day.addDays(add).startOfDay(Qt::LocalTime);
}

QString fmtDueShort(const QDateTime &date)
{
    return fmtMd(date);
}
