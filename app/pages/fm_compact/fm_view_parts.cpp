/*
 * Builds the widgets of the phone file manager's view and reports taps through callbacks, leaving
 * it to the caller to act on them. The free functions build a finished tree from the values passed
 * in, so showing new values means calling them again. The classes are built once and refreshed in
 * place through setters. File rows go through FmFileList: setRows stores the data and hands keyed
 * entries to LazyColumn, whose createEntry and updateEntry overrides then fill an FmFileRow by
 * index. Object names carry the id of the file, folder or item shown, so a reused row has to be
 * renamed along with its content.
 */
#include "pages/fm_compact/fm_view_parts.h"

#include "core/logic/attachments/recording_names.h"
#include "core/utils/date_util.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/fm_compact/fm_compact_rules.h"

#include "platform/ui/gestures.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The star's colour on the file rows and in the head of the starred strip. It goes through
// fixedColor instead of a palette role, so it does not follow the palette.
constexpr QRgb kAmber = 0xFFF59E0B;

// A sideways strip of a fixed height whose content scrolls horizontally; no bars.
QScrollArea *sidewaysStrip(const QString &key, QWidget *content, int height)
{
    // The content must already hold all its children when it comes here. The area does not resize
    // its widget, so the width measured below is the width that scrolls, and anything added later
    // would not widen it.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    // The order matters: adjustSize takes the width from the layout's size hint, then the fixed
    // height replaces the height it found. With content and area equally high, nothing is left to
    // scroll vertically.
    content->adjustSize();
    content->setFixedHeight(height);
    // From here the scroll area owns the content, so callers keep and delete only the strip.
    scroll->setWidget(content);
    scroll->setFixedHeight(height);
    return scroll;
}

// A text whose accessible name is the text itself. The object name is set only when a key is
// given, so unkeyed lines cannot be looked up by name.
AppText *line(const QString &text, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(colour));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// A small pill tinted with a colour: the tone at 12 % behind an optional icon and the label.
FmTapArea *tintedPill(const QString &key, const QString &icon, const QString &label, PaletteColor tone)
{
    auto *pill = new FmTapArea;
    pill->setObjectName(key);
    pill->setAccessibleName(label);
    // The radius is half the fixed height of 22, which gives round ends. Change the two together.
    pill->setBackground(tone, 0.12, 11);
    pill->setFixedHeight(22);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(3);
    // An empty icon name adds no widget at all, so the label starts right at the left margin; the
    // count pills of the due card use this.
    if (!icon.isEmpty()) {
        auto *i = new AppIcon(icon, 12, tone);
        i->setFixedSize(12, 12);
        row->addWidget(i);
    }
    row->addWidget(line(label, {11, 700}, tone));
    return pill;
}

// A name on at most two lines, broken anywhere, the second cut with an ellipsis.
class FmTwoLineName : public QWidget
{
public:
    // The text is fixed for the widget's life, so the accessible name and the height are set once
    // here.
    explicit FmTwoLineName(QString text)
        : _text(std::move(text))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(_text);
        const QFontMetricsF fm(font11());
        // Room for two lines is reserved even when the name needs one, so names take equal height
        // on all cards. Rounding up keeps the last pixel row: a line spacing of 14.3 gives 28.6,
        // hence 29.
        setFixedHeight(int(std::ceil(fm.lineSpacing() * 2)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont f = font11();
        p.setFont(f);
        p.setPen(PaletteContextExt::palette(this).textPrimary);
        const QFontMetricsF fm(f);
        // The layout only measures where the first line ends and is never drawn itself. Both lines
        // are painted with drawText, so the font here must be the one set on the painter.
        QTextLayout layout(_text, f);
        QTextOption option;
        // Breaks at a word boundary where one fits and inside a word otherwise, so a long file
        // name without spaces still fills the first line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (!first.isValid())
            return;
        // The width must be set before the length is read, since it decides how many characters
        // the line takes.
        first.setLineWidth(width());
        // Index of the first character that did not fit. If 9 of 20 characters fit, rest is 9:
        // line one is the first 9, and line two is the other 11, elided to the width. If
        // everything fits, line two is empty and is not drawn.
        const int rest = first.textStart() + first.textLength();
        layout.endLayout();
        const QString line1 = _text.left(rest);
        const QString line2 = fm.elidedText(_text.mid(rest), Qt::ElideRight, width());
        // drawText places the baseline, not the top edge, at the given point, so the ascent is
        // added to both lines.
        p.drawText(QPointF(0, fm.ascent()), line1);
        if (!line2.isEmpty())
            p.drawText(QPointF(0, fm.lineSpacing() + fm.ascent()), line2);
    }

private:
    static QFont font11() { return TextStyleSpec {11.5, 600}.font(); }
    QString _text;
};

QString idKey(qint64 id)
{
    return QString::number(id);
}

} // namespace

