// The small rules of the phone file manager: the breadcrumb path to a folder, finding a folder in
// the forest, the due badge of a file (worded unlike the desktop one), the size of a file waiting in
// the share-in inbox, the type label and colour of a file, the red-first order of folder nodes, the
// geometry of the type block, and the quick dates of the due sheet. Nothing here reads the clock or
// the store.
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "core/models/enum_names.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

enum class FmDueBadgeKind { overdue, soon, done, ignored };

template<> struct EnumInfo<FmDueBadgeKind>
{
    static constexpr std::u16string_view typeName = u"FmDueBadgeKind";
    static constexpr std::array<EnumEntry, 4> entries {{
        {u"overdue", u""},
        {u"soon", u""},
        {u"done", u""},
        {u"ignored", u""},
    }};
};

struct FmRecordsDueBadge
{
    QString text;
    FmDueBadgeKind kind = FmDueBadgeKind::soon;

    bool operator==(const FmRecordsDueBadge &) const = default;
};

// The folders from the outermost ancestor down to the folder itself; empty for an id no folder has.
// A loop of parent links ends after at most folders + 1 steps.
QList<Folder> fmBreadcrumbPath(const std::optional<QString> &folderId, const QList<Folder> &folders);

// The node of the folder, searched depth first in pre-order; none when no node has the id.
std::optional<FolderNode> fmFindNode(const QList<FolderNode> &forest, const QString &folderId);

// None without a due date; done beats ignored beats the due bucket at now.
std::optional<FmRecordsDueBadge> fmRecordsDueBadgeOf(const Attachment &file, const QDateTime &now);

// "0 B" … "1023 B", "1 KB" … "1024 KB", "1.0 MB" …; halves round up.
QString fmStagingSizeLabel(qint64 bytes);

// True exactly for the extensions the app plays as recordings (m4a, aac, mp3, wav, amr, ogg, flac,
// 3gp, opus); the extension is given in lower case without the dot.
bool fmIsAudioExt(const QString &extension);

// The lower-cased text after the last ".", when that dot is neither the first nor the last character.
QString fmTypeExtOf(const QString &name);

struct FmTypeVisual
{
    QString label;
    QColor color;

    bool operator==(const FmTypeVisual &) const = default;
};
FmTypeVisual fmTypeVisual(const QString &name);

// Where the type block of height s draws its parts.
struct FmTypeBlockGeometry
{
    double width = 0; // 0.86 s
    double height = 0; // s
    double radius = 0; // 0.22 s
    double fold = 0; // the side of the folded corner's square, 0.3 s
    double fontSize = 0; // the label's largest size, 0.3 s
    double sidePadding = 1.5;
    double foldOpacity = 0.42;
};
FmTypeBlockGeometry fmTypeBlockGeometry(double size);
// The label's font size in a block: the largest size whose text width fits, never above the
// geometry's size; naturalWidth is the label's width at that size.
double fmTypeBlockLabelSize(const FmTypeBlockGeometry &g, double naturalWidth);

// A stable split: red-flagged folders first, each group in the given order.
QList<FolderNode> fmSortFolderNodesRedFirst(const QList<FolderNode> &nodes);

// The local midnight that begins the date of t.
QDateTime fmStartOfDay(const QDateTime &t);
// The Friday on or after the date, one week on (Saturday + 13, Sunday + 12), at local midnight.
// Days are calendar days, so a change of the clocks does not shift the result off midnight.
QDateTime fmNextFriday(const QDateTime &date);
// "MM-dd".
QString fmtDueShort(const QDateTime &date);
