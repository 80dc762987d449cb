/*
 * Fills the side pane with the properties of the selected folder or, when there is a file row,
 * with that file's header, tab bar and the content of one tab. The provider watchers store their
 * value in a field and call schedule(), which rebuilds the whole content from those fields; no
 * label is changed in place. The buttons leave the widgets alone: they write to the database, open
 * a dialog or set the tab provider, and the pane looks different only after a watched value
 * changes. Since content is replaced so often, click handlers work on copies and guarded pointers.
 */
#include "pages/file_manager/fm_detail.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/file_manager/fm_file_actions.h"
#include "pages/file_manager/fm_table.h"
#include "pages/file_manager/fm_view.h"
#include "pages/file_manager/fm_widgets.h"
#include "providers/cabinet_providers.h"

#include "platform/async/spawn.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fm {

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// Frames content in a glass card. An empty key leaves the card without an object name.
GlassContainer *card(QWidget *content, const QString &key, double radius = 15, QMargins pad = QMargins(11, 11, 11, 11))
{
    auto *c = new GlassContainer(GlassLevel::g2, radius, pad, false);
    if (!key.isEmpty())
        c->setObjectName(key);
    c->setChild(content);
    return c;
}

// Gives w a vertical layout without margins. Call it once per widget, as a widget can hold only
// one layout.
QVBoxLayout *column(QWidget *w, int spacing = 0)
{
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

AppText *paragraph(const QString &text, double size, QColor AppPalette::*role, int weight = 400)
{
    auto *t = label(text, TextStyleSpec {size, weight, 0, 1.6}, paletteRole(role));
    // Wrapping lets the longer notes use several lines in a narrow pane.
    t->setOverflow(AppText::Overflow::Wrap);
    return t;
}

// One tab of the bar: bold primary over a 2-px underline when chosen.
class TabButton : public QAbstractButton
{
public:
    // chosen is fixed for the life of the button. A change of tab builds new buttons instead of
    // switching these.
    TabButton(const QString &text, const QString &key, bool chosen, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , _chosen(chosen)
    {
        setText(text);
        setAccessibleName(text);
        setObjectName(key);
        // A click must not toggle the button by itself; which tab is chosen comes from the pane's
        // state alone.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
    }
    bool chosen() const { return _chosen; }
    QSize sizeHint() const override { return {60, 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const AppPalette &pal = PaletteContextExt::palette(this);
        p.setFont(appfonts::textFont(12.5, _chosen ? 700 : 600));
        p.setPen(_chosen ? pal.primary : pal.textSecondary);
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
        // The 28-px underline is centred on the bottom edge: in a tab 100 px wide it runs from x =
        // 36 to 64 and covers the last 2 of the 34 px.
        if (_chosen)
            p.fillRect(QRectF(width() / 2.0 - 14, height() - 2, 28, 2), pal.primary);
    }

private:
    bool _chosen;
};

// One line of the history: a dot, then the title over the value line.
QWidget *historyRow(const QString &title, const QString &value, bool live)
{
    // The mark at the start of a row. The live one gets a pale ring around a primary dot, the
    // others a faint grey dot.
    class Dot : public QWidget
    {
    public:
        explicit Dot(bool live)
            : _live(live)
        {
            setFixedSize(11, 18);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppPalette &pal = PaletteContextExt::palette(this);
            // The 7-px dot leaves 2 px on both sides for the ring. Grown by 2 the ring is 11 px
            // wide from x = 0, exactly the fixed width, so a larger ring would be cut off.
            const QRectF dot(2, 5, 7, 7);
            p.setPen(Qt::NoPen);
            if (_live) {
                p.setBrush(withOpacity(pal.primary, 0.2));
                p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
                p.setBrush(pal.primary);
            } else {
                p.setBrush(withOpacity(pal.textTertiary, 0.5));
            }
            // Shared by both branches, which leave the brush for the dot set. The ring has to be
            // drawn before it, or it would tint the dot.
            p.drawEllipse(dot);
        }

    private:
        bool _live;
    };
    auto *row = new QWidget;
    row->setObjectName(live ? QStringLiteral("fm-history-live") : QStringLiteral("fm-history-row"));
    auto *h = new QHBoxLayout(row);
    // The 9 px below are the only distance between history rows, as the column around them has no
    // spacing.
    h->setContentsMargins(0, 0, 0, 9);
    h->setSpacing(7);
    h->addWidget(new Dot(live), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(title, TextStyleSpec {12, live ? 700 : 600},
        paletteRole(live ? &AppPalette::primary : &AppPalette::textPrimary)));
    texts->addWidget(label(value, TextStyleSpec {10.5, 400}, paletteRole(&AppPalette::textTertiary)));
    h->addLayout(texts, 1);
    row->setAccessibleName(title + QLatin1Char(' ') + value);
    return row;
}

// Takes no file: the content is fixed text and is the same whichever file is selected.
QWidget *indexTab()
{
    auto *w = new QWidget;
    auto *col = column(w);
    FmPill::Look look;
    look.fg = paletteRole(&AppPalette::primary);
    look.bg = tint(&AppPalette::primary, 0.10);
    look.border = tint(&AppPalette::primary, 0.35);
    look.fontSize = 11.5;
    look.weight = 700;
    look.height = 24;
    look.radius = 7;
    auto *chip = new FmPill(QStringLiteral("模板：通用 · 待二棒"), {}, look);
    // The chip only shows a text here and has no action bound to it.
    chip->setPassive(true);
    col->addWidget(chip, 0, Qt::AlignLeft);
    col->addSpacing(8);
    col->addWidget(new KvRow(QStringLiteral("备注"), QStringLiteral("—")));
    col->addSpacing(4);
    col->addWidget(paragraph(QStringLiteral("索引模板挂载与字段录入为二棒能力：届时按目录模板显示字段名值对（文本/日期/数字/下拉），日期字段可带 ⏰ 到期提醒。"),
        10.5, &AppPalette::textTertiary));
    return card(w, QStringLiteral("fm-detail-index"));
}

QWidget *summaryTab()
{
    auto *w = new QWidget;
    auto *col = column(w);
    col->addWidget(label(QStringLiteral("暂无摘要"), TextStyleSpec {12, 700}, paletteRole(&AppPalette::textSecondary)));
    col->addSpacing(5);
    col->addWidget(paragraph(QStringLiteral("OCR / 文档解析自动生成为二棒能力，接入后此处展示附件摘要文本。"), 10.5, &AppPalette::textTertiary));
    return card(w, QStringLiteral("fm-detail-summary"));
}

// Puts the history together from three fields of the file: the time it was added, the last opening
// and the number of openings.
QWidget *historyTab(const Attachment &file)
{
    auto *w = new QWidget;
    auto *col = column(w);
    col->addWidget(historyRow(QStringLiteral("添加"), fmtMd(file.createdAt), false));
    // lastOpenAt is empty for a file that was never opened, so it is tested before it is read.
    // Only a file with a last opening gets the highlighted row.
    if (!file.lastOpenAt)
        col->addWidget(historyRow(QStringLiteral("从未打开"), QStringLiteral("打开次数 0"), false));
    else
        col->addWidget(historyRow(QStringLiteral("最后打开"), fmtMd(*file.lastOpenAt), true));
    col->addWidget(historyRow(QStringLiteral("打开次数"), QStringLiteral("共 ") + QString::number(file.opens) + QStringLiteral(" 次"), false));
    col->addWidget(paragraph(QStringLiteral("注：数据层暂无逐次打开日志，历史按 添加时间 / 最后打开 / 打开次数 组合呈现；逐次记录为二棒能力。"), 10,
        &AppPalette::textTertiary));
    return card(w, QStringLiteral("fm-detail-history"));
}

} // namespace

// Gives the folder names on the way to the file, joined by " / ": a chain of A and B reads "A /
// B". It never returns an empty chain as empty text but falls back to the cabinet's root.
QString fileDirectoryText(const Attachment &file, const QHash<QString, Folder> &folders)
{
    QList<Folder> chain;
    // The folder may be unset, or not in the map because the folders are not loaded. Both leave
    // the chain empty and lead to the fallback.
    if (file.folderId && folders.contains(*file.folderId))
        chain = pathChainOf(*file.folderId, folders);
    if (!chain.isEmpty()) {
        QStringList names;
        for (const Folder &f : chain)
            names << f.name;
        return names.join(QStringLiteral(" / "));
    }
    // Prefers the root folder's own name; the fixed text serves when the map has no root either.
    const auto root = folders.constFind(kCabinetRootId.toString());
    return root != folders.constEnd() ? root->name : QStringLiteral("文件柜");
}

FileDetailPane::FileDetailPane(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setObjectName(QStringLiteral("fm-detail-pane"));
    auto *col = column(this);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("fm-detail-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the pane, which the wrapped texts need, as the horizontal
    // scroll bar is off.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without its own fill the viewport lets the background behind the pane show through.
    _scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(_scroll);
    // While this is set, schedule() does nothing. A watcher that reports during its registration
    // only stores its value, so the pane is not built several times from half-filled fields.
    _pending = true;
    _consumer.watch(fmSelectedFileRowProvider, [this](const std::optional<Attachment> &row) {
        _row = row;
        schedule();
    });
    _consumer.watch(fmSelectedFolderProvider, [this](const QString &id) {
        _folderId = id;
        // The file count has its own subscription per folder, which has to move along before the
        // pane is rebuilt.
        watchFolderCount(id);
        schedule();
    });
    _consumer.watch(foldersProvider, [this](const state::AsyncValue<QList<Folder>> &v) {
        // Without a value the list is empty, and the folder card and directory text then use their
        // fallback names.
        _folders = v.valueOr({});
        schedule();
    });
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        _now = now;
        schedule();
    });
    _consumer.watch(fmDetailTabProvider, [this](FmDetailTab tab) {
        // Kept as an int and cast back to the enum where the tab content is chosen.
        _tab = int(tab);
        schedule();
    });
    // Any other file, or none: the pane opens on the information tab again.
    _consumer.listen(fmSelectedFileProvider,
        [this](const std::optional<qint64> &) { _consumer.read(fmDetailTabProvider.notifier()).set(FmDetailTab::info); });
    // The fields are filled as far as the watchers have reported. The first build is done
    // directly, and from here on each change rebuilds through schedule().
    _pending = false;
    rebuild();
}

// Moves the file count subscription to another folder. The count lives apart from the other
// watchers because its provider depends on the folder id.
void FileDetailPane::watchFolderCount(const QString &folderId)
{
    // The same folder keeps its running subscription and the count it has.
    if (folderId == _countFolder)
        return;
    _countFolder = folderId;
    // Reset so that the previous folder's number is not shown under the new folder until its files
    // arrive.
    _folderFileCount = 0;
    // This listener is set on the container and not through _consumer, so it checks for itself
    // that the pane still exists.
    QPointer<FileDetailPane> self(this);
    _countSub = _consumer.container().listen(
        folderFilesProvider(folderId),
        [self](const state::AsyncValue<QList<Attachment>> &v) {
            if (!self)
                return;
            self->_folderFileCount = int(v.valueOr({}).size());
            self->schedule();
        },
        true);
}

// Rebuilds at once, within the caller, in spite of its name; nothing is queued or merged. Two
// values changing together therefore cause two rebuilds.
void FileDetailPane::schedule()
{
    if (_pending)
        return;
    rebuild();
}

void FileDetailPane::rebuild()
{
    // takeWidget() hands the old content back to the caller, whereas setWidget() would delete it
    // on the spot. That matters because a click on a tab can lead here while the clicked button,
    // part of the old content, is still sending its signal. On the first build there is no old
    // content and the pointer is null.
    QWidget *old = _scroll->takeWidget();
    retire(old);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(_content);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    // With a file, the scrolling list is the file's panel.
    _scroll->setObjectName(_row ? QStringLiteral("fm-detail-panel") : QStringLiteral("fm-detail-scroll"));
    if (_row)
        col->addWidget(fileTabs(*_row));
    else
        col->addWidget(folderCard());
    // Takes up the spare height so that the cards stay together at the top.
    col->addStretch(1);
    // The content goes in last: a scroll area needs the layout to be in place before setWidget(),
    // or the content may stay invisible.
    _scroll->setWidget(_content);
}

// Shows the selected folder from _folders, looked up anew at each build. An id that is not in the
// list still gives a full card, with a general name and no red mark.
QWidget *FileDetailPane::folderCard()
{
    const QHash<QString, Folder> byId = foldersById(_folders);
    const auto found = byId.constFind(_folderId);
    const bool known = found != byId.constEnd();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("fm-folder-info"));
    auto *col = column(w, 8);
    col->addWidget(label(QStringLiteral("属性"), TextStyleSpec {11, 700}, paletteRole(&AppPalette::textTertiary)));
    auto *inner = new QWidget;
    auto *ic = column(inner);
    // known has to be tested first, because found is the end iterator for an unknown folder and
    // must not be read.
    const bool red = known && found->redFlag;
    auto *name = label(known ? found->name : QStringLiteral("文件柜"), TextStyleSpec {15, 800},
        paletteRole(red ? &AppPalette::danger : &AppPalette::textPrimary));
    name->setObjectName(QStringLiteral("fm-folder-info-name"));
    ic->addWidget(name);
    ic->addSpacing(8);
    QStringList path;
    for (const Folder &f : pathChainOf(_folderId, byId))
        path << f.name;
    // Counts direct children only; folders further down are left out. A folder without a parent
    // holds an empty optional, which equals no id, so it is never counted.
    int subs = 0;
    for (const Folder &f : _folders)
        if (f.parentId == std::optional<QString>(_folderId))
            ++subs;
    ic->addWidget(new KvRow(QStringLiteral("类型"), QStringLiteral("文件夹")));
    ic->addWidget(new KvRow(QStringLiteral("路径"), path.join(QStringLiteral(" / "))));
    ic->addWidget(new KvRow(QStringLiteral("子文件夹"), QString::number(subs) + QStringLiteral(" 个")));
    // This number comes from the separate subscription, while the sub-folder count above is taken
    // from _folders.
    ic->addWidget(new KvRow(QStringLiteral("文件"), QString::number(_folderFileCount) + QStringLiteral(" 个")));
    ic->addWidget(red ? new KvRow(QStringLiteral("标红状态"), QStringLiteral("标红置顶"), paletteRole(&AppPalette::danger))
                      : new KvRow(QStringLiteral("标红状态"), QStringLiteral("未标红")));
    ic->addSpacing(4);
    ic->addWidget(paragraph(QStringLiteral("右键文件夹或文件查看操作菜单"), 10.5, &AppPalette::textTertiary));
    col->addWidget(card(inner, QStringLiteral("fm-folder-card"), 15));
    return w;
}

