// The user's language-model service: base URL and model in the preferences ("llm_config_v1"), the
// key in the credential store ("llm_api_key_v1", read once at start-up so the first reader already
// has it), and the one chat call every feature goes through.
#pragma once

#include "core/logic/documents/llm_request.h"
#include "providers/core_providers.h"
#include "providers/network_providers.h"

#include "platform/state/state.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

inline constexpr auto llmConfigPrefKey = "llm_config_v1";
inline constexpr auto llmApiKeyEntry = "llm_api_key_v1";

// The key of the credential store, kept in memory once read. Without a credential store the key
// lives for this run only.
class LlmKeyStore
{
public:
    explicit LlmKeyStore(plugins::SecureStore *secure)
        : _secure(secure)
    {
    }
    QCoro::Task<> load();
    const QString &key() const { return _key; }
    bool loaded() const { return _loaded; }
    // An empty key removes the entry. Not awaited by callers.
    QCoro::Task<> write(QString key);

private:
    plugins::SecureStore *_secure;
    QString _key;
    bool _loaded = false;
};

extern const state::Provider<std::shared_ptr<LlmKeyStore>> llmKeyStoreProvider;

class LlmConfigNotifier : public state::Notifier<LlmConfig>
{
public:
    LlmConfig build();
    // The state at once; preferences and the credential entry written behind it.
    void save(const LlmConfig &config);
};

extern const state::NotifierProvider<LlmConfigNotifier> llmConfigProvider;

using LlmChatCall = std::function<QCoro::Task<QString>(LlmConfig config, QString systemPrompt, QString userText)>;
// llmChatCompletion of the model client, unchanged: its reply and its LlmException pass through.
LlmChatCall modelClientChat();
// The chat call every feature goes through; callers pass the configuration they mean.
extern const state::Provider<LlmChatCall> llmChatProvider;