QString fmSortModeLabel(FmSortMode mode)
{
    return enumLabel(mode);
}

FmTapArea *fmPrimaryPill(const QString &key, const QString &icon, const QString &label, int height)
{
    auto *pill = new FmTapArea;
    pill->setObjectName(key);
    pill->setAccessibleName(label);
    // Half the height as radius gives round ends at whatever height is asked for: 34 gives 17, 26
    // gives 13. Dividing by 2.0 keeps the half pixel of an odd height.
    pill->setBackground(paletteRole(&AppPalette::primary), 1.0, height / 2.0);
    pill->setFixedHeight(height);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 0, 14, 0);
    row->setSpacing(4);
    auto *i = new AppIcon(icon, 15, fixedColor(0xFFFFFFFF));
    i->setFixedSize(15, 15);
    row->addWidget(i);
    row->addWidget(line(label, {12.5, 700}, fixedColor(0xFFFFFFFF)));
    // Keeps the pill at its content's width when a row has space to spare; the stretching
    // neighbour takes that space instead.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// ---- FmFileRow ----------------------------------------------------------------------------------

FmFileRow::FmFileRow(QWidget *parent)
    : GlassContainer(GlassLevel::g2, 13, QMargins(10, 8, 10, 8), false, parent)
    , _area(new QWidget)
    , _block(new FmTypeBlock(QString(), 26))
    , _starBadge(nullptr)
    , _name(new AppText(QString(), {13, 600}, paletteRole(&AppPalette::textPrimary)))
    , _sub(new AppText(QString(), {10.5, 400}, paletteRole(&AppPalette::textTertiary)))
    , _due(new FmDueBadgeChip({}))
    , _localOnly(
          tintedPill(QString(), QStringLiteral("mic"), QStringLiteral("仅本地"), paletteRole(&AppPalette::success)))
    , _longPress(new ui::LongPressRecognizer(this))
{
    // Must agree with the height FmFileList::setRows reports for an entry, which is this height
    // plus the gap.
    setFixedHeight(FmFileList::kRowHeight);
    auto *row = new QHBoxLayout(_area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // A 30 by 30 box without a layout, so that the star badge can overlap the type block. Both are
    // placed by hand.
    auto *blockBox = new QWidget;
    blockBox->setFixedSize(30, 30);
    _block->setParent(blockBox);
    _block->move(0, 3);
    // A disc in the surface colour, painted under the star so that it stands out from the type
    // block behind it.
    class StarBadge : public QWidget
    {
    public:
        void paintEvent(QPaintEvent *) override
        {
            const AppPalette &p = PaletteContextExt::palette(this);
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.surface);
            painter.drawEllipse(QRectF(rect()));
        }
    };
    _starBadge = new StarBadge;
    // Parented after the block, so it is stacked on top of it. At x 16 and 13 wide it ends at 29,
    // inside the box of 30.
    _starBadge->setParent(blockBox);
    _starBadge->setGeometry(16, 0, 13, 13);
    _starBadge->setAccessibleName(QStringLiteral("常用"));
    auto *star = new AppIcon(QStringLiteral("star"), 10, fixedColor(kAmber), _starBadge);
    star->setGeometry(1, 1, 11, 11);
    row->addWidget(blockBox);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_name);
    texts->addWidget(_sub);
    row->addLayout(texts, 1);
    row->addWidget(_due);
    row->addWidget(_localOnly);
    // The card itself takes the presses (its key is the row's), the content only draws.
    _area->setAttribute(Qt::WA_TransparentForMouseEvents);
    setChild(_area);
    setCursor(Qt::PointingHandCursor);
    // The release that ends a long press can still come in as a tap, so the recognizer is asked
    // first and such a tap is dropped; otherwise one press would both open the long-press action
    // and tap the file. The file is read from _data at that moment, so a reused row reports the
    // file it shows now. An unset callback is ignored.
    setOnTap([this] {
        if (_longPress->consumedClick())
            return;
        if (onTap)
            onTap(_data.file);
    });
    connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint) {
        if (onLongPress)
            onLongPress(_data.file);
    });
}

