/*
 * Checks the main window's place on the screen and what it holds once built. mainWindowFrame is
 * tested on its own with made-up screens, then a MainWindow is built and compared with it. The
 * other checks follow the window's controller to its engine view and plugin registry, without
 * launching the app program.
 */
#include "drop_host_view.h"
#include "engine_view_controller.h"
#include "main_window.h"

#include "platform/plugins/plugin_registry.h"
#include "platform/ui/engine_view.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {
struct ResetActiveController
{
    // The controller is published globally, so it is withdrawn at the end of each test.
    ~ResetActiveController() { activeController = nullptr; }
};
} // namespace

TEST(MainWindowFrame, IsCentredAtMost1440By900AndNeverLargerThanTheScreen)
{
    struct Case
    {
        const char *what;
        std::optional<QRect> screen;
        QRectF expected;
    };
    const Case cases[] = {
        {"large screen", QRect(0, 0, 2560, 1440), QRectF(560, 270, 1440, 900)},
        {"small screen", QRect(0, 0, 1280, 800), QRectF(0, 0, 1280, 800)},
        {"exact screen", QRect(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)},
        {"no screen", std::nullopt, QRectF(0, 0, 1440, 900)},
        // The frame is global: a main screen placed elsewhere does not move it.
        {"offset screen", QRect(1920, 200, 2560, 1440), QRectF(560, 270, 1440, 900)},
        {"narrow and tall", QRect(0, 0, 1000, 2000), QRectF(0, 550, 1000, 900)},
    };
    // Each side is cut to the screen and then centred: 2560 by 1440 gives x = (2560 - 1440) / 2 =
    // 560 and y = (1440 - 900) / 2 = 270.
    for (const auto &c : cases)
        EXPECT_EQ(mainWindowFrame(c.screen), c.expected) << c.what;
}

TEST(MainWindow, BuildsItsContentAroundTheEngineViewAndPublishesTheController)
{
    ResetActiveController reset;
    // Cleared first, so the pointer found below can only come from this window.
    activeController = nullptr;
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvane"));

    // Stays empty without a primary screen, which is the "no screen" case above.
    std::optional<QRect> screen;
    if (auto *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    EXPECT_EQ(window.geometry(), mainWindowFrame(screen).toRect());

    ASSERT_NE(window.controller(), nullptr);
    EXPECT_EQ(activeController.data(), window.controller());
    auto *drop = qobject_cast<DropHostView *>(window.centralWidget());
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->engineView(), window.controller()->view());
    // Direct children only, since the engine's view may have widgets of its own.
    const auto children = drop->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1) << "the engine's view is the drop view's only child";
    EXPECT_EQ(children.front(), window.controller()->view());

    window.show();
    window.resize(900, 640);
    // Lets the resize reach the layout before the sizes are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.controller()->view()->size(), drop->size()) << "the engine view follows the window";
    EXPECT_EQ(drop->size(), window.centralWidget()->size());
}

TEST(MainWindow, RegistersTheSixPlatformPluginsInOrderWhileBeingBuilt)
{
    ResetActiveController reset;
    MainWindow window;
    const QStringList order = window.controller()->registry().registrationOrder();
    const QStringList six {QStringLiteral("file_picker"), QStringLiteral("file_selector"),
        QStringLiteral("package_info"), QStringLiteral("share_sheet"), QStringLiteral("preferences"),
        QStringLiteral("url_launcher")};
    ASSERT_GE(order.size(), six.size());
    // Only the first six have a fixed order; the later ones just have to be there.
    EXPECT_EQ(order.mid(0, six.size()), six);
    // The two the app also needs follow the six.
    EXPECT_TRUE(order.contains(QStringLiteral("image_picker")));
    EXPECT_TRUE(order.contains(QStringLiteral("secure_store")));
    EXPECT_FALSE(window.controller()->hasRun()) << "the app program waits for launching to finish";
}
