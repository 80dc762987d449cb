// The desktop file manager as the real window reaches it: the root entered as a guest at 1440 × 900,
// the side navigation's cabinet section shown, a fixed clock (Saturday 8 March 2025, 10:00), the
// dialogs answered by script and the toasts recorded.
#pragma once

#include "shell/shell_fixture.h"

#include "core/db/cabinet_dao.h"
#include "providers/theme_controllers.h"
#include "design_system/theme_scope.h"
#include "core/files/owned_folders.h"
#include "pages/file_manager/fm_cards.h"
#include "pages/file_manager/fm_detail.h"
#include "pages/file_manager/fm_dialogs.h"
#include "pages/file_manager/fm_file_actions.h"
#include "pages/file_manager/fm_folder_actions.h"
#include "pages/file_manager/fm_list_pane.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/file_manager/fm_table.h"
#include "pages/file_manager/fm_tree.h"
#include "pages/file_manager/fm_view.h"
#include "pages/file_manager/fm_widgets.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/cabinet_providers.h"

#include "platform/async/clock.h"

#include "support/test_files.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>

namespace fmtest {

using Kind = ui::ScriptedDialogService::Kind;

// Tests usually write their folders, files and overrides first and then call openCabinet(). Once
// the window is open, changes are checked in the database with row() and on screen through the
// widget keys.
struct FmScreen : shelltest::ShellFixture
{
    async::ManualClock clock {QDateTime(QDate(2025, 3, 8), QTime(10, 0), Qt::LocalTime)};
    // Declared after clock, so it is destroyed first and the clock outlives the time it is
    // installed.
    async::ScopedClock useClock {&clock};

    void openCabinet()
    {
        startGuest();
        container().read(desktopSectionProvider.notifier()).set(DesktopSection::cabinet);
        // The section's body changes over a short motion timed by the clock.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // The clock moves only when pushed, so without this the section's motion would not get
            // to its end and the wait would run out.
            clock.advance(50);
            return has(QStringLiteral("FileManagerDesktopView"));
        }));
        // The folders are read on the store's thread: the tree has its rows once they are in.
        ASSERT_TRUE(testsupport::waitUntil([&] { return has(QStringLiteral("fm-tree-node-cabinet-root")); }));
        settle();
    }

    CabinetDao &cab() { return db->cabinetDao(); }
    QString folder(const QString &name, const QString &parent = QStringLiteral("cabinet-root"))
    {
        return testsupport::await(cab().createFolder(name, parent));
    }
    // Tests fill this by position, as in {name, folder, tags, due, star, red}, so the order of the
    // fields is part of its use: a flag put in the middle would silently shift the flags of
    // existing callers. New fields belong at the end.
    struct FileSpec
    {
        QString name;
        // Null is written as such; the list shows such a file in the root.
        std::optional<QString> folderId {};
        QStringList tags {};
        std::optional<QDateTime> due {};
        bool star = false;
        bool red = false;
        bool done = false;
        QString path {};
        QDateTime created = QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::LocalTime);
        std::optional<QDateTime> lastOpen {};
        int opens = 0;
    };
    // Inserts the row directly and returns its id, without the collect flow. The creation time
    // also goes into updatedAt.
    qint64 file(const FileSpec &s)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(s.name, s.path);
        row.folderId = s.folderId;
        row.createdAt = s.created;
        row.updatedAt = s.created;
        row.starFlag = s.star;
        row.redFlag = s.red;
        row.doneFlag = s.done;
        row.dueDate = s.due;
        row.lastOpenAt = s.lastOpen;
        row.opens = s.opens;
        row.tags = testsupport::attachmentTagsJson(s.tags);
        return testsupport::await(db->taskDao().insertAttachment(row));
    }
    static QString ownedFile(const QString &ext)
    {
        // The counter is shared by the tests of one process and is not reset, so each call gets a
        // file name of its own.
        static int seq = 0;
        return testsupport::writeAttachmentFile(
            QStringLiteral("a"), QString::number(++seq), QLatin1Char('.') + ext, "content of a cabinet file");
    }
    static QString outsideFile(const QString &name) { return testsupport::writeOutsideFile(name, "not ours"); }
    // Reads the database afresh on each call, and gives nullopt once the row is gone.
    std::optional<Attachment> row(qint64 id) { return testsupport::await(db->taskDao().getAttachment(id)); }
    std::optional<Folder> folderRow(const QString &id) { return testsupport::await(cab().getFolder(id)); }
    QList<Folder> allFolders() { return testsupport::await(cab().getFolders()); }
    int deletionRecords(const QString &kind)
    {
        return testsupport::await(db->run([kind](sql::Connection &c) {
            return int(c.select(QStringLiteral("SELECT id FROM deleted_records WHERE kind = ?"), {kind}).size());
        }));
    }

    // A time-out is not reported here: the result is null if the widget did not appear, and a
    // widget that stayed hidden is still returned. Callers check for null.
    template<typename T = QWidget> T *waitFor(const QString &key)
    {
        testsupport::waitUntil([&] { return find<T>(key) != nullptr && find<T>(key)->isVisible(); });
        return find<T>(key);
    }
    void rightClick(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        const QPoint local = w->rect().center();
        // Sent straight to the widget as a context menu event at its centre, in place of a
        // simulated press of the right button.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, local, w->mapToGlobal(local));
        QApplication::sendEvent(w, &ev);
        settle();
    }
    // Waits until every scripted answer was taken and the work after it has run.
    void drain()
    {
        // The first wait covers answers still queued. An answer that was taken can start further
        // work in the event loop, so ten rounds of 10 ms let that run before the test goes on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(10);
            settle();
        }
    }
    QString selectedFolder() { return container().read(fmSelectedFolderProvider); }
    std::optional<qint64> selectedFile() { return container().read(fmSelectedFileProvider); }
    fm::FolderTreeItem *treeRow(const QString &id) { return find<fm::FolderTreeItem>(QStringLiteral("fm-tree-node-") + id); }
    void clickAt(const QString &key, QPoint at)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        settle();
    }
    void snapFm(const QString &name)
    {
        // Real waiting time for motions and repaints to finish; the test clock stands still
        // meanwhile.
        QTest::qWait(250);
        settle();
        testsupport::saveScreenshot(scope.get(), name);
    }
    void dark()
    {
        container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::dark);
        settle();
    }
};

} // namespace fmtest