QString FmFileRow::subLine() const
{
    // Reads _data, so it describes the last data set. A file never opened gets 未打开 in place of a
    // date, and the folder part is appended only when showFolder is set, giving for example "收录 …
    // · 最后打开 未打开 · 📁 A".
    const Attachment &f = _data.file;
    QStringList parts {QStringLiteral("收录 ") + fmtMd(f.createdAt),
        f.lastOpenAt ? QStringLiteral("最后打开 ") + fmtMd(*f.lastOpenAt) : QStringLiteral("最后打开 未打开")};
    if (_data.showFolder)
        parts << QStringLiteral("📁 ") + _data.folderName;
    return parts.join(QStringLiteral(" · "));
}

// Fills the row, or leaves it alone when the data equals what it already shows. The comparison
// covers every field of Data, now included, so a new time alone counts as a change and refreshes
// the row.
bool FmFileRow::setData(const Data &data)
{
    // _hasData lets the first call through even when its data equals a default Data; by the
    // comparison alone such a row would never get its name or key.
    if (_hasData && data == _data)
        return false;
    _hasData = true;
    // Stored before the widgets are filled, because subLine reads _data, and f below refers to the
    // stored copy, not to the argument.
    _data = data;
    const Attachment &f = _data.file;
    // The row may have shown another file before, so its key is rewritten with the new id.
    setObjectName(QStringLiteral("fm-file-row-") + idKey(f.id));
    _block->setFileName(f.name);
    _starBadge->setVisible(f.starFlag);
    _name->setText(f.name);
    _name->setAccessibleName(f.name);
    _name->setColor(f.redFlag ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::textPrimary));
    const QString sub = subLine();
    _sub->setText(sub);
    _sub->setAccessibleName(sub);
    // Without a badge the chip is hidden and its key cleared as well; otherwise a lookup could
    // still find the hidden chip under the id of an earlier file.
    if (const auto badge = fmRecordsDueBadgeOf(f, _data.now)) {
        _due->setBadge(*badge);
        _due->setObjectName(QStringLiteral("fm-file-due-") + idKey(f.id));
        _due->show();
    } else {
        _due->setObjectName(QString());
        _due->hide();
    }
    // Whether the local-only mark shows is decided from the file name alone. Its key follows the
    // same rule as the due chip's: set while shown, empty while hidden.
    const bool recording = isRecordingName(f.name);
    _localOnly->setObjectName(recording ? QStringLiteral("fm-file-localonly-") + idKey(f.id) : QString());
    _localOnly->setVisible(recording);
    setAccessibleName(f.name);
    return true;
}

// ---- FmFileList ---------------------------------------------------------------------------------

FmFileList::FmFileList(QWidget *parent)
    : LazyColumn(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMargin(360);
}

void FmFileList::setRows(QList<FmFileRow::Data> rows)
{
    // Replaced before the entries are handed over, because createEntry and updateEntry look their
    // data up in _rows by index. Entries and rows must therefore keep the same order and length.
    _rows = std::move(rows);
    QList<Entry> entries;
    entries.reserve(_rows.size());
    // The key depends on the file id only, so a renamed or moved file keeps its key and its row
    // can be refreshed. The height includes the gap: 56 + 6 = 62 per entry, the last one too.
    for (const FmFileRow::Data &r : _rows)
        entries.push_back({Key(qHash(r.file.id)), kRowHeight + kGap});
    setEntries(std::move(entries));
}

QWidget *FmFileList::createEntry(int index)
{
    // The row's callbacks forward to the list's and look them up at the time of the tap, so the
    // list's onTap and onLongPress may be set or replaced after rows were built.
    auto *row = new FmFileRow(this);
    row->onTap = [this](const Attachment &f) {
        if (onTap)
            onTap(f);
    };
    row->onLongPress = [this](const Attachment &f) {
        if (onLongPress)
            onLongPress(f);
    };
    // value() gives a default Data for an index out of range, where at() would assert. This first
    // fill counts as created, not as refreshed.
    row->setData(_rows.value(index));
    ++_created;
    return row;
}

