// The ground of the cabinet screen tests: a real SQLite file, memory preferences, the loopback
// server (for signing in and receiving uploads), a manual clock at Thu 2026-03-05 10:00, scripted
// dialogs and pickers, recorded push requests, the toast sink, and a navigator inside the theme
// and the root scope with the app's route table. The upload service is the real one: it sends
// only while a user is signed in.
#pragma once

#include "core/db/cabinet_dao.h"
#include "pages/widgets/attachments/attachment_thumb_loader.h"

#include "support/page_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

namespace cabtest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

using testsupport::HeldFilePicker;

struct CabinetFixture : testsupport::AppPageFixture
{
    CabinetFixture()
        : AppPageFixture(at(2026, 3, 5, 10, 0))
    {
        realUploads = true;
    }
    ~CabinetFixture() override
    {
        scope.reset();
        settle();
        AttachmentThumbLoader::instance().waitForDecodesForTesting();
        settle();
        AttachmentThumbLoader::instance().clear();
    }

    // Pushes a widget as a page of its own.
    template<typename W> W *show(W *page, const QString &route = QStringLiteral("/under-test"))
    {
        nav->push(page, {route, {}});
        settle();
        return page;
    }

    // A file in the test's folder for the pickers.
    QString imageFile(const QString &name, QSize size = QSize(64, 64))
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = QDir(testsupport::testDir()).filePath(name);
        img.save(path);
        return path;
    }
    QString textFile(const QString &name, const QByteArray &bytes = "hello")
    {
        const QString path = QDir(testsupport::testDir()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    qint64 addFile(const QString &name, const QString &tags = QStringLiteral("[]"), std::optional<qint64> taskId = {},
        std::optional<qint64> moduleItemId = {}, QDateTime created = {}, const QString &path = {}, bool image = false)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(name, path);
        row.tags = tags;
        row.taskId = taskId;
        row.moduleItemId = moduleItemId;
        row.isImage = image;
        if (created.isValid())
            row.createdAt = created;
        return testsupport::await(dao().insertAttachment(row));
    }
    qint64 addTask(const QString &name)
    {
        const TasksCompanion t = TasksCompanion::insert(name, TaskSource::other, at(2026, 3, 5, 9, 0),
            at(2026, 3, 9, 23, 59), TaskStatus::progress, TaskPriority::mid);
        return testsupport::await(dao().insertTask(t));
    }
    qint64 addRecord(WorkModule module, const QString &title)
    {
        return AppPageFixture::addRecord(module, title, at(2026, 3, 5, 9, 0));
    }
    QList<Attachment> allFiles() { return testsupport::await(dao().getAllAttachments()); }

    void shot(const QString &name, QWidget *w = nullptr)
    {
        settle(20);
        AttachmentThumbLoader::instance().waitForDecodesForTesting();
        settle(20);
        testsupport::saveScreenshot(w ? w : scope.get(), name);
    }
};

} // namespace cabtest
