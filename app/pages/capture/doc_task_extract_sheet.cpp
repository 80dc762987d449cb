/*
 * Turns a chosen document into tasks. showDocTaskExtractFlow() picks the file, reads it on a
 * worker and opens the sheet with its bytes; the sheet's first show starts run(), which extracts
 * the text, asks for suggestions and builds one row for each. From then on _selected, _deadlines,
 * _titles and _rows are parallel lists indexed like the outcome's items: handlers change the
 * state, and render() or renderRow() copies it to the widgets. generate() stores the chosen rows
 * in one transaction and closes the sheet. Since a wait can outlast the screen, its widgets are
 * checked before they are touched again.
 */
#include "pages/capture/doc_task_extract_sheet.h"

#include "core/db/app_database.h"
#include "core/db/tasks.h"
#include "core/logic/documents/doc_text_extraction.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/capture/capture_sheet_frame.h"
#include "pages/settings/settings_widgets.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/core_providers.h"
#include "providers/home_providers.h"
#include "providers/host_providers.h"
#include "providers/llm_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[doc-extract]");

// Success is an empty error, not non-empty bytes: an empty file gives both fields empty. The
// worker hands its failure back as a value, so the caller needs no catch around the wait.
struct ReadResult
{
    QByteArray bytes;
    QString error;
};

// All bytes of the picked file, off the UI thread: a large file must not freeze the window.
ReadResult readWholeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{}, f.errorString()};
    QByteArray bytes = f.readAll();
    // readAll() returns what it got before a failure, so this second test keeps half a file from
    // passing as a whole one.
    if (f.error() != QFileDevice::NoError)
        return {{}, f.errorString()};
    return {std::move(bytes), {}};
}

// An AppError carries its own message; any other exception gives what(), read as UTF-8.
QString errorTextOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// Still on the screen: a closed route takes its widgets out of the navigator at once and deletes
// them later.
bool onScreen(const QPointer<DocTaskExtractSheet> &sheet)
{
    return sheet && ui::Navigator::of(sheet);
}

QString dayText(const QDateTime &at)
{
    return at.date().toString(QStringLiteral("yyyy-MM-dd"));
}

using capturesheet::transparentBox;
using capturesheet::namedText;

// The check box of a row.
class RowCheck final : public QAbstractButton
{
public:
    RowCheck()
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Leaves a box of 17 in the 22 wide hit area, so the border's stroke is not cut off at the
        // edge.
        const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.primary);
            p.drawRoundedRect(r, 5, 5);
            MaterialIcons::paint(p, QStringLiteral("check"), r, 15, QColor(Qt::white));
        } else {
            p.setPen(QPen(palette.textTertiary, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 5, 5);
        }
    }
};

