/*
 * Turns a list of files into a lazily built table of painted rows. FilesTable puts a painted
 * header above a FileRowsColumn inside one glass card. The column keeps the files, the clock, the
 * layout and the selection, and gives each row a snapshot of them through setData, which works out
 * the texts that paintEvent later draws. Header and rows both take their widths from tableColumns,
 * which keeps them aligned. Clicks travel the other way: a row signals without arguments, and the
 * column adds the row's current file.
 */
#include "pages/file_manager/fm_table.h"

#include "core/logic/cabinet/cabinet_file_filter.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/file_manager/fm_widgets.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace fm {

// Both the header and the rows add these widths up and set the columns against the right edge; the
// name gets the rest. The sum is 386 for the index layout and 302 for the basic one.
// FileTableRow::setData fills its cells by position, so a column added, dropped or moved here
// needs the same change there.
QList<TableColumn> tableColumns(bool indexLayout)
{
    if (indexLayout) {
        return {{QStringLiteral("标签"), {}, 108}, {QStringLiteral("索引信息"), QStringLiteral("待二棒·索引模板"), 150},
            {QStringLiteral("大小"), {}, 56}, {QStringLiteral("添加日期"), {}, 72}};
    }
    return {{QStringLiteral("类型"), {}, 88}, {QStringLiteral("大小"), {}, 60}, {QStringLiteral("添加日期"), {}, 74},
        {QStringLiteral("最后打开"), {}, 80}};
}

// ---- star ----------------------------------------------------------------------------------------

StarButton::StarButton(qint64 id, int size, bool disc, QWidget *parent)
    : QAbstractButton(parent)
    , _size(size)
    , _disc(disc)
{
    setObjectName(QStringLiteral("fm-file-star-") + QString::number(id));
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("星标"));
}

void StarButton::setStarred(bool starred)
{
    // The starting state is unstarred, matching the accessible name set in the constructor, so
    // returning here on an unchanged value leaves name and picture in step.
    if (starred == _starred)
        return;
    _starred = starred;
    setAccessibleName(starred ? QStringLiteral("已星标") : QStringLiteral("星标"));
    update();
}

void StarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    if (_disc) {
        // The shadow is drawn first and reaches lower than the disc painted over it, so only a
        // thin edge shows beneath. Swapping the two would cover the disc with the shadow.
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Qt::black, pal.isDark() ? 0.3 : 0.08));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 1.5, -0.5, 0.5));
        p.setBrush(pal.surface);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.0));
    }
    // On a disc the glyph shrinks to leave a rim: size 30 gives a star of 18.6. Without a disc it
    // fills the whole button.
    const double s = _disc ? _size * 0.62 : _size;
    MaterialIcons::paint(p, _starred ? QStringLiteral("star") : QStringLiteral("star_border"),
        QRectF((width() - s) / 2, (height() - s) / 2, s, s), s, _starred ? argb(kStarAmber) : pal.textTertiary);
}

// ---- a row ---------------------------------------------------------------------------------------

namespace {

constexpr int kStarX = 10;
constexpr int kStarSize = 16;

QFont tabularFont(double size, int weight)
{
    QFont f = appfonts::textFont(size, weight);
    return f;
}

// Paints a pill at x, vertically centred; returns its width.
double paintPill(QPainter &p, double x, double cy, const QString &text, const QColor &fg, const QColor &bg, double size)
{
    // The text gets 6 px of padding on each side, and a radius of 8 on a height of 16 makes the
    // ends half circles. FileTableRow::paintEvent reserves room with the same font and the same 12
    // px, so these numbers must change together.
    const QFont f = tabularFont(size, 700);
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 12;
    const QRectF box(x, cy - 8, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(box, 8, 8);
    p.setFont(f);
    p.setPen(fg);
    p.drawText(box, Qt::AlignCenter, text);
    return w;
}

} // namespace

// The star starts with id 0 and is renamed by setData once the file is known. As a child button it
// takes its own left clicks, so starring a file does not also emit the row's clicked.
FileTableRow::FileTableRow(QWidget *parent)
    : QWidget(parent)
    , _star(new StarButton(0, kStarSize, false, this))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    _star->move(kStarX, (kHeight - kStarSize) / 2);
    connect(_star, &QAbstractButton::clicked, this, &FileTableRow::starClicked);
}

