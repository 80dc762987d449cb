/*
 * Builds the cabinet page: search field, tag chips, a count with collect buttons, and the file
 * list with its empty and error blocks. Two watched providers feed it: tags go to _vocabulary and
 * on to showChips(), files go to _all and on to refilter(). The search text and the chosen tag are
 * kept beside them, and refilter() derives _shown from all three, then sets the count, the list
 * and the blocks from it. Adding or removing a tag writes to the database only; the chips follow
 * when the vocabulary is published again.
 */
#include "pages/cabinet/cabinet_page.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/cabinet/cabinet_file_filter.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/list_error_state.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/attachment_row.h"
#include "pages/cabinet/attachment_tag_editor.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/cabinet/cabinet_tag_chips.h"
#include "pages/cabinet/cabinet_widgets.h"
#include "pages/tasks/lazy_column.h"
#include "pages/widgets/attachments/attachment_preview.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// The pill-shaped search box: surface fill, a white border at 80 %, a search icon and the field.
class SearchBox : public QWidget
{
public:
    explicit SearchBox(QLineEdit *field)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(34);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(6);
        auto *icon = new AppIcon(QStringLiteral("search"), 17, paletteRole(&AppPalette::textTertiary));
        icon->setFixedSize(18, 18);
        line->addWidget(icon);
        line->addWidget(field, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette.surface);
        p.setPen(QPen(withOpacity(QColor(Qt::white), 0.8), 1));
        // The one pixel pen is centred on the outline, so half a pixel is taken off each side to
        // keep it inside the widget. At a height of 34 the box is 33 high and the radius 16.5,
        // which makes the ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    bool event(QEvent *e) override
    {
        if (isThemeChangeEvent(e))
            update();
        return QWidget::event(e);
    }
};

// The field inside the search box: no frame or fill of its own, text colours of the palette.
class SearchField : public QLineEdit
{
public:
    SearchField()
    {
        setFrame(false);
        setAttribute(Qt::WA_TranslucentBackground);
        applyColours();
    }

protected:
    bool event(QEvent *e) override
    {
        // The constructor runs before the field has a parent, so the colours are taken again on
        // show, when it stands in its place in the tree.
        if (isThemeChangeEvent(e) || e->type() == QEvent::Show)
            applyColours();
        return QLineEdit::event(e);
    }

private:
    void applyColours()
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPalette pal = this->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, palette.textPrimary);
        pal.setColor(QPalette::PlaceholderText, palette.textTertiary);
        setPalette(pal);
    }
};

} // namespace

// The rows of the filtered files; only those in view (plus a margin) exist, and a new result
// touches only rows whose file changed.
class CabinetFileList : public LazyColumn
{
public:
    std::function<void(qint64)> onTap;
    std::function<void(qint64)> onTags;

    void setFiles(const QList<Attachment> &files)
    {
        // Must be replaced before setEntries(), since createEntry() and updateEntry() look files
        // up here by the index of the new entries.
        _files = files;
        QList<Entry> entries;
        entries.reserve(files.size());
        // Entries are keyed by file id, not by position, so a file keeps its key when a filter
        // moves it to another index.
        for (const Attachment &f : files)
            entries.append({Key(qHash(f.id)), AttachmentRow::kHeight});
        setEntries(std::move(entries));
    }

protected:
    QWidget *createEntry(int index) override
    {
        // The callbacks keep the id and not the index, which may belong to another file after the
        // next setFiles().
        const qint64 id = _files[index].id;
        return new AttachmentRow(
            _files[index], std::nullopt, [this, id] { if (onTap) onTap(id); }, [this, id] { if (onTags) onTags(id); },
            this);
    }
    void updateEntry(QWidget *widget, int index) override
    {
        // The cast holds because createEntry() makes nothing but AttachmentRow.
        static_cast<AttachmentRow *>(widget)->setAttachment(_files[index]);
    }

private:
    QList<Attachment> _files;
};

