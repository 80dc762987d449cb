/*
 * Runs the inbox of shared files against a host double to check when it asks for files and what it
 * keeps. The first read of the provider gives the stored inbox and starts a pull in the
 * background; an onIncoming call from the host starts another. The host can be held in the middle
 * of an answer, which lets a test look at a pull under way. Since pulls finish on the event loop,
 * the tests wait for the state to change.
 */
#include "input/host_double.h"

#include "core/logic/cabinet/share_in.h"
#include "providers/core_providers.h"
#include "providers/share_in_providers.h"

#include "core/qt_print.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace {

const QString kShareIn = QStringLiteral("veldo/share_in");

// Puts a real file on disk for the host to offer. The bytes are flushed when the QFile is
// destroyed on return, so the file is complete before its path is handed on.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QStringLiteral("/offered/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

namespace {

// A host that holds shared files until the app takes them, answering after a delay of its own.
struct ShareInHost : HostDouble
{
    ShareInHost()
    {
        // The channel object is a temporary; the handler stays registered with the messenger and
        // uses this host's address, so the host must outlive the calls.
        channels::MethodChannel(kShareIn, &messenger, channels::Side::Host)
            .setMethodCallHandler(
                [this](channels::MethodCall call) -> QCoro::Task<QVariant> { return answer(this, std::move(call)); });
    }
    // A static coroutine keeps its parameters in its own frame, whereas the captures of a
    // coroutine lambda would last only as long as the lambda object.
    static QCoro::Task<QVariant> answer(ShareInHost *self, channels::MethodCall call)
    {
        // Recorded before the hold, so a request still waiting for its answer is counted too.
        self->calls.append(call);
        if (self->hold) {
            // The signal serves as a plain wake-up. It is emitted only when the name really
            // changes, so setting the same name twice would not release a second hold.
            auto released = qCoro(self->release.get(), &QObject::objectNameChanged);
            co_await released;
        }
        // Hands the list over and leaves it empty, so a file is given out once and a later pull
        // gets only what was added since.
        co_return std::exchange(self->pending, {});
    }
    QVariantList pending;
    bool hold = false;
    std::unique_ptr<QObject> release = std::make_unique<QObject>();
};

// The container is given a bare pointer, so the tests declare the preferences before the scope and
// they are destroyed after it.
std::unique_ptr<state::ProviderContainer> inboxScope(plugins::PreferencesStore *prefs)
{
    return std::make_unique<state::ProviderContainer>(
        std::vector<state::Override> {prefsProvider.overrideWithValue(prefs)});
}

} // namespace

TEST(ShareInController, PullsOnceWhenBuiltAndAgainWhenTheHostAnnouncesFiles)
{
    ShareInHost host;
    host.pending = {QVariantMap {{"path", writeFile("first.pdf", "1")}}};
    plugins::MemoryPreferencesStore prefs;
    auto scope = inboxScope(&prefs);

    EXPECT_TRUE(scope->read(shareInProvider).isEmpty()) << "the first state is the stored inbox";
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->read(shareInProvider).size() == 1; }));
    EXPECT_EQ(scope->read(shareInProvider)[0].name, QStringLiteral("first.pdf"));
    EXPECT_EQ(host.calls.size(), 1);

    // The new item joins the first instead of replacing it, and its name entry wins over the file
    // name: second.pdf is listed as 第二份.pdf.
    host.pending = {QVariantMap {{"path", writeFile("second.pdf", "2")}, {"name", "第二份.pdf"}}};
    testsupport::await(host.callApp(kShareIn, "onIncoming"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->read(shareInProvider).size() == 2; }));
    EXPECT_EQ(scope->read(shareInProvider)[1].name, QStringLiteral("第二份.pdf"));

    const QString id = scope->read(shareInProvider)[0].id;
    testsupport::await(scope->read(shareInProvider.notifier()).removeIds({id}));
    ASSERT_EQ(scope->read(shareInProvider).size(), 1);
    EXPECT_EQ(scope->read(shareInProvider)[0].name, QStringLiteral("第二份.pdf"));
}

TEST(ShareInController, APullRequestedWhileOneRunsIsDropped)
{
    ShareInHost host;
    plugins::MemoryPreferencesStore prefs;
    auto scope = inboxScope(&prefs);
    // Must be set before the provider is read, because that read starts the pull that is to be
    // held.
    host.hold = true;
    (void)scope->read(shareInProvider);
    auto &inbox = scope->read(shareInProvider.notifier());
    ASSERT_TRUE(testsupport::waitUntil([&] { return inbox.isPulling(); }));

    testsupport::await(inbox.pullFromPlatform());
    // Gives a second request, had one been sent, time to reach the host; without this the count of
    // 1 would prove little.
    HostDouble::settle();
    EXPECT_EQ(host.calls.size(), 1) << "the second pull did not ask the host";
    host.hold = false;
    host.release->setObjectName(QStringLiteral("go"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !inbox.isPulling(); }));
    // Dropping applies only while a pull runs: once the first has ended, this one reaches the host
    // and makes the count 2.
    testsupport::await(inbox.pullFromPlatform());
    EXPECT_EQ(host.calls.size(), 2);
}

TEST(ShareInController, AHostWithoutTheChannelLeavesTheInboxAsStored)
{
    // The plain double registers no handler for the channel, so the pull has to end without an
    // exception and without rewriting the stored inbox.
    HostDouble host;
    const ShareInItem kept {"k", "留存.pdf", "/docs/share_in/in1.pdf", "", 3, 1};
    plugins::MemoryPreferencesStore prefs({{kShareInItemsKey, encodeShareInItems({kept})}});
    auto scope = inboxScope(&prefs);
    EXPECT_EQ(scope->read(shareInProvider), QList<ShareInItem> {kept});
    testsupport::await(scope->read(shareInProvider.notifier()).pullFromPlatform());
    EXPECT_EQ(scope->read(shareInProvider), QList<ShareInItem> {kept});
    EXPECT_EQ(prefs.writeCount, 0);
}

TEST(ShareInController, UsesTheStoreItsFactoryGives)
{
    ShareInHost host;
    host.pending = {QVariantMap {{"path", writeFile("x.pdf", "x")}}};
    plugins::MemoryPreferencesStore prefs;
    QStringList stored;
    state::ProviderContainer scope({shareInProvider.overrideWith([&] {
        // The controller is given a way to make its store, and the store a function that saves
        // files. This one writes nothing and just returns a path, which must turn up unchanged in
        // the item.
        return std::make_unique<ShareInController>([&] {
            return std::make_unique<ShareInStore>(&prefs, [&](QByteArray, QString name) -> QCoro::Task<QString> {
                stored.append(name);
                co_return QStringLiteral("/elsewhere/") + name;
            });
        });
    })});
    (void)scope.read(shareInProvider);
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope.read(shareInProvider).size() == 1; }));
    EXPECT_EQ(stored, QStringList {QStringLiteral("x.pdf")});
    EXPECT_EQ(scope.read(shareInProvider)[0].path, QStringLiteral("/elsewhere/x.pdf"));
}
