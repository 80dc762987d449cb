// The task edit sheet over a real database in the test's folder: a navigator with the scripted
// dialogs (the sheet itself and the repetition chooser open for real), the scripted pickers of the
// host, the external-input channel on a messenger of the test, the toast sink, and the clock held at
// Wednesday 2026-10-07 10:00.
#pragma once

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/attachments/external_file_filter.h"
#include "core/logic/host/host_messenger.h"
#include "core/logic/tasks/task_fields.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/completer.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/test_doubles.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/test_page.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace taskedittest {

// Builds the surroundings of the task edit sheet and gives tests the means to operate it and read
// back what was stored. open() starts everything on first use and shows the sheet; the input
// helpers then act on its widgets or on the host channel, and the readers query the database
// directly. start() hands pointers to the fixture's members to the provider scope, so the switches
// it reads must be set earlier and the scope must go before those members.
inline QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

using testsupport::HeldFilePicker;

struct TaskEditFixture : ::testing::Test
{
    async::ManualClock clock {at(2026, 10, 7, 10, 0)};
    // Declared after the clock it points to, so it is built later and destroyed earlier. The
    // messenger pair below keeps the same order.
    async::ScopedClock scopedClock {&clock};
    channels::BinaryMessenger messenger;
    ScopedHostMessenger scopedMessenger {&messenger};
    plugins::PluginRegistry registry;
    // Shared with the registry, so a test can still queue answers after start() has registered the
    // picker.
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<plugins::ScriptedImagePicker> images = std::make_shared<plugins::ScriptedImagePicker>();
    plugins::MemoryPreferencesStore prefs;
    // Exists from construction, so tasks can be inserted before the sheet is opened.
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    // Empty until start() has run; open() takes that as the sign to call it.
    std::unique_ptr<state::ProviderScope> root;
    ui::Navigator *nav = nullptr;
    // Set by showTestPage() and used as the context from which the sheet is shown.
    QWidget *page = nullptr;
    // Read once in start(); changing it later has no effect on the registered picker.
    bool heldPicker = false;
    bool dark = false;
    std::shared_ptr<HeldFilePicker> held = std::make_shared<HeldFilePicker>();

    // The scope holds bare pointers to the database, preferences, messenger and registry, so it is
    // dropped first and the remaining events run while those members still exist.
    ~TaskEditFixture() override
    {
        root.reset();
        settle();
    }

