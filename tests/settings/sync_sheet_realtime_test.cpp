// The realtime row of the sync sheet, reached from the data page of the settings, while the notice
// socket meets a server that refuses its handshake, then one that holds it unanswered, then one
// that lets it through: "未连接（定时兜底）" between tries, "连接中…" while a handshake is under way,
// and "已连接" only once the socket is open.
#include "settings_fixture.h"

#include "providers/controllers/sync_engine.h"
#include "providers/sync_providers.h"

using namespace settingstest;
using testsupport::waitUntil;

namespace {

struct SyncSheetRealtime : SettingsFixture
{
    QString realtime() const
    {
        QWidget *row = find(QStringLiteral("sync-row-realtime"));
        return row && row->isVisible() ? row->accessibleName() : QString();
    }
    std::shared_ptr<SyncEngine> engine() { return container().read(syncEngineProvider); }
};

} // namespace

TEST_F(SyncSheetRealtime, SaysConnectingWhileTheHandshakeIsRetriedAndConnectedOnlyOnceOpen)
{
    server.setWebSocketHandshakes(testsupport::WebSocketHandshakes::refuse);
    openSettings(false, QSize(390, 844));
    tap(QStringLiteral("settings-group-data"));
    ASSERT_TRUE(waitFor(QStringLiteral("data-sync-row")));
    tap(QStringLiteral("data-sync-row"));
    ASSERT_TRUE(waitUntil([&] { return !realtime().isEmpty(); }));

    // The first handshake is refused: no socket until the next try.
    ASSERT_TRUE(waitUntil([&] { return server.webSocketHandshakeCount() >= 1 && engine() && !engine()->wsConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return realtime() == QStringLiteral("实时通道 未连接（定时兜底）"); }))
        << realtime().toStdString();
    testsupport::saveScreenshot(scope.get(), QStringLiteral("sync-sheet-realtime-refused-phone"));

    // The retry a second later meets a server that does not answer yet.
    server.setWebSocketHandshakes(testsupport::WebSocketHandshakes::hold);
    const int tried = server.webSocketHandshakeCount();
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return server.webSocketHandshakeCount() > tried; }));
    ASSERT_TRUE(waitUntil([&] { return realtime() == QStringLiteral("实时通道 连接中…"); })) << realtime().toStdString();
    QTest::qWait(1200);
    EXPECT_EQ(realtime(), QStringLiteral("实时通道 连接中…")) << "an unanswered handshake is not a connection";
    EXPECT_FALSE(engine()->wsOpen());
    testsupport::saveScreenshot(scope.get(), QStringLiteral("sync-sheet-realtime-connecting-phone"));

    // The server answers the held handshake.
    server.setWebSocketHandshakes(testsupport::WebSocketHandshakes::accept);
    ASSERT_TRUE(waitUntil([&] { return engine()->wsOpen(); }));
    ASSERT_TRUE(waitUntil([&] { return realtime() == QStringLiteral("实时通道 已连接"); }, 4000)) << realtime().toStdString();
    EXPECT_EQ(server.webSocketCount(QStringLiteral("alice")), 1);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("sync-sheet-realtime-open-phone"));
}
