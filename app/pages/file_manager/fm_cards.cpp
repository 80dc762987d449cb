/*
 * Shows due files, sub-folders and files of the cabinet as clickable cards. The due banner watches
 * providers and rebuilds its whole body when the due groups or the clock change; its buttons write
 * to the database or locate a file. The folder and thumbnail cards know no provider and report
 * clicks and context requests as signals. The grid cuts its file list into lines, hands LazyColumn
 * one keyed entry per line, and fills a line with cards in createEntry() or updateEntry(). A
 * thumbnail card is built blank, so setData() has to follow its construction.
 */
#include "pages/file_manager/fm_cards.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/file_manager/fm_table.h"
#include "pages/file_manager/fm_widgets.h"
#include "providers/cabinet_providers.h"

#include "platform/async/spawn.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace fm {

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// A file name in a due group that locates the file.
class DueName : public QAbstractButton
{
public:
    DueName(const Attachment &file, QWidget *parent)
        : QAbstractButton(parent)
    {
        // The file id is part of the name, so rows of files with equal names can still be told
        // apart.
        setObjectName(QStringLiteral("fm-due-item-") + QString::number(file.id));
        setText(file.name);
        setAccessibleName(file.name);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(22);
    }
    QSize sizeHint() const override { return {120, 22}; }
    // The small minimum lets the layout squeeze a long name below its hint; the painting then cuts
    // it with an ellipsis.
    QSize minimumSizeHint() const override { return {30, 22}; }

protected:
    // The text is cut against the current width at each paint, so a resized row needs no stored
    // short form. text() keeps the full name.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont f = appfonts::textFont(12, 600);
        p.setFont(f);
        p.setPen(PaletteContextExt::palette(this).textPrimary);
        p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(f).elidedText(text(), Qt::ElideRight, width()));
    }
};

// A due row on its group's tint.
class TintRow : public QWidget
{
public:
    // Keeps a pointer to the palette member, not a colour. The colour is looked up at paint time,
    // so a row painted under another palette takes that palette's tint.
    explicit TintRow(QColor AppPalette::*role)
        : _role(role)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(PaletteContextExt::palette(this).*_role, 0.06));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }

private:
    QColor AppPalette::*_role;
};

// A frosted card that reports a secondary click.
class ClickCard : public GlassContainer
{
public:
    using GlassContainer::GlassContainer;
};

} // namespace

// ---- due banner ----------------------------------------------------------------------------------

DueBanner::DueBanner(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setObjectName(QStringLiteral("fm-due-banner"));
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(12, 10, 12, 10);
    _col->setSpacing(6);
    // The banner starts hidden; only rebuild() with at least one due file shows it.
    hide();
    _consumer.watch(dueCabinetFilesProvider, [this](const CabinetDueGroups &g) {
        _groups = g;
        rebuild();
    });
    // The due chips are worked out from _now, so a new time needs new rows even when the groups
    // are the same.
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        _now = now;
        rebuild();
    });
    // Folders are only stored. No row shows them; they are read when a name is clicked, so a
    // change here needs no rebuild.
    _consumer.watch(foldersProvider, [this](const state::AsyncValue<QList<Folder>> &v) { _folders = v.valueOr({}); });
}

void DueBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    p.setBrush(withOpacity(pal.danger, 0.06));
    p.setPen(QPen(withOpacity(pal.danger, 0.25), 1));
    // The half-pixel inset puts the centre of the 1-px pen on pixel centres and keeps the outline
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
}

