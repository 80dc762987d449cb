/*
 * Two bottom sheets for document templates: one edits a template's name, category and body, the
 * other fills a template's placeholders and exports a Word document. Each is opened by a coroutine
 * that finds the dialog service from a context widget and waits until the sheet closes. The edit
 * sheet stores nothing itself: it closes its route with a DocTemplate, which the waiting coroutine
 * hands to its caller. The generate sheet returns nothing, since it builds the bytes and runs the
 * save dialog on its own. Both derive from a frame that supplies the card, the column they fill
 * and a close request that asks isDirty() first.
 */
#include "pages/doc_templates/doc_template_sheets.h"

#include "core/logic/documents/docx_error_log.h"
#include "core/logic/host/docx_save_native.h"
#include "core/logic/documents/docx_writer.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/form_sheet_frame.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/auth_providers.h"
#include "providers/host_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

Q_DECLARE_METATYPE(DocTemplate)

namespace {

const QString kTag = QStringLiteral("[doc-template]");
// Compared by exact equality with a template's cat, which is saved with the template. It decides
// the default category, the red note and the lead text of the generate sheet, so with another text
// here saved templates of this category would stop matching.
const QString kRedHead = QStringLiteral("红头文件");

// The accessible name is copied from the text once, here. Whoever changes the text later has to
// set the accessible name as well, as refreshPreview() does. Without a key the object name stays
// unset.
AppText *label(const QString &text, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// A pill of the category row: the chosen one in the primary tint.
class CategoryPill : public QAbstractButton
{
public:
    // The chosen state is fixed for the life of a pill; when the choice moves, renderCategories()
    // replaces the whole row instead of updating the pills.
    CategoryPill(const QString &text, bool chosen)
        : _chosen(chosen)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    bool chosen() const { return _chosen; }
    QSize sizeHint() const override
    {
        // Measured at weight 600 for both states, although painting uses 700 or 500, so a pill
        // keeps its width when it becomes chosen and the row does not shift. A text 25 px wide
        // gives a pill of 49 by 30.
        const QFontMetrics m(TextStyleSpec {12.5, 600}.font());
        return {m.horizontalAdvance(text()) + 24, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on pixel centres and keeps it from being cut
        // off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(_chosen ? withOpacity(palette.primary, 0.45) : palette.hairline, 1));
        p.setBrush(_chosen ? withOpacity(palette.primary, 0.14) : palette.subtleFill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(TextStyleSpec {12.5, _chosen ? 700 : 500}.font());
        p.setPen(_chosen ? palette.primary : palette.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _chosen;
};

} // namespace

// A text box of several lines in the light field fill that shows between minLines and maxLines and
// scrolls beyond them.
class DocTextBox : public QWidget
{
    Q_OBJECT
public:
    DocTextBox(const QString &hint, int minLines, int maxLines, QWidget *parent = nullptr)
        : QWidget(parent)
        , _minLines(minLines)
        , _maxLines(maxLines)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(10, 6, 6, 6);
        _edit = new QPlainTextEdit;
        _edit->setFrameShape(QFrame::NoFrame);
        _edit->setPlaceholderText(hint);
        _edit->setAccessibleName(hint);
        _edit->setFont(appfonts::textFont(13.5));
        // Tab moves on to the next field of the form instead of typing a tab character.
        _edit->setTabChangesFocus(true);
        _edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _edit->document()->setDocumentMargin(2);
        box->addWidget(_edit);
        setFocusProxy(_edit);
        // setText() goes through the same signal, so filling the box from code also refits it and
        // emits edited(). A caller that does not want that for its starting text sets the text
        // before it connects.
        connect(_edit, &QPlainTextEdit::textChanged, this, [this] {
            fit();
            Q_EMIT edited();
        });
        applyColours();
        fit();
    }

    QString text() const { return _edit->toPlainText(); }
    void setText(const QString &text) { _edit->setPlainText(text); }
    QPlainTextEdit *editor() const { return _edit; }

Q_SIGNALS:
    void edited();

protected:
    bool event(QEvent *event) override
    {
        // The constructor coloured the editor before the box was placed in a sheet, so the colours
        // are taken again when it is shown, and after that on each theme change.
        if (isThemeChangeEvent(event) || event->type() == QEvent::Show) {
            applyColours();
            update();
        }
        // A new width can wrap the text differently and so change the number of lines. The height
        // that fit() sets follows from the line count, so the resize it causes itself settles once
        // the count stays the same.
        if (event->type() == QEvent::Resize)
            fit();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() || _edit->hasFocus() ? withOpacity(palette.primary, 0.5) : palette.hairline, 1));
        p.setBrush(palette.subtleFill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    void applyColours()
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPalette pal = _edit->palette();
        // The editor must stay see-through, because the rounded fill is painted by this widget
        // behind it; an opaque base or viewport would cover it with a square.
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, palette.textPrimary);
        pal.setColor(QPalette::PlaceholderText, palette.textTertiary);
        pal.setColor(QPalette::Highlight, withOpacity(palette.primary, 0.3));
        pal.setColor(QPalette::HighlightedText, palette.textPrimary);
        _edit->setPalette(pal);
        _edit->viewport()->setAutoFillBackground(false);
    }
    // Sets the height of the editor and of the box from the number of visible lines. It runs after
    // every text change and every resize.
    void fit()
    {
        const QFontMetrics m(_edit->font());
        int lines = 0;
        // While the box is empty the hint decides the height, counted by its line breaks and not
        // by wrapping. The body field's hint has five breaks, so it counts as 6 lines, which lies
        // within that field's limits of 5 and 8.
        const QString shown = _edit->toPlainText().isEmpty() ? _edit->placeholderText() : QString();
        if (!shown.isEmpty()) {
            lines = static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
        } else {
            // Counts the wrapped lines of each paragraph. A paragraph that has not been laid out
            // yet reports 0 lines, so it is counted as at least 1.
            for (QTextBlock b = _edit->document()->begin(); b.isValid(); b = b.next())
                lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        }
        lines = std::clamp(lines, _minLines, _maxLines);
        // 2 * 2 is the document margin above and below, 4 is slack, and the 12 added for the box
        // are the layout's top and bottom margins of 6. With limits 1 and 3, five lines are
        // clamped to 3; at a line spacing of 18 the editor gets 3 * 18 + 4 + 4 = 62 and the box
        // 74.
        const int h = lines * m.lineSpacing() + 2 * 2 + 4;
        _edit->setFixedHeight(h);
        setFixedHeight(h + 12);
    }

    QPlainTextEdit *_edit;
    int _minLines;
    int _maxLines;
};

// ---- rules --------------------------------------------------------------------------------------

const QStringList &doctemplates::offeredCategories()
{
    // The order is the order of the pills, and it also picks the default: a new template takes the
    // first entry that is not kRedHead, at present 通知.
    static const QStringList list {kRedHead, QStringLiteral("通知"), QStringLiteral("会议"), QStringLiteral("要点"),
        QStringLiteral("台账"), QStringLiteral("其他")};
    return list;
}

QString doctemplates::placeholderHint(const QString &name)
{
    static const QHash<QString, QString> hints {
        {QStringLiteral("标题"), QStringLiteral("文件标题（如：关于××工作的通知）")},
        {QStringLiteral("编号"), QStringLiteral("发文字号（如：×政办发〔2026〕12号）")},
        {QStringLiteral("日期"), QStringLiteral("成文日期")},
        {QStringLiteral("单位"), QStringLiteral("落款单位")},
        {QStringLiteral("内容"), QStringLiteral("正文内容（可多段，换行分段）")},
        {QStringLiteral("时间"), QStringLiteral("会议/活动时间")},
        {QStringLiteral("地点"), QStringLiteral("会议/活动地点")},
        {QStringLiteral("参会单位"), QStringLiteral("参会单位与人员（可多段）")},
        {QStringLiteral("议程"), QStringLiteral("议程安排（可多段）")},
        {QStringLiteral("要点"), QStringLiteral("任务要点（可多段）")},
    };
    // A placeholder the table does not know is its own hint, so a custom {{主持人}} shows 主持人 in its
    // empty field.
    return hints.value(name, name);
}

bool doctemplates::isMultiLinePlaceholder(const QString &name)
{
    // These are the names whose hints promise several paragraphs (可多段), so the two lists have to
    // change together. Any other name gets a one-line field, where no line break can be typed.
    return name == QStringLiteral("内容") || name == QStringLiteral("要点") || name == QStringLiteral("议程")
        || name == QStringLiteral("参会单位");
}

// ---- opening ------------------------------------------------------------------------------------

namespace {

ui::BottomSheetOptions sheetOptions(const QString &name)
{
    ui::BottomSheetOptions options;
    options.modal.objectName = name;
    // The guard inside answers a click beside the sheet and Escape; the route never closes by itself.
    options.modal.barrierDismissible = false;
    options.maxHeightFactor = 1.0;
    options.modal.barrierColor = QColor(0, 0, 0, 90);
    return options;
}

} // namespace

// Gives the saved template, or nullopt when there is no dialog service or the sheet closes without
// saving. The template and the list are taken by value because the coroutine goes on after the
// caller's statement has ended. The context is used before the wait and not after it, so it may
// disappear while the sheet is open.
QCoro::Task<std::optional<DocTemplate>> showDocTemplateEditSheet(
    QWidget *context, std::optional<DocTemplate> edited, QList<DocTemplate> templates)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!dialogs)
        co_return std::nullopt;
    auto opening = dialogs->showBottomSheet(
        doctemplates::editSheetName,
        [edited, templates, container]() -> QWidget * {
            auto *sheet = new DocTemplateEditSheet(edited, templates);
            // The container is optional for this sheet, which opens without one too; the generate
            // sheet cannot do without it.
            if (container)
                state::attachContainer(sheet, container);
            return sheet;
        },
        sheetOptions(doctemplates::editSheetName));
    const QVariant result = co_await std::move(opening);
    // save() is what closes the route with a DocTemplate. Any other way of closing leaves a
    // variant of another type, and checking the type first keeps that from turning into an empty
    // template.
    if (result.metaType() != QMetaType::fromType<DocTemplate>())
        co_return std::nullopt;
    co_return result.value<DocTemplate>();
}

