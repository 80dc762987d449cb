/*
 * Runs the AI polish of a weekly document, from choosing a scope to writing the adopted text back
 * into the editable blocks. openAiPolishFlow() checks the model config, lets the user pick a
 * selection, one block or the whole document, then opens a PolishSheet that sends the request and
 * shows old and new text side by side. The sheet reports an adoption through a shared optional,
 * which the flow returns once the sheet has closed. The blocks stay untouched until
 * applyPolishOutcome() is called with that outcome. Block indices and character offsets refer to
 * the block list passed in at the start, so they are checked again when applied.
 */
#include "pages/weekly/weekly_polish.h"

#include "core/logic/documents/llm_request.h"
#include "core/network/llm_client.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/weekly/llm_config_dialog.h"
#include "pages/weekly/weekly_view.h"
#include "providers/llm_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[polish]");

// A part of one block: position is its index in the block list, and start and end are offsets into
// its text with end excluded. showScopeSheet() builds it with start below end.
struct SelectionScope
{
    int position;
    int start;
    int end;
};
struct BlockScope
{
    int position;
};
struct WholeScope
{
};
using Scope = std::variant<SelectionScope, BlockScope, WholeScope>;

// One card of the comparison. The texts here are for display; what adoption writes is kept apart
// in Polished, because it may carry the paragraph indent that is stripped here.
struct Row
{
    QString before;
    QString after;
    QString kind;
};

