// The settings screens inside the whole root as the start-up builds it (a real SQLite file, the
// loopback server, memory preferences), with the clock at 2026-03-10 12:00 in Shanghai, the host's
// plugins as recording doubles and a toast sink. Dialogs open for real over the root navigator, so
// a test drives them by their keys.
#pragma once

#include "core/db/task_dao.h"
#include "design_system/components/app_text.h"
#include "providers/host_providers.h"

#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/recording_plugins.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"

#include "support/root_screen_fixture.h"

#include <QAbstractButton>

namespace settingstest {

inline QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

struct SettingsFixture : testsupport::RootScreenFixture
{
    SettingsFixture()
        : RootScreenFixture(at(2026, 3, 10))
    {
    }

    channels::BinaryMessenger messenger;
    plugins::PluginRegistry registry;
    std::shared_ptr<plugins::RecordingUrlLauncher> launcher = std::make_shared<plugins::RecordingUrlLauncher>();
    std::shared_ptr<plugins::FakePackageInfoSource> info = std::make_shared<plugins::FakePackageInfoSource>(
        plugins::PackageInfo {QStringLiteral("Tolvane"), QStringLiteral("com.tolvane.app"), QStringLiteral("2.2.47"),
            QStringLiteral("107")});
    std::shared_ptr<plugins::ScriptedFilePicker> picker = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<plugins::ScriptedFileSelector> selector = std::make_shared<plugins::ScriptedFileSelector>();

    void boot(QSize size = QSize(1440, 900))
    {
        registry.add<plugins::UrlLauncher>(launcher);
        registry.add<plugins::PackageInfoSource>(info);
        registry.add<plugins::FilePicker>(picker);
        registry.add<plugins::FileSelector>(selector);
        extraOverrides.push_back(
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}));
        start(size);
    }

    // Signed in as alice (or a guest) with "/settings" on top.
    void openSettings(bool guest = false, QSize size = QSize(1440, 900))
    {
        boot(size);
        if (guest)
            testsupport::await(auth().enterAsGuest());
        else
            signIn();
        settle();
        async::spawn(nav()->pushNamed(QStringLiteral("/settings")), QStringLiteral("[test]"));
        ASSERT_TRUE(testsupport::waitUntil([this] { return nav()->currentRouteName() == QStringLiteral("/settings"); }));
        settle();
    }

    void tap(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        ASSERT_TRUE(w->isEnabled()) << key.toStdString() << " is disabled";
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    bool enabled(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isEnabled();
    }

    bool waitGone(const QString &key, int ms = 3000)
    {
        return testsupport::waitUntil([&] { return !has(key); }, ms);
    }
    // A task of the category due at the deadline; returns its id.
    qint64 addTask(const QString &name, const QString &category, const QDateTime &deadline,
        std::optional<QString> department = std::nullopt)
    {
        TasksCompanion row = TasksCompanion::insert(
            name, TaskSource::other, deadline.addDays(-1), deadline, TaskStatus::progress, TaskPriority::mid);
        row.category = category;
        if (department)
            row.department = department;
        return testsupport::await(db->taskDao().insertTask(row));
    }
    QList<Task> allTasks() { return testsupport::await(db->taskDao().getAllTasks()); }

    void shot(const QString &name) { settle(); testsupport::saveScreenshot(scope.get(), name); }
};

} // namespace settingstest