// Replaces the body as a whole instead of patching rows. The outer layout _col and its margins
// stay; everything inside _body is made anew from _groups and _now.
void DueBanner::rebuild()
{
    // The old body leaves the layout before retire() gets it. The pointer is cleared at once
    // because the empty case below returns without setting a new one, and the next call would
    // otherwise retire the same widget twice.
    if (_body) {
        _col->removeWidget(_body);
        retire(_body);
        _body = nullptr;
    }
    if (_groups.isEmpty()) {
        hide();
        return;
    }
    _body = new QWidget(this);
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *alarm = new AppIcon(QStringLiteral("alarm"), 16, paletteRole(&AppPalette::danger));
    alarm->setFixedSize(16, 16);
    head->addWidget(alarm);
    // Both groups count: 2 overdue and 3 soon files give 5 in the title.
    const int total = int(_groups.overdue.size() + _groups.soon.size());
    auto *title = label(QStringLiteral("⏰ 到期文件（") + QString::number(total) + QStringLiteral("）"), TextStyleSpec {13, 800},
        paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("fm-due-title"));
    head->addWidget(title, 1);
    head->addWidget(label(QStringLiteral("点击文件定位所在文件夹"), TextStyleSpec {10.5, 400}, paletteRole(&AppPalette::textTertiary)));
    col->addLayout(head);

    // The click handlers below hold this guarded pointer, which turns null when the banner is
    // destroyed.
    QPointer<DueBanner> self(this);
    // Captures by reference, which holds only because it is called within rebuild(). The handlers
    // made inside it live longer and therefore capture by value.
    auto group = [&](const QString &heading, const QList<Attachment> &files, QColor AppPalette::*role) {
        auto *t = label(heading, TextStyleSpec {11.5, 700}, paletteRole(role));
        col->addWidget(t);
        for (const Attachment &f : files) {
            auto *row = new TintRow(role);
            row->setObjectName(QStringLiteral("fm-due-row-") + QString::number(f.id));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(8, 3, 8, 3);
            h->setSpacing(8);
            h->addWidget(new TypeBadge(fileExtOf(f.name), 24, 17, 7.5));
            auto *name = new DueName(f, row);
            h->addWidget(name, 1);
            // makeDueChip() can return null; the row then has no chip and the name takes the room.
            if (FmPill *chip = makeDueChip(fmDueBadgeOf(f, _now)))
                h->addWidget(chip);
            // The id is copied because f refers into _groups, which the next provider update
            // overwrites while the button may still exist.
            const qint64 id = f.id;
            auto *done = makeMiniActionButton(QStringLiteral("办结"), QStringLiteral("check"),
                paletteRole(&AppPalette::success), [self, id] {
                    if (!self)
                        return;
                    // The database is read from the provider at the click, not when the row is
                    // built.
                    AppDatabase *db = self->_consumer.read(dbProvider);
                    // The coroutine takes its values as parameters and captures nothing.
                    // Parameters are copied into the coroutine frame, while captures would stay in
                    // the lambda object, which is gone once the click handler returns and the
                    // write is still running.
                    auto run = [](QPointer<DueBanner> s, AppDatabase *d, qint64 fileId) -> QCoro::Task<> {
                        auto w = d->cabinetDao().setFileDone(fileId, true);
                        co_await std::move(w);
                        // The banner may be destroyed during the wait. The write is finished by
                        // then either way; only the toast is dropped.
                        if (s)
                            AppToast::show(s, QStringLiteral("已办结"), ToastOptions {QStringLiteral("check_circle")});
                    };
                    async::spawn(run(self, db, id), kTag);
                });
            done->setObjectName(QStringLiteral("fm-due-done-") + QString::number(id));
            h->addWidget(done);
            // A full copy for the same reason as the id: the list element may be replaced before
            // the click.
            const Attachment file = f;
            connect(name, &QAbstractButton::clicked, this, [self, file] {
                if (self)
                    fmLocateFile(self->_consumer.container(), file, self->_folders);
            });
            col->addWidget(row);
        }
    };
    if (!_groups.overdue.isEmpty())
        group(QStringLiteral("🔴 已到期（") + QString::number(_groups.overdue.size()) + QStringLiteral("）"), _groups.overdue,
            &AppPalette::danger);
    if (!_groups.soon.isEmpty()) {
        // The extra gap separates the two groups, so it is left out when the soon group stands
        // alone.
        if (!_groups.overdue.isEmpty())
            col->addSpacing(4);
        group(QStringLiteral("🟠 即将到期 · 3 天内（") + QString::number(_groups.soon.size()) + QStringLiteral("）"), _groups.soon,
            &AppPalette::warning);
    }
    _col->addWidget(_body);
    show();
}

// ---- sub-folder card -----------------------------------------------------------------------------