void FmFileList::updateEntry(QWidget *widget, int index)
{
    // The cast relies on createEntry making nothing but FmFileRow. A row whose data is unchanged
    // returns false and is not counted.
    if (static_cast<FmFileRow *>(widget)->setData(_rows.value(index)))
        ++_refreshed;
}

// ---- FmTopRow -----------------------------------------------------------------------------------

FmTopRow::FmTopRow(QWidget *parent)
    : QWidget(parent)
    , _crumb(new FmTapArea)
    , _text(new AppText(QString(), {13, 700}, paletteRole(&AppPalette::textPrimary)))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _crumb->setObjectName(QStringLiteral("fm-breadcrumb"));
    // Radius 17 is half the height of 34 set below. The record and add buttons share that height,
    // so the row lines up.
    _crumb->setBackground(paletteRole(&AppPalette::surface), 1.0, 17, paletteRole(&AppPalette::glass2Border), 1.0);
    _crumb->setFixedHeight(34);
    auto *crumbRow = new QHBoxLayout(_crumb);
    crumbRow->setContentsMargins(12, 0, 10, 0);
    crumbRow->setSpacing(6);
    auto *open = new AppIcon(QStringLiteral("folder_open"), 16, paletteRole(&AppPalette::primary));
    open->setFixedSize(16, 16);
    crumbRow->addWidget(open);
    _text->setObjectName(QStringLiteral("fm-breadcrumb-text"));
    crumbRow->addWidget(_text, 1);
    auto *tree = new AppIcon(QStringLiteral("account_tree"), 14, paletteRole(&AppPalette::textTertiary));
    tree->setFixedSize(14, 14);
    crumbRow->addWidget(tree);
    // The only stretching item of the row: the breadcrumb takes the width the two buttons leave.
    row->addWidget(_crumb, 1);
    // The callbacks of this row are looked up at tap time and may stay unset, so the owner can
    // assign them after construction.
    _crumb->setOnTap([this] {
        if (onBreadcrumbTap)
            onBreadcrumbTap();
    });
    _crumb->setOnLongPress([this] {
        if (onBreadcrumbLongPress)
            onBreadcrumbLongPress();
    });

    auto *record = new FmTapArea;
    record->setObjectName(QStringLiteral("fm-record-btn"));
    record->setAccessibleName(QStringLiteral("录音"));
    record->setBackground(paletteRole(&AppPalette::success), 0.13, 10);
    record->setFixedSize(34, 34);
    auto *mic = new AppIcon(QStringLiteral("mic"), 18, paletteRole(&AppPalette::success), record);
    // Placed by hand, as the button has no layout: 8 + 18 + 8 = 34 centres the icon both ways.
    mic->setGeometry(8, 8, 18, 18);
    record->setOnTap([this] {
        if (onRecord)
            onRecord();
    });
    row->addWidget(record);

    auto *add = fmPrimaryPill(QStringLiteral("fm-add-btn"), QStringLiteral("add"), QStringLiteral("添加"), 34);
    add->setOnTap([this] {
        if (onAdd)
            onAdd();
    });
    row->addWidget(add);
}

// Shows the folder names joined in the order given, so folders A and B read "A / B". An empty list
// shows rootName instead, which keeps the pill from going blank. The pill and its text get the
// same accessible name.
void FmTopRow::setPath(const QList<Folder> &breadcrumb, const QString &rootName)
{
    QStringList names;
    for (const Folder &f : breadcrumb)
        names << f.name;
    const QString text = names.isEmpty() ? rootName : names.join(QStringLiteral(" / "));
    _text->setText(text);
    _text->setAccessibleName(text);
    _crumb->setAccessibleName(text);
}

QString FmTopRow::breadcrumbText() const
{
    return _text->text();
}

// ---- FmToolBar ----------------------------------------------------------------------------------

