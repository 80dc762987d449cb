/*
 * Checks the file dialogs of the plugins layer twice over: scripted pickers that answer from a
 * queue, and the real Qt dialogs. The Qt tests start a task, wait for its dialog to show among the
 * top-level widgets, select a path or reject it, and then compare the task's result. Paths for
 * dialogs that really read or write lie in the test folder. The folder of the last accepted pick
 * is state shared between the Qt dialogs, so the order of picks inside a test matters. Image
 * scaling and name filters are checked at the end.
 */
#include "platform/channels/channel_errors.h"
#include "platform/plugins/file_types.h"
#include "platform/plugins/qt/qt_file_dialogs.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"

#include "channels_test_support.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include "platform/paths/standard_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>

using namespace plugins;
using channelstest::awaitTask;

namespace {

// Gives back the path even when the file could not be opened, so a failed write shows up only in
// the test that uses it. The QFile goes out of scope on return, which closes it and puts the bytes
// on disk before the caller opens the path. A folder inside the name must already exist.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Finds the dialog by walking the application's top-level widgets, since the pickers do not hand
// theirs out. Hidden file dialogs are skipped, so one that was already answered is not taken for a
// new one. Null means none is showing.
QFileDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Starts the task, answers the Qt dialog it opens with path (or cancels), and returns the result;
// startedIn gets the folder the dialog opened at.
template<typename T> T answerQtDialog(QCoro::Task<T> task, const QString &path, QString *startedIn = nullptr)
{
    // Shared by this function, the running task and the wait conditions below, which poll its done
    // flag.
    auto out = std::make_shared<channelstest::Outcome<T>>();
    auto running = channelstest::runInto(std::move(task), out);
    Q_UNUSED(running);
    EXPECT_TRUE(testsupport::waitUntil([] { return openDialog() != nullptr; }, 15000));
    // Must be read before the dialog is answered and gone. The canonical path resolves symbolic
    // links, so callers have to compare it with a canonical path too.
    if (startedIn && openDialog())
        *startedIn = QDir(openDialog()->directory()).canonicalPath();
    // The dialog lists its folder in the background; on a busy machine a listing that lands after
    // the selection can clear it and the accept is refused, so select and accept again until it takes.
    for (int attempt = 0; attempt < 10 && !out->done; ++attempt) {
        // Looked up afresh in each round: the last accept may have closed the dialog, and then
        // there is nothing left to answer.
        QFileDialog *dialog = openDialog();
        if (!dialog)
            break;
        // An empty path stands for the user pressing cancel.
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it; the override still runs
        }
        // A refused accept costs two seconds before the next try, so ten tries take about twenty
        // seconds at worst.
        testsupport::waitUntil([out] { return out->done; }, 2000);
    }
    EXPECT_TRUE(testsupport::waitUntil([out] { return out->done; }, 15000));
    // Rethrown here so the caller sees the task's own exception, before the value is touched.
    if (out->error)
        std::rethrow_exception(out->error);
    return std::move(*out->value);
}

} // namespace

TEST(ScriptedFileDialogs, AnswerInOrderRecordTheRequestsAndCancelWhenOutOfAnswers)
{
    ScriptedFileSelector selector;
    selector.answers.enqueue({QStringLiteral("/tmp/backup.tvbak")});
    // An empty answer is a cancel. The directory request further down finds the queue used up and
    // is answered the same way, yet it is still recorded.
    selector.answers.enqueue({});
    const OpenPanelOptions options {{FileTypeGroup {QStringLiteral("备份"), {QStringLiteral("tvbak")}, {}}}, {}, {}};
    EXPECT_EQ(awaitTask(selector.openFile(options)), QStringLiteral("/tmp/backup.tvbak"));
    EXPECT_EQ(awaitTask(selector.openFile(options)), std::nullopt);
    EXPECT_EQ(awaitTask(selector.getDirectoryPath({})), std::nullopt);
    EXPECT_EQ(selector.openRequests, (QList<OpenPanelOptions> {options, options}));
    EXPECT_EQ(selector.directoryRequests.size(), 1);

    ScriptedFilePicker picker;
    // Two paths are queued but the request does not allow several files, so only the first comes
    // back.
    picker.answers.enqueue({QStringLiteral("/a.png"), QStringLiteral("/b.png")});
    EXPECT_EQ(awaitTask(picker.pickFiles({QString(), PickFileType::Image, {}, false, {}})),
        QStringList {QStringLiteral("/a.png")});
    EXPECT_EQ(picker.pickRequests.first().type, PickFileType::Image);
}

TEST(ScriptedFileDialogs, TheSaveDialogWritesTheBytesToTheChosenFile)
{
    ScriptedFilePicker picker;
    const QString target = testsupport::testDir() + QStringLiteral("/周报.docx");
    picker.answers.enqueue({target});
    SaveFileOptions options;
    options.fileName = QStringLiteral("周报.docx");
    // The length is given because the bytes are binary: two letters, two control bytes, a space
    // and four letters make 9.
    options.bytes = QByteArray("PK\x03\x04 word", 9);
    EXPECT_EQ(awaitTask(picker.saveFile(options)), target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), options.bytes);
    // The only answer was used by the first save, so this one is a cancel; it still counts as a
    // request, which makes two.
    EXPECT_EQ(awaitTask(picker.saveFile(options)), std::nullopt);
    EXPECT_EQ(picker.saveRequests.size(), 2);
}