QCoro::Task<> showDocTemplateGenerateSheet(QWidget *context, DocTemplate tpl)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    // Unlike the edit sheet this one needs the container, for the sign-in state and the file
    // picker. The sheet keeps a reference to it, so the container must outlive the sheet.
    if (!dialogs || !container)
        co_return;
    auto opening = dialogs->showBottomSheet(
        doctemplates::generateSheetName,
        [container, tpl]() -> QWidget * { return new DocTemplateGenerateSheet(*container, tpl); },
        sheetOptions(doctemplates::generateSheetName));
    co_await std::move(opening);
}

// ---- the frame ----------------------------------------------------------------------------------

DocTemplateSheetFrame::DocTemplateSheetFrame(const QString &key, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(key);
    setAttribute(Qt::WA_TranslucentBackground);
    // The dirty test is handed over as a callback, because its answer changes while the user types
    // and because the fields it reads belong to the derived sheet, which is not built yet while
    // this constructor runs.
    const formsheet::Frame frame = formsheet::build(this, kMaxCardWidth, [this] { return isDirty(); });
    frame.card->setObjectName(key + QStringLiteral("-card"));
    _body = frame.body;
    _column = frame.column;
}

int DocTemplateSheetFrame::heightForWidth(int width) const
{
    // The same maximum width goes to build(), here and to sizeHint(); with different values the
    // measured height would not fit the card that is laid out.
    return formsheet::heightForWidth(this, width, kMaxCardWidth, _column, _body);
}

