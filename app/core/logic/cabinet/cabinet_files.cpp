/*
 * Sorts, filters and describes the files of the cabinet and works out folder paths. The smart
 * order takes the first number in a name, in ASCII or Chinese numerals, and falls back to
 * comparing text. Other helpers turn extensions, sizes and due dates into labels, working on the
 * values passed in; attachmentSizeBytes may also look at the disk. Calendar calculations use local
 * dates, and the current time is passed in by the caller.
 */
#include "core/logic/cabinet/cabinet_files.h"

#include "core/logic/cabinet/cabinet_tree.h"
#include "core/files/file_size_probe_io.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// The position in the string is the digit's value, and -1 means no digit. 十 is left out because it
// multiplies instead of standing for one digit.
int cnDigit(QChar c)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    return int(digits.indexOf(c));
}

bool isCnNumeral(QChar c)
{
    return cnDigit(c) >= 0 || c == u'十';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// value × 10 + digit, or none past 64 bits.
std::optional<qint64> shiftIn(qint64 value, int digit)
{
    // Tested before multiplying, since signed overflow is undefined. For 922337203685477580 the
    // digit 7 still fits and gives the largest 64-bit value, while 8 is rejected.
    if (value > (kMax - digit) / 10)
        return std::nullopt;
    return value * 10 + digit;
}

int compareCodeUnits(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

int sign(qint64 v)
{
    // Shrinks a 64-bit difference to -1, 0 or 1, because converting it directly to int could
    // change its sign.
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

QDateTime localMidnight(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::LocalTime);
}

} // namespace

// Reads a run of Chinese numerals. Without 十 the digits are positional, so 一二三 is 123. With it,
// the part before counts tens and the part after is added: 二十三 is 2 × 10 + 3 = 23. An empty run, a
// foreign character or an overflow gives nothing.
std::optional<qint64> parseCnRun(QStringView run)
{
    const qsizetype ten = run.indexOf(u'十');
    if (ten < 0) {
        if (run.isEmpty())
            return std::nullopt;
        qint64 value = 0;
        for (QChar c : run) {
            const int d = cnDigit(c);
            if (d < 0)
                return std::nullopt;
            const std::optional<qint64> next = shiftIn(value, d);
            if (!next)
                return std::nullopt;
            value = *next;
        }
        return value;
    }
    const QStringView head = run.left(ten);
    const QStringView tail = run.mid(ten + 1);
    // With nothing before 十 there is one ten, so 十五 is 15.
    qint64 tens = 1;
    if (head.size() == 1) {
        const int d = cnDigit(head.front());
        if (d < 0)
            return std::nullopt;
        tens = d;
    } else if (head.size() > 1) {
        // More than one digit before 十, as in 一二十, is not accepted as a number.
        return std::nullopt;
    }
    qint64 value = tens * 10;
    if (!tail.isEmpty()) {
        // The rest is read by the same rules, so it may hold several digits or another 十: 十十 gives
        // 10 + 10 = 20. The second test keeps the sum within 64 bits.
        const std::optional<qint64> rest = parseCnRun(tail);
        if (!rest || *rest > kMax - value)
            return std::nullopt;
        value += *rest;
    }
    return value;
}

// The number need not open the name: "第十二章 3" gives 12, because the scan goes from left to right
// and stops at the first number it can read.
std::optional<qint64> firstLeadingNumber(QStringView name)
{
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i < n) {
        const QChar c = name[i];
        if (isAsciiDigit(c)) {
            qint64 value = 0;
            bool fits = true;
            for (; i < n && isAsciiDigit(name[i]); ++i) {
                if (!fits)
                    continue;
                const std::optional<qint64> next = shiftIn(value, name[i].unicode() - u'0');
                if (next)
                    value = *next;
                else
                    fits = false;
            }
            // ASCII digits too large for 64 bits end the search with no number, even if a smaller
            // one follows.
            return fits ? std::optional<qint64>(value) : std::nullopt;
        }
        if (isCnNumeral(c)) {
            const qsizetype start = i;
            while (i < n && isCnNumeral(name[i]))
                ++i;
            // A run that cannot be read is passed over and the scan goes on behind it, so "一二十 7"
            // gives 7.
            if (const std::optional<qint64> v = parseCnRun(name.mid(start, i - start)))
                return v;
            continue;
        }
        ++i;
    }
    return std::nullopt;
}

