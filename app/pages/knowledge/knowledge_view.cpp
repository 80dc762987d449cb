/*
 * Builds the two tabs of the knowledge base and keeps the attachments tab in step with three
 * providers, the search text and the filter key. A change in any of these ends in rebuild(), which
 * derives one KnowledgeList and hands it to the chips, the count, the rows and the empty or error
 * view. The constructor runs rebuild() while still unbound; event() later finds the provider
 * container and calls bind(), and from then on real data flows. Switching tabs stays outside this
 * path: setTab() only restyles, shows and hides.
 */
#include "pages/knowledge/knowledge_view.h"

#include "design_system/components/app_icon.h"
#include "design_system/components/list_error_state.h"
#include "design_system/theme_scope.h"
#include "pages/knowledge/knowledge_rows.h"
#include "pages/cabinet/doc_template_panel.h"
#include "pages/records/records_widgets.h"
#include "providers/data_providers.h"
#include "providers/stats_providers.h"
#include "providers/task_providers.h"

#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace recordsui;

namespace {

// Shared by the scroll area, the row inside it and each chip. The three must agree, because both
// scroll bars are off and a taller row would simply be cut.
constexpr int kChipHeight = 26;

PillLook tabLook(bool current)
{
    PillLook look;
    look.textSize = 12.5;
    look.iconSize = 16;
    if (current) {
        look.fill = tinted(&AppPalette::primary, 0.14);
        look.border = tinted(&AppPalette::primary, 0.45);
        look.content = paletteRole(&AppPalette::primary);
        look.weight = 700;
    } else {
        look.fill = paletteRole(&AppPalette::surface);
        look.border = paletteRole(&AppPalette::glass2Border);
        look.content = paletteRole(&AppPalette::textSecondary);
        look.weight = 600;
    }
    return look;
}

// Unlike an idle tab, an idle chip sets no border and keeps the default of PillLook. The weight
// rises from 500 to 700 on the current chip, so its text can need more width; updateChips() makes
// and measures the whole row again for that reason.
PillLook chipLook(bool current)
{
    PillLook look;
    look.textSize = 11.5;
    look.padding = 11;
    if (current) {
        look.fill = tinted(&AppPalette::primary, 0.14);
        look.border = tinted(&AppPalette::primary, 0.45);
        look.content = paletteRole(&AppPalette::primary);
        look.weight = 700;
    } else {
        look.fill = paletteRole(&AppPalette::surface);
        look.content = paletteRole(&AppPalette::textSecondary);
        look.weight = 500;
    }
    return look;
}

// The information box: a light primary tint behind a book symbol and the explanation.
class InfoBox : public QWidget
{
public:
    InfoBox()
    {
        setObjectName(QStringLiteral("kview-info"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        auto *icon = new AppIcon(QStringLiteral("menu_book"), 18, paletteRole(&AppPalette::primary));
        icon->setFixedSize(20, 20);
        // Aligned to the top so that the symbol stays beside the first line when the text wraps.
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *text = label(QStringLiteral("任务与模块记录的附件、打了「依据」标签的文件自动归集于此，作为工作中的依据与上级指示来源"),
            {12, 400}, paletteRole(&AppPalette::textSecondary));
        wrapText(text);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Looked up at each paint, so a repaint after a theme change uses the new colours.
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(palette.primary, 0.18), 1));
        p.setBrush(withOpacity(palette.primary, 0.07));
        // A 1 px pen is centred on its path, so the half pixel inset keeps the whole border inside
        // the widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to
        // 200.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Returned without a parent; the layout it is added to takes it over.
QWidget *emptyView()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("kview-empty"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 30, 16, 30);
    column->setSpacing(8);
    auto *icon = new AppIcon(QStringLiteral("menu_book"), 40, tinted(&AppPalette::textTertiary, 0.7));
    icon->setFixedSize(48, 48);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = label(QStringLiteral("知识库还是空的"), {15, 700}, paletteRole(&AppPalette::textPrimary));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *hint = label(QStringLiteral("任务里传附件、模块记录添加附件、或给文件柜文件打「依据」标签后会自动出现"), {12, 400},
        paletteRole(&AppPalette::textTertiary));
    hint->setAlignment(Qt::AlignHCenter);
    wrapText(hint);
    column->addWidget(hint);
    return box;
}

} // namespace

KnowledgeView::KnowledgeView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("knowledge-view"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(8);
    const QString names[2] = {QStringLiteral("附件归集"), QStringLiteral("文档模板")};
    const QString icons[2] = {QStringLiteral("folder"), QStringLiteral("description")};
    for (int i = 0; i < 2; ++i) {
        // The first tab is drawn as current here because _tab starts at 0 and setTab(0) would
        // return early without setting any look.
        _tabs[i] = new PillButton(names[i], icons[i], tabLook(i == 0), 34);
        _tabs[i]->setObjectName(QStringLiteral("kview-tab-") + QString::number(i));
        _tabs[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(_tabs[i], &QAbstractButton::clicked, this, [this, i] { setTab(i); });
        tabRow->addWidget(_tabs[i], 1);
    }
    column->addLayout(tabRow);

    _attachmentsTab = new QWidget;
    _attachmentsTab->setObjectName(QStringLiteral("kview-attachments"));
    _attachmentsTab->setAttribute(Qt::WA_TranslucentBackground);
    auto *tab0 = new QVBoxLayout(_attachmentsTab);
    tab0->setContentsMargins(0, 10, 0, 0);
    tab0->setSpacing(10);
    tab0->addWidget(new InfoBox);
    auto *search = new PillField(
        QStringLiteral("搜索依据文件 / 附件…"), QStringLiteral("kview-search"), QStringLiteral("search"), 34);
    _search = search->edit();
    // textChanged also fires when code sets the text, so _query cannot fall behind the field.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text;
        rebuild();
    });
    tab0->addWidget(search);
    _chipScroll = new QScrollArea;
    _chipScroll->setObjectName(QStringLiteral("kview-chips"));
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size updateChips() gives it and may be wider than the viewport, which is
    // what makes it scroll.
    _chipScroll->setWidgetResizable(false);
    _chipScroll->setFixedHeight(kChipHeight);
    _chipScroll->viewport()->setAutoFillBackground(false);
    tab0->addWidget(_chipScroll);
    _count = label(QString(), {11.5, 500}, paletteRole(&AppPalette::textTertiary));
    _count->setObjectName(QStringLiteral("kview-count"));
    tab0->addWidget(_count);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *listBox = new QVBoxLayout(list);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    _rows = new KnowledgeRows;
    listBox->addWidget(_rows);
    _empty = emptyView();
    listBox->addWidget(_empty);
    _error = new ListErrorState(QStringLiteral("kview-error"), QStringLiteral("kview-error-retry"));
    _error->hide();
    listBox->addWidget(_error);
    tab0->addWidget(list);
    column->addWidget(_attachmentsTab);
    // Takes the spare height below the current tab. It is item 2 of the column, after the tab row
    // and the attachments tab.
    column->addStretch(1);
    // Nothing is bound yet, so this only brings the chips, the count and the visibility of the
    // list widgets in line with the initial _list.
    rebuild();
}

