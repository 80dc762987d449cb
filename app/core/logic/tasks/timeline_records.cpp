/*
 * Lets a meta line be read as one list of fragments although its remark is stored apart, and
 * compares lines and checklists by what they show. Indexing and iteration go through at(), which
 * makes the remark's fragment on demand; equality walks views of the stored texts when the stored
 * parts differ. A checklist is one immutable shared block, or none.
 */
#include "core/logic/tasks/timeline_records.h"

#include <algorithm>
#include <vector>

namespace {

// One fragment's text as its two pieces, and how it is drawn.
struct Piece
{
    QStringView before;
    QStringView text;
    const SubPart *style;
};

std::vector<Piece> piecesOf(const MetaLine &line)
{
    // The pieces only view the line's own strings and styles, so the line must stay alive and
    // unchanged while they are in use.
    std::vector<Piece> pieces;
    pieces.reserve(std::size_t(line.size()));
    line.forEachText([&](QStringView before, const QString &text, const SubPart &style) {
        pieces.push_back(Piece {before, text, &style});
    });
    return pieces;
}

QChar charAt(const Piece &p, qsizetype i)
{
    return i < p.before.size() ? p.before[i] : p.text[i - p.before.size()];
}

// The two pieces of each, joined, are the same text.
bool sameText(const Piece &a, const Piece &b)
{
    const qsizetype size = a.before.size() + a.text.size();
    if (size != b.before.size() + b.text.size())
        return false;
    // Where the split differs, the characters are compared one by one: " · " and "x" equal an
    // empty piece and " · x". The equal totals keep charAt inside both texts.
    if (a.before == b.before)
        return a.text == b.text;
    for (qsizetype i = 0; i < size; ++i) {
        if (charAt(a, i) != charAt(b, i))
            return false;
    }
    return true;
}

} // namespace

// The upper bound is taken from _parts because shared is already moved from; this relies on _parts
// being declared before _remarkAt.
MetaLine::MetaLine(QList<SubPart> shared, QString remark, qsizetype remarkAt)
    : _parts(std::move(shared))
    , _remark(std::move(remark))
    , _remarkAt(std::clamp<qsizetype>(remarkAt, 0, _parts.size()))
{
}

// With three stored parts and _remarkAt 2, at(2) makes the remark and at(3) returns _parts[2]. The
// index must lie within size().
SubPart MetaLine::at(qsizetype i) const
{
    if (_remark.isEmpty() || i < _remarkAt)
        return _parts.at(i);
    if (i == _remarkAt) {
        QString text;
        text.reserve(separator().size() + _remark.size());
        text.append(separator());
        text.append(_remark);
        return SubPart(std::move(text), false, std::nullopt);
    }
    return _parts.at(i - 1);
}

void MetaLine::append(SubPart part)
{
    // _remarkAt stays as it is, so even a remark that stood last now comes before the new part.
    _parts.append(std::move(part));
}

QList<SubPart> MetaLine::toList() const
{
    QList<SubPart> out;
    out.reserve(size());
    for (const SubPart &part : *this)
        out.append(part);
    return out;
}

const SubPart &MetaLine::remarkStyle()
{
    static const SubPart style(QString(), false, std::nullopt);
    return style;
}

bool MetaLine::operator==(const MetaLine &other) const
{
    const bool sameRemark
        = _remark.isEmpty() ? other._remark.isEmpty() : _remarkAt == other._remarkAt && _remark == other._remark;
    if (sameRemark && _parts == other._parts)
        return true;
    // Lines stored differently may still show the same, such as a remark against a plain fragment
    // that already holds the separator. Equal sizes keep theirs[i] in range.
    if (size() != other.size())
        return false;
    const std::vector<Piece> mine = piecesOf(*this);
    const std::vector<Piece> theirs = piecesOf(other);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const Piece &a = mine[i];
        const Piece &b = theirs[i];
        if (a.style->emphasis != b.style->emphasis || a.style->color != b.style->color || !sameText(a, b))
            return false;
    }
    return true;
}

RowChecklist::RowChecklist(QString summary, QString text, bool complete)
    : _texts(std::make_shared<const Texts>(Texts {std::move(summary), std::move(text), complete}))
{
}

const QString &RowChecklist::summary() const
{
    static const QString none;
    return _texts ? _texts->summary : none;
}

const QString &RowChecklist::text() const
{
    static const QString none;
    return _texts ? _texts->text : none;
}

bool RowChecklist::operator==(const RowChecklist &other) const
{
    if (_texts == other._texts)
        return true;
    // A checklist built from empty texts still differs from no checklist.
    if (!_texts || !other._texts)
        return false;
    return _texts->complete == other._texts->complete && _texts->summary == other._texts->summary
        && _texts->text == other._texts->text;
}