QSize DocTemplateSheetFrame::sizeHint() const
{
    return formsheet::sizeHint(this, kMaxCardWidth);
}

void DocTemplateSheetFrame::requestClose()
{
    // The guard may still be waiting for an answer when the sheet is destroyed. The weak pointer
    // then makes the callback report a clean form instead of reading a dead object.
    QPointer<DocTemplateSheetFrame> self(this);
    async::spawn(UnsavedFormGuard::guardedPop(this, [self] { return self && self->isDirty(); }), kTag);
}

namespace {

QHBoxLayout *titleRow(const QString &title, const QString &titleKey, taskedit::IconButton *close)
{
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    auto *t = label(title, {18, 800}, paletteRole(&AppPalette::textPrimary), titleKey);
    t->setOverflow(AppText::Overflow::Ellipsis);
    // The title takes all the spare width and is shortened with an ellipsis, so a long template
    // name cannot push the close button out of the card.
    head->addWidget(t, 1);
    head->addWidget(close);
    return head;
}

} // namespace

// ---- the edit sheet -----------------------------------------------------------------------------

DocTemplateEditSheet::DocTemplateEditSheet(
    std::optional<DocTemplate> edited, QList<DocTemplate> templates, QWidget *parent)
    : DocTemplateSheetFrame(QStringLiteral("dtedit-sheet"), parent)
    , _edited(std::move(edited))
    , _templates(std::move(templates))
{
    // A category from another device that the pills do not offer stays chosen; a new template (or one
    // without a category) starts on the first that is not the red head.
    if (_edited && !_edited->cat.isEmpty()) {
        _category = _edited->cat;
    } else {
        for (const QString &c : doctemplates::offeredCategories())
            if (c != kRedHead) {
                _category = c;
                break;
            }
    }

    auto *close = new taskedit::IconButton(QStringLiteral("close"), QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("dtedit-close"));
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    _column->addLayout(titleRow(_edited ? QStringLiteral("编辑模板") : QStringLiteral("新建模板"),
        QStringLiteral("dtedit-title"), close));
    auto *lead = label(QStringLiteral("版式录一次，发文只填空——保存后跨端同步"), {12.5, 400},
        paletteRole(&AppPalette::textSecondary), QStringLiteral("dtedit-lead"));
    lead->setOverflow(AppText::Overflow::Wrap);
    _column->addWidget(lead);

    _name = new taskedit::FormField(
        taskedit::FormField::Kind::line, QStringLiteral("模板名（如：红头文件、例会通知）"), 14, 1);
    _name->setObjectName(QStringLiteral("dtedit-name"));
    _name->setAccessibleName(QStringLiteral("模板名"));
    _name->setText(_edited ? _edited->name : QString());
    _column->addWidget(_name);

    _catHost = new QWidget;
    _catHost->setObjectName(QStringLiteral("dtedit-cats"));
    _catHost->setAttribute(Qt::WA_TranslucentBackground);
    _catRow = new QHBoxLayout(_catHost);
    _catRow->setContentsMargins(0, 0, 0, 0);
    _catRow->setSpacing(6);
    auto *catScroll = new QScrollArea;
    catScroll->setFrameShape(QFrame::NoFrame);
    catScroll->setWidgetResizable(true);
    catScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setAttribute(Qt::WA_TranslucentBackground);
    catScroll->viewport()->setAutoFillBackground(false);
    catScroll->setFixedHeight(32);
    catScroll->setWidget(_catHost);
    _column->addWidget(catScroll);

    _redNote = label(QStringLiteral("红头文件类目：导出自动套 GB 红头版式（红色文头 + 发文字号 + 红色反线）"), {12, 600},
        paletteRole(&AppPalette::danger), QStringLiteral("dtedit-redhead-note"));
    _redNote->setOverflow(AppText::Overflow::Wrap);
    _column->addWidget(_redNote);

    _bodyField = new DocTextBox(QStringLiteral("正文骨架：整篇版式，用 {{占位符}} 标注待填处\n如：{{标题}}\n{{编号}}\n{{"
                                               "内容}}\n{{单位}}\n{{日期}}"),
        5, 8);
    _bodyField->setObjectName(QStringLiteral("dtedit-body"));
    _bodyField->setText(_edited ? _edited->body : QString());
    _column->addWidget(_bodyField);

    auto *help = label(QStringLiteral("占位符：{{标题}} 文头大标题 · {{编号}} 发文字号 · {{内容}} 多段正文 · {{单位}}/{{日期}} "
                                      "落款（右对齐）· {{时间}}{{地点}} 等自定占位符照常填空 · {{签到表}} "
                                      "导出生成签到表格；「一、」行导出黑体节标题"),
        {11.5, 400, 0, 1.45}, paletteRole(&AppPalette::textTertiary), QStringLiteral("dtedit-help"));
    help->setOverflow(AppText::Overflow::Wrap);
    _column->addWidget(help);

    auto *submit = new taskedit::SubmitButton;
    submit->setObjectName(QStringLiteral("dtedit-save"));
    submit->setText(_edited ? QStringLiteral("保存修改") : QStringLiteral("创建模板"));
    submit->setAccessibleName(submit->text());
    connect(submit, &QAbstractButton::clicked, this, [this] { save(); });
    _column->addSpacing(2);
    _column->addWidget(submit);
    _column->addStretch(1);

    // This needs both the pill row and the red note to exist. The snapshot comes last, when every
    // field holds its starting value; taken earlier, it would differ from a form nobody has
    // touched.
    renderCategories();
    _snapshot = formSnapshot();
}