namespace {

// Different numbers decide by value, so 第2章 comes before 第十章. A name with a number comes before
// one without. Equal numbers, or none on either side, leave the decision to the text.
int smartCompareWith(const QString &a, std::optional<qint64> na, const QString &b, std::optional<qint64> nb)
{
    if (na && nb && *na != *nb)
        return *na < *nb ? -1 : 1;
    if (na.has_value() != nb.has_value())
        return na ? -1 : 1;
    return compareCodeUnits(a, b);
}

} // namespace

int smartNameCompare(const QString &a, const QString &b)
{
    return smartCompareWith(a, firstLeadingNumber(a), b, firstLeadingNumber(b));
}

QList<Attachment> sortCabinetFiles(const QList<Attachment> &files, FmSortMode mode)
{
    // Each name's number is read once, not at every comparison: a folder of thousands of files is
    // sorted on every keystroke of the search field.
    struct Keyed
    {
        qsizetype index;
        std::optional<qint64> number;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The other modes do not look at the number, so the names are not scanned for them.
        // Sorting these small records also avoids moving whole attachments around.
        keyed.push_back(
            {i, mode == FmSortMode::smart ? firstLeadingNumber(files[i].name) : std::optional<qint64>()});
    }
    const auto less = [&](const Keyed &ka, const Keyed &kb) {
        const Attachment &a = files[ka.index];
        const Attachment &b = files[kb.index];
        // Red-flagged files come first in each mode, before the chosen order is considered.
        if (a.redFlag != b.redFlag)
            return a.redFlag;
        int c = 0;
        switch (mode) {
        case FmSortMode::name:
            c = compareCodeUnits(a.name, b.name);
            break;
        case FmSortMode::date:
            // Negated so that the newest file comes first.
            c = -sign(a.createdAt.toMSecsSinceEpoch() - b.createdAt.toMSecsSinceEpoch());
            break;
        case FmSortMode::smart:
            c = smartCompareWith(a.name, ka.number, b.name, kb.number);
            break;
        }
        if (c != 0)
            return c < 0;
        // std::sort does not keep the order of equal elements, so the id settles ties and repeated
        // sorts give the same list.
        return a.id < b.id;
    };
    std::sort(keyed.begin(), keyed.end(), less);
    QList<Attachment> out;
    out.reserve(files.size());
    for (const Keyed &k : keyed)
        out.append(files[k.index]);
    return out;
}

QList<Attachment> filterFilesByName(const QList<Attachment> &files, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return files;
    QList<Attachment> out;
    for (const Attachment &f : files) {
        if (f.name.toLower().contains(q))
            out.append(f);
    }
    return out;
}

QString fileExtOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start counts here, so ".m4a" gives "m4a", whereas recordingExtOf gives
    // nothing for it.
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

std::optional<FmDueBadge> fmDueBadgeOf(const Attachment &file, const QDateTime &now)
{
    if (!file.dueDate)
        return std::nullopt;
    // The flags are tested before the date: a finished file shows as done even when it is overdue,
    // and done wins over ignored.
    if (file.doneFlag)
        return FmDueBadge {FmDueBadgeStyle::done, QStringLiteral("已办结")};
    if (file.ignoreFlag)
        return FmDueBadge {FmDueBadgeStyle::ignored, QStringLiteral("已忽略")};
    // Calendar days, not 86,400-second steps, so a DST change elsewhere cannot shift the count.
    const qint64 d = now.toLocalTime().date().daysTo(file.dueDate->toLocalTime().date());
    // A file due yesterday has d = -1 and shows 1 day overdue. One due today shows 0 days left,
    // and from 4 days on there is no badge.
    if (d < 0)
        return FmDueBadge {FmDueBadgeStyle::overdue, QStringLiteral("已超期 %1 天").arg(-d)};
    if (d <= 3)
        return FmDueBadge {FmDueBadgeStyle::soon, QStringLiteral("剩 %1 天").arg(d)};
    return std::nullopt;
}

QString formatFileSize(qint64 n)
{
    if (n < 0)
        return QStringLiteral("—");
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    const double k = double(n) / 1024.0;
    // Units are steps of 1024, with one decimal below 10 KB: 1536 bytes give "1.5 KB" and 10240
    // give "10 KB".
    if (k < 1024)
        return QString::number(k, 'f', k < 10 ? 1 : 0) + QStringLiteral(" KB");
    const double m = k / 1024.0;
    if (m < 1024)
        return QString::number(m, 'f', 1) + QStringLiteral(" MB");
    return QString::number(m / 1024.0, 'f', 2) + QStringLiteral(" GB");
}

