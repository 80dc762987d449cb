/*
 * Lists the agent keys in a dialog and runs the requests that create, re-scope and revoke them.
 * One mode value decides which of three bodies is built, and a change is shown by rebuilding that
 * body from the fields instead of editing widgets in place. Loading waits until the dialog can
 * find a provider container, so it starts from an event and not from the constructor. The requests
 * are coroutines started by button clicks; after waiting they check that the dialog still exists
 * before touching it. A successful edit or revocation ends with a reload, so the list shows what
 * the service answers.
 */
#include "pages/settings/agent_keys_dialog.h"

#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/settings_widgets.h"
#include "providers/data_providers.h"
#include "providers/network_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[agent-keys]");
// The category that agentKeyCategoryOptions() makes sure is offered and that a new key starts
// with. The header spells the same text as the first value of the selection, so both places have
// to change together.
const QString kInspiration = QStringLiteral("灵感");

// The accessible name is set to the visible text. Callers turn wrapping off where a line has to
// stay single, such as the last-used time next to a key name.
AppText *text(const QString &t, TextStyleSpec style, PaletteColor color, bool wrap = true)
{
    auto *a = new AppText(t, style, std::move(color));
    a->setAccessibleName(t);
    if (wrap)
        a->setOverflow(AppText::Overflow::Wrap);
    return a;
}

// A bordered box in a tint (the key tiles, the plain-key card).
class Box : public QWidget
{
public:
    // Both colours are functions of the palette, not fixed colours. They are resolved while
    // painting, so a repaint is enough to follow a theme change.
    Box(PaletteColor border, PaletteColor fill)
        : _border(std::move(border))
        , _fill(std::move(fill))
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Optional: while it is empty the box is a plain frame and a click on it does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_border(palette), 1));
        p.setBrush(_fill(palette));
        // A pen one pixel wide is centred on the outline, so the outline moves in by half a pixel.
        // In a box 100 wide it runs from 0.5 to 99.5 and the stroke covers 0 to 100; without the
        // inset its outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to land inside the box, so a press can be taken back by dragging off
        // before letting go.
        if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The copy keeps the callable alive while it runs, even if the tap leads to this box
            // being destroyed.
            const auto tap = onTap;
            tap();
        }
    }

private:
    PaletteColor _border;
    PaletteColor _fill;
};

// A pill that tapping chooses or drops, kept at least one.
void toggleKeepingOne(QStringList &selection, const QString &category)
{
    // A new category goes to the end; a chosen one is dropped while at least two entries remain.
    // With {A, B} a tap on A leaves {B}, and a tap on B then changes nothing.
    if (!selection.contains(category))
        selection.append(category);
    else if (selection.size() >= 2)
        selection.removeAll(category);
}

// The whitelist editor: one chip per option, at least one always chosen; closes with yes or no.
class WhitelistDialog : public QWidget
{
public:
    // The list is shared with the caller. Taps write into it at once, while the route's answer
    // carries just yes or no, so the caller must ignore the list unless the answer is yes.
    WhitelistDialog(const QString &keyName, QStringList options, std::shared_ptr<QStringList> copy)
        : _options(std::move(options))
        , _copy(std::move(copy))
    {
        setObjectName(QStringLiteral("agent-key-editcat-content"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        auto *frame = new SettingsAlertFrame(QStringLiteral("「") + keyName + QStringLiteral("」的类目白名单"));
        box->addWidget(frame);
        auto *chips = new QWidget;
        chips->setMinimumWidth(360);
        _flow = new FlowLayout(chips);
        frame->content()->addWidget(chips);
        auto *cancel = new PillButton(QStringLiteral("取消"), PillTone::text, QStringLiteral("agent-key-cats-cancel"));
        auto *save = new PillButton(QStringLiteral("保存"), PillTone::primary, QStringLiteral("agent-key-cats-save"));
        // The boolean is the dialog's answer. On false, editCategories() drops the shared list and
        // the key stays as it was.
        connect(cancel, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this, false); });
        connect(save, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this, true); });
        frame->actions()->addWidget(cancel);
        frame->actions()->addWidget(save);
        render();
    }

