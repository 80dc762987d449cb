/*
 * Starts the application delegate against a real main window and checks what it opens, in which
 * order, and how the window's closing ends the program. Constructing a MainWindow publishes its
 * controller in the global activeController, which the delegate uses once launching has finished,
 * so the window has to exist before that call. The channel tests then play the app's side over the
 * controller's messenger and look at the replies. Since activeController is shared by the whole
 * process, each test clears it on the way out.
 */
#include "app_delegate.h"
#include "audio_bridge.h"
#include "engine_view_controller.h"
#include "main_window.h"

#include "boot_splash.h"

#include "platform/channels/channel_errors.h"
#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/ui/engine_view.h"

#include "platform/ui_test_helpers.h"
#include "support/test_env.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Declared first in a test so that it is destroyed last, after the window and the delegate; the
// next test then starts with no controller even if an assertion returned early.
struct ResetActiveController
{
    ~ResetActiveController() { activeController = nullptr; }
};

// Compared as a whole list, so the order of opening counts as well as the names.
const QStringList kHostChannels {QStringLiteral("veldo/updater"), QStringLiteral("veldo/audio"),
    QStringLiteral("veldo/audio/pos"), QStringLiteral("veldo/external_input")};
} // namespace

TEST(AppDelegate, OpensNoChannelAndRunsNothingWithoutAController)
{
    ResetActiveController reset;
    activeController = nullptr;
    AppDelegate delegate;
    QSignalSpy opened(&delegate, &AppDelegate::hostChannelsOpened);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.openedChannels().isEmpty());
    EXPECT_EQ(delegate.updaterChannel(), nullptr);
    EXPECT_EQ(opened.count(), 0);
}

TEST(AppDelegate, OpensTheHostChannelsAfterThePluginsAndThenRunsTheApp)
{
    ResetActiveController reset;
    AppDelegate delegate;
    MainWindow window;
    ASSERT_EQ(activeController.data(), window.controller());

    QStringList pluginsWhenOpened;
    bool appRanBeforeChannels = true;
    // The handler records the state at the moment of the signal. Checked after launching, the
    // plugins would be registered and the app running in either order, and the test would prove
    // nothing.
    QObject::connect(&delegate, &AppDelegate::hostChannelsOpened, [&] {
        pluginsWhenOpened = window.controller()->registry().registrationOrder();
        appRanBeforeChannels = window.controller()->hasRun();
    });
    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(delegate.openedChannels(), kHostChannels);
    EXPECT_GE(pluginsWhenOpened.size(), 6) << "every plugin is registered before a channel opens";
    EXPECT_FALSE(appRanBeforeChannels);
    EXPECT_TRUE(window.controller()->hasRun());
    EXPECT_NE(window.controller()->view()->rootWidget()->findChild<BootSplash *>(), nullptr)
        << "the entry routine shows the boot screen";
    EXPECT_EQ(delegate.updaterChannel()->name(), QStringLiteral("veldo/updater"));
    EXPECT_EQ(delegate.externalInputChannel()->side(), channels::Side::Host);
}

TEST(AppDelegate, ServesAudioAndExternalInputAndAnswersOtherMethodsAsNotAvailable)
{
    ResetActiveController reset;
    AppDelegate delegate;
    MainWindow window;
    delegate.applicationDidFinishLaunching();
    auto *messenger = window.controller()->messenger();

    for (const QString &name :
        {QStringLiteral("veldo/updater"), QStringLiteral("veldo/audio"), QStringLiteral("veldo/external_input")}) {
        channels::MethodChannel fromApp(name, messenger);
        auto reply = uitest::watch(fromApp.invokeMethod(QStringLiteral("ping")));
        ASSERT_TRUE(uitest::settle(reply)) << name.toStdString();
        // The asserts come before the rethrow because std::rethrow_exception must not be given a
        // null pointer.
        ASSERT_TRUE(reply->error) << name.toStdString();
        EXPECT_THROW(std::rethrow_exception(reply->error), channels::MissingPluginException) << name.toStdString();
    }

    // The audio bridge serves its position stream: listening succeeds and stays open.
    std::exception_ptr streamError;
    bool done = false;
    // The subscription is kept in a variable so that the stream is still being listened to while
    // the checks below run.
    auto sub
        = channels::EventChannel(QStringLiteral("veldo/audio/pos"), messenger)
              .receiveBroadcastStream()
              .listen([](const QVariant &) {}, [&](std::exception_ptr e) { streamError = e; }, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.audioBridge()->hasListener(); }));
    EXPECT_FALSE(streamError);
    EXPECT_FALSE(done);
}

TEST(AppDelegate, TheUpdaterChannelAnswersWithTheRunningBundle)
{
    ResetActiveController reset;
    AppDelegate delegate;
    MainWindow window;
    delegate.applicationDidFinishLaunching();
    channels::MethodChannel fromApp(QStringLiteral("veldo/updater"), window.controller()->messenger());
    auto reply = uitest::watch(fromApp.invokeMethod(QStringLiteral("getBundlePath")));
    ASSERT_TRUE(uitest::settle(reply));
    ASSERT_FALSE(reply->error);
    EXPECT_EQ(reply->value->toString(), QCoreApplication::applicationDirPath()) << "here the install folder";
}

TEST(AppDelegate, ClosingTheWindowEndsTheApplication)
{
    ResetActiveController reset;
    // Switched off first, so the check after the delegate's construction shows that the
    // constructor turns it on and not that Qt's default was still in place.
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate delegate;
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

    // On the heap because WA_DeleteOnClose deletes the window when it closes; a window on the
    // stack would be destroyed twice.
    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    delegate.applicationDidFinishLaunching();

    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // Queued before exec() so that the close happens inside the running loop; closing earlier
    // would leave no loop to end.
    QTimer::singleShot(0, window, [window] { window->close(); });
    // A safety net only: if closing did not end the loop, the test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Status 99 sets a timeout apart from the normal end, which returns 0 from exec().
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    const int status = QApplication::exec();
    watchdog.stop();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quitting.count(), 1);
}
