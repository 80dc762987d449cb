// The capture screens over a real database in the test's folder: a navigator whose scripted
// dialogs open the capture sheets for real, the scripted file picker of the host, the loopback
// server as the language model, a recorder served on the test's messenger, the host's own audio
// bridge over a fake sound card, the toast sink, and the clock held at Wednesday 2026-10-07 10:00.
#pragma once

#include "audio_bridge.h"
#include "fake_audio_backend.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/host/host_messenger.h"
#include "core/files/owned_folders.h"
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/capture/doc_task_extract_sheet.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/capture/record_sheet.h"
#include "pages/capture/recording_player_sheet.h"
#include "pages/capture/recording_sheets.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/core_providers.h"
#include "providers/home_providers.h"
#include "providers/host_providers.h"
#include "providers/llm_providers.h"
#include "providers/network_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/completer.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/test_page.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace capturetest {

// Omitted parts are zero, so at(2026, 10, 7, 10) is 10:00:00 local time. An impossible date raises
// no error but gives an invalid QDateTime.
inline QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// The host's side of "veldo/record": the replies the test sets, the calls it saw, and a stop whose
// reply the test can hold back.
struct RecorderHost
{
    QVariant startReply = QStringLiteral("started");
    // An invalid QVariant until the test sets it, so an unprepared stop answers with null.
    QVariant stopReply;
    // Checked when the stop call arrives, so it must be set before that.
    bool holdStop = false;
    // Empty until a stop is held back.
    std::optional<ui::Completer<QVariant>> heldStop;
    QStringList calls;

    // The handler captures this object, which must therefore stay in place while calls can arrive.
    // The fixture's start() does not call this; a test that records installs it on the messenger
    // itself.
    void install(channels::BinaryMessenger *messenger)
    {
        channels::MethodChannel(QStringLiteral("veldo/record"), messenger, channels::Side::Host)
            .setMethodCallHandler([this](channels::MethodCall call) -> QCoro::Task<QVariant> {
                // Noted before any reply, so a stop that is still held back already counts.
                calls.append(call.method);
                // Copies: GCC 12 moves a member named in a lambda's co_return.
                if (call.method == QLatin1String("start"))
                    co_return QVariant(startReply);
                if (call.method == QLatin1String("stop")) {
                    if (holdStop) {
                        // Makes a fresh completer for each held stop and replaces the previous
                        // one, so releaseStop() reaches only the latest.
                        heldStop.emplace();
                        // The coroutine waits on its own copy, so its wait does not hang on the
                        // member staying untouched; completing the member wakes the copy too.
                        ui::Completer<QVariant> waiting = *heldStop;
                        co_return co_await waiting;
                    }
                    co_return QVariant(stopReply);
                }
                // Any other method is recorded and answered with null.
                co_return QVariant();
            });
    }
    // Does nothing when no stop is held. Call it once for each held stop, because heldStop stays
    // set afterwards.
    void releaseStop()
    {
        // The reply is read now and not when the stop arrived, so a test can choose it while the
        // recorder is waiting.
        if (heldStop)
            heldStop->complete(stopReply);
    }
    // Exact, case-sensitive match: after start, stop, stop, count("stop") is 2.
    int count(const char *method) const { return int(calls.count(QString::fromLatin1(method))); }
};

// A test first prepares what start() reads or the screens will call, such as otherPicker,
// serveAudio() and the recorder, then calls start(), then drives the widgets by key. Members that
// the scope points to are declared before root, so they outlive it.
struct CaptureFixture : ::testing::Test
{
    async::ManualClock clock {at(2026, 10, 7, 10, 0)};
    async::ScopedClock scopedClock {&clock};
    channels::BinaryMessenger messenger;
    ScopedHostMessenger scopedMessenger {&messenger};
    // Filled by start() and handed to the scope by pointer inside the engine context.
    plugins::PluginRegistry registry;
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    // Another picker in place of the scripted one, when a test sets it before start().
    std::shared_ptr<plugins::FilePicker> otherPicker;
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    testsupport::LoopbackServer server;
    RecorderHost recorder;
    std::unique_ptr<AudioBridge> audio;
    // Borrowed from the bridge, which owns the backend. Null until serveAudio() and not to be used
    // once audio is reset.
    FakeAudioBackend *sound = nullptr;
    std::unique_ptr<state::ProviderScope> root;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    QWidget *page = nullptr;