CabinetView::CabinetView(QWidget *parent)
    : QWidget(parent)
    , _consumer(this)
{
    setObjectName(QStringLiteral("cabinet-view"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _search = new SearchField;
    _search->setObjectName(QStringLiteral("cabinet-search-field"));
    _search->setAccessibleName(QStringLiteral("按文件名 / 标签搜索…"));
    _search->setPlaceholderText(QStringLiteral("按文件名 / 标签搜索…"));
    _search->setFont(appfonts::textFont(13));
    // Typing filters at once, without a delay. refilter() uses the count, the list and both
    // blocks, so no text may be set on the field before they are built further down.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text;
        refilter();
    });
    column->addWidget(new SearchBox(_search));
    column->addSpacing(8);

    auto *chipsScroll = new QScrollArea;
    chipsScroll->setObjectName(QStringLiteral("cabinet-chips"));
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    // The area is exactly one chip high, so a visible scroll bar would cover part of the chips.
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setFixedHeight(CabinetTagChip::kHeight);
    chipsScroll->viewport()->setAutoFillBackground(false);
    chipsScroll->setAttribute(Qt::WA_TranslucentBackground);
    chipsScroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    _chipsRow = new QWidget;
    _chipsRow->setAttribute(Qt::WA_TranslucentBackground);
    _chips = new QHBoxLayout(_chipsRow);
    _chips->setContentsMargins(0, 0, 0, 0);
    _chips->setSpacing(6);
    // The stretch stays last: showChips() inserts the chips before it, which keeps them packed to
    // the left.
    _chips->addStretch(1);
    chipsScroll->setWidget(_chipsRow);
    column->addWidget(chipsScroll);
    column->addSpacing(9);

    auto *countLine = new QHBoxLayout;
    countLine->setContentsMargins(0, 0, 0, 0);
    countLine->setSpacing(6);
    _count = cabinetLabel(QStringLiteral("共 0 份"), {12, 600}, paletteRole(&AppPalette::textSecondary),
        QStringLiteral("cabinet-count"));
    countLine->addWidget(_count, 1);
    const struct
    {
        QString label, icon, key;
    } pills[] = {
        {QStringLiteral("拍照"), QStringLiteral("photo_camera"), QStringLiteral("cabinet-collect-camera")},
        {QStringLiteral("相册"), QStringLiteral("photo"), QStringLiteral("cabinet-collect-gallery")},
        {QStringLiteral("文件"), QStringLiteral("folder_open"), QStringLiteral("cabinet-collect-file")},
    };
    // The three pills differ in label, icon and object name only; each opens the same sheet, where
    // the source is chosen.
    for (const auto &pill : pills) {
        auto *button = new CabinetPill(pill.label, pill.icon, paletteRole(&AppPalette::primary));
        button->setObjectName(pill.key);
        connect(button, &QAbstractButton::clicked, this, [this] { collect(); });
        countLine->addWidget(button);
    }
    column->addLayout(countLine);
    column->addSpacing(8);

    _list = new CabinetFileList;
    _list->setObjectName(QStringLiteral("cabinet-list"));
    _list->setParent(this);
    // The row hands over only an id, which is looked up in the files now shown. An id that has
    // dropped out of them does nothing.
    _list->onTap = [this](qint64 id) {
        for (const Attachment &a : _shown)
            if (a.id == id)
                return openAttachmentPreview(this, a);
    };
    _list->onTags = [this](qint64 id) {
        for (const Attachment &a : _shown)
            if (a.id == id) {
                // The editor takes the file by value, so a new result may replace _shown while its
                // dialog is open.
                async::spawn(editAttachmentTags(this, _consumer.container(), a), kTag);
                return;
            }
    };
    column->addWidget(_list);

    _empty = cabinetEmptyBlock(QStringLiteral("cabinet-empty"), QStringLiteral("folder_open"),
        QStringLiteral("文件柜还是空的"), QStringLiteral("用上方「拍照 / 相册 / 文件」收录第一份文件"));
    // The names are the block's own with "-title" and "-hint" added. refilter() writes to both
    // texts, so they must match what cabinetEmptyBlock() assigns.
    _emptyTitle = _empty->findChild<AppText *>(QStringLiteral("cabinet-empty-title"));
    _emptyHint = _empty->findChild<AppText *>(QStringLiteral("cabinet-empty-hint"));
    column->addWidget(_empty);
    _error = new ListErrorState(QStringLiteral("cabinet-error"), QStringLiteral("cabinet-error-retry"));
    _error->hide();
    column->addWidget(_error);
    column->addStretch(1);
    // Gives the view a complete first state before any provider has delivered: the two fixed
    // chips, a count of 0 and the empty block.
    showChips();
    refilter();
}