FolderCard::FolderCard(const FolderNode &node, int fileCount, QWidget *parent)
    : QWidget(parent)
{
    const Folder &f = node.folder;
    setObjectName(QStringLiteral("fm-subfolder-card-") + f.id);
    setFixedWidth(228);
    setCursor(Qt::PointingHandCursor);
    const int n = int(node.children.size());
    // The closed folder stands for any content, the open one for none: 0 sub-folders and 1 file
    // already gives the closed one.
    _emoji = n > 0 || fileCount > 0 ? QStringLiteral("📁") : QStringLiteral("📂");
    QStringList parts;
    if (n > 0)
        parts << QString::number(n) + QStringLiteral(" 个子文件夹");
    if (fileCount > 0)
        parts << QString::number(fileCount) + QStringLiteral(" 个文件");
    // Zero counts are left out. 2 sub-folders and 5 files give "2 个子文件夹 · 5 个文件", no sub-folders
    // and 5 files give "5 个文件", and neither gives "空文件夹".
    _summary = parts.isEmpty() ? QStringLiteral("空文件夹") : parts.join(QStringLiteral(" · "));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ClickCard(GlassLevel::g2, 10, QMargins(12, 10, 12, 10), false);
    // The inner card covers the whole widget. Without this flag it and its labels would be the
    // mouse target instead of FolderCard, whose handlers emit the signals.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(label(_emoji, TextStyleSpec {22, 400}, paletteRole(&AppPalette::textPrimary)), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = label(f.name, TextStyleSpec {13, 700}, paletteRole(f.redFlag ? &AppPalette::danger : &AppPalette::textPrimary));
    name->setObjectName(QStringLiteral("fm-subfolder-name"));
    texts->addWidget(name);
    TextStyleSpec sumStyle {10.5, 500};
    auto *sum = label(_summary, sumStyle, paletteRole(&AppPalette::textTertiary));
    sum->setObjectName(QStringLiteral("fm-subfolder-summary"));
    texts->addWidget(sum);
    if (f.redFlag)
        texts->addWidget(makeRedPill(QStringLiteral("标红置顶")), 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    card->setChild(inner);
    outer->addWidget(card);
    setAccessibleName(f.name + QLatin1Char(' ') + _summary);
}

QString FolderCard::summary() const
{
    return _summary;
}

QString FolderCard::emoji() const
{
    return _emoji;
}

// QWidget ignores a press by default, which would send it on to the parent. Accepting it keeps the
// press here, so the release arrives here too.
void FolderCard::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void FolderCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release has to fall inside the card, so a press can be called off by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void FolderCard::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT contextRequested(event->globalPos());
    // Accepting stops the event from reaching the parent, which could otherwise open a menu of its
    // own for the same click.
    event->accept();
}

// ---- thumbnail card ------------------------------------------------------------------------------

namespace {
// The selection outline is a widget of its own because children are painted over their parent:
// drawn by the card's own paintEvent, it would lie under the glass card.
class SelectedBorder : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(PaletteContextExt::palette(this).primary, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};
} // namespace

ThumbFileCard::ThumbFileCard(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    _card = new ClickCard(GlassLevel::g2, 10, QMargins(10, 12, 10, 10), false, this);
    _card->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The glass starts 6 px down, which leaves 180 of the 186 px and lets the star stick out over
    // its upper edge. The border below uses the same rectangle.
    _card->setGeometry(0, 6, kWidth, kHeight - 6);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    _badge = new TypeBadge(QString(), 44, 54, 11);
    col->addWidget(_badge, 0, Qt::AlignHCenter);
    _name = label(QString(), TextStyleSpec {12, 600}, paletteRole(&AppPalette::textPrimary));
    _name->setOverflow(AppText::Overflow::Wrap);
    _name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _name->setFixedHeight(34);
    col->addWidget(_name);
    TextStyleSpec meta {10.5, 500};
    _meta = label(QString(), meta, paletteRole(&AppPalette::textTertiary));
    _meta->setAlignment(Qt::AlignCenter);
    col->addWidget(_meta);
    _pills = new FlowBox(2);
    col->addWidget(_pills, 0, Qt::AlignHCenter);
    col->addStretch(1);
    _card->setChild(inner);
    _border = new SelectedBorder(this);
    _border->setAttribute(Qt::WA_TransparentForMouseEvents);
    _border->setGeometry(0, 6, kWidth, kHeight - 6);
    _border->hide();
    _star = new StarButton(0, 22, true, this);
    // With a width of 168 the star sits at x = 144, 2 px from the right edge. It takes the mouse
    // itself, so a click on it gives starClicked and not clicked.
    _star->move(kWidth - 22 - 2, 0);
    _star->raise();
    connect(_star, &QAbstractButton::clicked, this, &ThumbFileCard::starClicked);
}

// Updates only the parts whose input changed, so calling it again with the same values costs
// little. The flags must be worked out before the fields are overwritten.
void ThumbFileCard::setData(const Attachment &file, const QDateTime &now, bool selected)
{
    // _has marks the first call, when _file is still a default value and a comparison with it
    // would mean nothing.
    const bool fileChanged = !_has || !(file == _file);
    if (!fileChanged && now == _now && selected == _selected)
        return;
    // The due chip depends on the time as well as the file. A new time alone renews the pills but
    // leaves type, name and size as they are.
    const bool badgeChanged = fileChanged || now != _now;
    _file = file;
    _now = now;
    _selected = selected;
    _has = true;
    setObjectName(QStringLiteral("fm-file-row-") + QString::number(file.id));
    _star->setObjectName(QStringLiteral("fm-file-star-") + QString::number(file.id));
    _star->setStarred(file.starFlag);
    _border->setVisible(selected);
    // The order matters: the border goes above the card, then the star above the border, or the
    // outline would cross the star.
    _border->raise();
    _star->raise();
    if (fileChanged) {
        const QString ext = fileExtOf(file.name);
        _badge->setExt(ext);
        setLabelText(_name, file.name);
        _name->setColor(paletteRole(file.redFlag ? &AppPalette::danger : &AppPalette::textPrimary));
        const std::optional<qint64> size = attachmentSizeBytes(file);
        setLabelText(_meta, typeCategoryLabel(ext) + QStringLiteral(" · ") + (size ? formatFileSize(*size) : QStringLiteral("—")));
    }
    if (badgeChanged) {
        _pills->clearItems();
        if (file.redFlag)
            _pills->addItem(makeRedPill(QStringLiteral("标红置顶")));
        if (FmPill *chip = makeDueChip(fmDueBadgeOf(file, now)))
            _pills->addItem(chip);
        // An empty pill box is hidden so that it takes no room in the column.
        _pills->setVisible(!_pills->items().isEmpty());
    }
    setAccessibleName(file.name + QLatin1Char(' ') + _meta->text());
}