    // Runs a fixed number of event loop passes and returns even if work is still under way. Use
    // waitUntil for anything that takes real time.
    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    // Call it directly when a test needs another window size or no sheet; otherwise open() does it
    // with the default size.
    void start(QSize size = QSize(1280, 800))
    {
        // Both pickers register under the same interface, so only one can be in use: the held one
        // lets a test delay its answer, the other replies from its queue.
        if (heldPicker)
            registry.add<plugins::FilePicker>(held);
        else
            registry.add<plugins::FilePicker>(files);
        registry.add<plugins::ImagePicker>(images);
        // The overrides carry addresses, not copies, so the members behind them have to outlive
        // the scope.
        root = std::make_unique<state::ProviderScope>(std::vector<state::Override> {
            dbProvider.overrideWithValue(db.get()),
            prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)),
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}),
        });
        auto *theme = new ThemeScope;
        if (dark)
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
        // Makes the sheet a real widget under the navigator; a dialog not opened for real gets its
        // scripted answer instead.
        dialogs->openForReal(TaskEditSheet::sheetName, nav);
        testsupport::showTestPage(nav, root.get(), size, page);
        settle();
    }

    // Opens the sheet and waits until its stored rules (and an edit's values) have arrived.
    TaskEditSheet *open(std::optional<Task> existing = std::nullopt, std::optional<QString> category = std::nullopt,
        bool minimal = true)
    {
        if (!root)
            start();
        // Spawned so that the test goes on while the sheet is open.
        async::spawn(
            TaskEditSheet::show(page, std::move(existing), std::move(category), minimal), QStringLiteral("[test]"));
        // EXPECT, because ASSERT needs a function returning void. After a timeout the test
        // continues and the returned pointer may be null.
        EXPECT_TRUE(testsupport::waitUntil([this] { return sheet() && sheet()->initialised(); }));
        settle();
        return sheet();
    }

    // Looked up afresh on each call, so it turns null once the sheet has left the navigator;
    // sheetOpen() relies on that.
    TaskEditSheet *sheet() const { return nav ? nav->findChild<TaskEditSheet *>() : nullptr; }
    bool sheetOpen() const { return sheet() != nullptr; }

    template<typename W = QWidget> W *find(const QString &key) const
    {
        // Searches inside the sheet only. Dialog widgets under the navigator are not found this
        // way, and a closed sheet gives null.
        return sheet() ? sheet()->findChild<W *>(key) : nullptr;
    }
    QWidget *w(const char *key) const { return find(QString::fromUtf8(key)); }

    void click(const QString &key)
    {
        // The sheet is searched first, then the whole navigator, so the same helper reaches dialog
        // buttons and works without an open sheet.
        QWidget *target = sheet() ? sheet()->findChild<QWidget *>(key) : nullptr;
        if (!target)
            target = nav->findChild<QWidget *>(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const char *key) { click(QString::fromUtf8(key)); }

    QWidget *editorOf(const QString &key) const
    {
        // Keys have to go to the inner editor, not to the field around it. Null if the sheet is
        // closed or its layout lacks the field.
        auto *field = find<taskedit::FormField>(key);
        return field ? field->editor() : nullptr;
    }
    void type(const QString &key, const QString &text)
    {
        QWidget *editor = editorOf(key);
        ASSERT_NE(editor, nullptr) << key.toStdString();
        editor->setFocus();
        // Key by key with the text carried in the event, so Chinese is typed as a user types it.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        settle();
    }
    void type(const char *key, const char *text) { type(QString::fromUtf8(key), QString::fromUtf8(text)); }
    // Unlike click() and type(), this does not let events run afterwards; the caller waits for the
    // effect.
    void enter(const char *key)
    {
        QWidget *editor = editorOf(QString::fromUtf8(key));
        ASSERT_NE(editor, nullptr) << key;
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Unfolds the quick layout and waits for the fold to end.
    void unfold()
    {
        // The button is a toggle, so clicking it on an open area would fold it again.
        if (!sheet()->moreOpen())
            click("p92-more-toggle");
        // The area counts as unfolded once its height limit is back at Qt's maximum, meaning no
        // limit.
        ASSERT_TRUE(testsupport::waitUntil(
            [this] { return w("p92-more-area") && w("p92-more-area")->maximumHeight() == QWIDGETSIZE_MAX; }));
        settle();
    }

    QList<Task> tasks() { return testsupport::await(db->taskDao().getAllTasks()); }
    QList<Attachment> attachments() { return testsupport::await(db->taskDao().getAllAttachments()); }
    std::optional<QString> setting(const char *key)
    {
        return testsupport::await(db->taskDao().getSetting(QString::fromLatin1(key)));
    }
    // Waits for the sheet to close and the save's toast.
    bool waitClosed()
    {
        return testsupport::waitUntil([this] { return !sheetOpen(); });
    }

    // Counts over the whole request history, which is not reset here: asking the same question
    // twice gives 2.
    int asked(const QString &name) const
    {
        int n = 0;
        for (const auto &r : dialogs->requests())
            n += r.name == name ? 1 : 0;
        return n;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return testsupport::writeOutsideFile(name, bytes);
    }
    // A file of the given length whose bytes are never written, so a large one costs nothing.
    QString writeSized(const QString &name, qint64 size)
    {
        const QString path = writeFile(name, {});
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.resize(size);
        return path;
    }
    // The host's drop of these files onto the window.
    void drop(const QStringList &paths)
    {
        // Speaks as the host side of the channel, so the drop arrives as a platform message and
        // not as a Qt drop event on a widget.
        testsupport::await(
            channels::MethodChannel(QStringLiteral("veldo/external_input"), &messenger, channels::Side::Host)
                .invokeMethod(QStringLiteral("onDrop"), QVariantMap {{QStringLiteral("paths"), paths}}));
        settle();
    }
    void hover(bool on)
    {
        testsupport::await(
            channels::MethodChannel(QStringLiteral("veldo/external_input"), &messenger, channels::Side::Host)
                .invokeMethod(QStringLiteral("onDropHover"), QVariantMap {{QStringLiteral("enter"), on}}));
        settle();
    }

    // A stored task made the way the sheet would not: through the data access directly.
    qint64 insertTask(const QString &name, const QString &category = QStringLiteral("任务"))
    {
        // Runs from the held time, 7 October 10:00, to the last second of 9 October.
        TasksCompanion row = TasksCompanion::insert(
            name, TaskSource::other, clock.now(), at(2026, 10, 9, 23, 59, 59), TaskStatus::progress, TaskPriority::mid);
        row.category = category;
        // The day before the held clock, so the creation time differs from the start time.
        row.createdAt = at(2026, 10, 6, 9, 5);
        return testsupport::await(db->taskDao().insertTask(row));
    }
    // Dereferences the result unchecked, so the id must belong to a stored task, such as one
    // returned by insertTask().
    Task taskById(qint64 id) { return *testsupport::await(db->taskDao().getById(id)); }
};

} // namespace taskedittest