CabinetView::~CabinetView() = default;

void CabinetView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, as an earlier one may have found no scope; once bound, bind() returns at
    // once.
    bind();
}

void CabinetView::bind()
{
    // The view finds its state scope once it stands in the tree.
    if (_bound || !state::findContainer(this))
        return;
    // Set before watching, so later shows cannot register the two watches a second time.
    _bound = true;
    _consumer.watch(cabinetTagsProvider, [this](const state::AsyncValue<QList<CabinetTag>> &tags) {
        _vocabulary = tags.valueOr({});
        showChips();
    });
    _consumer.watch(allAttachmentsProvider, [this](const state::AsyncValue<QList<Attachment>> &files) {
        QList<Attachment> next = files.valueOr({});
        const QString failure = readFailure(files);
        // A publication with the same files and the same failure changes nothing on screen, so the
        // filtering and the row update are skipped. The failure has to be compared too: a failed
        // read and an empty cabinet can both give an empty list.
        if (next == _all && failure == _failure)
            return;
        _all = std::move(next);
        _failure = failure;
        refilter();
    });
}

// Works in two stages. The chips are rebuilt only when the names have changed or none exist yet;
// the selected look is set on every call. A change of selection therefore keeps the widgets, and
// with them the chip whose click is being handled.
void CabinetView::showChips()
{
    QStringList names;
    for (const CabinetTag &t : _vocabulary)
        names.append(t.name);
    if (names != _chipNames || _chipWidgets.isEmpty()) {
        _chipNames = names;
        // Losing its parent takes a chip out of the layout at once, so only the stretch is left
        // when the new chips are inserted from position 0. The object itself is deleted later,
        // from the event loop, in case one of its own handlers is still running.
        for (CabinetTagChip *chip : std::as_const(_chipWidgets)) {
            chip->hide();
            chip->setParent(nullptr);
            chip->deleteLater();
        }
        _chipWidgets.clear();
        auto *all = new CabinetTagChip(QStringLiteral("全部"));
        all->setObjectName(QStringLiteral("cabinet-chip-all"));
        connect(all, &QAbstractButton::clicked, this, [this] { selectTag(QString()); });
        _chipWidgets.append(all);
        for (const QString &name : names) {
            auto *chip = new CabinetTagChip(name);
            chip->setObjectName(QStringLiteral("cabinet-chip-") + name);
            connect(chip, &QAbstractButton::clicked, this, [this, name] { selectTag(name); });
            chip->setOnLongPress([this, name] { async::spawn(_removeTag(name), kTag); });
            _chipWidgets.append(chip);
        }
        auto *add = new CabinetTagChip(QStringLiteral("+ 标签"));
        add->setObjectName(QStringLiteral("cabinet-chip-add"));
        connect(add, &QAbstractButton::clicked, this, [this] { async::spawn(_addTag(), kTag); });
        _chipWidgets.append(add);
        for (int i = 0; i < _chipWidgets.size(); ++i)
            _chips->insertWidget(i, _chipWidgets[i]);
    }
    // Chip 0 is "全部", chip i stands for name i - 1, and the last one adds a tag. With two names
    // there are four chips: for i = 3 the test 3 <= 2 fails, so the add chip is never marked and
    // no name past the end is read.
    for (int i = 0; i < _chipWidgets.size(); ++i) {
        const bool selected = i == 0 ? _selectedTag.isEmpty()
                                     : (i <= _chipNames.size() && _chipNames[i - 1] == _selectedTag);
        _chipWidgets[i]->setSelectedLook(selected);
    }
}

void CabinetView::selectTag(const QString &tag)
{
    // Tapping the chip that is selected keeps it selected.
    if (tag == _selectedTag)
        return;
    _selectedTag = tag;
    showChips();
    refilter();
}