FmToolBar::FmToolBar(QWidget *parent)
    : QWidget(parent)
    , _search(new FmRecordsSearchField)
    , _sort(new FmTapArea)
    , _sortLabel(new AppText(QString(), {12, 600}, paletteRole(&AppPalette::textSecondary)))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The search field takes the spare width, so the sort button can grow and shrink with its
    // label.
    row->addWidget(_search, 1);
    _sort->setObjectName(QStringLiteral("fm-records-sort-btn"));
    _sort->setToolTip(QStringLiteral("排序方式"));
    _sort->setBackground(paletteRole(&AppPalette::surface), 1.0, 16, paletteRole(&AppPalette::glass2Border), 1.0);
    _sort->setFixedHeight(32);
    auto *sortRow = new QHBoxLayout(_sort);
    sortRow->setContentsMargins(10, 0, 6, 0);
    sortRow->setSpacing(3);
    auto *icon = new AppIcon(QStringLiteral("sort"), 15, paletteRole(&AppPalette::textSecondary));
    icon->setFixedSize(15, 15);
    sortRow->addWidget(icon);
    sortRow->addWidget(_sortLabel);
    auto *arrow = new AppIcon(QStringLiteral("arrow_drop_down"), 16, paletteRole(&AppPalette::textTertiary));
    arrow->setFixedSize(16, 16);
    sortRow->addWidget(arrow);
    _sort->setOnTap([this] {
        if (onSort)
            onSort();
    });
    row->addWidget(_sort);
}

// The constructor leaves the label empty, so this has to be called once before the bar is shown.
// The button's accessible name puts 排序方式 before the mode, while the visible label is the mode
// alone.
void FmToolBar::setSortMode(FmSortMode mode)
{
    const QString label = fmSortModeLabel(mode);
    _sortLabel->setText(label);
    _sortLabel->setAccessibleName(label);
    _sort->setAccessibleName(QStringLiteral("排序方式 ") + label);
}

// ---- the starred strip --------------------------------------------------------------------------

QWidget *fmStarStrip(const QList<Attachment> &starred, std::function<void(const Attachment &)> onTap)
{
    // onTap must be set, because the cards call it without a check. An empty list still gives the
    // heading, with a count of 0 and an empty strip.
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(4);
    auto *star = new AppIcon(QStringLiteral("star"), 14, fixedColor(kAmber));
    star->setFixedSize(14, 14);
    head->addWidget(star);
    head->addWidget(line(QStringLiteral("常用"), {12, 800}, paletteRole(&AppPalette::textPrimary)));
    head->addWidget(line(QString::number(starred.size()), {11, 600}, paletteRole(&AppPalette::textTertiary),
        QStringLiteral("fm-star-count")));
    head->addStretch(1);
    column->addLayout(head);
    auto *cards = new QWidget;
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const Attachment &f : starred) {
        auto *card = new GlassContainer(GlassLevel::g2, 12, QMargins(9, 8, 9, 8), false);
        card->setObjectName(QStringLiteral("fm-star-card-") + idKey(f.id));
        card->setAccessibleName(f.name);
        // The height of 82 is repeated in the sidewaysStrip call below; a taller card alone would
        // be cut off there.
        card->setFixedSize(116, 82);
        auto *area = new QWidget;
        // Lets presses fall through the drawn content, children included, to the card, which
        // carries the tap handler.
        area->setAttribute(Qt::WA_TransparentForMouseEvents);
        area->setAttribute(Qt::WA_TranslucentBackground);
        auto *inner = new QVBoxLayout(area);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(4);
        inner->addWidget(new FmTypeBlock(f.name, 22), 0, Qt::AlignLeft);
        // Pushes the name to the bottom of the card, with the type block staying at the top left.
        inner->addStretch(1);
        inner->addWidget(new FmTwoLineName(f.name));
        card->setChild(area);
        // Callback and file are captured by value, since the card outlives both this call and
        // possibly the list it was built from.
        card->setOnTap([onTap, f] { onTap(f); });
        row->addWidget(card);
    }
    column->addWidget(sidewaysStrip(QStringLiteral("fm-star-strip"), cards, 82));
    return box;
}

// ---- the due card -------------------------------------------------------------------------------

QString fmDueSub(const QDateTime &dueDate, const QDateTime &now)
{
    // The sign picks the wording and is dropped from the text: -3 gives "超期 3 天", 2 gives "剩 2 天"
    // and 0 gives "今天到期".
    const int d = daysUntil(dueDate, now);
    QString rest = d < 0 ? QStringLiteral("超期 %1 天").arg(-d)
        : d > 0          ? QStringLiteral("剩 %1 天").arg(d)
                         : QStringLiteral("今天到期");
    return fmtDate(dueDate) + QStringLiteral(" · ") + rest;
}

