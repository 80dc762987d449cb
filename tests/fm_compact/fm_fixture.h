// The ground of the phone file manager tests: a real SQLite file, memory preferences, a manual clock
// at Fri 2026-04-10 10:00, scripted dialogs, the toast sink, and a navigator inside the theme and the
// root scope whose first page is the view in a scrolling page, as the Records tab holds it.
#pragma once

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/db/task_dao.h"
#include "core/logic/owned_folders.h"
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_page_background.h"
#include "design_system/theme_scope.h"
#include "pages/fm_compact/file_manager_records_view.h"
#include "providers/cabinet_providers.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/network_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/clock.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/gestures.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace fmtest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

struct FmFixture : ::testing::Test
{
    async::ManualClock clock {at(2026, 4, 10, 10, 0)};
    async::ScopedClock scopedClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    plugins::PluginRegistry registry;
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    QScrollArea *page = nullptr;
    FileManagerRecordsView *view = nullptr;

    ~FmFixture() override
    {
        scope.reset();
        settle();
    }

    void start(QSize size = QSize(390, 844), bool withView = true)
    {
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        overrides.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        overrides.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {nullptr, &registry, nullptr}));
        overrides.push_back(attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>()));
        scope = std::make_unique<state::ProviderScope>(std::move(overrides));
        theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::light);
        scope->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
        page = new QScrollArea;
        page->setObjectName(QStringLiteral("records-page-scroll"));
        page->setFrameShape(QFrame::NoFrame);
        page->setWidgetResizable(true);
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page->viewport()->setAutoFillBackground(false);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(14, 12, 14, 24);
        if (withView) {
            view = new FileManagerRecordsView(holder);
            column->addWidget(view);
        }
        column->addStretch(1);
        page->setWidget(holder);
        holder->setAutoFillBackground(false);
        // The Records tab paints the page background behind its scrolling page.
        nav->push(new AppPageBackground(page, false), {QStringLiteral("/records"), {}});
        scope->resize(size);
        scope->show();
        settle();
        flush();
        // The first query opens the database file: wait until the folders (the root at least) are in.
        if (withView)
            testsupport::waitUntil([&] { return !container().read(foldersProvider).valueOr({}).isEmpty(); });
        flush();
    }

    state::ProviderContainer &container() { return scope->container(); }
    // A new scripted service: the names opened for real so far take scripted answers again.
    void freshDialogs()
    {
        dialogs = std::make_shared<ui::ScriptedDialogService>();
        nav->setDialogService(dialogs);
    }
    CabinetDao &cabinet() { return db->cabinetDao(); }
    TaskDao &dao() { return db->taskDao(); }

    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }
    // Lets the watched queries answer and the view rebuild.
    void flush()
    {
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(5);
            settle();
        }
    }

    template<typename W = QWidget> W *find(const QString &key) const
    {
        const auto all = scope->findChildren<W *>(key);
        for (W *w : all)
            if (w->isVisible())
                return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    bool shown(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isVisible();
    }
    void click(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        if (auto *scroll = qobject_cast<QScrollArea *>(page))
            scroll->ensureWidgetVisible(w);
        settle();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        flush();
    }
    void longPress(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        testsupport::longPress(w, w->rect().center(), &clock);
        flush();
    }
    bool waitToast(const QString &text) const
    {
        return testsupport::waitUntil([&] { return toasts.messages().contains(text); }, 3000);
    }

    QString addFolder(const QString &name, std::optional<QString> parent = QStringLiteral("cabinet-root"))
    {
        // Siblings made in one millisecond would follow their random ids.
        clock.advance(5);
        return testsupport::await(cabinet().createFolder(name, parent));
    }

    // A cabinet file whose stored copy really lies in the attachment folder.
    qint64 addFile(const QString &name, std::optional<QString> folderId = std::nullopt, QDateTime created = {})
    {
        const QString path = ownedfs::createUniqueFile(
            ownedfs::attachmentsDir(), QStringLiteral("t"), QString::number(++_seq), QStringLiteral(".bin"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("data");
        f.close();
        AttachmentsCompanion row = AttachmentsCompanion::insert(name, path);
        row.tags = QStringLiteral("[]");
        row.isImage = false;
        if (folderId)
            row.folderId = std::optional<QString>(folderId);
        row.createdAt = created.isValid() ? created : clock.now().addSecs(-3600 * _seq);
        return testsupport::await(dao().insertAttachment(row));
    }
    std::optional<Attachment> file(qint64 id) { return testsupport::await(dao().getAttachment(id)); }

    void shot(const QString &name, QWidget *w = nullptr)
    {
        flush();
        QTest::qWait(200);
        settle();
        testsupport::saveScreenshot(w ? w : scope.get(), name);
    }
    void setDark(bool dark)
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        settle(20);
        QTest::qWait(300);
    }

private:
    int _seq = 0;
};

} // namespace fmtest
