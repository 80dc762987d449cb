// The rules of the two file managers over cabinet files: the sort and view modes with their labels,
// the order of a file list (red-flagged first, then by mode, with a "smart" order that reads numbers
// written in digits or in Chinese numerals), the name filter, extensions, the desktop due badge, size
// texts, type labels, the size of a stored file, the quick due choices and the path of a folder.
//
// Nothing here touches the database or the screen; only attachmentSizeBytes looks at the disk.
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"
#include "core/models/enum_names.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Which side of the Records tab is shown.
enum class RecordsMode { tasks, files };

template<> struct EnumInfo<RecordsMode>
{
    static constexpr std::u16string_view typeName = u"RecordsMode";
    static constexpr std::array<EnumEntry, 2> entries {{
        {u"tasks", u"任务"},
        {u"files", u"文件"},
    }};
};

enum class FmSortMode { name, date, smart };

template<> struct EnumInfo<FmSortMode>
{
    static constexpr std::u16string_view typeName = u"FmSortMode";
    static constexpr std::array<EnumEntry, 3> entries {{
        {u"name", u"名称"},
        {u"date", u"日期"},
        {u"smart", u"智能排序"},
    }};
};

enum class FmViewMode { thumb, basic, indexed };

template<> struct EnumInfo<FmViewMode>
{
    static constexpr std::u16string_view typeName = u"FmViewMode";
    static constexpr std::array<EnumEntry, 3> entries {{
        {u"thumb", u"缩略图"},
        {u"basic", u"基本信息"},
        {u"indexed", u"索引信息"},
    }};
};

enum class FmDueBadgeStyle { overdue, soon, done, ignored };

template<> struct EnumInfo<FmDueBadgeStyle>
{
    static constexpr std::u16string_view typeName = u"FmDueBadgeStyle";
    static constexpr std::array<EnumEntry, 4> entries {{
        {u"overdue", u""},
        {u"soon", u""},
        {u"done", u""},
        {u"ignored", u""},
    }};
};

// The desktop due badge. The compact file manager words its own badge differently.
struct FmDueBadge
{
    FmDueBadgeStyle style = FmDueBadgeStyle::soon;
    QString text;

    bool operator==(const FmDueBadge &) const = default;
};

struct QuickDueOption
{
    QString label;
    QDateTime date; // local midnight

    bool operator==(const QuickDueOption &) const = default;
};

// A new list: red-flagged files first, then by the mode (name by UTF-16 code units, date newest
// first, smart by smartNameCompare), then the smaller id. The order is total.
QList<Attachment> sortCabinetFiles(const QList<Attachment> &files, FmSortMode mode);
// Negative, zero or positive: names with a number before names without, smaller numbers first,
// otherwise by code units.
int smartNameCompare(const QString &a, const QString &b);
// The first number in the name, in ASCII digits or Chinese numerals; none when there is none or the
// first run of ASCII digits does not fit 64 bits.
std::optional<qint64> firstLeadingNumber(QStringView name);
// The value of a run of 零…九 and 十: digit by digit without 十, tens and units with it. None for a
// head of two or more numerals before 十, a character that is no numeral, or a value beyond 64 bits.
std::optional<qint64> parseCnRun(QStringView run);

// The files whose lower-cased name holds the trimmed, lower-cased query, in their order; a blank
// query gives the list itself.
QList<Attachment> filterFilesByName(const QList<Attachment> &files, const QString &query);

// The lower-cased text after the last "."; "" without a "." or when the name ends with one.
QString fileExtOf(const QString &name);

// None without a due date; done and ignored marks; otherwise overdue by whole calendar days, soon
// for today and the next three days, none further ahead.
std::optional<FmDueBadge> fmDueBadgeOf(const Attachment &file, const QDateTime &now);

// "—" below 0, then B, KB, MB and GB as the file manager writes them.
QString formatFileSize(qint64 bytes);
// "Word 文档", "PDF 文档" … for a lower-case extension; unknown ones in upper case, "" gives "文件".
QString typeCategoryLabel(const QString &ext);
// The short label of a type block: "DOCX", "PDF" …, compared exactly (case included).
QString typeLabelOf(const QString &ext);

// The size of the stored bytes: a data URL by its text, a local file from the disk; none when the
// path is empty or the file cannot be read.
std::optional<qint64> attachmentSizeBytes(const Attachment &file);
// The decoded size of a data URL's base64 payload; none without a ",".
std::optional<qint64> dataUrlBytes(const QString &url);

// 明天, 3 天后, 下周五, each at local midnight; days are calendar days.
QList<QuickDueOption> quickDueOptions(const QDateTime &now);
// The Friday of next week at local midnight (7 to 13 days ahead).
QDateTime nextFriday(const QDateTime &t);

// The folders from the top-most ancestor down to the folder itself; empty when the id is not in the
// map. A loop of parent links ends the walk at the first folder met twice.
QList<Folder> pathChainOf(const QString &folderId, const QHash<QString, Folder> &folders);

// The folder rows as the screens use them: a parent link stored on the root row is dropped, so the
// root stays on top of the tree whatever a synchronised or restored row says.
QList<Folder> foldersRootOnTop(QList<Folder> folders);