void FileTableRow::setData(const Data &data)
{
    // The _has test lets the first call through even when the data equals a default Data. The
    // comparison includes now, so a new clock value alone still gets past this and refreshes the
    // due badge.
    if (_has && data == _data)
        return;
    // This must be worked out before _data and _has are overwritten below. A change of selection,
    // divider or clock leaves it false and keeps the stored texts.
    const bool fileChanged = !_has || !(data.file == _data.file) || data.indexLayout != _data.indexLayout;
    _data = data;
    _has = true;
    setObjectName(QStringLiteral("fm-file-row-") + QString::number(data.file.id));
    _star->setObjectName(QStringLiteral("fm-file-star-") + QString::number(data.file.id));
    _star->setStarred(data.file.starFlag);
    // The badge depends on the clock as well as the file, so it is recomputed on every pass and
    // not only when the file changes.
    _badge = fmDueBadgeOf(data.file, data.now);
    if (fileChanged) {
        // The disk is read when the row's file changes, never while painting.
        _ext = fileExtOf(data.file.name);
        const std::optional<qint64> size = attachmentSizeBytes(data.file);
        const QString sizeText = size ? formatFileSize(*size) : QStringLiteral("—");
        const QString added = fmtMd(data.file.createdAt);
        const QStringList tags = parseAttachmentTags(data.file.tags);
        // At most two tags become pills and the rest become a count: five tags give two pills and
        // "+3", two tags give no count.
        _tagPills = tags.mid(0, 2);
        _tagMore = tags.size() > 2 ? QStringLiteral("+") + QString::number(tags.size() - 2) : QString();
        if (data.indexLayout) {
            // The first cell is left empty when there are tags, because paintEvent draws the pills
            // in its place; with no tags it holds the dash. The order is that of
            // tableColumns(true).
            _cells = {tags.isEmpty() ? QStringLiteral("—") : QString(), QStringLiteral("—"), sizeText, added};
        } else {
            _cells = {typeCategoryLabel(_ext), sizeText, added,
                data.file.lastOpenAt ? fmtMd(*data.file.lastOpenAt) : QStringLiteral("—")};
        }
    }
    // The spoken name is rebuilt on every pass since the badge may have changed. It includes the
    // tag pills in both layouts, although only the index layout paints them. Empty cells are
    // skipped so they leave no double spaces.
    QStringList spoken {data.file.name};
    if (data.file.redFlag)
        spoken << QStringLiteral("置顶");
    if (_badge)
        spoken << _badge->text;
    spoken << _tagPills;
    if (!_tagMore.isEmpty())
        spoken << _tagMore;
    for (const QString &c : _cells)
        if (!c.isEmpty())
            spoken << c;
    setAccessibleName(spoken.join(QLatin1Char(' ')));
    update();
}

void FileTableRow::resizeEvent(QResizeEvent *)
{
    // Nothing is laid out here: paintEvent derives the positions from the current width, so a
    // resize needs only a repaint.
    update();
}

void FileTableRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    if (_data.selected) {
        p.fillRect(rect(), withOpacity(pal.primary, 0.08));
        p.fillRect(QRect(0, 0, 3, height()), pal.primary);
    }
    if (_data.divider)
        p.fillRect(QRect(0, height() - 1, width(), 1), pal.hairline);

    const QList<TableColumn> cols = tableColumns(_data.indexLayout);
    int fixed = 0;
    for (const TableColumn &c : cols)
        fixed += c.width;
    // The name area ends 10 px before the first fixed column. In an index row 800 wide that is 800
    // - 386 - 10 = 404.
    const double nameRight = width() - fixed - 10;
    const double cy = height() / 2.0;
    // The type block, 24 × 30.
    double x = kStarX + kStarSize + 8;
    const QRectF badge(x, cy - 15, 24, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(FmTokens::typeColorOf(_ext));
    p.drawRoundedRect(badge, 4, 4);
    p.setFont(appfonts::textFont(6, 800, 0.2));
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, typeLabelOf(_ext));
    // The name starts at 66: 10 + 16 + 8 for the star, then 24 + 8 for the type block.
    x += 24 + 8;
    // Pills after the name, measured first so the name gives way to them.
    const QFont pillFont = tabularFont(9, 700);
    const QFontMetricsF pfm(pillFont);
    double pillsW = 0;
    if (_data.file.redFlag)
        pillsW += pfm.horizontalAdvance(QStringLiteral("置顶")) + 12 + 6;
    if (_badge)
        pillsW += pfm.horizontalAdvance(_badge->text) + 12 + 6;
    const QFont nameFont = appfonts::textFont(12.5, nameWeight());
    const QFontMetricsF nfm(nameFont);
    // With x at 66 and nameRight at 404, a row without pills leaves 338 for the name. The floor of
    // 20 keeps the width positive when the row is very narrow.
    const double nameAvail = std::max(20.0, nameRight - x - pillsW);
    const QString name = nfm.elidedText(_data.file.name, Qt::ElideRight, nameAvail);
    p.setFont(nameFont);
    p.setPen(_data.file.redFlag ? pal.danger : pal.textPrimary);
    p.drawText(QRectF(x, 0, nameAvail, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    // Advances by the text actually drawn, after eliding, so the pills follow a short name
    // directly instead of sitting at the end of the reserved space.
    x += nfm.horizontalAdvance(name) + 6;
    if (_data.file.redFlag)
        x += paintPill(p, x, cy, QStringLiteral("置顶"), pal.danger, withOpacity(pal.danger, 0.12), 9) + 6;
    if (_badge) {
        const QColor tone = dueTone(pal, _badge->style);
        paintPill(p, x, cy, _badge->text, tone, withOpacity(tone, 0.12), 9);
    }
    // The fixed cells.
    double cx = width() - fixed;
    const QFont cellFont = tabularFont(11, 500);
    const QFontMetricsF cfm(cellFont);
    for (int i = 0; i < cols.size(); ++i) {
        // Each column gives up its last 10 px as a gap to the next one.
        const double w = cols[i].width - 10;
        // Tags replace the text in the first index column only. A file without tags takes the
        // other branch and shows its dash.
        if (_data.indexLayout && i == 0 && !_tagPills.isEmpty()) {
            double tx = cx;
            for (const QString &t : _tagPills) {
                const QFont tf = appfonts::textFont(9.5, 700);
                // A pill is cut to the room left in the column, and one with 12 px or less is not
                // drawn. The tag column offers 98 px: after a first pill of 60 the second may take
                // 34, while after one of 90 only 4 remain and the loop ends.
                const double tw = std::min(QFontMetricsF(tf).horizontalAdvance(t) + 10, cx + w - tx);
                if (tw <= 12)
                    break;
                const QRectF box(tx, cy - 8, tw, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(pal.primary, 0.10));
                p.drawRoundedRect(box, 8, 8);
                p.setFont(tf);
                p.setPen(pal.primary);
                p.drawText(box.adjusted(5, 0, -5, 0), Qt::AlignCenter,
                    QFontMetricsF(tf).elidedText(t, Qt::ElideRight, box.width() - 10));
                tx += tw + 4;
            }
            if (!_tagMore.isEmpty() && tx < cx + w) {
                p.setFont(cellFont);
                p.setPen(pal.textTertiary);
                p.drawText(QRectF(tx, 0, cx + w - tx, height()), Qt::AlignVCenter | Qt::AlignLeft, _tagMore);
            }
        } else {
            p.setFont(cellFont);
            p.setPen(pal.textTertiary);
            // value() returns an empty string for a missing index, so a row painted before its
            // first setData draws blank cells instead of reading out of range.
            p.drawText(QRectF(cx, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft,
                cfm.elidedText(_cells.value(i), Qt::ElideRight, w));
        }
        cx += cols[i].width;
    }
}

void FileTableRow::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes this row the receiver of the matching release; QWidget's default
    // would pass the press on to the parent.
    event->accept();
}

void FileTableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click counts on release and only inside the row, so dragging off before letting go cancels
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void FileTableRow::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT contextRequested(event->globalPos());
    event->accept();
}

// ---- the rows ------------------------------------------------------------------------------------

FileRowsColumn::FileRowsColumn(QWidget *parent)
    : LazyColumn(parent)
{
}

void FileRowsColumn::setRows(
    const QList<Attachment> &files, const QDateTime &now, bool indexLayout, std::optional<qint64> selected)
{
    // The fields are stored before setEntries, because the base class builds and refreshes rows
    // through dataAt, which reads them.
    _files = files;
    _now = now;
    _index = indexLayout;
    _selected = selected;
    // Entries are keyed by file id, so a row can be matched to its file after a reorder, and all
    // have the same fixed height.
    QList<Entry> entries;
    entries.reserve(files.size());
    for (const Attachment &f : files)
        entries.append({Key(f.id), FileTableRow::kHeight});
    setEntries(std::move(entries));
}