void CabinetView::refilter()
{
    // Filtering starts from _all each time, so widening the search or clearing the tag brings
    // files back without another read.
    _shown = filterCabinetFiles(_all, _query, _selectedTag);
    // Files that could not be read are neither counted nor said to be missing.
    const bool failed = !_failure.isEmpty();
    const QString count = failed ? QStringLiteral("读取失败")
                                 : QStringLiteral("共 ") + QString::number(_shown.size()) + QStringLiteral(" 份");
    _count->setText(count);
    _count->setAccessibleName(count);
    _list->setFiles(_shown);
    const bool empty = _shown.isEmpty();
    // The list and the empty block are never visible together, and a failure hides both.
    _list->setVisible(!failed && !empty);
    _empty->setVisible(!failed && empty);
    // Retrying only refreshes the provider; its result arrives through the watch set up in bind().
    _error->showFailure(QStringLiteral("读取文件失败："), _failure, [this] {
        _consumer.container().refresh(allAttachmentsProvider);
    });
    if (empty) {
        // Decides whether the text blames the filter or says the cabinet is empty. The query is
        // trimmed first, so three spaces with no tag chosen count as no filter.
        const bool filtered = !_query.trimmed().isEmpty() || !_selectedTag.isEmpty();
        const QString title = filtered ? QStringLiteral("没有匹配的文件") : QStringLiteral("文件柜还是空的");
        const QString hint = filtered ? QStringLiteral("换个搜索词或标签试试")
                                      : QStringLiteral("用上方「拍照 / 相册 / 文件」收录第一份文件");
        _emptyTitle->setText(title);
        _emptyTitle->setAccessibleName(title);
        _emptyHint->setText(hint);
        _emptyHint->setAccessibleName(hint);
    }
}

// A file collected while a tag is chosen gets that tag by default. No folder is given, so the flow
// skips its move step.
void CabinetView::collect()
{
    QStringList tags;
    if (!_selectedTag.isEmpty())
        tags.append(_selectedTag);
    async::spawn(showCollectSheet(this, _consumer.container(), tags, std::nullopt), kTag);
}

QCoro::Task<> CabinetView::_addTag()
{
    // The view may be destroyed while the dialog is open, so it is watched through a QPointer. The
    // database is fetched before the wait, and nothing after the check touches the view.
    QPointer<CabinetView> self(this);
    AppDatabase *db = _consumer.container().read(dbProvider);
    auto asking = askNewCabinetTag(this);
    const std::optional<QString> name = co_await asking;
    if (!name || !self)
        co_return;
    try {
        auto adding = db->taskDao().addCabinetTag(*name);
        co_await adding;
    } catch (const std::exception &e) {
        // The page shows nothing either way; the chip appears when the vocabulary publishes.
        qDebug().noquote() << kTag << "tag not added:" << e.what();
    }
}

// The name is taken by value because the chip whose handler started this can be replaced, and its
// lambda destroyed, while the dialog is open.
QCoro::Task<> CabinetView::_removeTag(QString name)
{
    QPointer<CabinetView> self(this);
    AppDatabase *db = _consumer.container().read(dbProvider);
    auto asking = confirmRemoveCabinetTag(this, name);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // The selection goes back to "全部" before the tag is removed, so the filter does not stay on a
    // tag that has lost its chip. It stays there even if the removal then fails.
    if (_selectedTag == name)
        selectTag(QString());
    try {
        auto removing = db->taskDao().removeCabinetTag(name);
        co_await removing;
    } catch (const std::exception &e) {
        qDebug().noquote() << kTag << "tag not removed:" << e.what();
    }
}

CabinetPage::CabinetPage(QWidget *parent)
    : ListPageFrame(
          ListPageFrameOptions {.title = QStringLiteral("文件柜"),
              .subtitle = QStringLiteral("收文件专库 · 拍照/文件统一收录"),
              .scrollKey = QStringLiteral("cabinet-scroll"),
              .barKey = QStringLiteral("cabinet-top-bar"),
              .backButton = true,
              .stretchBelowBody = false},
          new CabinetView, parent)
{
    setObjectName(QStringLiteral("cabinet-page"));
}

CabinetView *CabinetPage::view() const
{
    // The cast holds because the constructor passes a CabinetView to the frame as its body.
    return static_cast<CabinetView *>(body());
}
