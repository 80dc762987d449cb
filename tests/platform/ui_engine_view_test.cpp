/*
 * Covers how EngineView holds a single root widget: it adopts the root as a child and keeps it at
 * its own size, and a replaced root is detached at once but destroyed later.
 */
#include "platform/ui/engine_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

TEST(EngineView, TheAppsRootFillsTheViewAndFollowsItsSize)
{
    ui::EngineView view;
    view.resize(640, 480);
    view.show();
    auto *root = new QLabel(QStringLiteral("root"));
    view.setRootWidget(root);
    EXPECT_EQ(view.rootWidget(), root);
    EXPECT_EQ(root->parentWidget(), &view);
    EXPECT_EQ(root->geometry(), QRect(0, 0, 640, 480));
    view.resize(300, 700);
    EXPECT_EQ(root->geometry(), QRect(0, 0, 300, 700));
}

TEST(EngineView, ANewRootReplacesTheOldOneWhichIsDeletedAfterwards)
{
    ui::EngineView view;
    view.resize(400, 400);
    // QPointer turns null on destruction, which tells a detached widget from a deleted one.
    QPointer<QWidget> first = new QLabel(QStringLiteral("boot"));
    view.setRootWidget(first);
    auto *second = new QLabel(QStringLiteral("app"));
    view.setRootWidget(second);
    EXPECT_EQ(view.rootWidget(), second);
    ASSERT_FALSE(first.isNull()) << "the old root may still be handling the event that replaced it";
    EXPECT_EQ(first->parent(), nullptr);
    // No event loop runs here, so the posted deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}