// Builds the file view from top to bottom: header card, tab bar, then the one chosen tab. The
// others are not built, so switching costs a rebuild but hidden tabs cost nothing.
QWidget *FileDetailPane::fileTabs(const Attachment &file)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("fm-detail-body"));
    auto *col = column(w, 10);
    const QString ext = fileExtOf(file.name);
    const std::optional<qint64> size = attachmentSizeBytes(file);
    // An unknown size is shown as a dash, which keeps it apart from a file of zero bytes.
    const QString sizeText = size ? formatFileSize(*size) : QStringLiteral("—");
    AppDatabase *db = _consumer.read(dbProvider);
    const qint64 id = file.id;

    // Header card.
    auto *head = new QWidget;
    auto *hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(10);
    hrow->addWidget(new TypeBadge(ext, 34, 42, 8.5), 0, Qt::AlignTop);
    auto *htexts = new QVBoxLayout;
    htexts->setSpacing(4);
    auto *name = label(file.name, TextStyleSpec {14, 800}, paletteRole(file.redFlag ? &AppPalette::danger : &AppPalette::textPrimary));
    name->setObjectName(QStringLiteral("fm-detail-name"));
    name->setOverflow(AppText::Overflow::Wrap);
    htexts->addWidget(name);
    auto *meta = label(typeCategoryLabel(ext) + QStringLiteral(" · ") + sizeText + QStringLiteral(" · 打开 ") + QString::number(file.opens)
            + QStringLiteral(" 次"),
        TextStyleSpec {10.5, 500}, paletteRole(&AppPalette::textTertiary));
    meta->setObjectName(QStringLiteral("fm-detail-meta"));
    htexts->addWidget(meta);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // Starts a database write without waiting for it. f is called at once to make the task, and
    // the task then runs under async::spawn; the handlers hold just the id and the database
    // pointer, not the pane.
    auto spawnWrite = [db](std::function<QCoro::Task<>(AppDatabase *)> f) { async::spawn(f(db), kTag); };
    // Label, icon and colour all follow starFlag as it was when the pane was built. The click does
    // not change them; a new file row has to arrive first.
    FmPill *star = makeMiniActionButton(file.starFlag ? QStringLiteral("★ 已星标") : QStringLiteral("☆ 星标"),
        file.starFlag ? QStringLiteral("star") : QStringLiteral("star_border"),
        file.starFlag ? fixedColor(kStarAmber) : paletteRole(&AppPalette::textSecondary),
        [spawnWrite, id] { spawnWrite([id](AppDatabase *d) { return d->cabinetDao().toggleStar(id); }); });
    star->setObjectName(QStringLiteral("fm-detail-star-") + QString::number(id));
    // Unlike the star, whose label tells the present state, this label on a marked file tells what
    // the click will do: take the mark away.
    FmPill *red = makeMiniActionButton(file.redFlag ? QStringLiteral("取消标红") : QStringLiteral("标红置顶"), QStringLiteral("flag"),
        paletteRole(file.redFlag ? &AppPalette::danger : &AppPalette::textSecondary),
        [spawnWrite, id] { spawnWrite([id](AppDatabase *d) { return d->cabinetDao().toggleRed(id); }); });
    red->setObjectName(QStringLiteral("fm-detail-red-") + QString::number(id));
    buttons->addWidget(star);
    buttons->addWidget(red);
    buttons->addStretch(1);
    htexts->addLayout(buttons);
    hrow->addLayout(htexts, 1);
    col->addWidget(card(head, QStringLiteral("fm-detail-header"), 15));

    // Tab bar.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("fm-detail-tabs"));
    bar->setFixedHeight(34);
    auto *brow = new QHBoxLayout(bar);
    brow->setContentsMargins(0, 0, 0, 0);
    brow->setSpacing(0);
    for (FmDetailTab tab : {FmDetailTab::info, FmDetailTab::indexed, FmDetailTab::summary, FmDetailTab::history}) {
        // The button is told here whether it is chosen, by comparing its own tab with _tab.
        auto *b = new TabButton(enumLabel(tab), QStringLiteral("fm-detail-tab-") + enumName(tab), int(tab) == _tab);
        QPointer<FileDetailPane> self(this);
        // The click only sets the provider. The watcher in the constructor then stores the tab and
        // rebuilds the pane, so a tab set from elsewhere takes the same path.
        connect(b, &QAbstractButton::clicked, this, [self, tab] {
            if (self)
                self->_consumer.read(fmDetailTabProvider.notifier()).set(tab);
        });
        // Equal stretch gives the four tabs the same share of the width.
        brow->addWidget(b, 1);
    }
    col->addWidget(bar);

    switch (FmDetailTab(_tab)) {
    case FmDetailTab::info:
        col->addWidget(infoTab(file));
        break;
    case FmDetailTab::indexed:
        col->addWidget(indexTab());
        break;
    case FmDetailTab::summary:
        col->addWidget(summaryTab());
        break;
    case FmDetailTab::history:
        col->addWidget(historyTab(file));
        break;
    }
    return w;
}

