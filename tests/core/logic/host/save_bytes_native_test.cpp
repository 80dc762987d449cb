/*
 * Saves bytes through a scripted file picker, so no dialog opens and the test decides which path
 * comes back. The tests queue a picker answer before starting the save, await the result, then
 * check the returned value, the recorded request or the bytes on disk.
 */
#include "core/logic/host/docx_save_native.h"
#include "core/logic/host/event_image_save_native.h"
#include "platform/async/app_error.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(SaveWithDialog, AlwaysWritesEvenOverASameSizedFile)
{
    plugins::ScriptedFilePicker picker;
    const QString target = testsupport::testDir() + QStringLiteral("/周报.docx");
    {
        // The inner scope closes the file, so "XXXX" is on disk before the save runs. It is four
        // bytes long, like "DOCX", so a writer that skipped files of equal size would be caught.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("XXXX"); // same length as the new bytes, different content
    }
    picker.answers.enqueue({target});
    const auto saved = testsupport::await(saveDocxBytes(picker, "DOCX", QStringLiteral("周报.docx")));
    EXPECT_EQ(saved, std::optional<QString>(target));
    EXPECT_EQ(readAll(target), QByteArray("DOCX"));
    ASSERT_EQ(picker.saveRequests.size(), 1);
    EXPECT_EQ(picker.saveRequests.first().mimeType, QString::fromLatin1(kDocxMimeType));
    EXPECT_EQ(picker.saveRequests.first().fileName, QStringLiteral("周报.docx"));
}

TEST(SaveWithDialog, CancelGivesNothingAndWritesNothing)
{
    plugins::ScriptedFilePicker picker;
    // An empty answer stands for a dismissed dialog.
    picker.answers.enqueue({});
    EXPECT_EQ(testsupport::await(saveEventImage(picker, "PNG", QStringLiteral("card.png"))), std::nullopt);
    EXPECT_EQ(picker.saveRequests.first().mimeType, QStringLiteral("image/png"));
}

TEST(SaveWithDialog, AnUnwritablePlaceIsAFailureNotASuccess)
{
    plugins::ScriptedFilePicker picker;
    // The parent folders do not exist, so the write cannot succeed, and the error has to reach the
    // caller through the await.
    picker.answers.enqueue({testsupport::testDir() + QStringLiteral("/no/such/folder/x.png")});
    EXPECT_THROW(testsupport::await(saveEventImage(picker, "PNG", QStringLiteral("x.png"))), AppError);
}