TEST(QtFileDialogs, TheOpenPanelAnswersWithTheChosenFileOrNothing)
{
    const QString path = writeFile(QStringLiteral("backup.tvbak"), "zip");
    QtFileSelector selector;
    OpenPanelOptions options;
    options.initialDirectory = testsupport::testDir();
    options.acceptedTypes = {FileTypeGroup {QStringLiteral("备份文件"), {QStringLiteral("tvbak")}, {}}};
    EXPECT_EQ(answerQtDialog(selector.openFile(options), path), path);
    EXPECT_EQ(answerQtDialog(selector.openFile(options), QString()), std::nullopt);
}

TEST(QtFileDialogs, AnOpenDialogStartsInTheDocumentsFolderThenWhereTheLastPickWas)
{
    QDir(testsupport::testDir()).mkpath(QStringLiteral("picked"));
    const QString picked = writeFile(QStringLiteral("picked/a.pdf"), "pdf");
    const QString documents = QDir(paths::documentsDirectory()).canonicalPath();
    // If both were the same folder, the check on the starting folder below would pass for a dialog
    // that opened in the working directory.
    ASSERT_NE(documents, QDir::current().canonicalPath()) << "the fixture must tell the two apart";
    QtFilePicker picker;
    QString started;
    // A cancelled pick of files gives an empty list, where the selector's openFile gives nullopt.
    EXPECT_EQ(answerQtDialog(picker.pickFiles({}), QString(), &started), QStringList());
    EXPECT_EQ(started, documents) << "never the working directory";
    PickFilesOptions there;
    there.initialDirectory = testsupport::testDir() + QStringLiteral("/picked");
    // The accepted pick is what moves the remembered folder to "picked"; the cancelled one before
    // it chose nothing.
    EXPECT_EQ(answerQtDialog(picker.pickFiles(there), picked, &started), QStringList {picked});
    EXPECT_EQ(answerQtDialog(picker.pickFiles({}), QString(), &started), QStringList());
    EXPECT_EQ(started, QDir(testsupport::testDir() + QStringLiteral("/picked")).canonicalPath());

    // A different class from the picker above, so the folder has to be remembered outside either
    // object.
    QtFileSelector selector;
    EXPECT_EQ(answerQtDialog(selector.openFile({}), QString(), &started), std::nullopt);
    EXPECT_EQ(started, QDir(testsupport::testDir() + QStringLiteral("/picked")).canonicalPath())
        << "every open dialog shares the last folder";
    OpenPanelOptions asked;
    asked.initialDirectory = testsupport::testDir();
    EXPECT_EQ(answerQtDialog(selector.openFile(asked), QString(), &started), std::nullopt);
    EXPECT_EQ(started, QDir(testsupport::testDir()).canonicalPath()) << "a folder the caller names wins";
}

TEST(QtFileDialogs, TheSaveDialogWritesTheBytes)
{
    QtFilePicker picker;
    SaveFileOptions options;
    options.initialDirectory = testsupport::testDir();
    options.fileName = QStringLiteral("event.png");
    options.mimeType = QStringLiteral("image/png");
    // The escape ends at 89 because P is no hex digit, which leaves exactly 4 bytes.
    options.bytes = QByteArray("\x89PNG", 4);
    const QString target = testsupport::testDir() + QStringLiteral("/event.png");
    EXPECT_EQ(answerQtDialog(picker.saveFile(options), target), target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), options.bytes);
}

TEST(QtImagePicker, TheCameraIsUnavailableOnADesktop)
{
    QtImagePicker picker;
    try {
        (void)awaitTask(picker.pickImage({ImageSource::Camera, 1600, std::nullopt, 80}));
        FAIL() << "expected PlatformException";
    } catch (const channels::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("camera_unavailable"));
    }
}

TEST(ImagePicker, ALargePictureIsScaledDownToTheWidthLimitAsJpeg)
{
    // Twice as wide as the 1600 limit used below, so both sides are halved: 3200 x 1000 becomes
    // 1600 x 500. The half-transparent fill makes the source a picture with alpha, which JPEG
    // cannot hold.
    QImage big(3200, 1000, QImage::Format_ARGB32);
    big.fill(QColor(10, 20, 30, 128));
    const QString path = testsupport::testDir() + QStringLiteral("/scan.png");
    ASSERT_TRUE(big.save(path));

    ScriptedImagePicker picker;
    picker.answers.enqueue({path});
    const auto picked = awaitTask(picker.pickImage({ImageSource::Gallery, 1600, std::nullopt, 80}));
    ASSERT_TRUE(picked.has_value());
    // The scaled picture must be a new file; the user's own file is not the place to write it.
    EXPECT_NE(*picked, path);
    QImageReader reader(*picked);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1600, 500));

    // Without limits the picture is handed over as it is.
    EXPECT_EQ(prepareImage(path, {}), path);
    // Not a picture at all.
    const QString text = writeFile(QStringLiteral("note.png"), "not an image");
    // The name says PNG but the content is text. A width limit forces the picture to be decoded,
    // and that is where it fails.
    EXPECT_THROW(
        prepareImage(text, {ImageSource::Gallery, 100, std::nullopt, std::nullopt}), channels::PlatformException);
}

TEST(FileTypes, NameFiltersMatchBothCasesAndSkipEmptyGroups)
{
    // Three rules in one call: a leading dot is dropped and each extension is listed in lower and
    // upper case, a group without extensions disappears, and a group without a label gets a
    // general one.
    const QStringList filters
        = nameFiltersFor({FileTypeGroup {QStringLiteral("Word 文档"), {QStringLiteral(".docx")}, {}},
            FileTypeGroup {QStringLiteral("空"), {}, {}}, FileTypeGroup {QString(), {QStringLiteral("PNG")}, {}}});
    EXPECT_EQ(
        filters, (QStringList {QStringLiteral("Word 文档 (*.docx *.DOCX)"), QStringLiteral("文件 (*.png *.PNG)")}));
}