QString DocTemplateEditSheet::formSnapshot() const
{
    // The NUL characters keep the borders between the fields. Without them name X, category 通知 and
    // body 会议 would give the same string as name X通知, category 会议 and an empty body, and that
    // change would go unnoticed.
    return _name->text() + QChar(0) + _category + QChar(0) + _bodyField->text();
}

// Rebuilds the row from _category, once from the constructor and again after a change of choice.
// If the template's category is not among the offered ones, no pill is drawn as chosen, yet
// _category keeps it and save() writes it back.
void DocTemplateEditSheet::renderCategories()
{
    taskedit::clearLayout(_catRow);
    for (const QString &c : doctemplates::offeredCategories()) {
        auto *pill = new CategoryPill(c, c == _category);
        pill->setObjectName(QStringLiteral("dtedit-cat-") + c);
        connect(pill, &QAbstractButton::clicked, this, [this, c] {
            // A click on the chosen pill changes nothing, so a category cannot be switched off,
            // just exchanged for another.
            if (_category == c)
                return;
            // The choice counts at once and just the drawing waits, so a save straight after the
            // click already uses the new category.
            _category = c;
            // The tapped pill is still running its click: the row is rebuilt on the next turn.
            QMetaObject::invokeMethod(this, [this] { renderCategories(); }, Qt::QueuedConnection);
        });
        _catRow->addWidget(pill);
    }
    _catRow->addStretch(1);
    // The note appears and disappears with the category, which changes the height the sheet needs;
    // hence the geometry update that follows.
    _redNote->setVisible(_category == kRedHead);
    updateGeometry();
}

