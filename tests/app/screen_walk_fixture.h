// The whole root as the start-up builds it, signed in, with one task and one meeting record, for
// tests that walk the screens through the root navigator: open a route, audit what a screen reader
// gets, drive the keyboard.
#pragma once

#include "app_root/app_routes.h"
#include "core/db/task_dao.h"
#include "providers/host_providers.h"

#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/recording_plugins.h"
#include "platform/ui/navigator.h"

#include "support/a11y_audit.h"
#include "support/root_screen_fixture.h"

namespace screenwalk {

// Boots the root with a fixed date, signs in, seeds two rows, then moves through screens by
// pushing and popping named routes. boot has to come first: it brings up the navigator that open
// and close work on, and it fills the two ids the detail routes need. walkAllRoutes chains open,
// audit and close for each route and gathers the gaps as lines of text, so an empty list means
// that nothing was found.
inline QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

struct ScreenWalkFixture : testsupport::RootScreenFixture
{
    // The base gets 10 March 2026 at 12:00, the default hour. The rows that boot seeds are dated
    // around it: 9 and 12 March for the task, 11 March for the meeting.
    ScreenWalkFixture()
        : RootScreenFixture(at(2026, 3, 10))
    {
    }

    channels::BinaryMessenger messenger;
    plugins::PluginRegistry registry;
    qint64 taskId = 0;
    qint64 recordId = 0;

    void boot(QSize size)
    {
        registry.add<plugins::PackageInfoSource>(std::make_shared<plugins::FakePackageInfoSource>(
            plugins::PackageInfo {QStringLiteral("Tolvane"), QStringLiteral("com.tolvane.app"),
                QStringLiteral("2.2.47"), QStringLiteral("107")}));
        registry.add<plugins::UrlLauncher>(std::make_shared<plugins::RecordingUrlLauncher>());
        // Has to be in the list before start, which builds the root from the overrides.
        extraOverrides.push_back(
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}));
        start(size);
        signIn();
        TasksCompanion row = TasksCompanion::insert(QStringLiteral("起草年度工作总结"), TaskSource::other,
            at(2026, 3, 9), at(2026, 3, 12, 17), TaskStatus::progress, TaskPriority::high);
        row.category = QStringLiteral("文稿");
        taskId = testsupport::await(db->taskDao().insertTask(row));
        recordId = testsupport::await(db->taskDao().insertModuleItem(ModuleItemsCompanion::insert(
            WorkModule::meeting, QStringLiteral("周例会"), at(2026, 3, 11, 9), TaskStatus::progress)));
        settle();
        // Spins the event loop for 50 ms more, so that work on short timers can run as well as
        // events already queued.
        QTest::qWait(50);
    }

    // Pushes the route, lets its screen load, and gives back the widget on top.
    QWidget *open(const QString &name, const QVariant &argument = {})
    {
        const int depth = nav()->depth();
        // The push is started but not awaited; a stack deeper than before tells that the route is
        // up.
        async::spawn(nav()->pushNamed(name, argument), QStringLiteral("[test]"));
        testsupport::waitUntil([&] { return nav()->depth() > depth; }, 2000);
        for (int i = 0; i < 5; ++i) {
            settle();
            QTest::qWait(20);
        }
        return nav()->currentPage();
    }

    void close()
    {
        nav()->pop();
        settle();
    }

    QStringList audit(const QString &where, QWidget *screen)
    {
        QStringList out;
        for (const testsupport::A11yGap &gap : testsupport::unnamedWidgets(screen))
            out << where + QStringLiteral(": ") + gap.describe();
        return out;
    }

    QStringList walkAllRoutes()
    {
        QStringList gaps = audit(QStringLiteral("/"), nav()->currentPage());
        for (const QString &name : appRouteNames()) {
            if (name == routes::root)
                continue;
            // One invalid QVariant by default, so a route that takes no argument is still opened
            // once.
            QList<QVariant> arguments {QVariant()};
            if (name == routes::taskDetail)
                arguments = {QVariant(taskId)};
            else if (name == routes::moduleDetail)
                arguments = {QVariant(recordId)};
            else if (name == routes::module) {
                // The default entry has to go, or the module route would also be opened without a
                // module.
                arguments.clear();
                for (WorkModule m : enumValues<WorkModule>())
                    arguments << QVariant::fromValue(m);
            }
            for (const QVariant &argument : arguments) {
                QWidget *screen = open(name, argument);
                // Only a WorkModule argument is added to the label, which tells the several passes
                // over the module route apart.
                const QString where = argument.metaType() == QMetaType::fromType<WorkModule>()
                    ? name + QLatin1Char(' ') + enumName(argument.value<WorkModule>())
                    : name;
                if (!screen) {
                    gaps << where + QStringLiteral(": no screen");
                    continue;
                }
                gaps += audit(where, screen);
                close();
            }
        }
        return gaps;
    }
};

} // namespace screenwalk