// Lists the file's properties and, below a thin line, the actions on its due date. Both parts
// depend on dueDate: without one there is no due row and only the button that sets a date.
QWidget *FileDetailPane::infoTab(const Attachment &file)
{
    const QString ext = fileExtOf(file.name);
    const std::optional<qint64> size = attachmentSizeBytes(file);
    // Worked out against _now, which is why a new time rebuilds the pane.
    const std::optional<FmDueBadge> badge = fmDueBadgeOf(file, _now);
    auto *w = new QWidget;
    auto *col = column(w);
    col->addWidget(new KvRow(QStringLiteral("类型"), typeCategoryLabel(ext)));
    col->addWidget(new KvRow(QStringLiteral("大小"), size ? formatFileSize(*size) : QStringLiteral("—")));
    col->addWidget(new KvRow(QStringLiteral("添加日期"), fmtMd(file.createdAt)));
    col->addWidget(new KvRow(QStringLiteral("最后打开"), file.lastOpenAt ? fmtMd(*file.lastOpenAt) : QStringLiteral("从未打开")));
    col->addWidget(new KvRow(QStringLiteral("打开次数"), QString::number(file.opens) + QStringLiteral(" 次")));
    col->addWidget(new KvRow(QStringLiteral("所在目录"), fileDirectoryText(file, foldersById(_folders))));
    col->addWidget(new KvRow(QStringLiteral("星标"), file.starFlag ? QStringLiteral("★ 已加入常用") : QStringLiteral("未星标")));
    col->addWidget(file.redFlag ? new KvRow(QStringLiteral("标红置顶"), QStringLiteral("已标红 · 列表置顶"), paletteRole(&AppPalette::danger))
                                : new KvRow(QStringLiteral("标红置顶"), QStringLiteral("未标红")));
    // The due row joins the date and the badge's text. A file with a due date but no badge reads
    // "期限内" after the date.
    if (file.dueDate) {
        col->addWidget(new KvRow(QStringLiteral("到期状态"),
            fmtDue(*file.dueDate) + QStringLiteral(" · ") + (badge ? badge->text : QStringLiteral("期限内"))));
    }
    col->addSpacing(4);
    col->addWidget(makeHairline(Qt::Horizontal));
    col->addSpacing(8);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    QPointer<FileDetailPane> self(this);
    AppDatabase *db = _consumer.read(dbProvider);
    // file refers to the row kept in the pane, which the next update overwrites, so the dialog
    // handler needs its own copy.
    const Attachment f = file;
    FmPill *set = makeMiniActionButton(file.dueDate ? QStringLiteral("修改期限") : QStringLiteral("设置期限"), QStringLiteral("alarm"),
        paletteRole(&AppPalette::primary), [self, f] {
            // The dialog gets the guarded pointer and not a plain one, as the pane may go away
            // while it is open.
            if (self)
                async::spawn(showDueDialog(self, f), kTag);
        });
    set->setObjectName(QStringLiteral("fm-due-set"));
    actions->addWidget(set);
    // Clearing and marking as done make sense only with a due date, so these buttons come and go
    // with it.
    if (file.dueDate) {
        const qint64 id = file.id;
        FmPill *clear = makeMiniActionButton(QStringLiteral("清除"), QStringLiteral("close"), paletteRole(&AppPalette::warning),
            [db, id] { async::spawn(db->cabinetDao().clearDueDate(id), kTag); });
        clear->setObjectName(QStringLiteral("fm-due-clear"));
        const bool done = file.doneFlag;
        // The click writes the opposite of the state shown: with done true the button reads "撤销办结"
        // and stores false. The value is captured at build time, so a second click before the pane
        // is rebuilt writes the same value again instead of switching back.
        FmPill *doneBtn = makeMiniActionButton(done ? QStringLiteral("撤销办结") : QStringLiteral("办结"), QStringLiteral("check"),
            paletteRole(&AppPalette::success), [db, id, done] { async::spawn(db->cabinetDao().setFileDone(id, !done), kTag); });
        doneBtn->setObjectName(QStringLiteral("fm-due-done"));
        actions->addWidget(clear);
        actions->addWidget(doneBtn);
    }
    // Keeps the buttons together at the left.
    actions->addStretch(1);
    col->addLayout(actions);
    return card(w, QStringLiteral("fm-detail-info"));
}

} // namespace fm