// Expects the form fileExtOf returns, lower case without a dot; "PDF" would miss its case and come
// back unchanged.
QString typeCategoryLabel(const QString &ext)
{
    if (ext == u"docx" || ext == u"doc")
        return QStringLiteral("Word 文档");
    if (ext == u"pdf")
        return QStringLiteral("PDF 文档");
    if (ext == u"xlsx" || ext == u"xls" || ext == u"csv")
        return QStringLiteral("Excel 表格");
    if (ext == u"pptx" || ext == u"ppt")
        return QStringLiteral("PPT 演示");
    static const QSet<QString> images {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("bmp")};
    if (images.contains(ext))
        return QStringLiteral("图片");
    if (ext == u"txt" || ext == u"md")
        return QStringLiteral("文本");
    if (ext.isEmpty())
        return QStringLiteral("文件");
    return ext.toUpper();
}

QString typeLabelOf(const QString &ext)
{
    if (ext == u"docx" || ext == u"doc")
        return QStringLiteral("DOCX");
    if (ext == u"pdf")
        return QStringLiteral("PDF");
    if (ext == u"xlsx" || ext == u"xls")
        return QStringLiteral("XLSX");
    if (ext == u"pptx" || ext == u"ppt")
        return QStringLiteral("PPTX");
    if (ext == u"jpg" || ext == u"jpeg")
        return QStringLiteral("JPG");
    if (ext == u"png")
        return QStringLiteral("PNG");
    if (ext == u"txt")
        return QStringLiteral("TXT");
    if (ext.isEmpty())
        return QStringLiteral("FILE");
    // Unlisted extensions are cut to four characters, so "markdown" becomes "MARK". This also
    // covers "csv", which typeCategoryLabel groups with the spreadsheets.
    return ext.left(4).toUpper();
}

// Computes the size from the text's length without decoding it, taking the part after the comma as
// Base64. Four characters carry three bytes, less the padding: "QUI=" gives (4 - 1) * 3 / 4 = 2 in
// whole numbers.
std::optional<qint64> dataUrlBytes(const QString &url)
{
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QStringView p = QStringView(url).mid(comma + 1);
    const qint64 pad = p.endsWith(u"==") ? 2 : (p.endsWith(u'=') ? 1 : 0);
    return std::max<qint64>(0, (qint64(p.size()) - pad) * 3 / 4);
}

std::optional<qint64> attachmentSizeBytes(const Attachment &file)
{
    if (file.path.isEmpty())
        return std::nullopt;
    // Content held inline in the path is measured from its text; other paths are looked up on
    // disk.
    if (file.path.startsWith(QStringLiteral("data:")))
        return dataUrlBytes(file.path);
    return probeLocalFileSize(file.path);
}

QList<QuickDueOption> quickDueOptions(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    return {
        {QStringLiteral("明天"), localMidnight(today.addDays(1))},
        {QStringLiteral("3 天后"), localMidnight(today.addDays(3))},
        {QStringLiteral("下周五"), nextFriday(now)},
    };
}

QDateTime nextFriday(const QDateTime &t)
{
    const QDate d = t.toLocalTime().date();
    const int w = d.dayOfWeek();
    // The remainder of a negative number is negative in C++, hence the inner + 7. The outer one
    // skips the nearest Friday, so the result lies 7 to 13 days ahead: 11 from a Monday, 7 from a
    // Friday.
    const int add = ((5 - w) % 7 + 7) % 7 + 7;
    return localMidnight(d.addDays(add));
}

// Climbs from the folder to its topmost ancestor and prepends on the way, so the chain starts at
// the top and ends with the folder. An unknown id gives an empty chain, and an unknown parent ends
// the chain with what was found.
QList<Folder> pathChainOf(const QString &folderId, const QHash<QString, Folder> &folders)
{
    QList<Folder> chain;
    QSet<QString> seen;
    auto it = folders.constFind(folderId);
    while (it != folders.constEnd()) {
        // Parent links that form a loop would otherwise keep this walk going forever.
        if (seen.contains(it->id))
            break;
        seen.insert(it->id);
        chain.prepend(*it);
        if (!it->parentId || it->parentId->isEmpty())
            break;
        it = folders.constFind(*it->parentId);
    }
    return chain;
}

// Clears the parent of the cabinet root, so that a path built from the result stops there. The
// list is taken by value and the caller's copy stays as it was.
QList<Folder> foldersRootOnTop(QList<Folder> folders)
{
    for (Folder &f : folders) {
        if (isCabinetRoot(f.id))
            f.parentId.reset();
    }
    return folders;
}
