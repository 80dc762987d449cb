// The ground of the phone file manager tests: a real SQLite file, memory preferences, a manual clock
// at Fri 2026-04-10 10:00, scripted dialogs, the toast sink, and a navigator inside the theme and the
// root scope whose first page is the view in a scrolling page, as the Records tab holds it.
#pragma once

#include "core/db/cabinet_dao.h"
#include "core/files/owned_folders.h"
#include "design_system/components/app_page_background.h"
#include "pages/fm_compact/file_manager_records_view.h"
#include "providers/cabinet_providers.h"
#include "providers/network_providers.h"

#include "support/gestures.h"
#include "support/page_fixture.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fmtest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

struct FmFixture : testsupport::PageFixture
{
    FmFixture()
        : PageFixture(at(2026, 4, 10, 10, 0))
    {
        themeMotionMs = 300;
    }

    QScrollArea *page = nullptr;
    FileManagerRecordsView *view = nullptr;

    void start(QSize size = QSize(390, 844), bool withView = true)
    {
        openScope({engineContextProvider.overrideWithValue(ui::EngineContext {nullptr, &registry, nullptr}),
            attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>())});
        mountNavigator();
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
        showWindow(size);
        flush();
        // The first query opens the database file: wait until the folders (the root at least) are in.
        if (withView)
            testsupport::waitUntil([&] { return !container().read(foldersProvider).valueOr({}).isEmpty(); });
        flush();
    }

    // A new scripted service: the names opened for real so far take scripted answers again.
    void freshDialogs()
    {
        dialogs = std::make_shared<ui::ScriptedDialogService>();
        nav->setDialogService(dialogs);
    }
    CabinetDao &cabinet() { return db->cabinetDao(); }

    // Lets the watched queries answer and the view rebuild.
    void flush()
    {
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(5);
            settle();
        }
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
        const QString path = testsupport::writeAttachmentFile(
            QStringLiteral("t"), QString::number(++_seq), QStringLiteral(".bin"), "data");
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

private:
    int _seq = 0;
};

} // namespace fmtest