void DocTemplateEditSheet::save()
{
    const QString name = _name->text();
    // Tells the name check which template is being edited; for a new template it is empty.
    const std::optional<QString> editingId = _edited ? std::optional<QString>(_edited->id) : std::nullopt;
    std::optional<QString> message = validateDocTemplateName(name, _templates, editingId);
    // The body is checked when the name has passed, so the user sees one message at a time. A
    // failed check leaves the sheet open with everything that was typed.
    if (!message)
        message = validateDocTemplateBody(_bodyField->text());
    if (message) {
        AppToast::show(this, *message, {QStringLiteral("error_outline")});
        return;
    }
    DocTemplate out;
    // An edited template keeps its id, so the caller can recognise it as the same one; a new
    // template gets a fresh id. The name is trimmed, while the body is kept exactly as typed.
    out.id = _edited ? _edited->id : DocTemplate::newId();
    out.name = name.trimmed();
    out.cat = _category;
    out.body = _bodyField->text();
    // Closes without asking about unsaved changes, since they travel in the result that
    // showDocTemplateEditSheet() unpacks.
    ui::closeEnclosingRoute(this, QVariant::fromValue(out));
}

// ---- the generate sheet -------------------------------------------------------------------------

DocTemplateGenerateSheet::DocTemplateGenerateSheet(state::ProviderContainer &container, DocTemplate tpl, QWidget *parent)
    : DocTemplateSheetFrame(QStringLiteral("dtgen-sheet"), parent)
    , _container(container)
    , _tpl(std::move(tpl))
{
    state::attachContainer(this, &_container);
    // The order matters: the defaults are worked out from the placeholder names, and field() reads
    // both the defaults and the names further down. The sign-in state is read once, so a later
    // change does not alter an open sheet.
    _placeholders = extractDocPlaceholders(_tpl.body);
    const AuthState auth = _container.read(authStateProvider);
    _initial = defaultDocPlaceholderValues(_placeholders, auth.org);

    auto *close = new taskedit::IconButton(QStringLiteral("close"), QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("dtgen-close"));
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    _column->addLayout(titleRow(QStringLiteral("生成 · ") + _tpl.name, QStringLiteral("dtgen-title"), close));
    auto *lead = label(_tpl.cat == kRedHead ? QStringLiteral("红头版式：文头 / 发文字号 / 红线自动排版，导出 Word 即用")
                                            : QStringLiteral("按模板版式导出 Word · 填空后点「导出 Word」"),
        {12.5, 400}, paletteRole(&AppPalette::textSecondary), QStringLiteral("dtgen-lead"));
    lead->setOverflow(AppText::Overflow::Wrap);
    _column->addWidget(lead);

    // One field for each placeholder, in the order of the list. as_const keeps the loop from
    // detaching the shared list.
    for (const QString &name : std::as_const(_placeholders))
        _column->addWidget(field(name));

    _column->addWidget(label(QStringLiteral("预览"), {12.5, 700}, paletteRole(&AppPalette::textSecondary),
        QStringLiteral("dtgen-preview-label")));
    auto *box = new GlassContainer(GlassLevel::g2, 14, QMargins(0, 0, 0, 0), false);
    box->setObjectName(QStringLiteral("dtgen-preview"));
    box->setMaximumHeight(190);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // A longer preview scrolls inside these 190 px, without a visible bar, instead of stretching
    // the sheet.
    scroll->setMaximumHeight(190);
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(12, 10, 12, 10);
    _preview = label(QString(), {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textPrimary),
        QStringLiteral("dtgen-preview-text"));
    _preview->setOverflow(AppText::Overflow::Wrap);
    innerColumn->addWidget(_preview);
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    box->setChild(scroll);
    _column->addWidget(box);

    _export = new taskedit::SubmitButton;
    _export->setObjectName(QStringLiteral("dtgen-export"));
    _export->setText(QStringLiteral("导出 Word"));
    _export->setAccessibleName(_export->text());
    connect(_export, &QAbstractButton::clicked, this, [this] { async::spawn(exportWord(), kTag); });
    _column->addSpacing(2);
    _column->addWidget(_export);
    _column->addStretch(1);
    // Fills the preview from the starting values. The fields set their text before they are
    // connected, so nothing has filled it until now.
    refreshPreview();
}