// The card draws nothing itself; all that is seen comes from its children.
void ThumbFileCard::paintEvent(QPaintEvent *) { }

void ThumbFileCard::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ThumbFileCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ThumbFileCard::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT contextRequested(event->globalPos());
    event->accept();
}

// ---- thumbnail grid ------------------------------------------------------------------------------

ThumbFileGrid::ThumbFileGrid(QWidget *parent)
    : LazyColumn(parent)
{
    setObjectName(QStringLiteral("fm-thumb-grid"));
}

int ThumbFileGrid::perLine() const
{
    // n cards need n * 168 + (n - 1) * 10 px, so adding one gap to the width makes it a plain
    // division by 178. A width of 702 gives 712 / 178 = 4, and 701 gives 3. A grid narrower than
    // one card still gets 1, which also keeps the step in relayout() above zero.
    return std::max(1, (width() + 10) / (ThumbFileCard::kWidth + 10));
}

void ThumbFileGrid::setFiles(const QList<Attachment> &files, const QDateTime &now, std::optional<qint64> selected)
{
    _files = files;
    _now = now;
    _selected = selected;
    relayout();
}

// Ten files at 4 per line become lines of 4, 4 and 2. _perLine has to be set first, since
// fillLine() later finds its files through it.
void ThumbFileGrid::relayout()
{
    _perLine = perLine();
    QList<Entry> entries;
    for (qsizetype from = 0; from < _files.size(); from += _perLine) {
        // A line is named by the files it holds, so a line whose files stay keeps its cards.
        size_t h = qHash(_perLine);
        for (qsizetype i = from; i < std::min<qsizetype>(from + _perLine, _files.size()); ++i)
            h = qHash(_files[i].id, h);
        entries.append({Key(h), ThumbFileCard::kHeight + 10});
    }
    setEntries(std::move(entries));
}

void ThumbFileGrid::resizeEvent(QResizeEvent *event)
{
    LazyColumn::resizeEvent(event);
    // Most width changes leave the column count as it is and need no new entries. _perLine starts
    // at 0 and perLine() gives at least 1, so the first resize lays out in any case.
    if (perLine() != _perLine)
        relayout();
}

QWidget *ThumbFileGrid::createEntry(int index)
{
    auto *line = new QWidget(this);
    fillLine(line, index);
    return line;
}

void ThumbFileGrid::fillLine(QWidget *line, int index)
{
    const int from = index * _perLine;
    const int to = std::min<int>(from + _perLine, int(_files.size()));
    QList<ThumbFileCard *> cards = line->findChildren<ThumbFileCard *>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = from; i < to; ++i) {
        ThumbFileCard *card = i - from < cards.size() ? cards[i - from] : nullptr;
        if (!card) {
            card = new ThumbFileCard(line);
            // The handlers ask the card for its file when the signal comes, because the card may
            // have been given another file since it was connected.
            connect(card, &ThumbFileCard::clicked, this, [this, card] { Q_EMIT cardClicked(card->file()); });
            connect(card, &ThumbFileCard::starClicked, this, [this, card] { Q_EMIT starClicked(card->file()); });
            connect(card, &ThumbFileCard::contextRequested, this,
                [this, card](QPoint g) { Q_EMIT cardContext(card->file(), g); });
            // A child added to a parent that is already visible stays hidden until it is shown.
            card->show();
        }
        card->move((i - from) * (ThumbFileCard::kWidth + 10), 0);
        // With nothing selected the comparison of the empty optional with an id is false, so no
        // card is marked.
        card->setData(_files[i], _now, _selected == _files[i].id);
    }
}

void ThumbFileGrid::updateEntry(QWidget *widget, int index)
{
    fillLine(widget, index);
}

} // namespace fm
