/*
 * Takes a weekly report through two stages: an input stage that gathers material for a date range,
 * and an editor stage whose blocks are edited, polished and exported. The view's render() discards
 * the current content and builds the widget for the stage in force. The list _blocks is the master
 * copy of the draft: the lazy block column creates text fields from it, writes edits back into it
 * and finds blocks by key, because positions shift. Coroutines hold a guarded pointer to the view
 * and test it after waiting, since the view may be gone by then. The page around the view asks
 * before leaving while the draft differs from its saved texts.
 */
#include "pages/weekly/weekly_view.h"

#include "core/logic/tasks/category_style.h"
#include "core/logic/host/docx_save_native.h"
#include "core/logic/documents/docx_writer.h"
#include "core/logic/documents/weekly_material.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/lazy_column.h"
#include "pages/weekly/weekly_polish.h"
#include "pages/weekly/weekly_template_dialog.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/host_providers.h"
#include "providers/stats_providers.h"
#include "providers/weekly_providers.h"

#include "core/utils/date_util.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[weekly]");
// Two ideographic spaces make the first-line indent. They are ordinary characters of the block's
// text, so the user can delete them and isDirty() compares them like any others.
const QString kIndent = QStringLiteral("\u3000\u3000");

AppText *text(const QString &s, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    auto *t = new AppText(s, style, std::move(colour));
    t->setAccessibleName(s);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// WeeklyBlockColumn repeats these margins in its arithmetic: 12 + 12 in chrome() and 14 + 14 = 28
// in textWidth(). Changing them here alone would make the guessed card heights wrong.
GlassContainer *card(QWidget *content, const QString &key = {})
{
    auto *c = new GlassContainer(GlassLevel::g2, 16, QMargins(14, 12, 14, 12), false);
    if (!key.isEmpty())
        c->setObjectName(key);
    c->setChild(content);
    return c;
}

QPushButton *button(const QString &label, const QString &key, bool primary = false)
{
    auto *b = new QPushButton(label);
    b->setObjectName(key);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setDefault(primary);
    if (!primary)
        b->setFlat(true);
    return b;
}

// A small capsule of a dot, an optional tick, the name and a count.
class CategoryChip : public QPushButton
{
public:
    CategoryChip(const QString &name, int count, bool ticked)
        : _name(name)
        , _count(count)
        , _ticked(ticked)
    {
        setObjectName(QStringLiteral("weekly-chip-") + name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        // Starts from the opposite state so that setTicked() does not return early; otherwise the
        // accessible name would stay unset until the first change.
        _ticked = !ticked;
        setTicked(ticked);
    }
    bool ticked() const { return _ticked; }
    const QString &name() const { return _name; }
    void setTicked(bool ticked)
    {
        // The button toggles itself on a click; the choice decides.
        setChecked(ticked);
        // The checked flag has been corrected by now even if the drawn state stays. Example: the
        // one ticked chip is tapped and the button unchecks itself; if the stored choice becomes
        // empty, which counts as everything, this chip is to be ticked as before, and only
        // setChecked() had work to do.
        if (ticked == _ticked)
            return;
        _ticked = ticked;
        setAccessibleName(_name + QStringLiteral(" ") + QString::number(_count) + (ticked ? QStringLiteral(" 已选") : QString()));
        updateGeometry();
        update();
    }

protected:
    QSize sizeHint() const override
    {
        const QFontMetrics fm(TextStyleSpec {12, 600}.font());
        // Unticked, 30 is the 22 before the label plus 8 after it. A ticked chip asks for 14 more,
        // so its row has to be placed again after a change; ChipWrap::relayout() does that.
        return QSize(fm.horizontalAdvance(_name + QStringLiteral("  ") + QString::number(_count)) + (_ticked ? 44 : 30), 28);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moving the edges in by half a pixel puts the one-pixel outline on pixel centres and
        // keeps it from being cut off at the widget's border. Half the height as radius then gives
        // the capsule shape.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(_ticked ? withOpacity(palette.primary, 0.45) : palette.hairline, 1));
        p.setBrush(_ticked ? withOpacity(palette.primary, 0.10) : palette.surface);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(argb(CategoryStyle::colorOf(_name)));
        p.drawEllipse(QPointF(13, height() / 2.0), 3.5, 3.5);
        double x = 22;
        if (_ticked) {
            MaterialIconsPaint(p, QRectF(x, 6, 16, 16), palette.primary);
            x += 16;
        }
        p.setFont(TextStyleSpec {12, 600}.font());
        p.setPen(_ticked ? palette.textPrimary : palette.textSecondary);
        const QString label = _name + QStringLiteral("  ") + QString::number(_count);
        p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    static void MaterialIconsPaint(QPainter &p, const QRectF &box, const QColor &colour);
    QString _name;
    int _count;
    bool _ticked;
};

} // namespace

#include "design_system/material_icons.h"

// Defined outside the class because the icon header is included only after the class has been
// declared.
void CategoryChip::MaterialIconsPaint(QPainter &p, const QRectF &box, const QColor &colour)
{
    MaterialIcons::paint(p, QStringLiteral("check"), box, 14, colour);
}

namespace {

// A row of chips that wraps onto the next line.
class ChipWrap : public QWidget
{
public:
    // There is no QLayout here: chips become plain children, and place() gives them their geometry
    // on a resize or a relayout.
    void add(QWidget *chip)
    {
        chip->setParent(this);
        _chips.append(chip);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    // After a chip changed its size.
    void relayout()
    {
        // A chip that grows does not resize this widget, so no resize event would move its
        // neighbours. The chips are placed at the present width first; updateGeometry() then makes
        // the parent layout ask for the height again, as the number of lines may have changed.
        place(width(), true);
        updateGeometry();
    }
    QSize sizeHint() const override { return QSize(300, place(300, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Walks the chips once, and with apply false only measures, so the height reported and the
    // geometry set come from the same arithmetic. Example at width 200 with chips 90, 90 and 60
    // wide and 28 high: they land at x 0 and 98, the third would end at 256 and wraps to y 36, and
    // the height is 64. Without chips the height is 0.
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget *c : _chips) {
            const QSize s = c->sizeHint();
            // The test for x > 0 keeps a chip wider than the row on the line it starts, instead of
            // leaving an empty line above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 8;
                line = 0;
            }
            if (apply)
                c->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + 8;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget *> _chips;
};

struct KindStyle
{
    QString label;
    QStringList families;
    double size;
    int weight;
    double lineHeight;
    Qt::Alignment align;
};

// The family lists are in order of preference, with Noto faces last as fallbacks. The body kind
// leaves the switch and uses the final return, so a value outside the four kinds would be styled
// as body text too.
KindStyle kindStyle(GovBlockKind kind)
{
    const QStringList fangsong {QStringLiteral("FangSong"), QStringLiteral("STFangsong"), QStringLiteral("FangSong_GB2312"),
        QStringLiteral("仿宋"), QStringLiteral("仿宋_GB2312"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    const QStringList hei {QStringLiteral("SimHei"), QStringLiteral("Heiti SC"), QStringLiteral("黑体"),
        QStringLiteral("Noto Sans CJK SC")};
    switch (kind) {
    case GovBlockKind::title:
        return {QStringLiteral("标题"), fangsong, 22, 800, 1.5, Qt::AlignHCenter};
    case GovBlockKind::dateLine:
        return {QStringLiteral("日期"), fangsong, 16, 400, 1.75, Qt::AlignHCenter};
    case GovBlockKind::h1:
        return {QStringLiteral("节标题"), hei, 16, 700, 1.75, Qt::AlignLeft};
    case GovBlockKind::body:
        break;
    }
    return {QStringLiteral("正文"), fangsong, 16, 400, 1.75, Qt::AlignLeft};
}

// A borderless text field that grows with its text.
class BlockField : public QTextEdit
{
public:
    explicit BlockField(GovBlockKind kind)
    {
        const KindStyle style = kindStyle(kind);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        // The column decides the width; a long line wraps instead of widening the page.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(0);
        // The field is always made as tall as its text, so it needs no scroll bar; one appearing
        // for a moment would also narrow the viewport and wrap the text differently.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(appfonts::font(style.families, style.size, style.weight));
        setAccessibleName(style.label);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        _align = style.align;
        _lineHeight = style.lineHeight;
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fit(); });
    }
    // Told after each change of the field's height.
    std::function<void(int)> onHeight;

    // Shared by the real measurement in fit() and the guess in BlockHeights, so both round and pad
    // alike. With a line spacing of 22, a document 25 high would give 33, but the floor of 22 + 14
    // makes the field 36.
    static int heightFor(const QFontMetrics &fm, int documentHeight)
    {
        return std::max(documentHeight + 8, fm.lineSpacing() + 14);
    }
    // Formats the whole document, lays it out at the viewport's width and sets the field's height
    // from the result. It runs after a change of the contents and after a resize, since both can
    // alter the wrapping.
    void fit()
    {
        QTextBlockFormat f;
        f.setAlignment(_align);
        f.setLineHeight(_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        QTextCursor c(document());
        c.select(QTextCursor::Document);
        // Merging the format changes the document, which would emit contentsChanged and call fit()
        // again without end. The previous blocking state is put back afterwards rather than
        // assumed to be off.
        const bool blocked = document()->blockSignals(true);
        c.mergeBlockFormat(f);
        document()->blockSignals(blocked);
        // The width must be set before the size is read, because the document's height depends on
        // where its lines wrap.
        document()->setTextWidth(viewport()->width());
        const int h = heightFor(fontMetrics(), static_cast<int>(document()->size().height()));
        // A changed height causes a resize event and so another fit(); setting it only when it
        // differs lets that cycle stop as soon as the height has settled.
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
        // Called on every fit, also when the height stayed the same. The receiver,
        // WeeklyBlockColumn::measured(), queues no work for a height its entry already has.
        if (onHeight)
            onHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QTextEdit::resizeEvent(e);
        fit();
    }
    // Drops the text edit's own minimum width so that the column can become narrower than Qt's
    // default for such a field.
    QSize minimumSizeHint() const override { return QSize(0, QTextEdit::minimumSizeHint().height()); }

private:
    Qt::Alignment _align;
    double _lineHeight;
};

// How tall a block's field will be, without laying its text out: the lines are counted by adding
// up character widths (CJK text breaks between any two characters), and the height of a line is
// measured once per kind. A built field reports its real height, which then replaces the guess.
class BlockHeights
{
public:
    // Counts wrapped lines and turns them into a height with the kind's measured metrics. Example
    // with wide characters of 16 and a text width of 100: six take 96 and fit, the seventh would
    // reach 112 and opens a second line, so the document is taken as base + 2 * perLine, rounded
    // up. Word wrapping of Latin text is not modelled, so such text may be off until the real
    // field reports.
    int fieldHeight(GovBlockKind kind, const QString &text, int textWidth)
    {
        Metrics &m = metrics(kind);
        int lines = 0;
        double x = 0;
        bool lineOpen = false;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            // U+2029 is the paragraph separator, which Qt uses inside text documents where plain
            // text has a line feed.
            if (u == u'\n' || u == 0x2029) {
                ++lines;
                x = 0;
                lineOpen = false;
                continue;
            }
            // The ASCII table is filled from 32 on, so control characters such as tabs count as
            // zero width. Everything from 128 on counts as a full wide character, narrow accented
            // letters included.
            const double w = u < 128 ? m.ascii[u] : m.wide;
            // A line takes its first character whatever the width, so a character wider than the
            // field cannot produce empty lines.
            if (lineOpen && x + w > textWidth) {
                ++lines;
                x = 0;
            }
            x += w;
            lineOpen = true;
        }
        // Closes the last line, which no line break has counted. An empty text therefore gets the
        // height of one line, as in a real field.
        ++lines;
        return BlockField::heightFor(*m.fm, static_cast<int>(std::ceil(m.base + lines * m.perLine)));
    }

private:
    struct Metrics
    {
        // Also the sign that this kind has been measured: while it is empty, metrics() still has
        // to fill the rest.
        std::optional<QFontMetrics> fm;
        double ascii[128] {};
        double wide = 16;
        double base = 0;
        double perLine = 0;
    };
    Metrics &metrics(GovBlockKind kind)
    {
        // The kind's numeric value is the index, so the kinds must be numbered 0 to 3; adding one
        // means enlarging the array _byKind as well.
        Metrics &m = _byKind[static_cast<int>(kind)];
        if (m.fm)
            return m;
        // A real field that is never shown serves as the probe, so fonts, line height and document
        // margins are those of the fields to be guessed.
        BlockField probe(kind);
        m.fm.emplace(probe.font());
        const QFontMetricsF f(probe.font());
        for (int i = 32; i < 128; ++i)
            m.ascii[i] = f.horizontalAdvance(QChar(i));
        // The code point is 国, the same character the probe texts use. Its width stands for
        // everything outside ASCII, which suits Chinese text with its equally wide characters.
        m.wide = f.horizontalAdvance(QChar(0x56FD));
        QTextDocument *doc = probe.document();
        doc->setTextWidth(2000);
        probe.setPlainText(QStringLiteral("国"));
        probe.fit();
        const double one = doc->size().height();
        probe.setPlainText(QStringLiteral("国\n国"));
        probe.fit();
        // The difference between two lines and one is the height of a line, and what remains of
        // the first measurement is the fixed part. If one line gives 36 and two give 64, perLine
        // is 28 and base is 8, so five lines come to 148.
        m.perLine = doc->size().height() - one;
        m.base = one - m.perLine;
        return m;
    }
    Metrics _byKind[4];
};

} // namespace

// The block cards of the editor in a lazy column: only the cards in view (and a margin) exist.
class WeeklyBlockColumn : public LazyColumn
{
public:
    WeeklyBlockColumn(WeeklyView *view)
        : _view(view)
    {
        setObjectName(QStringLiteral("weekly-blocks"));
        setMaximumWidth(760);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMargin(600);
    }

    // The blocks changed (added, removed, texts replaced): new entries, measured heights kept for
    // blocks whose text is the one measured.
    void sync()
    {
        // Heights cannot be guessed before the width is known. Calls made earlier can be dropped,
        // because the first resize with a real width runs sync() itself.
        if (_width <= 0)
            return;
        QList<Entry> entries;
        entries.reserve(_view->_blocks.size());
        // An entry carries the block's key and not its index, so it still names the same block
        // after one above it has been removed.
        for (int i = 0; i < _view->_blocks.size(); ++i)
            entries.append({_view->_blocks[i].key, entryHeight(i)});
        setEntries(std::move(entries));
    }
    // Texts were replaced from outside their fields: their heights are guessed or measured anew.
    void forgetHeights() { _measured.clear(); }

protected:
    // Builds the card for one block from the stored text and selection. It may run again for the
    // same block after its card was dropped, so whatever must outlast the card has to be kept in
    // the block itself. The handlers capture the key and look up the index when they run, since
    // the index passed in here goes stale after a removal.
    QWidget *createEntry(int index) override
    {
        WeeklyEditableBlock &b = _view->_blocks[index];
        const quint64 key = b.key;
        const KindStyle style = kindStyle(b.kind);
        auto *entry = new QWidget(this);
        auto *outer = new QVBoxLayout(entry);
        outer->setContentsMargins(0, 0, 0, kGap);
        auto *body = new QWidget;
        auto *bv = new QVBoxLayout(body);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(4);
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        auto *label = text(style.label, {10, 700},
            b.kind == GovBlockKind::h1 ? paletteRole(&AppPalette::primary) : paletteRole(&AppPalette::textTertiary));
        label->setFixedHeight(kHeadHeight);
        head->addWidget(label);
        head->addStretch(1);
        // Blocks from the third on can go; removals never move a block below the third place.
        QPushButton *remove = nullptr;
        if (index >= 2) {
            remove = button(QStringLiteral("×"), QString());
            remove->setAccessibleName(QStringLiteral("删除段落"));
            remove->setFixedSize(24, kHeadHeight);
            // If the key is no longer found the index is negative, and removeBlockAt() refuses
            // anything below 2, so such a click does nothing.
            connect(remove, &QPushButton::clicked, this, [this, key] { _view->removeBlockAt(indexOf(key)); });
            head->addWidget(remove);
        }
        bv->addLayout(head);
        auto *field = new BlockField(b.kind);
        field->setPlainText(b.text);
        // Restores the cursor or selection a former card of this block had. Both ends are clamped
        // because the text may have become shorter since. Setting the anchor first and moving on
        // with KeepAnchor preserves the direction: anchor 8 and position 3 in a text of 5
        // characters become anchor 5 and position 3.
        if (b.anchor >= 0 && b.position >= 0) {
            QTextCursor c = field->textCursor();
            const int length = static_cast<int>(b.text.size());
            c.setPosition(std::clamp(b.anchor, 0, length));
            c.setPosition(std::clamp(b.position, 0, length), QTextCursor::KeepAnchor);
            field->setTextCursor(c);
        }
        // The view's event filter reads this property to learn which block got the focus, so it
        // goes together with the filter installed next.
        field->setProperty("weeklyBlockKey", QVariant::fromValue(key));
        field->installEventFilter(_view);
        // Connected after the text and cursor were set, so filling the field does not write back
        // into the block. From here on, every edit reaches the stored text at once, and export,
        // polish and isDirty() need not look at fields.
        connect(field, &QTextEdit::textChanged, this, [this, field, key] {
            const int i = indexOf(key);
            if (i < 0)
                return;
            _view->_blocks[i].text = field->toPlainText();
        });
        connect(field, &QTextEdit::cursorPositionChanged, this, [this, field, key] {
            const int i = indexOf(key);
            if (i < 0)
                return;
            const QTextCursor c = field->textCursor();
            // Stored on each move because the card can disappear when it scrolls out of view;
            // createEntry() and aiPolish() use these values when there is no field to ask.
            _view->_blocks[i].anchor = c.anchor();
            _view->_blocks[i].position = c.position();
        });
        field->onHeight = [this, key](int h) { measured(key, h); };
        b.field = field;
        bv->addWidget(field);
        auto *c = card(body);
        outer->addWidget(c);
        // The controls are kept as properties so that name() can find them again when the index
        // changes. For the first two blocks the remove button is null and name() skips it. The
        // properties must be set before name() is called below.
        entry->setProperty("weeklyRemove", QVariant::fromValue(static_cast<QObject *>(remove)));
        entry->setProperty("weeklyLabel", QVariant::fromValue(static_cast<QObject *>(label)));
        entry->setProperty("weeklyCard", QVariant::fromValue(static_cast<QObject *>(c)));
        name(entry, index);
        return entry;
    }
    // The card is kept as it is; what depends on the position is just the object names.
    void updateEntry(QWidget *widget, int index) override { name(widget, index); }

    void resizeEvent(QResizeEvent *event) override
    {
        LazyColumn::resizeEvent(event);
        const int w = width();
        // A resize in height alone ends here, so the measured heights survive it and no new list
        // of entries is made.
        if (w == _width)
            return;
        // Measured heights hold for one width only.
        _width = w;
        _measured.clear();
        // Builds the entries from fresh guesses at the new width; the fields then report their
        // real heights as they are laid out again.
        sync();
    }

private:
    static constexpr int kGap = 8;
    static constexpr int kHeadHeight = 22;

    // The keys of the block's controls follow its position.
    void name(QWidget *entry, int index)
    {
        const WeeklyEditableBlock &b = _view->_blocks[index];
        if (b.field)
            b.field->setObjectName(QStringLiteral("weekly-block-%1").arg(index));
        if (auto *label = qobject_cast<QWidget *>(entry->property("weeklyLabel").value<QObject *>()))
            label->setObjectName(QStringLiteral("weekly-block-label-%1").arg(index));
        if (auto *c = qobject_cast<QWidget *>(entry->property("weeklyCard").value<QObject *>()))
            c->setObjectName(QStringLiteral("weekly-block-card-%1").arg(index));
        if (auto *remove = qobject_cast<QWidget *>(entry->property("weeklyRemove").value<QObject *>()))
            remove->setObjectName(QStringLiteral("weekly-block-remove-%1").arg(index));
    }

    // Card padding and chrome around the field: 12 + head + 4 + field + 12, then the gap.
    int chrome() const { return 12 + kHeadHeight + 4 + 12 + kGap; }
    // 28 is the card's left and right padding and 8 the text document's default margin of 4 on
    // both sides. A column 760 wide leaves 724 for text. The floor of 40 keeps the guess
    // reasonable while the column is squeezed.
    int textWidth() const { return std::max(40, _width - 28 - 8); }

    int entryHeight(int index)
    {
        const WeeklyEditableBlock &b = _view->_blocks[index];
        const auto it = _measured.constFind(b.key);
        // A height reported by the real field wins over the guess. The chrome adds 12 + 22 + 4 +
        // 12 + 8 = 58, so a field of 100 makes an entry of 158.
        const int field = it != _measured.cend() ? *it : _heights.fieldHeight(b.kind, b.text, textWidth());
        return chrome() + field;
    }

    void measured(quint64 key, int fieldHeight)
    {
        const int i = indexOf(key);
        if (i < 0)
            return;
        // Stored before the test below, so that a sync already waiting in the queue picks up this
        // newer height too.
        _measured.insert(key, fieldHeight);
        if (entries().value(i).height == chrome() + fieldHeight || _syncQueued)
            return;
        // Many cards settle at once; one new list of entries serves them all.
        _syncQueued = true;
        // Deferred because this is called from inside a field's fit(), in the middle of a layout
        // pass; replacing the entries there could re-enter that pass. The flag is cleared before
        // sync() so that heights reported during it can queue another round. With the column as
        // context, Qt discards the call if the column is destroyed first.
        QMetaObject::invokeMethod(this, [this] {
            _syncQueued = false;
            sync();
        }, Qt::QueuedConnection);
    }

    WeeklyView *_view;
    BlockHeights _heights;
    QHash<quint64, int> _measured;
    int _width = 0;
    bool _syncQueued = false;
};

WeeklyView::WeeklyView(bool desktop, QWidget *parent)
    : QWidget(parent)
    , _desktop(desktop)
{
    setObjectName(QStringLiteral("weekly-view"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

WeeklyView::~WeeklyView() = default;

void WeeklyView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Binding waits for the first show because the state scope is looked up from this widget, and
    // in the constructor it may not yet sit inside the tree that has one.
    bind();
}

void WeeklyView::bind()
{
    // Repeated shows end here. If no container was found, _bound stays false and the next show
    // tries again.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // Changes of data or template redraw the input stage only. In the editor they are ignored, so
    // a draft being edited is not replaced under the user's hands.
    auto again = [this](const auto &) {
        if (_stage == Stage::input)
            render();
    };
    _consumer.watch(tasksProvider, again);
    _consumer.listen(allModuleItemsProvider, again);
    _consumer.listen(weeklyRangeProvider, again);
    // A new choice only moves ticks and counts: the material stays as it was computed.
    _consumer.listen(weeklyCatFilterProvider, [this](const QSet<QString> &) {
        if (_stage != Stage::input)
            return;
        // The hook exists while the category card is built; with the error card or the loading
        // indicator in its place, a full render is needed instead.
        if (_showChoice)
            showChoice();
        else
            render();
    });
    _consumer.listen(weeklyTemplateProvider, again);
}

WeeklyMaterial WeeklyView::previewMaterial(
    const QList<Task> &tasks, const QList<ModuleItem> &modules, const WeeklyRange &range, const QStringList &options)
{
    // The lists are compared by their shared data, which the copies held here keep alive; overdue
    // days are counted in calendar days, so the material holds for the rest of the day.
    const QDate today = localDate(async::Clock::current().now());
    // Comparing addresses and sizes avoids going through the lists on each render. A list with
    // equal contents in another buffer counts as changed, which costs one new collection but
    // cannot give old material.
    if (_preview && _preview->tasks.constData() == tasks.constData() && _preview->tasks.size() == tasks.size()
        && _preview->modules.constData() == modules.constData() && _preview->modules.size() == modules.size()
        && _preview->range == range && _preview->options == options && _preview->day == today)
        return _preview->material;
    _preview = PreviewCache {tasks, modules, range, options, today,
        collectWeeklyMaterial(tasks, modules, range.first, range.second, options)};
    return _preview->material;
}

void WeeklyView::showChoice()
{
    // An empty choice stands for every option, so all chips appear ticked. The caller has to make
    // sure that _showChoice is set, as bind() does.
    const QSet<QString> chosen = _consumer.read(weeklyCatFilterProvider);
    _showChoice(chosen.isEmpty() ? QSet<QString>(_options.begin(), _options.end()) : chosen);
}

void WeeklyView::render()
{
    QWidget *next = nullptr;
    // Both refer to widgets of the content about to be discarded. buildInput() or buildEditor()
    // sets its own again; until then, callers that test for null skip them.
    _showChoice = nullptr;
    _blockColumn = nullptr;
    const auto tasks = _consumer.read(tasksProvider);
    const auto modules = _consumer.read(allModuleItemsProvider);
    // A read tried again after it failed keeps its error view until it has an answer.
    const auto pending = [](const auto &v) { return v.isLoading() && !v.hasValue() && !v.hasError(); };
    if (pending(tasks) || pending(modules)) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("weekly-loading"));
        spinner->setAccessibleName(QStringLiteral("加载中"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(120);
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->addWidget(spinner, 0, Qt::AlignCenter);
        next = box;
    } else {
        next = _stage == Stage::input ? buildInput() : buildEditor();
    }
    // A click on a button inside the old content can lead here, for example when a draft is
    // generated, so deleting it directly would destroy the sender during its own signal. It is
    // hidden and detached now and deleted when control is back in the event loop.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = next;
    _column->addWidget(next);
}

// ---- input stage --------------------------------------------------------------------------------

QWidget *WeeklyView::buildInput()
{
    const QList<Task> tasks = _consumer.read(tasksProvider).valueOr({});
    const QList<ModuleItem> modules = _consumer.read(allModuleItemsProvider).valueOr({});
    const WeeklyRange range = _consumer.read(weeklyRangeProvider);
    const QSet<QString> chosen = _consumer.read(weeklyCatFilterProvider);
    const WeeklyTemplate tmpl = _consumer.read(weeklyTemplateProvider);
    const state::AsyncValue<QList<Task>> taskRead = _consumer.read(tasksProvider);
    const state::AsyncValue<QList<ModuleItem>> moduleRead = _consumer.read(allModuleItemsProvider);
    const QString failure = readFailure(taskRead, moduleRead);
    // The routine appends the module categories even when a task already brought one; the page
    // offers each category once.
    QStringList options = weeklyCategoryOptions(tasks);
    options.removeDuplicates();
    const WeeklyMaterial preview = previewMaterial(tasks, modules, range, options);
    // Decides the ticks only. The preview material above is collected for every option, so
    // changing the choice does not require collecting it again.
    const QSet<QString> shown = chosen.isEmpty() ? QSet<QString>(options.begin(), options.end()) : chosen;

    auto *root = new QWidget;
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Range.
    {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // Captures by reference, which holds because it is called only within this block. The
        // click handler outlives the block and therefore takes just the view and the flag by
        // value.
        auto endButton = [&](bool start) {
            auto *b = new QPushButton;
            b->setObjectName(start ? QStringLiteral("weekly-range-start") : QStringLiteral("weekly-range-end"));
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            const QString value = weekDayLabel(start ? range.first : range.second);
            b->setAccessibleName((start ? QStringLiteral("开始 ") : QStringLiteral("结束 ")) + value);
            auto *v = new QVBoxLayout(b);
            v->setContentsMargins(8, 4, 8, 4);
            v->setSpacing(2);
            auto *caption = text(start ? QStringLiteral("开始") : QStringLiteral("结束"), {10.5, 400},
                paletteRole(&AppPalette::textTertiary));
            auto *val = text(value, {14, 700}, paletteRole(&AppPalette::textPrimary),
                start ? QStringLiteral("weekly-range-start-text") : QStringLiteral("weekly-range-end-text"));
            v->addWidget(caption);
            v->addWidget(val);
            // A push button computes its size from its own text and icon and ignores a layout
            // placed on it, so without this the two labels could be cut off.
            b->setMinimumSize(v->sizeHint());
            connect(b, &QPushButton::clicked, this, [this, start] { async::spawn(pickRangeEnd(start), kTag); });
            return b;
        };
        row->addWidget(endButton(true));
        row->addWidget(new AppIcon(QStringLiteral("arrow_forward"), 16, paletteRole(&AppPalette::textTertiary)));
        row->addWidget(endButton(false));
        row->addStretch(1);
        auto *thisWeek = button(QStringLiteral("本周"), QStringLiteral("weekly-range-this-week"));
        connect(thisWeek, &QPushButton::clicked, this,
            [this] { _consumer.container().read(weeklyRangeProvider.notifier()).resetToThisWeek(); });
        row->addWidget(thisWeek);
        column->addWidget(card(body, QStringLiteral("weekly-range-card")));
    }

    // Material that could not be read is not counted as none, and no draft is made of it.
    if (!failure.isEmpty()) {
        auto *error = new ListErrorState(QStringLiteral("weekly-error"), QStringLiteral("weekly-error-retry"));
        // Which of the two reads failed is recorded when the card is built, and the retry
        // refreshes those alone. If both failed, the heading names the tasks but both are read
        // again.
        error->showFailure(taskRead.hasError() ? QStringLiteral("读取任务失败：") : QStringLiteral("读取记录失败："), failure,
            [this, t = taskRead.hasError(), m = moduleRead.hasError()] {
                if (t)
                    _consumer.container().refresh(tasksProvider);
                if (m)
                    _consumer.container().refresh(allModuleItemsProvider);
            });
        column->addWidget(card(error, QStringLiteral("weekly-error-card")));
    }

    // Categories. The chips, the badge and the count change in place when the choice changes.
    if (failure.isEmpty()) {
        _options = options;
        _counts.clear();
        for (const MaterialGroup &g : preview.byCategory)
            _counts.insert(g.name, static_cast<int>(g.entries.size()));
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(text(QStringLiteral("素材类目"), {14, 700}, paletteRole(&AppPalette::textPrimary)));
        auto *badge = text({}, {11, 700}, paletteRole(&AppPalette::primary), QStringLiteral("weekly-cat-badge"));
        head->addWidget(badge);
        auto *total = text({}, {11, 400}, paletteRole(&AppPalette::textSecondary), QStringLiteral("weekly-cat-total"));
        head->addWidget(total);
        head->addStretch(1);
        auto *all = button(QStringLiteral("全选"), QStringLiteral("weekly-cat-all"));
        connect(all, &QPushButton::clicked, this,
            [this, options] { _consumer.container().read(weeklyCatFilterProvider.notifier()).setAll(options); });
        head->addWidget(all);
        v->addLayout(head);
        auto *chips = new ChipWrap;
        QList<CategoryChip *> chipList;
        for (const QString &o : options) {
            auto *chip = new CategoryChip(o, _counts.value(o), shown.contains(o));
            // A tap starts from what is shown ticked, so with nothing chosen it unticks just this one.
            connect(chip, &QPushButton::clicked, this, [this, o] {
                const QSet<QString> chosen = _consumer.read(weeklyCatFilterProvider);
                // Example with options A, B, C and an empty choice: tapping B starts from all
                // three, removes B and stores A and C. Tapping B again puts it back.
                QSet<QString> next = chosen.isEmpty() ? QSet<QString>(_options.begin(), _options.end()) : chosen;
                if (next.contains(o))
                    next.remove(o);
                else
                    next.insert(o);
                QStringList names;
                // Going through the options gives the names a stable order, which a QSet does not
                // have, and drops chosen names that are no longer offered.
                for (const QString &n : _options)
                    if (next.contains(n))
                        names.append(n);
                _consumer.container().read(weeklyCatFilterProvider.notifier()).setAll(names);
            });
            chips->add(chip);
            chipList.append(chip);
        }
        v->addWidget(chips);
        column->addWidget(card(body, QStringLiteral("weekly-category-card")));
        QPointer<AppText> badgeGuard(badge);
        QPointer<AppText> totalGuard(total);
        QPointer<ChipWrap> chipsGuard(chips);
        // This hook can be called until the next render, so it guards the widgets it touches. The
        // chips are children of the wrapping row, so the row's guard covers the bare pointers in
        // chipList too. With counts A 3, B 0, C 2 and A and C shown, the badge reads 2/3 and the
        // total is 5.
        _showChoice = [this, badgeGuard, totalGuard, chipsGuard, chipList](const QSet<QString> &shownNow) {
            if (!badgeGuard || !totalGuard || !chipsGuard)
                return;
            int shownOptions = 0;
            int inRange = 0;
            for (const QString &o : _options)
                if (shownNow.contains(o)) {
                    ++shownOptions;
                    inRange += _counts.value(o);
                }
            const QString badgeText = QStringLiteral("%1/%2").arg(shownOptions).arg(_options.size());
            badgeGuard->setText(badgeText);
            badgeGuard->setAccessibleName(badgeText);
            const QString totalText = QStringLiteral("圈内素材 %1 条").arg(inRange);
            totalGuard->setText(totalText);
            totalGuard->setAccessibleName(totalText);
            for (CategoryChip *chip : chipList)
                chip->setTicked(shownNow.contains(chip->name()));
            // Needed after the loop, because a chip gets wider or narrower with its tick and the
            // rows may break elsewhere.
            chipsGuard->relayout();
        };
        // The badge and total were created without text; this first call fills them in from the
        // choice in force.
        _showChoice(shown);
    }

    // Template.
    {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *name = text(tmpl.name, {13.5, 700}, paletteRole(&AppPalette::textPrimary), QStringLiteral("weekly-template-name"));
        name->setOverflow(AppText::Overflow::Ellipsis);
        texts->addWidget(name);
        texts->addWidget(text(QStringLiteral("%1 节 · JSON 可编辑").arg(tmpl.sections.size()), {11, 400},
            paletteRole(&AppPalette::textTertiary), QStringLiteral("weekly-template-sections")));
        row->addLayout(texts, 1);
        auto *settings = button(QStringLiteral("模板设置"), QStringLiteral("weekly-template-btn"));
        connect(settings, &QPushButton::clicked, this, [this] { async::spawn(openTemplateDialog(), kTag); });
        row->addWidget(settings);
        column->addWidget(card(body, QStringLiteral("weekly-template-card")));
    }

    // Preview.
    if (failure.isEmpty() && !preview.byCategory.isEmpty()) {
        column->addWidget(text(QStringLiteral("素材预览"), {13, 700}, paletteRole(&AppPalette::textSecondary),
            QStringLiteral("weekly-preview-title")));
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        for (const MaterialGroup &g : preview.byCategory) {
            auto *row = new QHBoxLayout;
            auto *dot = new QWidget;
            dot->setFixedSize(8, 8);
            const QColor colour = argb(CategoryStyle::colorOf(g.name));
            // A plain widget paints no background by itself; filling it from the palette's window
            // colour is what makes the dot visible.
            dot->setAutoFillBackground(true);
            QPalette pal = dot->palette();
            pal.setColor(QPalette::Window, colour);
            dot->setPalette(pal);
            row->addWidget(dot);
            row->addWidget(text(g.name, {12.5, 600}, paletteRole(&AppPalette::textPrimary)), 1);
            row->addWidget(text(QStringLiteral("%1 条").arg(g.entries.size()), {12, 400}, paletteRole(&AppPalette::textSecondary),
                QStringLiteral("weekly-preview-count-") + g.name));
            v->addLayout(row);
        }
        column->addWidget(card(body, QStringLiteral("weekly-preview-card")));
    }

    auto *generate = button(QStringLiteral("生成周报草稿"), QStringLiteral("weekly-generate-btn"), true);
    generate->setMinimumHeight(42);
    generate->setEnabled(failure.isEmpty());
    connect(generate, &QPushButton::clicked, this, [this] { generateDraft(); });
    column->addWidget(generate);
    column->addStretch(1);
    return root;
}

QCoro::Task<> WeeklyView::pickRangeEnd(bool start)
{
    // The view can be closed while the calendar is open, so after the wait this pointer is tested
    // before any member is used.
    QPointer<WeeklyView> self(this);
    const WeeklyRange range = _consumer.read(weeklyRangeProvider);
    auto picked = CalendarCardPicker::show(this, start ? range.first : range.second, false, CalendarCardMode::dateOnly);
    const std::optional<CalendarCardPick> pick = co_await std::move(picked);
    if (!self || !pick)
        co_return;
    // Read again because the range may have changed while the picker was open, for example by a
    // reset to this week. The picked date replaces one end and the other is taken from the range
    // as it is now, not from the one read before the wait.
    const WeeklyRange now = self->_consumer.read(weeklyRangeProvider);
    auto &notifier = self->_consumer.container().read(weeklyRangeProvider.notifier());
    if (start)
        notifier.set(pick->dateOnly(), now.second);
    else
        notifier.set(now.first, pick->dateOnly());
}

QCoro::Task<> WeeklyView::openTemplateDialog()
{
    auto shown = showWeeklyTemplateDialog(this);
    co_await std::move(shown);
}

void WeeklyView::generateDraft()
{
    // Repeats the check behind the disabled button, since the reads are looked at again here and a
    // draft made after a failure would silently lack material.
    if (!readFailure(_consumer.read(tasksProvider), _consumer.read(allModuleItemsProvider)).isEmpty())
        return;
    // The data of this moment, whatever the input stage showed.
    const QList<Task> tasks = _consumer.read(tasksProvider).valueOr({});
    const QList<ModuleItem> modules = _consumer.read(allModuleItemsProvider).valueOr({});
    const WeeklyRange range = _consumer.read(weeklyRangeProvider);
    QStringList options = weeklyCategoryOptions(tasks);
    options.removeDuplicates();
    const QStringList cats = effectiveWeeklyCats(options, _consumer.read(weeklyCatFilterProvider));
    // The material of every option is what the input stage showed; unless the data, the range or
    // the day changed since, it is the draft's material when every option is used.
    const WeeklyMaterial material = cats == options ? previewMaterial(tasks, modules, range, options)
                                                    : collectWeeklyMaterial(tasks, modules, range.first, range.second, cats);
    const QList<GovBlock> blocks = buildWeeklyDoc(material, _consumer.read(weeklyTemplateProvider));
    // Clears a former draft before the new blocks are appended; the blocks of both would otherwise
    // end up in one list.
    releaseBlocks();
    _blocks.reserve(blocks.size());
    for (const GovBlock &b : blocks)
        appendBlock(b.kind, b.kind == GovBlockKind::body ? kIndent + b.text : b.text);
    // Taken after the blocks were filled, indent included, so a fresh draft counts as unchanged
    // and can be left without a question.
    _savedTexts = blockTexts();
    _hasSaved = true;
    // Must be set before render(), which chooses what to build by the stage.
    _stage = Stage::editor;
    render();
}

// ---- editor stage -------------------------------------------------------------------------------

void WeeklyView::appendBlock(GovBlockKind kind, const QString &text)
{
    WeeklyEditableBlock block;
    block.kind = kind;
    block.text = text;
    // Keys go on counting across drafts and are not reset in releaseBlocks(), so a key left over
    // from an earlier block cannot match a new one.
    block.key = _nextKey++;
    _blocks.append(block);
}

void WeeklyView::releaseBlocks()
{
    // The fields belong to the block column, which goes with the editor stage.
    _blocks.clear();
    _focusedKey.reset();
}

bool WeeklyView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const QVariant key = watched->property("weeklyBlockKey");
        // Remembers the key and not the field, which may be destroyed on scrolling. Loss of focus
        // is not handled, so the block last worked in is still known after the user has clicked
        // the polish button.
        if (key.isValid())
            _focusedKey = key.value<quint64>();
    }
    return QWidget::eventFilter(watched, event);
}

// Reads the stored texts, not the fields, so blocks whose cards do not exist at the moment are
// included as well.
QStringList WeeklyView::blockTexts() const
{
    QStringList out;
    out.reserve(_blocks.size());
    for (const WeeklyEditableBlock &b : _blocks)
        out.append(b.text);
    return out;
}

QList<GovBlockKind> WeeklyView::blockKinds() const
{
    QList<GovBlockKind> out;
    for (const WeeklyEditableBlock &b : _blocks)
        out.append(b.kind);
    return out;
}

bool WeeklyView::isDirty() const
{
    // Without blocks or a saved baseline there is nothing to lose, which is the state in the input
    // stage.
    if (_blocks.isEmpty() || !_hasSaved)
        return false;
    // A different number of blocks is a change by itself; testing it first also keeps the loop
    // below within both lists.
    if (_blocks.size() != _savedTexts.size())
        return true;
    for (int i = 0; i < _blocks.size(); ++i)
        if (_blocks[i].text != _savedTexts[i])
            return true;
    return false;
}

void WeeklyView::addBodyBlock()
{
    appendBlock(GovBlockKind::body, kIndent);
    if (_blockColumn)
        _blockColumn->sync();
}

void WeeklyView::removeBlockAt(int index)
{
    // The first two blocks stay because exportWord() takes the title from the first and the date
    // line from the second. Any index outside the list, negative ones included, is ignored.
    if (_blocks.size() <= 2 || index < 2 || index >= _blocks.size())
        return;
    const WeeklyEditableBlock b = _blocks.takeAt(index);
    // Without this the polish would still search for a block that no longer exists.
    if (_focusedKey == b.key)
        _focusedKey.reset();
    if (_blockColumn)
        _blockColumn->sync();
}

QCoro::Task<> WeeklyView::backToInput()
{
    QPointer<WeeklyView> self(this);
    // An unchanged draft is dropped without a question. If the user decides to stay, nothing has
    // been touched yet.
    if (isDirty()) {
        auto asked = showUnsavedFormDialog(this);
        const bool leave = co_await std::move(asked);
        if (!self || !leave)
            co_return;
    }
    self->releaseBlocks();
    self->_savedTexts.clear();
    // Together with the cleared texts this makes isDirty() false, so leaving the page from the
    // input stage does not ask about a draft that was given up.
    self->_hasSaved = false;
    self->_stage = Stage::input;
    self->render();
}

QCoro::Task<> WeeklyView::exportWord()
{
    if (_blocks.isEmpty() || _exporting)
        co_return;
    QPointer<WeeklyView> self(this);
    // Keeps a second export from starting while the save dialog is open. It is cleared at the end,
    // which success, cancelling and a caught failure all reach.
    _exporting = true;
    // A snapshot from before the wait: document, title and date line are made from it, and after
    // saving it becomes the new baseline.
    const QStringList texts = blockTexts();
    QString title = texts.value(0).trimmed();
    // Replaces a blank title for the document's title argument only; the first block itself is
    // passed on with the text it has.
    if (title.isEmpty())
        title = QStringLiteral("工作梳理汇总");
    const QString dateLine = texts.size() > 1 ? texts.value(1).trimmed() : QString();
    QList<GovBlock> blocks;
    for (int i = 0; i < _blocks.size(); ++i)
        blocks.append(GovBlock {_blocks[i].kind, texts[i]});
    const WeeklyRange range = _consumer.read(weeklyRangeProvider);
    const QString fileName = weeklyDocxFileName(range.first, range.second);
    // Declared outside the try block and held as a shared pointer, so the picker stays alive in
    // the coroutine while the save, which works on a reference to it, is pending.
    std::shared_ptr<plugins::FilePicker> picker;
    if (auto *scope = state::findContainer(this)) {
        const ui::EngineContext host = scope->read(engineContextProvider);
        picker = host.plugins ? host.plugins->share<plugins::FilePicker>() : nullptr;
    }
    try {
        // Thrown inside the try block so that a missing picker ends in the same error toast as a
        // failed save.
        if (!picker)
            throw AppError(QStringLiteral("无法打开保存对话框"));
        const QByteArray bytes = buildWeeklyDocxBytes(blocks, dateLine, title);
        auto saving = saveDocxBytes(*picker, bytes, fileName);
        const std::optional<QString> path = co_await std::move(saving);
        if (!self)
            co_return;
        if (path) {
            // Set to the texts that were written, not to the present ones: an edit made while the
            // dialog was open still counts as unsaved. After a cancel the baseline stays as it
            // was.
            self->_savedTexts = texts;
            AppToast::show(self, QStringLiteral("已导出：") + *path, {QStringLiteral("check")});
        } else {
            AppToast::show(self, QStringLiteral("已取消导出"), {QStringLiteral("check")});
        }
    } catch (const std::exception &e) {
        if (self)
            AppToast::show(self, QStringLiteral("导出失败：") + errorMessage(std::current_exception()), {QStringLiteral("error_outline")});
    }
    if (self)
        self->_exporting = false;
}

QCoro::Task<> WeeklyView::aiPolish()
{
    if (_blocks.isEmpty() || _polishing)
        co_return;
    QPointer<WeeklyView> self(this);
    _polishing = true;
    std::optional<int> focusedIndex;
    std::optional<std::pair<int, int>> selection;
    if (_focusedKey) {
        // Turns the remembered key into the present position. When no block has that key, no index
        // is passed to the flow.
        for (int i = 0; i < _blocks.size(); ++i)
            if (_blocks[i].key == *_focusedKey)
                focusedIndex = i;
    }
    if (focusedIndex) {
        WeeklyEditableBlock &b = _blocks[*focusedIndex];
        if (b.field) {
            const QTextCursor c = b.field->textCursor();
            // With a bare cursor both numbers are equal, so a pair is passed even when nothing is
            // selected. It is read before the focus is taken away.
            selection = std::make_pair(c.selectionStart(), c.selectionEnd());
            b.field->clearFocus();
        } else if (b.anchor >= 0 && b.position >= 0) {
            // Without a live field the stored ends are used. They keep the direction of the
            // selection, so they are sorted here: anchor 8 and position 3 become 3 and 8.
            selection = std::make_pair(std::min(b.anchor, b.position), std::max(b.anchor, b.position));
        }
    }
    QList<PolishBlockView> views;
    views.reserve(_blocks.size());
    for (const WeeklyEditableBlock &b : _blocks)
        views.append({govBlockKindName(b.kind), b.text});
    auto flow = openAiPolishFlow(this, views, focusedIndex, selection);
    const std::optional<PolishOutcome> outcome = co_await std::move(flow);
    if (!self)
        co_return;
    // Cleared whether or not a result was adopted, so the polish can be started again after a
    // cancel.
    self->_polishing = false;
    if (outcome) {
        // Measured heights are stored by key and know nothing of the text, so sync() would
        // otherwise reuse the old height for a block whose text has just been replaced. Hence the
        // order: forget, write the texts, then sync.
        if (self->_blockColumn)
            self->_blockColumn->forgetHeights();
        applyPolishOutcome(*outcome, self->_blocks);
        if (self->_blockColumn)
            self->_blockColumn->sync();
    }
}

QWidget *WeeklyView::buildEditor()
{
    auto *root = new QWidget;
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto *back = button(QStringLiteral("重选"), QStringLiteral("weekly-back-input"));
        // The buttons start coroutines of the view and not of this toolbar, because going back to
        // the input stage discards the toolbar while its coroutine is still running.
        connect(back, &QPushButton::clicked, this, [this] { async::spawn(backToInput(), kTag); });
        auto *add = button(QStringLiteral("加段落"), QStringLiteral("weekly-add-block"));
        connect(add, &QPushButton::clicked, this, [this] { addBodyBlock(); });
        auto *polish = button(QStringLiteral("AI 润色"), QStringLiteral("weekly-polish-btn"));
        connect(polish, &QPushButton::clicked, this, [this] { async::spawn(aiPolish(), kTag); });
        auto *exportButton = button(QStringLiteral("导出 Word"), QStringLiteral("weekly-export-btn"), true);
        connect(exportButton, &QPushButton::clicked, this, [this] { async::spawn(exportWord(), kTag); });
        row->addWidget(back);
        row->addWidget(add);
        row->addStretch(1);
        row->addWidget(polish);
        row->addWidget(exportButton);
        column->addWidget(card(body, QStringLiteral("weekly-toolbar")));
    }
    auto *hint = text(QStringLiteral("公文风格 · 仿宋 16pt / 首行缩进 2em / 行距 28pt · 导出按 GB/T 9704 排版"), {10.5, 400},
        paletteRole(&AppPalette::textTertiary), QStringLiteral("weekly-editor-hint"));
    hint->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(hint);
    auto *blocks = new WeeklyBlockColumn(this);
    // Lets adding, removing and polishing reach the column. It has no width yet, so its entries
    // are made at the first resize.
    _blockColumn = blocks;
    auto *centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(blocks, 1);
    centre->addStretch(0);
    column->addLayout(centre);
    column->addStretch(1);
    return root;
}

// ---- page ---------------------------------------------------------------------------------------

WeeklyPage::WeeklyPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weekly-page"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _view = new WeeklyView(false);
    CompactTopBarOptions bar;
    bar.title = QStringLiteral("周报生成");
    bar.subtitle = QStringLiteral("选范围 → 汇集素材 → 模板成稿 → 导出 Word");
    bar.onBack = [this] { leave(); };
    column->addWidget(new CompactTopBar(bar));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("weekly-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the holder follow the viewport's width, so the text wraps to the page instead of
    // keeping its preferred width. The column measures its blocks from the width that results.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    auto *h = new QVBoxLayout(holder);
    h->setContentsMargins(16, 8, 16, 24);
    h->addWidget(_view);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppPageBackground(body));
}

void WeeklyPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every way of leaving the route (the back button, the back gesture, Escape) asks while the
    // draft has unsaved changes. The guard is the page's, so it lives exactly as long as the route.
    if (_guarded)
        return;
    // The navigator is looked up on show, when the page sits in its route. _guarded takes the
    // result of the call, so a page that found no navigator or got false tries again at the next
    // show.
    if (auto *nav = ui::Navigator::of(this)) {
        QPointer<WeeklyPage> self(this);
        _guarded = nav->setDismissGuard(this, [self] {
            if (self)
                self->leave();
        });
    }
}

void WeeklyPage::leave()
{
    // The top bar and the dismiss guard both end here. While one question is open, further
    // attempts are dropped instead of stacking a second dialog on it.
    if (_asking)
        return;
    _asking = true;
    // The pointer is a parameter and not a capture: a coroutine copies its parameters into its own
    // frame, while captures live in the lambda object, which is gone when leave() returns and the
    // coroutine is still waiting.
    auto run = [](QPointer<WeeklyPage> self) -> QCoro::Task<> {
        QPointer<WeeklyView> view(self->_view);
        // The draft is tested through the view's own guard, and a view that no longer exists
        // counts as unchanged.
        auto closing = UnsavedFormGuard::guardedPop(self, [view] { return view && view->isDirty(); });
        co_await std::move(closing);
        // If the user chose to stay, the page is still there and has to accept the next attempt to
        // leave.
        if (self)
            self->_asking = false;
    };
    async::spawn(run(QPointer<WeeklyPage>(this)), kTag);
}