QWidget *DocTemplateGenerateSheet::field(const QString &name)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("dtgen-field-") + name);
    block->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(QStringLiteral("{{") + name + QStringLiteral("}}"), {12.5, 700},
        paletteRole(&AppPalette::primary)));
    const QString hint = doctemplates::placeholderHint(name);
    const QString initial = _initial.value(name);
    QWidget *input = nullptr;
    if (doctemplates::isMultiLinePlaceholder(name)) {
        auto *box = new DocTextBox(hint, 1, 3);
        // Set before connecting, so the starting text does not call refreshPreview() while the
        // fields are still being built. The one-line branch keeps the same order.
        box->setText(initial);
        connect(box, &DocTextBox::edited, this, [this] { refreshPreview(); });
        input = box;
    } else {
        auto *line = new taskedit::FormField(taskedit::FormField::Kind::line, hint, 13.5, 1);
        line->setText(initial);
        connect(line->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshPreview(); });
        input = line;
    }
    input->setObjectName(QStringLiteral("dtgen-input-") + name);
    input->setAccessibleName(name);
    // The map is how fieldText() finds the input again. A kind of input other than the two made
    // here would need its own branch there, or its text would read as empty.
    _inputs.insert(name, input);
    column->addWidget(input);
    return block;
}

QString DocTemplateGenerateSheet::fieldText(const QString &name) const
{
    // An unknown name yields a null pointer; both casts then fail and the result is an empty
    // string.
    QWidget *w = _inputs.value(name);
    if (auto *box = qobject_cast<DocTextBox *>(w))
        return box->text();
    if (auto *line = qobject_cast<taskedit::FormField *>(w))
        return line->text();
    return {};
}