QWidget *fmDueCard(const CabinetDueGroups &groups, const QDateTime &now, FmDueCardActions actions)
{
    // The card is built even when both groups are empty and then holds just its heading, so
    // whether to show it is up to the caller.
    auto *card = new GlassContainer(GlassLevel::g2, 16, QMargins(12, 10, 12, 12), false);
    card->setObjectName(QStringLiteral("fm-due-bar"));
    card->setAccessibleName(QStringLiteral("到期办理"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // One overdue file is enough to turn the timer icon to the danger colour; with none it has the
    // warning colour.
    const bool anyOverdue = !groups.overdue.isEmpty();
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *timer = new AppIcon(
        QStringLiteral("timer"), 15, anyOverdue ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::warning));
    timer->setFixedSize(15, 15);
    head->addWidget(timer);
    head->addWidget(line(QStringLiteral("到期办理"), {13, 800}, paletteRole(&AppPalette::textPrimary)));
    if (anyOverdue)
        head->addWidget(tintedPill(QStringLiteral("fm-due-count-overdue"), {},
            QStringLiteral("已到期 %1").arg(groups.overdue.size()), paletteRole(&AppPalette::danger)));
    if (!groups.soon.isEmpty())
        head->addWidget(tintedPill(QStringLiteral("fm-due-count-soon"), {},
            QStringLiteral("即将到期 %1").arg(groups.soon.size()), paletteRole(&AppPalette::warning)));
    head->addStretch(1);
    head->addWidget(line(QStringLiteral("办结后不再提醒"), {10, 400}, paletteRole(&AppPalette::textTertiary)));
    column->addLayout(head);

    // Adds one group to the column: a heading with its count, then a card per file. An empty group
    // adds nothing, not even the heading. The capture by reference is fine because the lambda runs
    // only inside this function; the tap handlers below outlive it and capture by value.
    auto addGroup = [&](const QList<Attachment> &files, const QString &title, PaletteColor tone) {
        if (files.isEmpty())
            return;
        auto *gh = new QHBoxLayout;
        gh->setSpacing(5);
        // A tap area used merely as a coloured dot, 6 wide with radius 3. It has no handler, so
        // the cursor is set back to the arrow.
        auto *dot = new FmTapArea;
        dot->setCursor(Qt::ArrowCursor);
        dot->setBackground(tone, 1.0, 3);
        dot->setFixedSize(6, 6);
        gh->addWidget(dot);
        gh->addWidget(line(title + QStringLiteral(" · %1").arg(files.size()), {11, 700}, tone));
        gh->addStretch(1);
        column->addLayout(gh);
        for (const Attachment &f : files) {
            auto *rowCard = new GlassContainer(GlassLevel::g2, 11, QMargins(8, 6, 8, 6), false);
            rowCard->setObjectName(QStringLiteral("fm-due-item-") + idKey(f.id));
            rowCard->setAccessibleName(f.name);
            auto *rowBody = new QWidget;
            auto *row = new QHBoxLayout(rowBody);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(new FmTypeBlock(f.name, 24));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(line(f.name, {12.5, 600}, paletteRole(&AppPalette::textPrimary)));
            // The due date is read without a check, so both groups may hold only files that have
            // one. The line takes the tone of its group.
            texts->addWidget(
                line(fmDueSub(*f.dueDate, now), {10.5, 600}, tone, QStringLiteral("fm-due-sub-") + idKey(f.id)));
            row->addLayout(texts, 1);
            auto *done = tintedPill(QStringLiteral("fm-due-done-") + idKey(f.id), QStringLiteral("check"),
                QStringLiteral("办结"), paletteRole(&AppPalette::success));
            // Only the two pills react on this row. That is why rowBody, unlike the content of the
            // starred cards, must not be made transparent for the mouse: the pills inside it would
            // stop getting presses. Both actions must be set, as they are called unchecked.
            done->setOnTap([onDone = actions.onDone, f] { onDone(f); });
            row->addWidget(done);
            auto *open = tintedPill(QStringLiteral("fm-due-open-") + idKey(f.id), QStringLiteral("visibility"),
                QStringLiteral("打开"), paletteRole(&AppPalette::primary));
            open->setOnTap([onOpen = actions.onOpen, f] { onOpen(f); });
            row->addWidget(open);
            rowCard->setChild(rowBody);
            column->addWidget(rowCard);
        }
    };
    // The order of these two calls is the order on screen, overdue first.
    addGroup(groups.overdue, QStringLiteral("已到期"), paletteRole(&AppPalette::danger));
    addGroup(groups.soon, QStringLiteral("即将到期"), paletteRole(&AppPalette::warning));
    card->setChild(body);
    return card;
}

// ---- the staging list ---------------------------------------------------------------------------

QWidget *fmStagingSection(const QList<ShareInItem> &items, std::function<void(const ShareInItem &)> onTakeIn)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("fm-staging-section"));
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The count is the length of the list as passed, so an empty list still gives a title with 0
    // and no rows.
    column->addWidget(fmSectionTitle(QStringLiteral("📥 待分配（%1）· 微信/系统分享件").arg(items.size())));
    for (const ShareInItem &item : items) {
        auto *card = new GlassContainer(GlassLevel::g2, 13, QMargins(10, 8, 10, 8), false);
        card->setObjectName(QStringLiteral("fm-stage-row-") + item.id);
        card->setAccessibleName(item.name);
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *icon = new AppIcon(QStringLiteral("inbox"), 20, paletteRole(&AppPalette::primary));
        icon->setFixedSize(22, 22);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(line(item.name, {13, 600}, paletteRole(&AppPalette::textPrimary)));
        texts->addWidget(line(fmStagingSizeLabel(item.size) + QStringLiteral(" · 待分配"), {10.5, 400},
            paletteRole(&AppPalette::textTertiary), QStringLiteral("fm-stage-sub-") + item.id));
        row->addLayout(texts, 1);
        auto *take = fmPrimaryPill(
            QStringLiteral("fm-stage-takein-") + item.id, QStringLiteral("move_to_inbox"), QStringLiteral("入库"), 26);
        // The pill is the only part of the row that acts. It holds its own copy of the item, and
        // onTakeIn must be set.
        take->setOnTap([onTakeIn, item] { onTakeIn(item); });
        row->addWidget(take);
        card->setChild(body);
        column->addWidget(card);
    }
    return box;
}

