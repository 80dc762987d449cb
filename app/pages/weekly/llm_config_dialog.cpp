/*
 * Shows a settings row for the user's language-model service and opens a dialog that edits, tries
 * out and stores its base URL, key and model. The section subscribes to llmConfigProvider the
 * first time it is shown inside a provider container and rebuilds its row on each callback; a tap
 * on the row spawns showLlmConfigDialog(). The dialog starts from one snapshot of the saved config
 * and works on its own fields until save() hands the draft to the provider's notifier. The
 * connection test sends the unsaved draft and suspends while it waits, so it must check that the
 * dialog still exists before touching it again.
 */
#include "pages/weekly/llm_config_dialog.h"

#include "core/network/llm_client.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "providers/llm_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[llm]");

// The text doubles as the accessible name, so code that later changes the text has to set the name
// again, as refresh() does. An empty key leaves the object name unset.
AppText *text(const QString &s, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    auto *t = new AppText(s, style, std::move(colour));
    t->setAccessibleName(s);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

class LlmConfigDialog : public QWidget
{
public:
    explicit LlmConfigDialog(const LlmConfig &saved)
    {
        setObjectName(QStringLiteral("llm-config-dialog-body"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->addWidget(text(QStringLiteral("AI 润色模型（LLM）"), {16, 700}, paletteRole(&AppPalette::textPrimary)), 1);
        auto *close = new QPushButton(QStringLiteral("关闭"));
        close->setObjectName(QStringLiteral("llm-config-close-btn"));
        close->setFlat(true);
        connect(close, &QPushButton::clicked, this, [this] { ui::closeEnclosingRoute(this, {}); });
        head->addWidget(close);
        v->addLayout(head);
        auto *intro = text(QStringLiteral("兼容 OpenAI 格式接口（DeepSeek / 通义千问 / OpenAI / Ollama 等）。\n"
                                          "配置只保存在本机，用于周报 AI 润色，不会上传Tolvane服务器。"),
            {12, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary));
        intro->setOverflow(AppText::Overflow::Wrap);
        v->addWidget(intro);
        // Adds a label and its edit below it, in call order, and returns the edit so that the
        // caller can keep the pointer. The layout makes both widgets children of the dialog, which
        // frees them.
        auto field = [&](const QString &label, const QString &key, const QString &hint, const QString &value) {
            v->addWidget(text(label, {11.5, 600}, paletteRole(&AppPalette::textSecondary)));
            auto *edit = new QLineEdit(value);
            edit->setObjectName(key);
            edit->setAccessibleName(label);
            edit->setPlaceholderText(hint);
            v->addWidget(edit);
            return edit;
        };
        _url = field(QStringLiteral("API 地址"), QStringLiteral("llm-config-url-field"),
            QStringLiteral("https://api.example.com/v1（兼容 OpenAI 格式均可）"), saved.base);
        _key = field(QStringLiteral("API Key（本地无鉴权服务可留空）"), QStringLiteral("llm-config-key-field"),
            QStringLiteral("sk-…"), saved.key);
        _key->setEchoMode(QLineEdit::Password);
        _eye = _key->addAction(QIcon(), QLineEdit::TrailingPosition);
        _eye->setObjectName(QStringLiteral("llm-config-key-eye"));
        _eye->setText(QStringLiteral("显示"));
        // The echo mode itself is the state, so no separate flag can drift from it. The action's
        // text names what the next tap does: while the key is visible it reads "隐藏".
        connect(_eye, &QAction::triggered, this, [this] {
            const bool hidden = _key->echoMode() == QLineEdit::Password;
            _key->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            _eye->setText(hidden ? QStringLiteral("隐藏") : QStringLiteral("显示"));
        });
        _model = field(QStringLiteral("模型名"), QStringLiteral("llm-config-model-field"),
            QStringLiteral("如 deepseek-chat / gpt-4o-mini / qwen-plus"), saved.model);
        // Created empty and hidden; refresh() shows it once a test has left a result.
        _result = text({}, {12, 600}, paletteRole(&AppPalette::success), QStringLiteral("llm-config-test-result"));
        _result->setOverflow(AppText::Overflow::Wrap);
        _result->hide();
        v->addWidget(_result);
        auto *row = new QHBoxLayout;
        _test = new QPushButton(QStringLiteral("测试连接"));
        _test->setObjectName(QStringLiteral("llm-config-test-btn"));
        _cancel = new QPushButton(QStringLiteral("取消"));
        _cancel->setObjectName(QStringLiteral("llm-config-cancel-btn"));
        _cancel->setFlat(true);
        _save = new QPushButton(QStringLiteral("保存"));
        _save->setObjectName(QStringLiteral("llm-config-save-btn"));
        _save->setDefault(true);
        row->addWidget(_test);
        row->addStretch(1);
        row->addWidget(_cancel);
        row->addWidget(_save);
        v->addLayout(row);
        connect(_test, &QPushButton::clicked, this, [this] { async::spawn(test(), kTag); });
        connect(_cancel, &QPushButton::clicked, this, [this] { ui::closeEnclosingRoute(this, {}); });
        connect(_save, &QPushButton::clicked, this, [this] { save(); });
    }

    // Trims all three values, so " qwen-plus " is tested and saved as "qwen-plus" and a field of
    // blanks counts as empty. The braces fill LlmConfig by position: base, key, model.
    LlmConfig draft() const { return {_url->text().trimmed(), _key->text().trimmed(), _model->text().trimmed()}; }

private:
    // Derives the buttons and the result line from _testing, _saving and _testResult. Call it
    // after changing one of them, as nothing else updates these widgets.
    void refresh()
    {
        _test->setText(_testing ? QStringLiteral("测试中…") : QStringLiteral("测试连接"));
        _save->setText(_saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
        _test->setEnabled(!_testing && !_saving);
        _save->setEnabled(!_testing && !_saving);
        // Cancel stays usable during a test, so the dialog can close while a request is pending;
        // test() allows for that.
        _cancel->setEnabled(!_saving);
        if (!_testResult) {
            _result->hide();
            return;
        }
        // An empty string means success and other text is the error message; the case without a
        // value has already returned above.
        const bool ok = _testResult->isEmpty();
        _result->setText(ok ? QStringLiteral("✓ 连接成功，模型正常回复") : QStringLiteral("✗ ") + *_testResult);
        _result->setAccessibleName(_result->text());
        _result->setColor(ok ? paletteRole(&AppPalette::success) : paletteRole(&AppPalette::danger));
        _result->show();
    }

    // Requires an address and a model name but accepts an empty key, because a local service may
    // need none. A failed check only shows a toast and leaves the dialog open with its input.
    void save()
    {
        const LlmConfig d = draft();
        if (d.base.isEmpty()) {
            AppToast::show(this, QStringLiteral("API 地址不能为空"), {QStringLiteral("error_outline")});
            return;
        }
        if (d.model.isEmpty()) {
            AppToast::show(this, QStringLiteral("模型名不能为空"), {QStringLiteral("error_outline")});
            return;
        }
        _saving = true;
        refresh();
        if (auto *scope = state::findContainer(this))
            scope->read(llmConfigProvider.notifier()).save(d);
        // Looked up before the route closes, because afterwards this widget may no longer sit
        // under a navigator. The QPointer covers the navigator itself going away.
        QPointer<QWidget> toastContext = ui::Navigator::of(this);
        ui::closeEnclosingRoute(this, {});
        if (toastContext)
            AppToast::show(toastContext, QStringLiteral("模型配置已保存（仅存本机）"), {QStringLiteral("check")});
    }

    // Sends one short chat with the values now in the fields, without saving them. Missing input
    // becomes a failed result without a request.
    QCoro::Task<> test()
    {
        QPointer<LlmConfigDialog> self(this);
        // Taken before the suspension, so edits made while the request runs do not affect it.
        const LlmConfig d = draft();
        if (d.base.isEmpty() || d.model.isEmpty()) {
            _testResult = QStringLiteral("请先填写 API 地址和模型名");
            refresh();
            co_return;
        }
        auto *scope = state::findContainer(this);
        if (!scope)
            co_return;
        _testing = true;
        // Clearing the old result before refresh() hides it, so a past success is not shown beside
        // a running test.
        _testResult.reset();
        refresh();
        const LlmChatCall chat = scope->read(llmChatProvider);
        std::optional<QString> result;
        try {
            auto call = chat(d, QStringLiteral("你是连接测试助手。"), QStringLiteral("收到请只回复：OK"));
            // The reply text is discarded: finishing without an exception counts as success,
            // whatever the model answered. Until the self check below, only locals may be used,
            // because the dialog can be gone when this resumes.
            co_await std::move(call);
            result = QString();
        } catch (const LlmException &e) {
            result = e.message();
        } catch (const std::exception &) {
            result = errorMessage(std::current_exception());
        }
        // A test that ends after the dialog closed changes nothing.
        if (!self)
            co_return;
        self->_testing = false;
        self->_testResult = result;
        self->refresh();
    }

    QLineEdit *_url;
    QLineEdit *_key;
    QLineEdit *_model;
    QAction *_eye;
    AppText *_result;
    QPushButton *_test;
    QPushButton *_cancel;
    QPushButton *_save;
    bool _testing = false;
    bool _saving = false;
    // Three states: no value means nothing to show, an empty string means the test passed, other
    // text is the reason it failed.
    std::optional<QString> _testResult;
};

} // namespace

// Returns without showing a dialog if the context has no provider container or no dialog service.
QCoro::Task<> showLlmConfigDialog(QWidget *context)
{
    auto *scope = state::findContainer(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!scope || !dialogs)
        co_return;
    // Read once and captured by value, so the builder does not depend on this widget or on later
    // provider changes.
    const LlmConfig saved = scope->read(llmConfigProvider);
    ui::DialogOptions options;
    options.maxWidth = 440;
    auto shown = dialogs->showDialog(QStringLiteral("llm-config-dialog"), [saved] {
        auto *card = new GlassContainer(GlassLevel::g3, 20, QMargins(18, 16, 18, 16), true);
        card->setBacked(true);
        card->setChild(new LlmConfigDialog(saved));
        return card;
    }, options);
    co_await std::move(shown);
}

// Builds only the header and an empty card. The row needs the provider container, which is looked
// up when the section is shown.
LlmConfigSection::LlmConfigSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("llm-config-section"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(new SectionHeader(QStringLiteral("LLM 配置")));
    auto *card = new GlassContainer(GlassLevel::g2, 16, QMargins(4, 2, 4, 2), false);
    auto *holder = new QWidget;
    _cardColumn = new QVBoxLayout(holder);
    _cardColumn->setContentsMargins(0, 0, 0, 0);
    card->setChild(holder);
    v->addWidget(card);
}

void LlmConfigSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events repeat, and _bound keeps a second one from subscribing again. If no container is
    // found the flag stays false, so the next show tries once more.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(llmConfigProvider, [this](const LlmConfig &config) {
        SettingRowOptions o;
        o.icon = QStringLiteral("auto_awesome");
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Colour and value both follow isReady(): success with the model name, or warning with
        // "未配置".
        o.color = config.isReady() ? palette.success : palette.warning;
        o.title = QStringLiteral("AI 润色模型");
        o.value = config.isReady() ? config.model : QStringLiteral("未配置");
        o.isLast = true;
        o.key = QStringLiteral("llm-config-row");
        o.onTap = [this] { async::spawn(showLlmConfigDialog(this), kTag); };
        // The old row is hidden and detached at once so that the layout drops it before the new
        // one is added. Its deletion waits for the event loop, since code of that row may still be
        // running.
        if (_row) {
            _row->hide();
            _row->setParent(nullptr);
            _row->deleteLater();
        }
        _row = new SettingRow(o);
        _cardColumn->addWidget(_row);
    });
}
