/*
 * Lists the document templates as cards and lets the user create, edit, delete and generate from
 * them. The cards start from the built-ins and are rebuilt whenever the watched provider delivers
 * a different list, which begins once the panel is shown inside a provider container. Button
 * clicks start coroutines that open a sheet or dialog, and edits and deletions then go through one
 * save step that changes the stored row and requests a push. These coroutines never touch the
 * cards themselves: a change becomes visible when the provider publishes it. Since the panel may
 * be destroyed while a dialog is open, they check a guarded pointer after each wait.
 */
#include "pages/cabinet/doc_template_panel.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/settings/settings_kv_rows.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/doc_templates/doc_template_sheets.h"
#include "pages/cabinet/cabinet_widgets.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/kv_push_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[doc-templates]");
// Compared with a template's category to choose the danger colours, so it must match the stored
// category text exactly.
const QString kRedHead = QStringLiteral("红头文件");

// The note above the list: a document symbol and the text on a light primary tint.
class NoteBox : public QWidget
{
public:
    NoteBox()
    {
        setObjectName(QStringLiteral("dtpl-note"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(8);
        auto *icon = new AppIcon(QStringLiteral("description"), 16, paletteRole(&AppPalette::primary));
        icon->setFixedSize(18, 18);
        line->addWidget(icon, 0, Qt::AlignTop);
        const QString text = QStringLiteral("常用公文版式录一次，发文只改编号和内容——点「生成」填空导出 Word；模板跨端同步");
        auto *label = cabinetLabel(text, {11.5, 500}, paletteRole(&AppPalette::textSecondary));
        label->setOverflow(AppText::Overflow::Wrap);
        line->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, 0.08));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// A round symbol button of a card.
class SymbolButton : public QAbstractButton
{
public:
    // The colour is a pointer to a palette member rather than a colour value, so each paint reads
    // it from the palette in force.
    SymbolButton(QString icon, QString label, QColor AppPalette::*colour)
        : _icon(std::move(icon))
        , _colour(colour)
    {
        // The text is never painted, because paintEvent draws the symbol only; it serves as the
        // button's name.
        setText(label);
        setAccessibleName(label);
        setToolTip(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.*_colour, 0.12));
            p.drawEllipse(QRectF(rect()));
        }
        MaterialIcons::paint(p, _icon, QRectF(rect()), 17, palette.*_colour);
    }

private:
    QString _icon;
    QColor AppPalette::*_colour;
};