// ---- the sub-folder chips -----------------------------------------------------------------------

QWidget *fmFolderChips(const QList<FolderNode> &nodes, std::function<void(const Folder &)> onTap,
    std::function<void(const Folder &)> onLongPress)
{
    // Makes chips for the given nodes alone and does not walk down to their children; pass the
    // children of a folder to list its sub-folders.
    auto *chips = new QWidget;
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const FolderNode &node : nodes) {
        const Folder f = node.folder;
        auto *chip = new FmTapArea;
        chip->setObjectName(QStringLiteral("fm-folder-chip-") + f.id);
        chip->setAccessibleName(f.name);
        chip->setFixedHeight(28);
        // A red flag changes four things together: the fill becomes a 10 % tint, the border a 40 %
        // one, and the icon and the label take the danger colour. Radius 14 is half the chip's
        // height.
        if (f.redFlag)
            chip->setBackground(paletteRole(&AppPalette::danger), 0.1, 14, paletteRole(&AppPalette::danger), 0.4);
        else
            chip->setBackground(
                paletteRole(&AppPalette::surface), 1.0, 14, paletteRole(&AppPalette::glass2Border), 1.0);
        auto *inner = new QHBoxLayout(chip);
        inner->setContentsMargins(10, 0, 12, 0);
        inner->setSpacing(4);
        auto *icon = new AppIcon(QStringLiteral("folder"), 14,
            f.redFlag ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::primary));
        icon->setFixedSize(14, 14);
        inner->addWidget(icon);
        inner->addWidget(line(
            f.name, {12, 600}, f.redFlag ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::textSecondary)));
        // Both callbacks are called unchecked and must be set. Each handler keeps its own copy of
        // the folder, so the node list may go away afterwards.
        chip->setOnTap([onTap, f] { onTap(f); });
        chip->setOnLongPress([onLongPress, f] { onLongPress(f); });
        row->addWidget(chip);
    }
    // Called last, once all chips are in the layout, since the strip measures its width here. The
    // 28 must match the chips' height.
    return sidewaysStrip(QStringLiteral("fm-folder-chips"), chips, 28);
}