AppText *text(const QString &s, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    auto *t = new AppText(s, style, std::move(colour));
    t->setAccessibleName(s);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

QPushButton *button(const QString &label, const QString &key, bool primary = false)
{
    auto *b = new QPushButton(label);
    b->setObjectName(key);
    b->setAccessibleName(label);
    b->setDefault(primary);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The dialogs here close through this card: their buttons use it, or a child of it, to find the
// enclosing route.
GlassContainer *sheetCard(QWidget *content)
{
    auto *card = new GlassContainer(GlassLevel::g3, 24, QMargins(18, 16, 18, 18), true);
    card->setBacked(true);
    card->setChild(content);
    return card;
}

// The result of one request: the rows to compare and what adopting gives.
struct Polished
{
    QList<Row> rows;
    QString single;
    QStringList whole;
};

// Takes its arguments by value, so the coroutine keeps its own copies while it is suspended, even
// if the sheet that started it is destroyed. A block or a selection fills single; the whole
// document fills whole. Errors leave as exceptions, which PolishSheet::run() turns into messages.
QCoro::Task<Polished> runRequest(LlmChatCall chat, LlmConfig config, QList<PolishBlockView> blocks, Scope scope)
{
    Polished out;
    if (const auto *b = std::get_if<BlockScope>(&scope)) {
        // value() gives a default-constructed block for an index outside the list instead of
        // reading past its end.
        const PolishBlockView block = blocks.value(b->position);
        const QString user = stripBodyIndent(block.text);
        auto call = chat(config, kPolishPassagePrompt, user);
        const QString reply = co_await std::move(call);
        // The model gets the text without the indent, so a body block has it put back for
        // adoption. Other kinds take the reply as it is.
        out.single = block.kind == QStringLiteral("body") ? ensureBodyIndent(reply) : reply;
        out.rows.append({user, stripBodyIndent(reply), block.kind});
        co_return out;
    }
    if (const auto *s = std::get_if<SelectionScope>(&scope)) {
        const PolishBlockView block = blocks.value(s->position);
        // mid() takes a length, not an end: start 3 and end 8 select 5 characters.
        const QString selected = block.text.mid(s->start, s->end - s->start);
        // The indent is restored only if the selection covered it in full. A selection starting at
        // offset 1 holds just one of the two ideographic spaces, so the reply goes back without an
        // added indent.
        const bool restoreIndent = s->start == 0 && selected.startsWith(QStringLiteral("\u3000\u3000"));
        const QString user = stripBodyIndent(selected);
        // Stops before a request is made, for example when only the two indent characters were
        // selected. The exception reaches the user as the sheet's error text.
        if (user.isEmpty())
            throw LlmException(QStringLiteral("选中内容为空，请重新选择"));
        auto call = chat(config, kPolishPassagePrompt, user);
        const QString reply = co_await std::move(call);
        out.single = restoreIndent ? ensureBodyIndent(reply) : reply;
        out.rows.append({user, reply, block.kind});
        co_return out;
    }
    // The whole document: every heading and paragraph in one request, structure kept by markers.
    QList<int> positions;
    // positions, pairs and kinds grow in step, so one index k means the same block in all three.
    // With the blocks title, dateLine, h1, body, positions becomes {2, 3}, and decoded item 0
    // belongs to block 2.
    QList<PolishBlock> pairs;
    QStringList kinds;
    for (int i = 0; i < blocks.size(); ++i) {
        const PolishBlockView &b = blocks[i];
        // Only headings and body paragraphs with visible text are sent; a title, a date line or a
        // blank paragraph keeps its text.
        if ((b.kind == QStringLiteral("h1") || b.kind == QStringLiteral("body")) && !b.text.trimmed().isEmpty()) {
            positions.append(i);
            pairs.append({b.kind, stripBodyIndent(b.text)});
            kinds.append(b.kind);
        }
    }
    auto call = chat(config, kPolishDocumentPrompt, encodeGovBlocksForPolish(pairs));
    const QString reply = co_await std::move(call);
    const QList<PolishBlock> decoded = decodePolishedGovBlocks(reply, kinds);
    // Starts from every original text, so whole has one entry per block and its index equals the
    // block index. applyPolishOutcome() relies on that.
    for (const PolishBlockView &b : blocks)
        out.whole.append(b.text);
    // Bounded by both lists, so a decoded list of another length cannot index past positions.
    // Blocks without a decoded item keep their original text.
    for (int k = 0; k < decoded.size() && k < positions.size(); ++k) {
        QString t = decoded[k].second;
        if (decoded[k].first == QStringLiteral("body")) {
            // Stripping first keeps an indent that the model returned from being doubled. An empty
            // paragraph stays empty instead of becoming two spaces.
            t = stripBodyIndent(t);
            if (!t.isEmpty())
                t = QStringLiteral("\u3000\u3000") + t;
        }
        out.whole[positions[k]] = t;
        out.rows.append({pairs[k].second, stripBodyIndent(t), kinds[k]});
    }
    co_return out;
}

// Explains that a model must be set up first, and opens the config dialog if the user agrees. It
// completes only after that second dialog has closed too.
QCoro::Task<> showGuideDialog(QWidget *context)
{
    QPointer<QWidget> ctx(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    ui::DialogOptions options;
    options.maxWidth = 380;
    auto shown = dialogs->showDialog(QStringLiteral("polish-guide-dialog"), [] {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(text(QStringLiteral("AI 润色尚未开通"), {16, 700}, paletteRole(&AppPalette::textPrimary)));
        auto *body = text(QStringLiteral("润色由你自己配置的模型服务完成：需要一个 OpenAI 格式兼容的 API 地址、Key 和模型名"
                                         "（DeepSeek、通义千问、OpenAI、Ollama 均可）。配置只存本机，Tolvane不代管、不收费。"),
            {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary));
        body->setOverflow(AppText::Overflow::Wrap);
        v->addWidget(body);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *later = button(QStringLiteral("以后再说"), QStringLiteral("polish-guide-later-btn"));
        auto *config = button(QStringLiteral("去配置模型"), QStringLiteral("polish-guide-config-btn"), true);
        row->addWidget(later);
        row->addWidget(config);
        v->addLayout(row);
        auto *card = sheetCard(content);
        QObject::connect(later, &QPushButton::clicked, card, [card] { ui::closeEnclosingRoute(card, false); });
        QObject::connect(config, &QPushButton::clicked, card, [card] { ui::closeEnclosingRoute(card, true); });
        return card;
    }, options);
    const QVariant answer = co_await std::move(shown);
    // Only an explicit true goes on; a close that yields another type counts as no. The context is
    // checked because it may have been destroyed while the dialog was open.
    if (ctx && answer.typeId() == QMetaType::Bool && answer.toBool()) {
        auto configure = showLlmConfigDialog(ctx);
        co_await std::move(configure);
    }
}

// Lets the user choose a scope and returns it, or nullopt if the sheet closes without a choice.
// The route answers with a plain integer, which is an index into scopes.
QCoro::Task<std::optional<Scope>> showScopeSheet(QWidget *context, QList<PolishBlockView> blocks,
    std::optional<int> focusedIndex, std::optional<std::pair<int, int>> selection)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    // Shared between the builder, which fills it with the tiles, and this coroutine, which reads
    // it after the sheet has closed.
    auto scopes = std::make_shared<QList<Scope>>();
    auto shown = dialogs->showBottomSheet(QStringLiteral("polish-scope-sheet"), [blocks, focusedIndex, selection, scopes] {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(text(QStringLiteral("AI 润色 · 选择范围"), {16, 700}, paletteRole(&AppPalette::textPrimary)));
        v->addWidget(text(QStringLiteral("润色只改表达、不改事实；采用前逐段对照确认。"), {11.5, 400},
            paletteRole(&AppPalette::textTertiary)));
        auto *card = sheetCard(content);
        auto tile = [&](const QString &key, const QString &title, const QString &sub, Scope scope) {
            auto *b = new QPushButton;
            b->setObjectName(key);
            b->setAccessibleName(title + QStringLiteral(" ") + sub);
            b->setCursor(Qt::PointingHandCursor);
            auto *tv = new QVBoxLayout(b);
            tv->setContentsMargins(12, 8, 12, 8);
            tv->setSpacing(2);
            auto *t1 = text(title, {13, 700}, paletteRole(&AppPalette::textPrimary));
            auto *t2 = text(sub, {11, 400}, paletteRole(&AppPalette::textSecondary));
            t2->setOverflow(AppText::Overflow::Ellipsis);
            tv->addWidget(t1);
            tv->addWidget(t2);
            // A push button computes its size hint from its own text and icon and ignores a layout
            // placed inside it, so the height has to come from the layout.
            b->setMinimumHeight(tv->sizeHint().height());
            // Read before the append, so it is the index the new scope is about to get. Swapping
            // the two lines would make each tile answer with its neighbour's scope.
            const int index = static_cast<int>(scopes->size());
            scopes->append(scope);
            QObject::connect(b, &QPushButton::clicked, card, [card, index] { ui::closeEnclosingRoute(card, index); });
            v->addWidget(b);
        };
        // The selection tile appears only when the focused index lies in the list, the selection
        // is not empty and the two offsets pass the checks against the block's text.
        if (focusedIndex && *focusedIndex >= 0 && *focusedIndex < blocks.size() && selection && selection->first >= 0
            && selection->first != selection->second && selection->second <= blocks[*focusedIndex].text.size()) {
            // The pair may run backwards when the user selected from right to left: (9, 4) becomes
            // 4 to 9.
            const int s = std::min(selection->first, selection->second);
            const int e = std::max(selection->first, selection->second);
            tile(QStringLiteral("polish-scope-selection"), QStringLiteral("润色选中片段"),
                polishPreviewOf(blocks[*focusedIndex].text.mid(s, e - s)), SelectionScope {*focusedIndex, s, e});
        }
        int nonBlank = 0;
        for (const PolishBlockView &b : blocks)
            if (!b.text.trimmed().isEmpty())
                ++nonBlank;
        tile(QStringLiteral("polish-scope-whole"), QStringLiteral("整篇润色"),
            QStringLiteral("全部 %1 段一起送模型，逐段对照").arg(nonBlank), WholeScope {});
        // The key carries the block index, not a running count: if block 1 is blank, the tiles are
        // named polish-scope-block-0 and polish-scope-block-2.
        for (int i = 0; i < blocks.size(); ++i)
            if (!blocks[i].text.trimmed().isEmpty())
                tile(QStringLiteral("polish-scope-block-%1").arg(i), QStringLiteral("润色此段 · ") + polishKindLabel(blocks[i].kind),
                    polishPreviewOf(blocks[i].text), BlockScope {i});
        return card;
    });
    const QVariant answer = co_await std::move(shown);
    // With a selection tile, answer 0 is the selection, 1 the whole document and 2 the first block
    // that is not blank; without it, 0 is the whole document. Any other type or an index outside
    // the list means that nothing was chosen.
    if (answer.typeId() != QMetaType::Int || answer.toInt() < 0 || answer.toInt() >= scopes->size())
        co_return std::nullopt;
    co_return scopes->at(answer.toInt());
}

// The result sheet: loading, then the comparison or the error, with retry; only "采用" adopts.
class PolishSheet : public QWidget
{
public:
    // Builds the frame with an empty body and sends nothing; start() has to be called afterwards.
    // adopted is shared with openAiPolishFlow(), which reads it after this sheet is gone.
    PolishSheet(LlmChatCall chat, LlmConfig config, QList<PolishBlockView> blocks, Scope scope,
        std::shared_ptr<std::optional<PolishOutcome>> adopted)
        : _adopted(std::move(adopted))
        , _chat(std::move(chat))
        , _config(std::move(config))
        , _blocks(std::move(blocks))
        , _scope(scope)
    {
        setObjectName(QStringLiteral("polish-result-body"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(10);
        auto *head = new QHBoxLayout;
        QString title = QStringLiteral("整篇润色 · 前后对照");
        if (std::holds_alternative<SelectionScope>(scope))
            title = QStringLiteral("选中片段 · 前后对照");
        else if (std::holds_alternative<BlockScope>(scope))
            title = QStringLiteral("润色此段 · 前后对照");
        head->addWidget(text(title, {15, 700}, paletteRole(&AppPalette::textPrimary), QStringLiteral("polish-result-title")), 1);
        auto *close = button(QStringLiteral("关闭"), QStringLiteral("polish-close-btn"));
        connect(close, &QPushButton::clicked, this, [this] { ui::closeEnclosingRoute(this, {}); });
        head->addWidget(close);
        _column->addLayout(head);
        _body = new QWidget;
        _bodyLayout = new QVBoxLayout(_body);
        _bodyLayout->setContentsMargins(0, 0, 0, 0);
        _column->addWidget(_body, 1);
        setMinimumHeight(320);
    }

    // Also serves both retry buttons. Each call is a new run with the same config, blocks and
    // scope.
    void start() { async::spawn(run(), kTag); }

private:
    // takeAt() hands over the layout item, so it is deleted here. The widget is deleted later,
    // because the call can come from the click of a retry button that sits inside the very box
    // being removed.
    void clearBody()
    {
        while (QLayoutItem *item = _bodyLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
    }

    void showLoading()
    {
        clearBody();
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("polish-loading"));
        // An equal minimum and maximum of 0 turn the bar into a busy indicator without a
        // percentage.
        bar->setRange(0, 0);
        v->addWidget(bar);
        v->addWidget(text(QStringLiteral("模型润色中，长文可能要等一会儿…"), {12, 400}, paletteRole(&AppPalette::textSecondary)));
        _bodyLayout->addWidget(box);
    }

    // An empty message falls back to a general text, so the error state is not blank.
    void showError(const QString &message)
    {
        clearBody();
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        auto *msg = text(message.isEmpty() ? QStringLiteral("润色失败") : message, {12.5, 500}, paletteRole(&AppPalette::danger),
            QStringLiteral("polish-error"));
        msg->setOverflow(AppText::Overflow::Wrap);
        v->addWidget(msg);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *drop = button(QStringLiteral("放弃"), QStringLiteral("polish-drop-btn"));
        auto *retry = button(QStringLiteral("重试"), QStringLiteral("polish-retry-btn"), true);
        connect(drop, &QPushButton::clicked, this, [this] { ui::closeEnclosingRoute(this, {}); });
        connect(retry, &QPushButton::clicked, this, [this] { start(); });
        row->addWidget(drop);
        row->addWidget(retry);
        v->addLayout(row);
        _bodyLayout->addWidget(box);
    }

    // Shows the rows of the last finished run; nothing is written until adoptResult().
    void showCompare()
    {
        clearBody();
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(text(QStringLiteral("逐段核对，点「采用」才会替换原稿；关闭即保持原稿不动。"), {11.5, 400},
            paletteRole(&AppPalette::textTertiary)));
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        auto *lv = new QVBoxLayout(list);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(8);
        // i counts rows, not blocks: in a whole-document run, row 0 can belong to block 2. The
        // rows are for reading only, so no mapping back is needed here.
        for (int i = 0; i < _polished.rows.size(); ++i) {
            const Row &r = _polished.rows[i];
            auto *cardBody = new QWidget;
            auto *cv = new QVBoxLayout(cardBody);
            cv->setContentsMargins(0, 0, 0, 0);
            cv->setSpacing(4);
            const QString label = polishKindLabel(r.kind);
            cv->addWidget(text(QStringLiteral("原稿 · ") + label, {10, 700}, paletteRole(&AppPalette::textTertiary)));
            auto *before = text(r.before, {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary),
                QStringLiteral("polish-compare-%1-before").arg(i));
            before->setOverflow(AppText::Overflow::Wrap);
            cv->addWidget(before);
            cv->addWidget(text(QStringLiteral("润色稿 · ") + label, {10, 700}, paletteRole(&AppPalette::primary)));
            auto *after = text(r.after, {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textPrimary),
                QStringLiteral("polish-compare-%1-after").arg(i));
            after->setOverflow(AppText::Overflow::Wrap);
            cv->addWidget(after);
            auto *c = new GlassContainer(GlassLevel::g2, 14, QMargins(12, 10, 12, 10), false);
            c->setObjectName(QStringLiteral("polish-compare-%1").arg(i));
            c->setChild(cardBody);
            lv->addWidget(c);
        }
        // Takes up the spare height, so a few cards stay together at the top.
        lv->addStretch(1);
        scroll->setWidget(list);
        v->addWidget(scroll, 1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *drop = button(QStringLiteral("放弃"), QStringLiteral("polish-drop-btn"));
        auto *again = button(QStringLiteral("重新润色"), QStringLiteral("polish-retry-btn"));
        auto *adopt = button(QStringLiteral("采用"), QStringLiteral("polish-adopt-btn"), true);
        connect(drop, &QPushButton::clicked, this, [this] { ui::closeEnclosingRoute(this, {}); });
        connect(again, &QPushButton::clicked, this, [this] { start(); });
        connect(adopt, &QPushButton::clicked, this, [this] { adoptResult(); });
        row->addWidget(drop);
        row->addWidget(again);
        row->addWidget(adopt);
        v->addLayout(row);
        _bodyLayout->addWidget(box);
    }

    // Must fill *_adopted before closing the route, because openAiPolishFlow() reads it as soon as
    // the sheet completes.
    void adoptResult()
    {
        // The whole document is the starting value; the checks below replace it if the scope is a
        // selection or a single block. Positions and offsets are passed on as they were chosen.
        PolishOutcome outcome = WholeDocOutcome {_polished.whole};
        if (const auto *s = std::get_if<SelectionScope>(&_scope))
            outcome = SelectionOutcome {s->position, s->start, s->end, _polished.single};
        else if (const auto *b = std::get_if<BlockScope>(&_scope))
            outcome = BlockOutcome {b->position, _polished.single};
        *_adopted = outcome;
        // Found before the close, while this widget is still under the navigator, and guarded in
        // case the navigator goes away.
        QPointer<QWidget> toastContext = ui::Navigator::of(this);
        // The flow does not look at this value; whether text was adopted is decided by the shared
        // optional alone.
        ui::closeEnclosingRoute(this, QStringLiteral("adopted"));
        if (toastContext)
            AppToast::show(toastContext, QStringLiteral("润色稿已落稿"), {QStringLiteral("check")});
    }

    // Performs one request and shows its outcome. After the suspension the sheet may be gone, so
    // each path checks self before it reads a member.
    QCoro::Task<> run()
    {
        QPointer<PolishSheet> self(this);
        // Numbers the run: a run with ticket 1 drops its reply or error once another start has
        // raised _ticket to 2.
        const quint64 ticket = ++_ticket;
        showLoading();
        try {
            // The members are copied into the request's parameters here, while the sheet is known
            // to exist.
            auto request = runRequest(_chat, _config, _blocks, _scope);
            Polished polished = co_await std::move(request);
            // A reply for a sheet that has closed, or for an earlier run, is dropped.
            if (!self || self->_ticket != ticket)
                co_return;
            self->_polished = std::move(polished);
            self->showCompare();
        } catch (const LlmFormatError &e) {
            // A reply that does not fit the expected format gets its own handler, which adds the
            // advice to polish block by block, where no markers have to be decoded.
            if (self && self->_ticket == ticket)
                self->showError(e.message() + QStringLiteral("\n建议改用「润色此段」逐段处理。"));
        } catch (const LlmException &e) {
            if (self && self->_ticket == ticket)
                self->showError(e.message());
        } catch (const std::exception &) {
            if (self && self->_ticket == ticket)
                self->showError(errorMessage(std::current_exception()));
        }
    }

    // Stays empty unless adoptResult() runs; closing or dropping the sheet leaves it so.
    std::shared_ptr<std::optional<PolishOutcome>> _adopted;
    LlmChatCall _chat;
    LlmConfig _config;
    QList<PolishBlockView> _blocks;
    Scope _scope;
    // Replaced as a whole by each successful run, so the rows on display and the text to adopt
    // come from the same reply.
    Polished _polished;
    quint64 _ticket = 0;
    QVBoxLayout *_column;
    QWidget *_body;
    QVBoxLayout *_bodyLayout;
};

} // namespace

// Labels a block kind for the scope tiles and the comparison cards. A kind not listed here gets
// the general word for a paragraph instead of an empty label.
QString polishKindLabel(const QString &kind)
{
    if (kind == QStringLiteral("title"))
        return QStringLiteral("标题");
    if (kind == QStringLiteral("dateLine"))
        return QStringLiteral("日期行");
    if (kind == QStringLiteral("h1"))
        return QStringLiteral("节标题");
    if (kind == QStringLiteral("body"))
        return QStringLiteral("正文");
    return QStringLiteral("段落");
}

// Makes a one-line preview in corner brackets. Up to 24 characters are shown whole; 25 are cut to
// the first 24 plus an ellipsis.
QString polishPreviewOf(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Works on a copy, since replace() changes its string. trimmed() also removes a leading
    // paragraph indent, because Qt counts the ideographic space as white space.
    const QString flat = QString(text).replace(space, QStringLiteral(" ")).trimmed();
    if (flat.size() > 24)
        return QStringLiteral("「") + flat.left(24) + QStringLiteral("…」");
    return QStringLiteral("「") + flat + QStringLiteral("」");
}

// Returns the adopted outcome, or nullopt if a step is cancelled or a needed service is not found.
// It changes no block itself; the caller passes the result to applyPolishOutcome().
QCoro::Task<std::optional<PolishOutcome>> openAiPolishFlow(QWidget *context, QList<PolishBlockView> blocks,
    std::optional<int> focusedIndex, std::optional<std::pair<int, int>> selection)
{
    QPointer<QWidget> ctx(context);
    auto *scope = state::findContainer(context);
    if (!scope)
        co_return std::nullopt;
    const LlmConfig config = scope->read(llmConfigProvider);
    if (!config.isReady()) {
        // The flow ends after the guide even if the user has just set up a model, so polishing has
        // to be started again.
        auto guide = showGuideDialog(context);
        co_await std::move(guide);
        co_return std::nullopt;
    }
    auto choose = showScopeSheet(context, blocks, focusedIndex, selection);
    const std::optional<Scope> chosen = co_await std::move(choose);
    // The context may have been destroyed while the scope sheet was open, so it is checked before
    // it is used to find the dialog service.
    if (!chosen || !ctx)
        co_return std::nullopt;
    ui::DialogService *dialogs = ui::dialogServiceFor(ctx);
    if (!dialogs)
        co_return std::nullopt;
    const LlmChatCall chat = scope->read(llmChatProvider);
    ui::BottomSheetOptions options;
    options.maxWidth = 560;
    // Only the sheet's own buttons close it.
    options.modal.barrierDismissible = false;
    options.maxHeightFactor = 0.9;
    // The adopted outcome outlives the sheet, which is gone by the time the route completes.
    auto adopted = std::make_shared<std::optional<PolishOutcome>>();
    auto shown = dialogs->showBottomSheet(QStringLiteral("polish-result-sheet"), [chat, config, blocks, chosen, adopted] {
        // chosen was checked above, so it holds a value. The sheet gets copies of the config and
        // blocks, and later edits in the page do not reach a retry.
        auto *body = new PolishSheet(chat, config, blocks, *chosen, adopted);
        // The request starts once the sheet is up.
        QMetaObject::invokeMethod(body, [body] { body->start(); }, Qt::QueuedConnection);
        return sheetCard(body);
    }, options);
    co_await std::move(shown);
    // Empty when the sheet was closed or the result dropped, which tells the caller to leave the
    // document alone.
    co_return *adopted;
}

// Writes an adopted outcome into the blocks. Indices outside the list are skipped, because the
// list may differ from the one the flow started with.
void applyPolishOutcome(const PolishOutcome &outcome, QList<WeeklyEditableBlock> &blocks)
{
    // The block's text and its selection change; a built field shows them at once.
    auto write = [](WeeklyEditableBlock &b, const QString &text, int caret) {
        // These stored values are the whole write for a block whose field has not been built. A
        // caret of -1 stands for no selection.
        b.text = text;
        b.anchor = caret;
        b.position = caret;
        if (!b.field)
            return;
        b.field->setPlainText(text);
        // With -1 the field's cursor is left where setPlainText() put it.
        if (caret >= 0) {
            QTextCursor c = b.field->textCursor();
            c.setPosition(caret);
            b.field->setTextCursor(c);
        }
        // setPlainText moved the stored caret to the start; no selection is what was asked.
        b.anchor = caret;
        b.position = caret;
    };
    if (const auto *w = std::get_if<WholeDocOutcome>(&outcome)) {
        // Texts and blocks pair up by index, and the shorter list ends the loop.
        for (int i = 0; i < w->texts.size() && i < blocks.size(); ++i)
            write(blocks[i], w->texts[i], -1);
        return;
    }
    if (const auto *b = std::get_if<BlockOutcome>(&outcome)) {
        if (b->position >= 0 && b->position < blocks.size())
            write(blocks[b->position], b->text, -1);
        return;
    }
    const auto &s = std::get<SelectionOutcome>(outcome);
    if (s.position < 0 || s.position >= blocks.size())
        return;
    WeeklyEditableBlock &block = blocks[s.position];
    const QString current = block.text;
    // The offsets date from when the scope was chosen, so they are limited to the present text.
    // end cannot fall below start: with 5 characters left, 4 to 7 becomes 4 to 5.
    const int start = std::clamp(s.start, 0, static_cast<int>(current.size()));
    const int end = std::clamp(s.end, start, static_cast<int>(current.size()));
    // Replaces the range and puts the caret behind the new text. With 10 characters, a range of 4
    // to 7 and 5 new characters, the result has 12 and the caret stands at 9.
    write(block, current.left(start) + s.text + current.mid(end), start + static_cast<int>(s.text.size()));
}