FileTableRow::Data FileRowsColumn::dataAt(int index) const
{
    // The index must lie within _files. The last row gets no divider: with three files, rows 0 and
    // 1 have one. An empty _selected compares unequal to every id, so no row is then highlighted.
    FileTableRow::Data d;
    d.file = _files.at(index);
    d.now = _now;
    d.indexLayout = _index;
    d.divider = index + 1 < _files.size();
    d.selected = _selected == d.file.id;
    return d;
}

QWidget *FileRowsColumn::createEntry(int index)
{
    auto *row = new FileTableRow(this);
    row->setData(dataAt(index));
    // The row's file is read at the signal, so a row that was refreshed reports its current file.
    connect(row, &FileTableRow::clicked, this, [this, row] { Q_EMIT rowClicked(row->data().file); });
    connect(row, &FileTableRow::starClicked, this, [this, row] { Q_EMIT starClicked(row->data().file); });
    connect(row, &FileTableRow::contextRequested, this,
        [this, row](QPoint g) { Q_EMIT rowContext(row->data().file, g); });
    return row;
}

void FileRowsColumn::updateEntry(QWidget *widget, int index)
{
    // The cast holds because createEntry builds nothing but FileTableRow.
    static_cast<FileTableRow *>(widget)->setData(dataAt(index));
}

// ---- the table -----------------------------------------------------------------------------------

namespace {

// Paints the column titles as one widget, measuring from the right edge with the same widths as
// the rows so titles stand over their cells.
class TableHeader : public QWidget
{
public:
    TableHeader(bool indexLayout, QWidget *parent)
        : QWidget(parent)
        , _index(indexLayout)
    {
        setObjectName(QStringLiteral("fm-table-header-") + (indexLayout ? QStringLiteral("index") : QStringLiteral("basic")));
        setFixedHeight(32);
        QStringList labels {QStringLiteral("名称")};
        for (const TableColumn &c : tableColumns(indexLayout))
            labels << c.label + (c.note.isEmpty() ? QString() : QLatin1Char(' ') + c.note);
        setAccessibleName(labels.join(QLatin1Char(' ')));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &pal = PaletteContextExt::palette(this);
        QPainterPath path;
        const QRectF r(rect());
        // The outline rounds only the top corners; the bottom stays square where the first row
        // joins it.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + 10);
        path.quadTo(r.left(), r.top(), r.left() + 10, r.top());
        path.lineTo(r.right() - 10, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + 10);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, withOpacity(pal.surface, 0.6));
        const QList<TableColumn> cols = tableColumns(_index);
        int fixed = 0;
        for (const TableColumn &c : cols)
            fixed += c.width;
        const QFont lf = appfonts::textFont(11, 600);
        const QFont nf = appfonts::textFont(9.5, 400);
        // The label is served first and the note gets what is left after a 4 px gap. In a column
        // with 140 px of room, a label of 44 leaves 92 for the note; with 8 or less the note is
        // dropped.
        auto cell = [&](double x, double w, const QString &label, const QString &note) {
            const QFontMetricsF lfm(lf);
            const QString l = lfm.elidedText(label, Qt::ElideRight, w);
            p.setFont(lf);
            p.setPen(pal.textSecondary);
            p.drawText(QRectF(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, l);
            if (!note.isEmpty()) {
                const double used = lfm.horizontalAdvance(l) + 4;
                const double left = w - used;
                if (left > 8) {
                    p.setFont(nf);
                    p.setPen(pal.textTertiary);
                    p.drawText(QRectF(x + used, 0, left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetricsF(nf).elidedText(note, Qt::ElideRight, left));
                }
            }
        };
        // Starts at 10 and ends 10 px before the fixed columns, the same right limit as the name
        // in a row.
        cell(10, width() - fixed - 20, QStringLiteral("名称"), {});
        double x = width() - fixed;
        for (const TableColumn &c : cols) {
            cell(x, c.width - 10, c.label, c.note);
            x += c.width;
        }
    }

private:
    bool _index;
};

} // namespace

// The header keeps the layout given here for the table's whole life, while the rows take theirs
// from each setRows call. Callers must pass the same value to both, or titles and cells no longer
// match.
FilesTable::FilesTable(bool indexLayout, QWidget *parent)
    : QWidget(parent)
    , _index(indexLayout)
{
    setObjectName(indexLayout ? QStringLiteral("fm-table-index") : QStringLiteral("fm-table-basic"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g2, 10, QMargins(0, 0, 0, 0), false);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new TableHeader(indexLayout, inner));
    _rows = new FileRowsColumn(inner);
    col->addWidget(_rows);
    card->setChild(inner);
    outer->addWidget(card);
}

} // namespace fm