// The frame of a template's card: the surface with a hairline border, or a danger-tinted one for a
// red-head template.
class TemplateCard : public QWidget
{
public:
    explicit TemplateCard(bool redHead)
        : _redHead(redHead)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    bool redHead() const { return _redHead; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette.surface);
        p.setPen(QPen(_redHead ? withOpacity(palette.danger, 0.35) : palette.hairline, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    bool event(QEvent *e) override
    {
        // The colours are read while painting, so a repaint is enough to follow a theme change.
        if (isThemeChangeEvent(e))
            update();
        return QWidget::event(e);
    }

private:
    bool _redHead;
};

} // namespace

// Walks the lines and returns the first that still has text after trimming: a body of an empty
// line, "  A  " and "B" gives "A". A body that is empty or only whitespace gets the placeholder,
// so the card's second line is never blank.
QString docTemplateFirstLine(const QString &body)
{
    for (const QString &line : body.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("（空骨架）");
}

DocTemplatePanel::DocTemplatePanel(QWidget *parent)
    : QWidget(parent)
    , _consumer(this)
{
    setObjectName(QStringLiteral("dtpl-panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new NoteBox);
    column->addSpacing(10);
    _count = cabinetLabel(QString(), {11.5, 600}, paletteRole(&AppPalette::textTertiary), QStringLiteral("dtpl-count"));
    column->addWidget(_count);
    column->addSpacing(8);
    _empty = cabinetEmptyBlock(QStringLiteral("dtpl-empty"), QStringLiteral("description"),
        QStringLiteral("还没有文档模板"),
        QStringLiteral("点下方「新建模板」，把常用版式录成骨架（用 {{占位符}} 标注待填处）"));
    column->addWidget(_empty);
    _cardsBox = new QWidget;
    _cardsBox->setAttribute(Qt::WA_TranslucentBackground);
    _cards = new QVBoxLayout(_cardsBox);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(8);
    column->addWidget(_cardsBox);
    column->addSpacing(10);
    auto *create = new CabinetPill(
        QStringLiteral("新建模板"), QStringLiteral("add"), paletteRole(&AppPalette::primary), CabinetPill::Look::tint, 38);
    create->setObjectName(QStringLiteral("dtpl-create"));
    create->setBorderOpacity(0.35);
    create->setTextSize(13);
    create->setWide(true);
    // The list is read at the click, not when the button is made, and no template is passed
    // because this starts a new one. The panel is the connection's context, so the lambda can't
    // run once the panel is destroyed.
    connect(create, &QAbstractButton::clicked, this,
        [this] { async::spawn(_edit(_templates, std::nullopt), kTag); });
    column->addWidget(create);
    // The built-ins until the stored list arrives.
    showTemplates(builtinDocTemplates());
}

DocTemplatePanel::~DocTemplatePanel() = default;

void DocTemplatePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Binding waits for the first show because the container is looked up from the widget, and at
    // construction the panel may not be in its final place yet.
    bind();
}

void DocTemplatePanel::bind()
{
    // Showing the panel again must not add a second watch. If no container is found the flag stays
    // false, so the next show tries again.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(docTemplatesProvider, [this](const state::AsyncValue<QList<DocTemplate>> &value) {
        // When the provider has no value to give, the built-ins stand in, so the panel doesn't
        // fall back to the empty block for lack of data.
        showTemplates(value.valueOr(builtinDocTemplates()));
    });
}

void DocTemplatePanel::showTemplates(const QList<DocTemplate> &templates)
{
    // An unchanged list keeps its cards and avoids a rebuild. The flag is needed for the first
    // call: an empty list would equal the initial empty member, and the count text and visibility
    // would never be set.
    if (_shownOnce && templates == _templates)
        return;
    _shownOnce = true;
    _templates = templates;
    const QString count = QStringLiteral("共 ") + QString::number(templates.size()) + QStringLiteral(" 个模板");
    _count->setText(count);
    _count->setAccessibleName(count);
    // takeAt hands over the layout item but not its widget, so both have to be disposed of. The
    // widget is hidden and detached at once, so old cards don't show beside the new ones, but
    // deleted later, because the rebuild may happen while one of its buttons is still handling an
    // event.
    while (QLayoutItem *item = _cards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const DocTemplate &tpl : templates)
        _cards->addWidget(card(tpl));
    // Exactly one of the empty block and the card box is visible, whichever the list calls for.
    _empty->setVisible(templates.isEmpty());
    _cardsBox->setVisible(!templates.isEmpty());
}

// Builds one card: title with category, the three buttons, and the first line of the body below.
// Object names end in the template's id, so ids have to be unique for a card to be found by name.
// The card has no parent until showTemplates adds it to the layout.
QWidget *DocTemplatePanel::card(const DocTemplate &tpl)
{
    const bool redHead = tpl.cat == kRedHead;
    auto *card = new TemplateCard(redHead);
    card->setObjectName(QStringLiteral("dtpl-row-") + tpl.id);
    card->setAccessibleName(tpl.name);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    auto *title = new AppText(QString(), {13.5, 700}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("dtpl-title-") + tpl.id);
    // The name and the category are two spans of one label, so they flow and shorten as one line
    // while the category keeps its own colour and weight.
    title->setSpans({{tpl.name, {}, 0},
        {QStringLiteral("  ") + tpl.cat, paletteRole(redHead ? &AppPalette::danger : &AppPalette::primary), 600}});
    title->setStyle({13.5, 700});
    title->setAccessibleName(tpl.name + QStringLiteral("  ") + tpl.cat);
    // Ignoring the label's own width lets a long name give way to the buttons instead of widening
    // the card past the panel; the stretch of 1 then gives it all the room that is left.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(title, 1);
    auto *generate = new CabinetPill(QStringLiteral("生成"), QString(), paletteRole(&AppPalette::primary));
    generate->setObjectName(QStringLiteral("dtpl-gen-") + tpl.id);
    generate->setBorderOpacity(0.35);
    first->addWidget(generate);
    auto *edit = new SymbolButton(QStringLiteral("drive_file_rename_outline"), QStringLiteral("编辑"), &AppPalette::textSecondary);
    edit->setObjectName(QStringLiteral("dtpl-edit-") + tpl.id);
    first->addWidget(edit);
    auto *remove = new SymbolButton(QStringLiteral("delete_outline"), QStringLiteral("删除"), &AppPalette::danger);
    remove->setObjectName(QStringLiteral("dtpl-del-") + tpl.id);
    first->addWidget(remove);
    column->addLayout(first);
    auto *body = cabinetLabel(docTemplateFirstLine(tpl.body), {12, 500}, paletteRole(&AppPalette::textSecondary),
        QStringLiteral("dtpl-line-") + tpl.id);
    // As with the title, a long first line must not set the card's width.
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(body);

    // The lambda owns a copy of the template, since the reference passed to card() may not outlive
    // the call.
    connect(generate, &QAbstractButton::clicked, this,
        [this, tpl] { async::spawn(showDocTemplateGenerateSheet(this, tpl), kTag); });
    // The template is the one this card was built from, but the list is the panel's current one at
    // the time of the click.
    connect(edit, &QAbstractButton::clicked, this, [this, tpl] { async::spawn(_edit(_templates, tpl), kTag); });
    connect(remove, &QAbstractButton::clicked, this, [this, tpl] { async::spawn(_remove(_templates, tpl), kTag); });
    return card;
}

// Opens the edit sheet and saves what it returns; without a template the sheet starts a new one.
// The parameters are taken by value because the coroutine goes on after the click handler has
// returned, when references to its arguments would dangle.
QCoro::Task<> DocTemplatePanel::_edit(QList<DocTemplate> list, std::optional<DocTemplate> tpl)
{
    QPointer<DocTemplatePanel> self(this);
    auto editing = showDocTemplateEditSheet(this, tpl, list);
    const std::optional<DocTemplate> saved = co_await editing;
    // Closing the sheet without saving ends quietly. The panel check must come before _save, which
    // reaches the container through this panel's consumer.
    if (!saved || !self)
        co_return;
    const DocTemplate item = *saved;
    try {
        // The edited template is applied to the list as stored at the time of writing, not to the
        // list the sheet was opened with.
        auto saving = _save([item](QList<DocTemplate> stored) { return upsertDocTemplate(stored, item); });
        co_await saving;
    } catch (...) {
        // The panel can also disappear while the write runs, in which case the failure has nowhere
        // to be shown and is dropped.
        if (self)
            AppToast::show(self, QStringLiteral("保存失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    if (self)
        AppToast::show(self, QStringLiteral("模板「") + item.name + QStringLiteral("」已保存"),
            {QStringLiteral("check_circle")});
}

// Asks first, then deletes by id. Without a dialog service nothing is deleted, because the
// question can't be put.
QCoro::Task<> DocTemplatePanel::_remove(QList<DocTemplate> list, DocTemplate tpl)
{
    Q_UNUSED(list);
    QPointer<DocTemplatePanel> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除模板");
    request.message = QStringLiteral("删除后不可恢复，确定删除「") + tpl.name + QStringLiteral("」？");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // Only the id goes into the change, so the deletion still finds its template if the name or
    // body was altered while the question was open.
    const QString id = tpl.id;
    try {
        auto saving = _save([id](QList<DocTemplate> stored) { return removeDocTemplate(stored, id); });
        co_await saving;
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("删除失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    if (self)
        AppToast::show(self, QStringLiteral("已删除「") + tpl.name + QStringLiteral("」"), {QStringLiteral("check_circle")});
}

// Reads, changes and writes the stored list in one step shared by editing and deleting. A failure
// is not caught here but passes to the caller, which words the toast.
QCoro::Task<> DocTemplatePanel::_save(std::function<QList<DocTemplate>(QList<DocTemplate>)> change)
{
    // The container and database are fetched before the wait, and what follows uses only these
    // locals, so the rest of the coroutine doesn't touch the panel.
    state::ProviderContainer *scope = &_consumer.container();
    AppDatabase *db = scope->read(dbProvider);
    // The change meets the row as it is stored now (an absent row reads as the built-ins), so a
    // list pulled while the sheet was open is kept.
    auto writing = db->taskDao().updateSetting(QString::fromLatin1(docTemplatesRowKey),
        [change](const std::optional<QString> &text) -> std::optional<QString> {
            // If the cards were built from A and B and C has been stored since, change receives A,
            // B and C. Working from the panel's own list would write C away.
            return encodeDocTemplates(change(docTemplatesFromRow(text)));
        });
    co_await writing;
    // Requested only after the write has finished, so the push can't run ahead of the new row; if
    // the write throws, this line is not reached.
    requestKvPush(scope->read(kvPushRequesterProvider), QStringLiteral("doc_templates"));
}