// The deadline chip: a calendar icon and the day in the primary tint, or "不限时" in grey.
class DateChip final : public QAbstractButton
{
public:
    DateChip() { setCursor(Qt::PointingHandCursor); }
    void setDeadline(const std::optional<QDateTime> &deadline)
    {
        _set = deadline.has_value();
        setText(_set ? dayText(*deadline) : QStringLiteral("不限时"));
        setAccessibleName(QStringLiteral("截止 ") + text());
        // The width depends on the text, so the layout has to ask for sizeHint() again; update()
        // alone would paint the new day at the old width.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(TextStyleSpec {12, 600}.font());
        // Left margin, icon, gap, text and right margin: a text 60 wide gives 98. paintEvent()
        // uses the same figures, with the text at 28 = 10 + 14 + 4, so a change here needs one
        // there.
        return {int(std::ceil(10 + 14 + 4 + fm.horizontalAdvance(text()) + 10)), 26};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor tone = _set ? palette.primary : palette.textTertiary;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tone, _set ? 0.12 : 0.1));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        MaterialIcons::paint(p, QStringLiteral("event"), QRectF(10, 0, 14, height()), 14, tone);
        p.setFont(TextStyleSpec {12, 600}.font());
        p.setPen(_set ? palette.primary : palette.textSecondary);
        p.drawText(QRectF(28, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool _set = false;
};

// "全选" / "全不选": an outlined pill.
class TogglePill final : public QAbstractButton
{
public:
    TogglePill()
    {
        setObjectName(QStringLiteral("doc-extract-toggle-all"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {84, 40}; }
    QSize minimumSizeHint() const override { return {72, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(palette.hairline, 1));
        p.setBrush(isDown() ? palette.subtleFill : Qt::transparent);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(TextStyleSpec {14, 600}.font());
        p.setPen(palette.textPrimary);
        p.drawText(r, Qt::AlignCenter, text());
    }
};

// The generate button: the accent gradient, a task-done icon and the label; while busy a small
// turning ring and "生成中…"; disabled it keeps its colour at 40 %.
class GenerateButton final : public QAbstractButton
{
public:
    GenerateButton()
    {
        setObjectName(QStringLiteral("doc-extract-generate"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _spin = new QVariantAnimation(this);
        _spin->setStartValue(0.0);
        _spin->setEndValue(360.0);
        _spin->setDuration(900);
        // Loops until setBusy(false) stops it; each step asks for a repaint, which reads the
        // current angle.
        _spin->setLoopCount(-1);
        connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setBusy(bool busy)
    {
        if (busy == _busy)
            return;
        _busy = busy;
        if (busy)
            _spin->start();
        else
            _spin->stop();
        update();
    }
    bool busy() const { return _busy; }
    QSize sizeHint() const override { return {220, 40}; }
    QSize minimumSizeHint() const override { return {120, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // render() disables the button while it is busy. The busy test keeps it in full colour
        // then, and the 40 % is left for having nothing chosen.
        p.setOpacity(isEnabled() || _busy ? 1.0 : 0.4);
        const QRectF r = QRectF(rect());
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, palette.accentStart);
        g.setColorAt(1, palette.accentEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QString label = _busy ? QStringLiteral("生成中…") : text();
        const QFont font = TextStyleSpec {15, 700}.font();
        const double textW = QFontMetricsF(font).horizontalAdvance(label);
        // Centres icon, gap and label as one block: at width 220 a label 100 wide gives (220 -
        // 126) / 2 = 47, with the text from 47 + 26 = 73.
        const double left = (r.width() - (18 + 8 + textW)) / 2;
        const QColor white(Qt::white);
        if (_busy) {
            const QRectF ring(left + 1, r.center().y() - 8, 16, 16);
            p.setPen(QPen(white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // drawArc() counts in sixteenths of a degree and counterclockwise. The negative start
            // turns the ring clockwise, so an angle of 90 gives -1440, and the span of 270 * 16
            // leaves a quarter of the circle open.
            p.drawArc(ring, int(-_spin->currentValue().toDouble() * 16), 270 * 16);
        } else {
            MaterialIcons::paint(p, QStringLiteral("task_alt"), QRectF(left, 0, 18, r.height()), 18, white);
        }
        p.setFont(font);
        p.setPen(white);
        p.drawText(QRectF(left + 26, 0, textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    bool _busy = false;
    QVariantAnimation *_spin;
};

// The engine badge: "AI 增强" in the primary colour, or "规则抽取" in the grey tones.
class EngineBadge final : public QWidget
{
public:
    explicit EngineBadge(bool ai)
        : _ai(ai)
        , _text(ai ? QStringLiteral("AI 增强") : QStringLiteral("规则抽取"))
    {
        setObjectName(QStringLiteral("doc-extract-engine"));
        setAccessibleName(_text);
        const QFontMetricsF fm(TextStyleSpec {11, 700}.font());
        // The text does not change after construction, so the size is fixed once: its width and 8
        // on each side.
        setFixedSize(int(std::ceil(fm.horizontalAdvance(_text))) + 16, 20);
    }
    const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor tone = _ai ? palette.primary : palette.textSecondary;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tone, 0.12));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(TextStyleSpec {11, 700}.font());
        p.setPen(tone);
        p.drawText(QRectF(rect()), Qt::AlignCenter, _text);
    }

private:
    bool _ai;
    QString _text;
};

// The scrolling list asks for the height of its rows, so the sheet grows with them up to its cap.
class RowsScroll final : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        QWidget *w = widget();
        if (!w)
            return QScrollArea::sizeHint();
        // Before the first layout the viewport may have no width; 360 then stands in, so that
        // wrapped texts still get a usable height. Once there is a width the hint follows it,
        // since a narrower list needs more lines.
        const int width = viewport()->width() > 0 ? viewport()->width() : 360;
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        return {width, h + 2};
    }
    // Far below the hint of a long list, so that the list gives way at the sheet's cap and scrolls
    // while the header and the buttons keep their height.
    QSize minimumSizeHint() const override { return {120, 60}; }
};

// The column of the panel: the sheet is as high as its content wants, up to its cap.
class PanelBody final : public QWidget
{
public:
    PanelBody() { setAttribute(Qt::WA_TranslucentBackground); }
};

} // namespace

// One suggestion's row.
struct DocTaskExtractSheet::Row
{
    // These are borrowed: the widgets belong to their Qt parents. A row's place in _rows is the
    // index of its suggestion.
    QWidget *card = nullptr;
    RowCheck *check = nullptr;
    DateChip *date = nullptr;
    QAbstractButton *clear = nullptr;
};

namespace {

// The bordered card of one row.
class RowCard final : public QWidget
{
public:
    RowCard() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        p.setPen(QPen(palette.hairline, 1));
        p.setBrush(withOpacity(palette.surface, 0.55));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The borderless title editor of a row; its text takes the palette of its place, also after a
// change of theme.
class TitleField final : public QLineEdit
{
public:
    explicit TitleField(const QString &text)
        : QLineEdit(text)
    {
        setFrame(false);
        setAttribute(Qt::WA_TranslucentBackground);
        setFont(TextStyleSpec {14, 600}.font());
    }

protected:
    bool event(QEvent *event) override
    {
        // The palette depends on where the widget sits, which is not settled in the constructor,
        // so the colours are set when it is shown, moved to another parent or the theme changes.
        // The event still goes on to QLineEdit.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange || isThemeChangeEvent(event))
            applyColours();
        return QLineEdit::event(event);
    }

private:
    void applyColours()
    {
        const AppPalette &app = PaletteContextExt::palette(this);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, app.textPrimary);
        pal.setColor(QPalette::PlaceholderText, app.textTertiary);
        pal.setColor(QPalette::Highlight, withOpacity(app.primary, 0.3));
        pal.setColor(QPalette::HighlightedText, app.textPrimary);
        setPalette(pal);
    }
};

// The small close icon that clears a row's deadline.
class ClearDateButton final : public QAbstractButton
{
public:
    ClearDateButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(22, 22);
        setAccessibleName(QStringLiteral("清除截止时间"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        MaterialIcons::paint(p, QStringLiteral("close"), QRectF(rect()), 15, palette.textTertiary);
    }
};

} // namespace

// ---- the flow ------------------------------------------------------------------------------------

QCoro::Task<> showDocTaskExtractFlow(QWidget *context)
{
    // The calling screen can close during the file dialog or the read, so it is held weakly and
    // tested before each use. A null context finds no container and ends the flow at once.
    QPointer<QWidget> caller(context);
    // The calling screen is still shown: a closed route's widgets leave the navigator at once.
    const auto callerShown = [&caller] { return caller && ui::Navigator::of(caller); };
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!container)
        co_return;
    const ui::EngineContext host = container->read(engineContextProvider);
    plugins::FilePicker *picker = host.plugins ? host.plugins->find<plugins::FilePicker>() : nullptr;
    QStringList chosen;
    try {
        // A host without a file picker takes the same way out as a failed dialog: log, toast and
        // end.
        if (!picker)
            throw AppError(QStringLiteral("没有可用的文件选择器"));
        plugins::PickFilesOptions options;
        options.type = plugins::PickFileType::Custom;
        options.allowedExtensions
            = {QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("docx"),
                QStringLiteral("pdf")};
        options.allowMultiple = false;
        auto picking = picker->pickFiles(options);
        chosen = co_await picking;
    } catch (const std::exception &e) {
        const QString err = errorTextOf(e);
        qDebug().noquote() << kTag << "选文件失败:" << err;
        if (callerShown())
            AppToast::show(caller, QStringLiteral("文件选择失败：") + err, {QStringLiteral("error_outline")});
        co_return;
    }
    // An empty list means nothing was chosen, which ends the flow without a word.
    if (chosen.isEmpty() || !callerShown())
        co_return;
    const QString path = chosen.front();
    QFuture<ReadResult> reading = QtConcurrent::run(readWholeFile, path);
    const ReadResult read = co_await reading;
    if (!read.error.isEmpty()) {
        qDebug().noquote() << kTag << "读文件失败:" << read.error;
        if (callerShown())
            AppToast::show(caller, QStringLiteral("文件读取失败：") + read.error, {QStringLiteral("error_outline")});
        co_return;
    }
    if (!callerShown())
        co_return;
    ui::DialogService *dialogs = ui::dialogServiceFor(caller);
    if (!dialogs)
        co_return;
    const QString name = QFileInfo(path).fileName();
    ui::BottomSheetOptions options;
    options.modal.objectName = DocTaskExtractSheet::sheetName;
    options.margins = QMargins(12, 0, 12, 12);
    options.maxWidth = 560;
    options.maxHeightFactor = DocTaskExtractSheet::kMaxHeightFactor;
    // The builder owns the name and the bytes, so it does not matter when the dialog service calls
    // it; container is a plain pointer and has to outlive the sheet.
    auto showing = dialogs->showBottomSheet(
        DocTaskExtractSheet::sheetName,
        [container, name, bytes = read.bytes]() -> QWidget * { return new DocTaskExtractSheet(*container, name, bytes); },
        options);
    co_await showing;
}

// ---- the sheet -----------------------------------------------------------------------------------

DocTaskExtractSheet::DocTaskExtractSheet(
    state::ProviderContainer &container, QString fileName, QByteArray bytes, QWidget *parent)
    : QWidget(parent)
    , _container(container)
    , _fileName(std::move(fileName))
    , _bytes(std::move(bytes))
{
    setObjectName(QStringLiteral("doc-extract-body"));
    state::attachContainer(this, &_container);
    auto *panel = new GlassContainer(GlassLevel::g3, 26, QMargins(16, 16, 16, 16), false);
    panel->setObjectName(QStringLiteral("doc-extract-sheet"));
    panel->setBlur(false);
    _panel = panel;
    capturesheet::holdCard(this, panel);
    auto *body = new PanelBody;
    // render() picks the loading and error pages by index 0 and 1, so they have to be added in
    // this order. The suggestions page joins in buildSuggestions() and is picked by pointer.
    _stack = new QStackedLayout(body);
    panel->setChild(body);

    // 0: loading
    auto *loadingView = transparentBox();
    loadingView->setObjectName(QStringLiteral("doc-extract-loading"));
    loadingView->setFixedHeight(150);
    auto *loadingColumn = new QVBoxLayout(loadingView);
    loadingColumn->setSpacing(8);
    loadingColumn->addStretch(1);
    auto *spinner = new Spinner(22, 2.2);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *parsing = namedText(QStringLiteral("正在解析《") + _fileName + QStringLiteral("》…"), {14, 600},
        paletteRole(&AppPalette::textPrimary), QStringLiteral("doc-extract-loading-text"));
    parsing->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(parsing);
    auto *slow = namedText(
        QStringLiteral("已配置 AI 时走模型增强，可能需数十秒"), {12, 400}, paletteRole(&AppPalette::textTertiary));
    slow->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(slow);
    loadingColumn->addStretch(1);
    _stack->addWidget(loadingView);

    // 1: error
    auto *errorView = transparentBox();
    errorView->setObjectName(QStringLiteral("doc-extract-error"));
    errorView->setFixedHeight(150);
    auto *errorColumn = new QVBoxLayout(errorView);
    errorColumn->setSpacing(8);
    errorColumn->addStretch(1);
    auto *icon = new AppIcon(QStringLiteral("error_outline"), 30, paletteRole(&AppPalette::danger));
    icon->setFixedSize(32, 32);
    errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
    _errorText = namedText(QString(), {13, 500}, paletteRole(&AppPalette::textSecondary), QStringLiteral("doc-extract-error-text"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setOverflow(AppText::Overflow::Wrap);
    errorColumn->addWidget(_errorText);
    errorColumn->addStretch(1);
    _stack->addWidget(errorView);

    render();
}

DocTaskExtractSheet::~DocTaskExtractSheet() = default;

bool DocTaskExtractSheet::event(QEvent *event)
{
    // The run starts once the sheet is on the screen, so its "still shown" checks hold from the
    // first result on.
    if (event->type() == QEvent::Show && !_started) {
        // Set before the run, since hiding and showing the sheet sends Show again, and a second
        // run would fill the lists a second time.
        _started = true;
        async::spawn(run(), kTag);
    }
    return QWidget::event(event);
}

int DocTaskExtractSheet::selectedCount() const
{
    return int(std::count(_selected.begin(), _selected.end(), true));
}

QCoro::Task<> DocTaskExtractSheet::run()
{
    // The sheet can be closed during either wait below. The worker therefore gets copies of the
    // name and the bytes instead of this, cheap ones as Qt shares their data, and self is tested
    // before members are used again.
    QPointer<DocTaskExtractSheet> self(this);
    // The readers are pure; on a worker a hostile or very large file cannot stall the window.
    QFuture<DocTextResult> extracting
        = QtConcurrent::run([name = _fileName, bytes = _bytes] { return extractDocText(name, bytes); });
    const DocTextResult doc = co_await extracting;
    if (!onScreen(self))
        co_return;
    // A document that cannot be read ends here with its message on the error page, before any
    // suggestions are asked for.
    if (!doc.ok()) {
        _loading = false;
        _error = doc.error.value_or(QStringLiteral("文档读取失败"));
        render();
        co_return;
    }
    // Read now and not at construction, so a setting changed while the document was being read
    // still counts.
    const LlmChatCall chat = _container.read(llmChatProvider);
    const LlmConfig config = _container.read(llmConfigProvider);
    auto asking = extractTasksWithLlm(doc.text, chat, std::optional<LlmConfig>(config));
    DocExtractOutcome outcome = co_await asking;
    if (!onScreen(self))
        co_return;
    _loading = false;
    // Filled before buildSuggestions(), because renderRow() indexes both lists. Each suggestion
    // starts out chosen, with the deadline it came with.
    for (const TaskSuggestion &s : std::as_const(outcome.items)) {
        _deadlines.append(s.deadline);
        _selected.append(true);
    }
    // Moved after the loop has read the items. From here on _outcome is set, which render(),
    // toggleAll() and generate() test before they work.
    _outcome = std::move(outcome);
    buildSuggestions();
    render();
}

// Builds the third page from *_outcome, so that has to be set; run() calls this once. With no
// suggestions the page has its header and a line of text but no list and no buttons: _toggle and
// _generate are not assigned, which render() tests for.
void DocTaskExtractSheet::buildSuggestions()
{
    const DocExtractOutcome &outcome = *_outcome;
    const int n = int(outcome.items.size());
    _suggestionsView = transparentBox();
    _suggestionsView->setObjectName(QStringLiteral("doc-extract-suggestions"));
    auto *column = new QVBoxLayout(_suggestionsView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    _headerCount = namedText(QStringLiteral("推荐任务（") + QString::number(n) + QStringLiteral(" 条）"), {16, 800},
        paletteRole(&AppPalette::textPrimary), QStringLiteral("doc-extract-title"));
    header->addWidget(_headerCount);
    const bool ai = outcome.byAi;
    auto *badge = new EngineBadge(ai);
    header->addWidget(badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    _selectedText = namedText(QString(), {13, 600}, paletteRole(&AppPalette::textSecondary), QStringLiteral("doc-extract-selected"));
    header->addWidget(_selectedText);
    column->addLayout(header);

    if (!outcome.message.isEmpty()) {
        auto *message = namedText(outcome.message, {12, 400}, paletteRole(&AppPalette::textTertiary),
            QStringLiteral("doc-extract-message"));
        message->setOverflow(AppText::Overflow::Wrap);
        // Two lines at most.
        message->setMaximumHeight(2 * QFontMetrics(message->style().font()).lineSpacing() + 2);
        column->addWidget(message);
    }

    if (n == 0) {
        auto *empty = namedText(QStringLiteral("未从文档中识别到任务"), {14, 500}, paletteRole(&AppPalette::textSecondary),
            QStringLiteral("doc-extract-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(90);
        column->addWidget(empty);
    } else {
        auto *scroll = new RowsScroll;
        scroll->setObjectName(QStringLiteral("doc-extract-list"));
        // The list takes the viewport's width, so wrapped texts break there instead of running off
        // to the side.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hides the bar alone; the wheel still scrolls.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        auto *list = transparentBox();
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (int i = 0; i < n; ++i)
            rows->addWidget(buildRow(i));
        rows->addStretch(1);
        // The list goes in with its layout complete, as QScrollArea expects, and now belongs to
        // it.
        scroll->setWidget(list);
        column->addWidget(scroll, 1);

        auto *bottom = new QHBoxLayout;
        bottom->setSpacing(0);
        auto *toggle = new TogglePill;
        connect(toggle, &QAbstractButton::clicked, this, [this] { toggleAll(); });
        _toggle = toggle;
        auto *generate = new GenerateButton;
        // The this-> is needed because the local button named generate hides the method.
        connect(generate, &QAbstractButton::clicked, this, [this] { async::spawn(this->generate(), kTag); });
        _generate = generate;
        // The toggle, a gap of a quarter of what remains, and the button over the other three quarters.
        bottom->addWidget(toggle, 0);
        bottom->addStretch(1);
        bottom->addWidget(generate, 3);
        column->addLayout(bottom);
    }
    _stack->addWidget(_suggestionsView);
}

// Builds the row of one suggestion and appends to _rows and _titles, so the calls have to come in
// order from 0 up: item 2 must end at position 2, since the handlers keep index and look up the
// parallel lists with it.
QWidget *DocTaskExtractSheet::buildRow(int index)
{
    const TaskSuggestion &s = _outcome->items[index];
    const QString i = QString::number(index);
    auto *row = new Row;
    _rows.append(row);
    auto *card = new RowCard;
    row->card = card;
    card->setObjectName(QStringLiteral("doc-extract-row-") + i);
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(10, 8, 12, 8);
    line->setSpacing(8);
    row->check = new RowCheck;
    row->check->setObjectName(QStringLiteral("doc-extract-check-") + i);
    row->check->setAccessibleName(QStringLiteral("选择 ") + s.title);
    // Set before the connection, so it matches the initial true in _selected without running the
    // handler.
    row->check->setChecked(true);
    connect(row->check, &QAbstractButton::toggled, this, [this, index](bool on) {
        // A click changes the state and redraws the counts. The comparison stops a toggle that
        // merely repeats the stored choice from rendering again.
        if (index < _selected.size() && _selected[index] != on) {
            _selected[index] = on;
            render();
        }
    });
    line->addWidget(row->check, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *title = new TitleField(s.title);
    // A long title shows its beginning.
    title->setCursorPosition(0);
    title->setObjectName(QStringLiteral("doc-extract-title-") + i);
    title->setAccessibleName(QStringLiteral("任务标题"));
    _titles.append(title);
    column->addWidget(title);
    // Shown when it says more than the title as the row is built; later edits of the title do not
    // hide or show it.
    if (!s.detail.isEmpty() && s.detail.trimmed() != title->text().trimmed()) {
        auto *detail = namedText(s.detail, {12, 400}, paletteRole(&AppPalette::textTertiary),
            QStringLiteral("doc-extract-detail-") + i);
        detail->setOverflow(AppText::Overflow::Wrap);
        // Caps the wrapped text at two lines: with a line spacing of 16, at 34 pixels.
        detail->setMaximumHeight(2 * QFontMetrics(detail->style().font()).lineSpacing() + 2);
        column->addWidget(detail);
    }
    auto *meta = new QHBoxLayout;
    meta->setSpacing(4);
    row->date = new DateChip;
    row->date->setObjectName(QStringLiteral("doc-extract-date-") + i);
    connect(row->date, &QAbstractButton::clicked, this, [this, index] { async::spawn(pickDeadline(index), kTag); });
    meta->addWidget(row->date);
    auto *clear = new ClearDateButton;
    clear->setObjectName(QStringLiteral("doc-extract-clear-date-") + i);
    connect(clear, &QAbstractButton::clicked, this, [this, index] {
        if (index < _deadlines.size()) {
            // A deadline has no part in the counts or the buttons, so redrawing this one row is
            // enough.
            _deadlines[index].reset();
            renderRow(index);
        }
    });
    row->clear = clear;
    meta->addWidget(clear);
    meta->addSpacing(6);
    meta->addWidget(namedText(QStringLiteral("类目 ") + s.category, {12, 400}, paletteRole(&AppPalette::textSecondary),
        QStringLiteral("doc-extract-category-") + i));
    meta->addStretch(1);
    column->addLayout(meta);
    line->addLayout(column, 1);
    // Has to follow addLayout() above, which gives the clear button its parent card:
    // setVisible(true) on a widget without a parent would open it as a window of its own.
    renderRow(index);
    return card;
}

// Copies one row's deadline and choice to its widgets. An index outside _rows gives a null row and
// does nothing; _deadlines and _selected must reach at least as far as _rows.
void DocTaskExtractSheet::renderRow(int index)
{
    Row *row = _rows.value(index);
    if (!row)
        return;
    const std::optional<QDateTime> &deadline = _deadlines[index];
    row->date->setDeadline(deadline);
    row->clear->setVisible(deadline.has_value());
    if (row->check->isChecked() != _selected[index]) {
        // The choice is already stored, so the check box is brought in line without sending
        // toggled back to its handler.
        const QSignalBlocker quiet(row->check);
        row->check->setChecked(_selected[index]);
        row->check->update();
    }
}

// Brings the sheet in line with its state and can be called again at no harm. Loading goes before
// an error, and an error before the suggestions. Until the suggestions are built it stops after
// choosing the page.
void DocTaskExtractSheet::render()
{
    if (_loading) {
        _stack->setCurrentIndex(0);
    } else if (!_error) {
        if (_suggestionsView)
            _stack->setCurrentWidget(_suggestionsView);
    } else {
        _errorText->setText(*_error);
        _errorText->setAccessibleName(*_error);
        _stack->setCurrentIndex(1);
    }
    if (!_outcome || !_selectedText)
        return;
    const int n = int(_outcome->items.size());
    const int k = selectedCount();
    _selectedText->setText(QStringLiteral("已选 ") + QString::number(k));
    _selectedText->setAccessibleName(_selectedText->text());
    for (int i = 0; i < _rows.size(); ++i)
        renderRow(i);
    // No buttons are made for an empty outcome. Where _toggle is set, _generate is too, as
    // buildSuggestions() makes them together, so the cast below has a GenerateButton to work on.
    if (!_toggle)
        return;
    // With 3 of 5 chosen the pill reads "全选" and the other button "生成 3 个任务"; with 5 of 5 the pill
    // turns to "全不选". n is at least 1 here.
    _toggle->setText(k == n ? QStringLiteral("全不选") : QStringLiteral("全选"));
    _toggle->setAccessibleName(_toggle->text());
    _toggle->update();
    auto *generate = static_cast<GenerateButton *>(_generate);
    generate->setText(QStringLiteral("生成 ") + QString::number(k) + QStringLiteral(" 个任务"));
    generate->setAccessibleName(_generating ? QStringLiteral("生成中…") : generate->text());
    generate->setBusy(_generating);
    // Off with nothing chosen and while an insert runs, so a click can neither store an empty set
    // nor start a second insert.
    generate->setEnabled(k >= 1 && !_generating);
    generate->update();
}

void DocTaskExtractSheet::toggleAll()
{
    if (!_outcome)
        return;
    // With anything left unchosen the pill chooses all, otherwise none: 3 of 5 gives true, 5 of 5
    // gives false.
    const bool all = selectedCount() < int(_outcome->items.size());
    for (bool &flag : _selected)
        flag = all;
    render();
}

QCoro::Task<> DocTaskExtractSheet::pickDeadline(int index)
{
    if (index >= _deadlines.size())
        co_return;
    QPointer<DocTaskExtractSheet> self(this);
    const QDateTime initial = _deadlines[index].value_or(async::Clock::current().now());
    auto picking = CalendarCardPicker::show(this, initial, false);
    const std::optional<CalendarCardPick> pick = co_await picking;
    // Closing the calendar without a day keeps the old deadline. A pick of 3 March is stored as 3
    // March 23:59:59, whatever time it carries.
    if (!pick || !onScreen(self))
        co_return;
    // The day counts, not the time: the task is due at the end of it.
    _deadlines[index] = QDateTime(pick->date.date(), QTime(23, 59, 59));
    renderRow(index);
}

// Stores the chosen rows as tasks and closes the sheet. On failure the sheet stays open with
// titles, deadlines and choices as they were.
QCoro::Task<> DocTaskExtractSheet::generate()
{
    if (!_outcome || _generating)
        co_return;
    QList<TaskSuggestion> chosen;
    for (int i = 0; i < _outcome->items.size(); ++i) {
        if (!_selected[i])
            continue;
        const TaskSuggestion &s = _outcome->items[i];
        // Title and deadline come from what the user has edited, detail and category from the
        // suggestion as it was found. These are copies, so typing during the insert does not
        // change what is stored.
        chosen.append(TaskSuggestion {_titles[i]->text().trimmed(), _deadlines[i], s.detail, s.category});
    }
    if (chosen.isEmpty())
        co_return;
    QPointer<DocTaskExtractSheet> self(this);
    // The sheet is on its way out by the time of the last toast, so the navigator and the
    // container are taken now, while the sheet still has its place in the tree.
    QPointer<ui::Navigator> nav(ui::Navigator::of(this));
    state::ProviderContainer *container = &_container;
    AppDatabase *db = _container.read(dbProvider);
    // Set before the wait, so that the guard at the top turns away a second start, which would
    // store the tasks twice.
    _generating = true;
    render();
    QList<qint64> ids;
    try {
        // One transaction: a failure leaves no task behind, so a retry with the kept choices does
        // not create any twice.
        const QList<TasksCompanion> rows = suggestionTaskRows(chosen, async::Clock::current().now());
        // The function owns a copy of the rows, so it depends neither on the sheet nor on when the
        // database runs it. It returns the new ids in the order of the rows.
        auto inserting = db->transaction([rows](sql::Connection &c) {
            QList<qint64> made;
            for (const TasksCompanion &row : rows)
                made.append(tasksTable.insert(c, row));
            return made;
        });
        ids = co_await inserting;
    } catch (const std::exception &e) {
        const QString err = errorTextOf(e);
        qDebug().noquote() << kTag << "inserting the tasks failed:" << err;
        if (!onScreen(self))
            co_return;
        // Turns the button back on for another try.
        _generating = false;
        render();
        AppToast::show(this, QStringLiteral("生成失败：") + err, {QStringLiteral("error_outline")});
        co_return;
    }
    // The tasks are stored by now; if the sheet has been closed meanwhile, there is no route left
    // to close and no toast is shown.
    if (!onScreen(self))
        co_return;
    ui::closeEnclosingRoute(this, true);
    // The toast hangs on the navigator, because the sheet has just been taken off the screen.
    if (!nav)
        co_return;
    ToastOptions options;
    options.icon = QStringLiteral("task_alt");
    options.actionLabel = QStringLiteral("去查看");
    // Runs when the user taps, perhaps after the sheet is deleted, so it captures the container
    // and not this.
    options.onAction = [container] { container->read(tabIndexProvider.notifier()).set(0); };
    AppToast::show(nav, QStringLiteral("已生成 ") + QString::number(ids.size()) + QStringLiteral(" 个任务"), options);
}
