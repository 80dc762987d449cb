/*
 * Joins the two places a model configuration is stored into one state value. The key store has to
 * finish load() before the configuration is first built, because the build copies the key held in
 * memory and nothing rebuilds it when a key arrives later. Saving goes the other way: the state
 * changes first, then the preferences row and the credential entry are written without waiting.
 */
#include "providers/llm_providers.h"

#include "core/network/llm_client.h"
#include "core/utils/json_util.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/plugins/secure_store.h"

#include <QDebug>

const state::Provider<std::shared_ptr<LlmKeyStore>> llmKeyStoreProvider = state::Provider<std::shared_ptr<LlmKeyStore>>(
    [](state::Ref &ref) { return std::make_shared<LlmKeyStore>(ref.watch(secureStoreProvider)); });

const state::NotifierProvider<LlmConfigNotifier> llmConfigProvider = state::NotifierProvider<LlmConfigNotifier>();

const state::Provider<LlmChatCall> llmChatProvider = state::Provider<LlmChatCall>([](state::Ref &) { return modelClientChat(); });


namespace {

const QString kTag = QStringLiteral("[llm]");

// A member that is missing or not text reads as empty.
QString textMember(const Json &object, const char *name)
{
    // Uses find() because operator[] on a const object must not be given a missing name. From
    // {"base":"x","model":7} this gives "x" for base and an empty text for model.
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return jsonutil::toQ(it->get_ref<const std::string &>());
}

QString storedText(const QString &base, const QString &model)
{
    Json o = Json::object();
    o["base"] = jsonutil::toStd(base);
    o["model"] = jsonutil::toStd(model);
    return jsonutil::toQ(o.dump());
}

} // namespace

QCoro::Task<> LlmKeyStore::load()
{
    // With no credential store, loading counts as done and the key stays as it is.
    if (_loaded || !_secure) {
        _loaded = true;
        co_return;
    }
    try {
        auto read = _secure->read(QString::fromLatin1(llmApiKeyEntry));
        _key = (co_await read).value_or(QString());
    } catch (const std::exception &e) {
        qDebug() << "[llm] the credential store could not be read:" << e.what();
    }
    // Also reached after a failed read: the key then stays empty and later calls of load() do not
    // try again.
    _loaded = true;
}

// The key is taken by value because callers do not wait, and their own string may be gone before
// the write ends.
QCoro::Task<> LlmKeyStore::write(QString key)
{
    // Set before the first suspension, so key() gives the new value while the credential store is
    // still writing.
    _key = key;
    if (!_secure)
        co_return;
    try {
        if (key.isEmpty()) {
            auto removed = _secure->remove(QString::fromLatin1(llmApiKeyEntry));
            co_await removed;
        } else {
            auto written = _secure->write(QString::fromLatin1(llmApiKeyEntry), key);
            co_await written;
        }
    } catch (const std::exception &e) {
        // The key stays in memory for this run; the next start reads what was stored.
        qDebug() << "[llm] the credential store refused the key:" << e.what();
    }
}

LlmConfig LlmConfigNotifier::build()
{
    plugins::PreferencesStore *prefs = ref().watch(prefsProvider);
    const std::shared_ptr<LlmKeyStore> keys = ref().read(llmKeyStoreProvider);
    LlmConfig config;
    config.key = keys->key();
    // A missing, unreadable or non-object text leaves base and model empty, but the configuration
    // still carries the key from the key store.
    const QString text = prefs->getString(QString::fromLatin1(llmConfigPrefKey)).value_or(QString());
    if (text.isEmpty())
        return config;
    const std::optional<Json> parsed = jsonutil::parse(text);
    if (!parsed || !parsed->is_object())
        return config;
    const Json &decoded = *parsed;
    config.base = textMember(decoded, "base");
    config.model = textMember(decoded, "model");
    // Settings from before the key moved to the credential store carry it here: move it once and
    // leave only base and model in the preferences.
    const QString legacyKey = textMember(decoded, "key");
    // With {"base":"b","model":"m","key":"k"} stored and no key in memory, the configuration gets
    // "k", "k" is sent to the credential store and the row becomes {"base":"b","model":"m"}. A key
    // already in memory wins over the old one, and the row is rewritten all the same. The next
    // build finds no key in the row and skips this step.
    if (!legacyKey.isEmpty()) {
        if (config.key.isEmpty()) {
            config.key = legacyKey;
            async::spawn(keys->write(legacyKey), kTag);
        }
        (void)prefs->setString(QString::fromLatin1(llmConfigPrefKey), storedText(config.base, config.model));
    }
    return config;
}

void LlmConfigNotifier::save(const LlmConfig &config)
{
    state = config;
    (void)ref().read(prefsProvider)->setString(QString::fromLatin1(llmConfigPrefKey), storedText(config.base, config.model));
    // Saving a configuration whose key is empty therefore removes the stored key.
    async::spawn(ref().read(llmKeyStoreProvider)->write(config.key), kTag);
}

LlmChatCall modelClientChat()
{
    return [](LlmConfig config, QString systemPrompt, QString userText) -> QCoro::Task<QString> {
        return llmChatCompletion(std::move(config), std::move(systemPrompt), std::move(userText));
    };
}