// The container may not be reachable during construction, so the search is repeated at each parent
// change or show until it succeeds. Show is needed as well, since Qt sends ParentChange only to
// the widget that moves and not to its descendants.
bool KnowledgeView::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this))
        bind();
    return QWidget::event(event);
}

void KnowledgeView::bind()
{
    // Must be set before the rebuild() below, which skips the providers while it is false.
    _bound = true;
    // The listeners ignore the value they receive: rebuild() reads all three providers itself, so
    // a change in one is joined with the current state of the others.
    auto again = [this](const auto &) { rebuild(); };
    _consumer.listen(allAttachmentsProvider, again);
    _consumer.listen(tasksProvider, again);
    _consumer.listen(allModuleItemsProvider, again);
    rebuild();
}

// Reads the chips back from the layout, so they come in display order. The pointers hold only
// until updateChips() replaces the row.
QList<PillButton *> KnowledgeView::chips() const
{
    QList<PillButton *> out;
    if (!_chipScroll->widget())
        return out;
    for (int i = 0; i < _chipRow->count(); ++i)
        if (auto *chip = qobject_cast<PillButton *>(_chipRow->itemAt(i)->widget()))
            out << chip;
    return out;
}

// Expects 0 or 1. The templates tab is made on its first visit and afterwards only hidden, so its
// panel keeps its state between visits.
void KnowledgeView::setTab(int tab)
{
    if (tab == _tab)
        return;
    _tab = tab;
    for (int i = 0; i < 2; ++i)
        _tabs[i]->setLook(tabLook(i == _tab));
    if (_tab == 1 && !_templatesTab) {
        _templatesTab = new QWidget;
        _templatesTab->setObjectName(QStringLiteral("kview-templates"));
        _templatesTab->setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(_templatesTab);
        box->setContentsMargins(0, 9, 0, 0);
        box->addWidget(new DocTemplatePanel);
        // Index 2 puts the page after the attachments tab and before the closing stretch, which
        // moves on to index 3.
        static_cast<QVBoxLayout *>(layout())->insertWidget(2, _templatesTab);
    }
    _attachmentsTab->setVisible(_tab == 0);
    if (_templatesTab)
        _templatesTab->setVisible(_tab == 1);
}

