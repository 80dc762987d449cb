// The screens inside the whole root as the start-up builds it (see app/root_fixture.h), with a manual
// clock an area's fixture sets, the toast sink, and the helpers that find, type and wait by key
// over the root's widgets. The theme is switched through the app's own theme controller.
#pragma once

#include "app/root_fixture.h"

#include "design_system/app_toast.h"
#include "providers/theme_controllers.h"

#include "platform/async/clock.h"

#include "support/await_task.h"
#include "support/test_env.h"
#include "support/widget_keys.h"

#include <QLineEdit>
#include <QTest>

namespace testsupport {

struct RootScreenFixture : rootfixture::RootFixture
{
    explicit RootScreenFixture(const QDateTime &now)
        : clock(now)
    {
    }
    ~RootScreenFixture() override
    {
        // Everything that holds a timer of the manual clock goes before the clock does.
        scope.reset();
        settle();
    }

    async::ManualClock clock;
    async::ScopedClock scopedClock {&clock};
    AppToast::TestSink toasts;

    // The visible widget of the key, else the first of that key, else none.
    template<typename T = QWidget> T *find(const QString &key) const
    {
        return testsupport::findShownFirst<T>(app, key);
    }
    bool has(const QString &key) const { return find(key) != nullptr; }
    bool shown(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isVisible();
    }
    // As a Chinese keyboard types: the whole text committed at once.
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setText(text);
        settle();
    }
    bool waitFor(const QString &key, int ms = 3000)
    {
        return testsupport::waitUntil([&] { return has(key); }, ms);
    }
    bool waitToast(const QString &text, int ms = 3000)
    {
        return testsupport::waitUntil([&] { return toasts.messages().contains(text); }, ms);
    }

    void setDark(bool dark)
    {
        container().read(themeControllerProvider.notifier()).setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        for (int i = 0; i < 20; ++i)
            settle();
        QTest::qWait(400);
    }
};

} // namespace testsupport