    ~CaptureFixture() override
    {
        // The screens go first, while the messenger, the database and the audio bridge are all
        // still there. The settle() after it lets leftover events run before the bridge is
        // dropped.
        root.reset();
        settle();
        audio.reset();
    }

    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    // The host's audio bridge on the messenger, as the host program opens it.
    void serveAudio()
    {
        auto backend = std::make_unique<FakeAudioBackend>();
        // The pointer is taken before the move, since backend is null afterwards.
        sound = backend.get();
        audio = std::make_unique<AudioBridge>(std::move(backend));
        audio->attach(&messenger);
    }

    void start(QSize size = QSize(1440, 900), bool dark = false)
    {
        // Only one picker is registered, so otherPicker has no effect when set after this point.
        if (otherPicker)
            registry.add<plugins::FilePicker>(otherPicker);
        else
            registry.add<plugins::FilePicker>(files);
        // The static casts give each override the interface pointer instead of the concrete test
        // type. The scope only borrows these objects.
        root = std::make_unique<state::ProviderScope>(std::vector<state::Override> {
            dbProvider.overrideWithValue(db.get()),
            prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)),
            secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)),
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}),
        });
        // Awaited before any widget is built, so the screens start with the key store already
        // loaded.
        testsupport::await(root->container().read(llmKeyStoreProvider)->load());
        theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        // Set before the page is shown, so a dialog opened from the first page already goes
        // through the scripted service.
        nav->setDialogService(dialogs);
        // These four names open their real sheets on this navigator; it must exist by now. Other
        // dialogs are left to the script.
        for (const QString &name : {DocTaskExtractSheet::sheetName, RecordSheet::sheetName,
                 RecordingPlayerSheet::sheetName, kStagedPreviewName})
            dialogs->openForReal(name, nav);
        testsupport::showTestPage(nav, root.get(), size, page);
        settle();
    }

    // Valid only after start(), because root is null until then.
    state::ProviderContainer &c() { return root->container(); }
    void configureModel()
    {
        // Points the model at the loopback server: its base address with "/v1" appended, an empty
        // second value and the model name "m". It goes through c(), so start() must come first.
        c().read(llmConfigProvider.notifier())
            .save({server.baseUrl().toString() + QStringLiteral("/v1"), {}, QStringLiteral("m")});
    }

    // The type is part of the search: a widget with the right key but another class gives null, as
    // does a call before start().
    template<typename W = QWidget> W *find(const QString &key) const
    {
        return nav ? nav->findChild<W *>(key) : nullptr;
    }
    QString textOf(const QString &key) const
    {
        if (auto *t = find<AppText>(key))
            return t->text();
        if (auto *b = find<QAbstractButton>(key))
            return b->text();
        return QStringLiteral("<none>");
    }
    void click(const QString &key)
    {
        QWidget *target = find(key);
        // The fatal assertion leaves only this method; the test goes on after it.
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    bool waitToast(const QString &message)
    {
        // Looks through all messages collected so far, so a toast shown before the call also
        // counts.
        return testsupport::waitUntil([&] { return toasts.messages().contains(message); });
    }
    // Returns the first entry with exactly this message, or null. With the same message shown
    // twice, the later one is not reached.
    const AppToast::Shown *toastOf(const QString &message) const
    {
        for (const AppToast::Shown &s : toasts.shown())
            if (s.message == message)
                return &s;
        return nullptr;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return testsupport::writeOutsideFile(name, bytes);
    }

    // Each call reads the table anew, so call it again after a change instead of keeping an
    // earlier list.
    QList<Task> tasks() { return testsupport::await(db->taskDao().getAllTasks()); }
    QList<Attachment> attachments() { return testsupport::await(db->taskDao().getAllAttachments()); }
    // Captures the whole scope, so it needs start() to have run.
    void shot(const QString &name) { testsupport::saveScreenshot(root.get(), name); }
};

} // namespace capturetest