// The key is empty for no filter, one of the two fixed filter constants, or the text of a tag.
// Choosing the current key again changes nothing, so a second tap does not clear a filter.
void KnowledgeView::setFilterKey(const QString &key)
{
    if (key == _filterKey)
        return;
    _filterKey = key;
    rebuild();
}

void KnowledgeView::rebuild()
{
    QString failure;
    std::function<void()> retry;
    if (_bound) {
        const auto attachments = _consumer.read(allAttachmentsProvider);
        const auto tasks = _consumer.read(tasksProvider);
        const auto modules = _consumer.read(allModuleItemsProvider);
        failure = readFailure(attachments, tasks, modules);
        // Only the reads that failed run again.
        retry = [this, a = attachments.hasError(), t = tasks.hasError(), m = modules.hasError()] {
            // The flags were copied when the failure was read. If only the tasks failed, a retry
            // refreshes tasksProvider and leaves the other two alone.
            state::ProviderContainer &scope = _consumer.container();
            if (a)
                scope.refresh(allAttachmentsProvider);
            if (t)
                scope.refresh(tasksProvider);
            if (m)
                scope.refresh(allModuleItemsProvider);
        };
        // A provider without a value counts as an empty list, so the list is built from whatever
        // has arrived.
        _list = buildKnowledgeList(
            attachments.valueOr({}), tasks.valueOr({}), modules.valueOr({}), _filterKey, _query);
    }
    // Has to follow the new _list, whose tagChips it reads.
    updateChips();
    // What could not be read is neither counted nor said to be missing.
    const bool failed = !failure.isEmpty();
    // Three shown attachments read "按时间倒序 · 3 份"; after a failed read the number gives way to
    // "读取失败".
    const QString count = QStringLiteral("按时间倒序 · ")
        + (failed ? QStringLiteral("读取失败") : QString::number(_list.shown.size()) + QStringLiteral(" 份"));
    _count->setText(count);
    _count->setAccessibleName(count);
    const bool empty = _list.shown.isEmpty();
    _rows->setRows(_list.shown);
    _rows->setVisible(!failed && !empty);
    _empty->setVisible(!failed && empty);
    _error->showFailure(QStringLiteral("读取附件失败："), failure, std::move(retry));
}

void KnowledgeView::updateChips()
{
    // Chips depend only on the tags and the filter key, so a keystroke that changes neither keeps
    // the existing widgets. _chipsBuilt lets the first call through, when the empty tags and key
    // already compare equal.
    if (_chipsBuilt && _chipTags == _list.tagChips && _chipCurrent == _filterKey)
        return;
    _chipsBuilt = true;
    _chipTags = _list.tagChips;
    _chipCurrent = _filterKey;
    // Each entry pairs the label with its filter key; a tag serves as both.
    QList<std::pair<QString, QString>> entries = {{QStringLiteral("全部"), QString()},
        {QStringLiteral("任务附件"), knowledgeTaskFilter}, {QStringLiteral("模块附件"), knowledgeModuleFilter}};
    for (const QString &tag : _chipTags)
        entries.append({tag, tag});
    const int scroll = _chipScroll->horizontalScrollBar()->value();
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    _chipRow = new QHBoxLayout(row);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    for (const auto &[text, key] : entries) {
        auto *chip = new PillButton(text, QString(), chipLook(key == _filterKey), kChipHeight);
        // A separate copy for the lambda: key refers into entries, which is gone by the time a
        // chip is tapped.
        const QString chosen = key;
        connect(chip, &QAbstractButton::clicked, this, [this, chosen] { setFilterKey(chosen); });
        _chipRow->addWidget(chip);
    }
    row->adjustSize();
    row->setFixedHeight(kChipHeight);
    // The old row may hold the chip whose tap led here: it goes on the next turn of the loop.
    if (QWidget *old = _chipScroll->takeWidget()) {
        // setWidget() deletes the widget it replaces at once, so the old row has to be taken out
        // first.
        old->hide();
        old->deleteLater();
    }
    _chipScroll->setWidget(row);
    // Restored after the new row is in place, because the bar limits the value to its current
    // range: a saved 120 becomes 80 if the new row scrolls only that far.
    _chipScroll->horizontalScrollBar()->setValue(scroll);
}