QMap<QString, QString> DocTemplateGenerateSheet::values() const
{
    QMap<QString, QString> out;
    // Every placeholder gets an entry, so a field left blank is passed on as an empty string and
    // is not missing from the map.
    for (const QString &name : _placeholders)
        out.insert(name, fieldText(name));
    return out;
}

bool DocTemplateGenerateSheet::isDirty() const
{
    // Compared with the prefilled values, not with empty ones: a default nobody touched is no
    // change, and typing something and then restoring the old text makes the form clean again.
    for (const QString &name : _placeholders)
        if (fieldText(name) != _initial.value(name))
            return true;
    return false;
}

QString DocTemplateGenerateSheet::previewText() const
{
    QString text = renderDocPreview(_tpl.body, values());
    // Cuts spaces and line breaks at the end and nothing at the start, so blank closing lines of a
    // template do not add empty height to the preview.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

void DocTemplateGenerateSheet::refreshPreview()
{
    if (!_preview)
        return;
    const QString text = previewText();
    _preview->setText(text);
    _preview->setAccessibleName(text);
}

// Builds the document from the current fields, lets the user choose where to save it, and reports
// the outcome in a toast. Success closes the sheet; a cancelled dialog or an error leaves it open
// with its values, ready for another try.
QCoro::Task<> DocTemplateGenerateSheet::exportWord()
{
    // A second click while the save dialog is open ends here, so two exports cannot run side by
    // side.
    if (_busy)
        co_return;
    // The sheet can be destroyed while the dialog is open. After the wait no member may be touched
    // until this pointer has been tested.
    QPointer<DocTemplateGenerateSheet> self(this);
    _busy = true;
    _export->setBusy(true);
    const DocTemplate tpl = _tpl;
    const QMap<QString, QString> filled = values();
    std::shared_ptr<plugins::FilePicker> picker;
    {
        // The host context is needed just for this lookup. The shared pointer taken from it keeps
        // the picker alive through the wait.
        const ui::EngineContext host = _container.read(engineContextProvider);
        picker = host.plugins ? host.plugins->share<plugins::FilePicker>() : nullptr;
    }
    bool saved = false;
    try {
        const QByteArray bytes = buildTemplateDocxBytes(tpl.body, tpl.cat, tpl.name, filled);
        const QString fileName = docTemplateFileName(tpl.name, async::Clock::current().now());
        // Thrown inside the try so that a missing picker takes the same path as a failed build or
        // save: a log entry, a toast and the button released.
        if (!picker)
            throw AppError(QStringLiteral("无法打开保存对话框"));
        auto saving = saveDocxBytes(*picker, bytes, fileName);
        const std::optional<QString> path = co_await std::move(saving);
        if (!self)
            co_return;
        // No path means that the user cancelled the dialog; that is not an error and is not
        // logged.
        if (path) {
            AppToast::show(self, QStringLiteral("已导出：") + *path, {QStringLiteral("check_circle")});
            saved = true;
        } else {
            AppToast::show(self, QStringLiteral("已取消导出"), {QStringLiteral("check_circle")});
        }
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        // Logged before the sheet is tested, so a failure is recorded even when there is no sheet
        // left to show the toast.
        appendDocxErrorLog(message);
        if (self)
            AppToast::show(self, QStringLiteral("导出失败：") + cutErrorText(message), {QStringLiteral("error_outline")});
    }
    if (!self)
        co_return;
    // Reached after success, cancelling and failure alike. If one of them skipped it, the busy
    // check at the top would refuse every later export from this sheet.
    self->_busy = false;
    self->_export->setBusy(false);
    // Closing after an export is not guarded: what was typed went into the document.
    if (saved)
        ui::closeEnclosingRoute(self);
}

#include "doc_template_sheets.moc"