private:
    void render()
    {
        _flow->clear();
        for (const QString &c : _options) {
            auto *chip = new ChoiceChip(c, _copy->contains(c), QStringLiteral("agent-key-editcat-") + c);
            chip->setShowsCheck(true);
            // The category is captured by value, because the loop's reference cannot be relied on
            // when a later click arrives.
            connect(chip, &QAbstractButton::clicked, this, [this, c] {
                toggleKeepingOne(*_copy, c);
                // The rebuild clears the flow that holds the chip whose click is still being
                // handled, so it is queued and runs after the handler has returned.
                QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
            });
            _flow->addWidget(chip);
        }
    }

    QStringList _options;
    // Held together with the coroutine that opened the editor, so the edited list is still there
    // once this widget is gone.
    std::shared_ptr<QStringList> _copy;
    FlowLayout *_flow;
};

} // namespace

// The text has no year, so times a year apart look the same. Zero milliseconds gives "01-01 00:00"
// in UTC and "01-01 08:00" in a zone eight hours ahead.
QString agentKeyTimeText(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

// An option that is already present keeps its place: {A, 灵感} comes back unchanged, {A} becomes
// {灵感, A}. Applying it twice gives the same list as applying it once.
QStringList agentKeyCategoryOptions(const QStringList &workCategories)
{
    QStringList options = workCategories;
    if (!options.contains(kInspiration))
        options.prepend(kInspiration);
    return options;
}

// The name field is made once and lives as long as the dialog, while the widgets around it are
// rebuilt. That is how typed text survives a tap on a category chip.
AgentKeysDialog::AgentKeysDialog(QWidget *parent)
    : QWidget(parent)
    , _name(settingsField(QStringLiteral("如：我的 Vostrel（1-20 字）"), QStringLiteral("agent-key-name-field")))
{
    setObjectName(QStringLiteral("agent-keys-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    // This is the upper end of the range named in the placeholder; the lower end is checked in
    // create().
    _name->setMaxLength(20);
    _name->setParent(this);
    _name->hide();
    // The built-in categories serve until event() binds to the provider, whose list then replaces
    // them.
    _options = agentKeyCategoryOptions(builtinCategories());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card scrolls by wheel or touch on a low window; a bar beside the rounded card would stand out.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    // heightForWidth() measures this widget and eventFilter() compares against it, so the field is
    // set before the filter is installed.
    _content = content;
    content->installEventFilter(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 18, 22, 20);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *robot = new AppText(QStringLiteral("smart_toy"), {20, 400, 0, 0, {QStringLiteral("Material Icons")}},
        paletteRole(&AppPalette::primary));
    head->addWidget(robot);
    head->addWidget(text(QStringLiteral("Agent 接入（Vostrel API Key）"), {16, 700}, paletteRole(&AppPalette::textPrimary)), 1);
    auto *close = new IconButton(QStringLiteral("close"), QStringLiteral("agent-key-close"), QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(text(QStringLiteral("Vostrel Agent 持 Key 经 /api/agent/ 读写白名单类目任务：\n拉取需求 → 开发 → 标记完成并写交付小结（工作小结栏）。"),
        {11.5, 400, 0, 1.5}, paletteRole(&AppPalette::textTertiary)));
    // A layout of its own for the part that changes. render() empties just this one, so the
    // heading and the introduction above it stay.
    _body = new QVBoxLayout;
    _body->setSpacing(10);
    column->addLayout(_body);
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area turns the fill on; the page beneath shows through.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // The loading flag starts as true, so this first build shows the spinner before any request
    // has been sent.
    render();
}

AgentKeysDialog::~AgentKeysDialog()
{
    // The plain key goes with the dialog.
    _plain.fill(QLatin1Char(' '));
    _plain.clear();
}

// The wanted height plus 8, held between 120 and the window height less 48. With 400 wanted, a
// window 900 high gives 408, one 300 high gives 252, and one 140 high gives the floor of 120. When
// the dialog is itself the window, the wanted height is the limit and the slack falls away.
int AgentKeysDialog::heightForWidth(int width) const
{
    QLayout *layout = _content->layout();
    // Wrapped texts and flowing chips need more height the narrower they get, so the layout is
    // asked for the height at this width when it supports that.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const QWidget *top = window();
    const int room = top && top != this ? top->height() - 48 : wanted;
    // A few pixels of slack: a scroll bar that appears narrows the text and would keep itself.
    return std::max(120, std::min(wanted + 8, room));
}

// The event is watched, not consumed: the base class returns false and the content still handles
// it. updateGeometry() makes the surrounding layout ask for the height again.
bool AgentKeysDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll area keeps the content's changes to itself: the dialog follows them.
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// Looked up for each request instead of being stored. It gives null when the dialog is not below a
// provider container, and the callers then return without sending anything.
std::shared_ptr<AgentKeyService> AgentKeysDialog::service() const
{
    state::ProviderContainer *scope = state::findContainer(this);
    return scope ? scope->read(agentKeyServiceProvider) : nullptr;
}

bool AgentKeysDialog::event(QEvent *event)
{
    // A container can be found only after the dialog has been placed in a widget tree, so both a
    // new parent and being shown are tried. Whichever first succeeds does the binding, and the
    // flag stops later ones.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        // Set before the calls below, so that events they raise on this dialog cannot start a
        // second binding.
        _bound = true;
        _consumer.watch(categoryOptionsProvider, [this](const QStringList &options) {
            _options = agentKeyCategoryOptions(options);
            render();
        });
        async::spawn(reload(), kTag);
    }
    return QWidget::event(event);
}

void AgentKeysDialog::paintEvent(QPaintEvent *)
{
    paintDialogCard(this, 22);
}

// The name field is hidden and handed back to the dialog before the body is cleared; left inside,
// it would be treated like the widgets that are made anew each time.
void AgentKeysDialog::render()
{
    _name->hide();
    _name->setParent(this);
    clearLayout(_body);
    switch (_mode) {
    case Mode::list:
        buildList();
        break;
    case Mode::create:
        buildCreate();
        break;
    case Mode::plain:
        buildPlain();
        break;
    }
}

// The states are tested in order: loading, error, empty, keys. An error therefore hides keys
// loaded earlier, though they are still stored. The loading flag is not raised again after the
// first answer, so a refresh leaves the old list up while it runs. The buttons below appear in all
// four states, which lets a failed load be tried again.
void AgentKeysDialog::buildList()
{
    if (_loading) {
        auto *spinner = new Spinner(24);
        spinner->setObjectName(QStringLiteral("agent-keys-loading"));
        _body->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (_error) {
        auto *e = text(*_error, {12.5, 500}, paletteRole(&AppPalette::danger));
        e->setObjectName(QStringLiteral("agent-keys-error"));
        _body->addWidget(e);
    } else if (_keys.isEmpty()) {
        auto *e = text(QStringLiteral("还没有 Agent Key。生成一把，Vostrel 里的 Agent 会话即可接单。"), {12.5, 400},
            paletteRole(&AppPalette::textSecondary));
        e->setObjectName(QStringLiteral("agent-keys-empty"));
        _body->addWidget(e);
    } else {
        for (const AgentKeyInfo &key : _keys) {
            auto *tile = new Box(paletteRole(&AppPalette::hairline), paletteRole(&AppPalette::subtleFill));
            tile->setObjectName(QStringLiteral("agent-key-tile-") + QString::number(key.id));
            auto *col = new QVBoxLayout(tile);
            col->setContentsMargins(12, 10, 8, 10);
            col->setSpacing(6);
            auto *first = new QHBoxLayout;
            first->setSpacing(6);
            first->addWidget(new AppText(QStringLiteral("vpn_key"), {16, 400, 0, 0, {QStringLiteral("Material Icons")}},
                paletteRole(&AppPalette::primary)));
            auto *name = text(key.name, {13.5, 700}, paletteRole(&AppPalette::textPrimary), false);
            name->setOverflow(AppText::Overflow::Ellipsis);
            // With its own width ignored, a long name does not widen the tile; it takes the space
            // left in the row and is cut with an ellipsis.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            first->addWidget(name, 1);
            auto *used = text(key.lastUsedAt ? QStringLiteral("最后使用 ") + agentKeyTimeText(*key.lastUsedAt)
                                             : QStringLiteral("未使用过"),
                {11, 400}, paletteRole(&AppPalette::textTertiary), false);
            used->setObjectName(QStringLiteral("agent-key-used-") + QString::number(key.id));
            first->addWidget(used);
            auto *del = new IconButton(QStringLiteral("delete_outline"), QStringLiteral("agent-key-revoke-") + QString::number(key.id),
                QStringLiteral("吊销"), paletteRole(&AppPalette::danger));
            // The handler holds its own copy of the key, since a reload may replace the stored
            // list while this tile is still in use.
            connect(del, &QAbstractButton::clicked, this, [this, key] { async::spawn(revoke(key), kTag); });
            first->addWidget(del);
            col->addLayout(first);
            // Transparent in both border and fill: this box serves as the tap area around the
            // chips, not as a visible frame.
            auto *cats = new Box([](const AppPalette &) { return QColor(Qt::transparent); },
                [](const AppPalette &) { return QColor(Qt::transparent); });
            cats->setObjectName(QStringLiteral("agent-key-cats-edit-") + QString::number(key.id));
            cats->setAccessibleName(QStringLiteral("点击改白名单"));
            cats->setCursor(Qt::PointingHandCursor);
            cats->onTap = [this, key] { async::spawn(editCategories(key), kTag); };
            auto *flow = new FlowLayout(cats, 6, 6);
            for (const QString &c : key.categories) {
                auto *chip = new ChoiceChip(c, true);
                // The chip lets the mouse through to the box beneath, so a click on it opens the
                // editor instead of toggling the chip.
                chip->setAttribute(Qt::WA_TransparentForMouseEvents);
                flow->addWidget(chip);
            }
            // Added for every key, so the row still has something to tap when the whitelist is
            // empty.
            auto *hint = new ChoiceChip(QStringLiteral("点击改白名单"), false);
            hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            flow->addWidget(hint);
            col->addWidget(cats);
            _body->addWidget(tile);
        }
    }
    auto *actions = new QHBoxLayout;
    auto *createBtn = new PillButton(QStringLiteral("新建 Key"), PillTone::primary, QStringLiteral("agent-key-create-btn"));
    connect(createBtn, &QAbstractButton::clicked, this, [this] {
        _mode = Mode::create;
        // The list and the create form share this error field; without the reset a failed load
        // would appear under the new form.
        _error.reset();
        _selected = {kInspiration};
        render();
    });
    auto *refresh = new PillButton(QStringLiteral("刷新"), PillTone::plain, QStringLiteral("agent-keys-refresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { async::spawn(reload(), kTag); });
    actions->addWidget(createBtn);
    actions->addStretch(1);
    actions->addWidget(refresh);
    _body->addLayout(actions);
}

void AgentKeysDialog::buildCreate()
{
    _body->addWidget(text(QStringLiteral("Key 名称"), {12.5, 600}, paletteRole(&AppPalette::textSecondary)));
    _body->addWidget(_name);
    // render() has hidden the field, so adding it to the layout is not enough. Focus is given
    // again after each rebuild so that typing can go on after a chip was tapped.
    _name->show();
    _name->setFocus();
    _body->addWidget(text(QStringLiteral("类目白名单（Agent 只能读写这些类目的未完成任务）"), {12.5, 600},
        paletteRole(&AppPalette::textSecondary)));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips);
    for (const QString &c : _options) {
        auto *chip = new ChoiceChip(c, _selected.contains(c), QStringLiteral("agent-key-cat-") + c);
        chip->setShowsCheck(true);
        connect(chip, &QAbstractButton::clicked, this, [this, c] {
            toggleKeepingOne(_selected, c);
            // Queued because the form being rebuilt contains the chip that sent this click.
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
        });
        flow->addWidget(chip);
    }
    _body->addWidget(chips);
    if (_error) {
        auto *e = text(*_error, {12, 500}, paletteRole(&AppPalette::danger));
        e->setObjectName(QStringLiteral("agent-keys-create-error"));
        _body->addWidget(e);
    }
    auto *actions = new QHBoxLayout;
    auto *back = new PillButton(QStringLiteral("返回"), PillTone::plain, QStringLiteral("agent-key-create-back"));
    // Going back does not stop a request already sent. If it succeeds, create() still switches to
    // the plain-key view, so the new key is not lost.
    connect(back, &QAbstractButton::clicked, this, [this] {
        _mode = Mode::list;
        _error.reset();
        render();
    });
    auto *submit = new PillButton(_busy ? QStringLiteral("生成中…") : QStringLiteral("生成"), PillTone::primary,
        QStringLiteral("agent-key-create-submit"));
    // The button is rebuilt disabled while a request runs; create() tests the same flag itself and
    // does not rely on the button.
    submit->setEnabled(!_busy);
    connect(submit, &QAbstractButton::clicked, this, [this] { async::spawn(create(), kTag); });
    actions->addWidget(back);
    actions->addStretch(1);
    actions->addWidget(submit);
    _body->addLayout(actions);
}

void AgentKeysDialog::buildPlain()
{
    auto *card = new Box([](const AppPalette &p) { return withOpacity(p.success, 0.45); },
        [](const AppPalette &p) { return withOpacity(p.success, 0.08); });
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->addWidget(new AppText(QStringLiteral("check_circle"), {16, 400, 0, 0, {QStringLiteral("Material Icons")}},
        paletteRole(&AppPalette::success)));
    line->addWidget(text(QStringLiteral("Key 已生成"), {13.5, 700}, paletteRole(&AppPalette::success)), 1);
    col->addLayout(line);
    col->addWidget(text(QStringLiteral("⚠️ 明文只显示这一次（服务器只存哈希），请立即复制保存："), {12, 500},
        paletteRole(&AppPalette::warning)));
    // A read-only line edit instead of a label, so the key can also be selected and copied by
    // hand.
    auto *plain = new QLineEdit(_plain);
    plain->setObjectName(QStringLiteral("agent-key-plain-text"));
    plain->setReadOnly(true);
    plain->setFrame(false);
    plain->setAccessibleName(QStringLiteral("新 Key 明文"));
    plain->setFont(TextStyleSpec {13, 600}.font());
    col->addWidget(plain);
    _body->addWidget(card);
    auto *actions = new QHBoxLayout;
    auto *copy = new PillButton(QStringLiteral("复制 Key"), PillTone::primary, QStringLiteral("agent-key-plain-copy"));
    connect(copy, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(_plain);
        AppToast::show(this, QStringLiteral("Key 已复制"), ToastOptions {QStringLiteral("content_copy")});
    });
    auto *done = new PillButton(QStringLiteral("我已保存，关闭"), PillTone::plain, QStringLiteral("agent-key-plain-done"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        // The mode changes first because reload() redraws in list mode alone. The render below
        // shows the keys from the last load, and the new key joins them when the reload has
        // answered.
        _mode = Mode::list;
        _plain.fill(QLatin1Char(' '));
        _plain.clear();
        render();
        async::spawn(reload(), kTag);
    });
    actions->addWidget(copy);
    actions->addStretch(1);
    actions->addWidget(done);
    _body->addLayout(actions);
}

QCoro::Task<> AgentKeysDialog::reload()
{
    QPointer<AgentKeysDialog> self(this);
    // The local pointer keeps the service alive for the whole wait, even if the dialog is closed
    // meanwhile.
    std::shared_ptr<AgentKeyService> client = service();
    if (!client)
        co_return;
    auto listing = client->list();
    const ServiceAnswer<QList<AgentKeyInfo>> answer = co_await listing;
    if (!self)
        co_return;
    // Cleared on failure as well, so the spinner gives way to the error text.
    _loading = false;
    if (answer.ok()) {
        _keys = *answer.value;
        _error.reset();
    } else {
        _error = answer.error;
    }
    // An answer that arrives during the create form or the plain-key view is stored without a
    // redraw. The keys show on the return to the list.
    if (_mode == Mode::list)
        render();
}

QCoro::Task<> AgentKeysDialog::create()
{
    if (_busy)
        co_return;
    QPointer<AgentKeysDialog> self(this);
    // Trimmed before the test, so a name made of spaces counts as empty and is refused here
    // without a request.
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        _error = QStringLiteral("请输入 Key 名称（如：我的 Vostrel）");
        render();
        co_return;
    }
    std::shared_ptr<AgentKeyService> client = service();
    if (!client)
        co_return;
    // Set after the checks above, so an early return cannot leave the submit button disabled. The
    // render that follows shows the waiting label.
    _busy = true;
    _error.reset();
    render();
    auto creating = client->create(name, _selected);
    ServiceAnswer<AgentKeyCreated> answer = co_await creating;
    if (!self)
        co_return;
    _busy = false;
    if (answer.ok()) {
        // On success the name is cleared for the next key. On failure the name and the chosen
        // categories stay, so the user can correct them and try again.
        _mode = Mode::plain;
        _plain = answer.value->plain;
        _name->clear();
    } else {
        _error = answer.error;
    }
    render();
}

// The key is taken by value and so lives in the coroutine's frame; the tile and the stored list
// may change while the editor is open.
QCoro::Task<> AgentKeysDialog::editCategories(AgentKeyInfo key)
{
    QPointer<AgentKeysDialog> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    std::shared_ptr<AgentKeyService> client = service();
    if (!dialogs || !client)
        co_return;
    // The editor works on this copy. The stored key keeps its old whitelist until the service has
    // accepted the change and the list is reloaded.
    auto copy = std::make_shared<QStringList>(key.categories);
    state::ProviderContainer *scope = state::findContainer(this);
    QStringList options = scope ? scope->read(categoryOptionsProvider) : builtinCategories();
    // Categories the key has but the options lack are added, otherwise they would stay in the
    // whitelist with no chip to remove them. Options {A} and a key with {B} give {A, B}, and 灵感 is
    // then put in front.
    for (const QString &c : *copy)
        if (!options.contains(c))
            options.append(c);
    options = agentKeyCategoryOptions(options);
    auto asking = dialogs->showDialog(QStringLiteral("agent-key-editcat-dialog"),
        [name = key.name, options, copy] { return new WhitelistDialog(name, options, copy); },
        alertDialogOptions(420, QStringLiteral("agent-key-editcat-dialog")));
    const QVariant answer = co_await asking;
    // Anything other than a boolean true counts as cancelling, including an answer that holds no
    // value.
    if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool())
        co_return;
    auto updating = client->updateCategories(key.id, *copy);
    const ServiceAnswer<AgentKeyInfo> updated = co_await updating;
    if (!self)
        co_return;
    if (updated.ok()) {
        // The toast names the categories the service returned, not those that were sent.
        AppToast::show(this, QStringLiteral("类目白名单已更新：") + updated.value->categories.join(QStringLiteral("、")),
            ToastOptions {QStringLiteral("tune")});
        auto again = reload();
        co_await again;
    } else {
        AppToast::show(this, updated.error, ToastOptions {QStringLiteral("error")});
    }
}

QCoro::Task<> AgentKeysDialog::revoke(AgentKeyInfo key)
{
    QPointer<AgentKeysDialog> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    std::shared_ptr<AgentKeyService> client = service();
    if (!dialogs || !client)
        co_return;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("吊销这把 Key？");
    request.message = QStringLiteral("「") + key.name + QStringLiteral("」将立即失效，用它的 Agent 会话会收到 401。\n吊销后可随时再生成新 Key。");
    request.confirmText = QStringLiteral("吊销");
    request.destructive = true;
    request.confirmKey = QStringLiteral("agent-key-revoke-confirm");
    request.cancelKey = QStringLiteral("agent-key-revoke-cancel");
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    auto revoking = client->revoke(key.id);
    // The optional holds the failure text, so an empty one means success. On failure the list is
    // left as it is and not reloaded.
    const std::optional<QString> failure = co_await revoking;
    if (!self)
        co_return;
    if (failure) {
        AppToast::show(this, *failure, ToastOptions {QStringLiteral("error")});
        co_return;
    }
    AppToast::show(this, QStringLiteral("已吊销「") + key.name + QStringLiteral("」"), ToastOptions {QStringLiteral("key_off")});
    auto again = reload();
    co_await again;
}

// With no context widget or no dialog service the task completes at once and nothing opens.
QCoro::Task<> showAgentKeysDialog(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    auto showing = dialogs->showDialog(QStringLiteral("agent-keys-dialog"), [] { return new AgentKeysDialog; },
        alertDialogOptions(520, QStringLiteral("agent-keys-dialog")));
    co_await showing;
}
