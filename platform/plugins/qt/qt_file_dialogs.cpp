/*
 * Shows Qt file dialogs as coroutines and turns what the user chose into paths. The pickers and
 * selectors differ only in the setup callback they give runDialog, which creates the dialog,
 * applies the callback, waits for the finished signal and returns the selection. The file and
 * folder opening calls share one remembered folder, read by openStartFolder before the dialog and
 * updated by remembered after it; the save calls neither read nor change it. A picked image also
 * passes through prepareImage, which may write a JPEG copy.
 */
#include "platform/plugins/qt/qt_file_dialogs.h"

#include "platform/channels/channel_errors.h"
#include "platform/paths/standard_paths.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryFile>

#include <qcoro/qcorosignal.h>

#include <functional>

namespace plugins {

namespace {

const QStringList kImageExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("heic")};

// Opens a file dialog window-modal on the active window, and completes with what the user chose
// (nothing on cancel). Qt's own dialog, so that it looks and behaves alike everywhere.
QCoro::Task<QStringList> runDialog(QString title, QString directory, std::function<void(QFileDialog *)> setup)
{
    // The parent window owns the dialog and may delete it while it is open. The QPointer then
    // turns null, which is tested after the wait.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title, directory);
    dialog->setObjectName(QStringLiteral("platform-file-dialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // Runs after the native dialog is switched off and before the dialog is shown, so that mode,
    // filters and preselected name apply to the widget the user sees.
    setup(dialog.data());
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return QStringList();
    // The selection must be read before the dialog is released. A rejected dialog can still have
    // files selected, hence the test of the result.
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return chosen;
}

// Wraps the extensions in a single group, so that they become filter strings through the same
// nameFiltersFor as the selector's accepted types.
QStringList extensionFilters(const QString &label, const QStringList &extensions)
{
    return nameFiltersFor({FileTypeGroup {label, extensions, {}}});
}

// Where the next open dialog starts when its caller names no folder: the folder of the last pick
// while it still exists, else the documents folder (as the save dialog does), never the working
// directory the program was started in.
QString &lastOpenFolder()
{
    // One value for the whole process, shared by QtFilePicker and QtFileSelector and forgotten at
    // exit. It is returned by reference because remembered assigns through it.
    static QString folder;
    return folder;
}

// A folder the caller names is passed on unchecked. Only the remembered one is tested, as it may
// have been deleted or unmounted since the last pick.
QString openStartFolder(const QString &asked)
{
    if (!asked.isEmpty())
        return asked;
    const QString last = lastOpenFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return paths::documentsDirectory();
}

// Stores the folder of the first path and hands the list back unchanged, so it can wrap a return
// value. Picking /home/u/pics/x.png stores /home/u/pics; with folders set, picking /home/u/pics
// stores that folder itself and not its parent /home/u. A cancelled dialog leaves the old value.
QStringList remembered(const QStringList &chosen, bool folders = false)
{
    if (!chosen.isEmpty() && !chosen.first().isEmpty()) {
        const QFileInfo info(chosen.first());
        lastOpenFolder() = folders ? info.absoluteFilePath() : info.absolutePath();
    }
    return chosen;
}

// An empty list and an empty first path both count as a cancel.
std::optional<QString> first(const QStringList &paths)
{
    if (paths.isEmpty() || paths.first().isEmpty())
        return std::nullopt;
    return paths.first();
}

} // namespace

QCoro::Task<QStringList> QtFilePicker::pickFiles(PickFilesOptions options)
{
    auto dialog = runDialog(options.dialogTitle, openStartFolder(options.initialDirectory), [options](QFileDialog *d) {
        // A custom type without extensions sets no filter, just like the types not named here, so
        // the dialog then shows all files.
        d->setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (options.type == PickFileType::Image)
            d->setNameFilters(extensionFilters(QStringLiteral("图片"), kImageExtensions));
        else if (options.type == PickFileType::Custom && !options.allowedExtensions.isEmpty())
            d->setNameFilters(extensionFilters(QStringLiteral("文件"), options.allowedExtensions));
    });
    const QStringList chosen = co_await std::move(dialog);
    co_return remembered(chosen);
}

QCoro::Task<std::optional<QString>> QtFilePicker::saveFile(SaveFileOptions options)
{
    QStringList extensions = options.allowedExtensions;
    // Extensions given by the caller win; the MIME type is consulted only without them. An unknown
    // type leaves the list empty, and then neither a filter nor a default suffix is set.
    if (extensions.isEmpty() && !options.mimeType.isEmpty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(options.mimeType);
        if (mime.isValid())
            extensions = mime.suffixes();
    }
    const QString directory
        = options.initialDirectory.isEmpty() ? paths::documentsDirectory() : options.initialDirectory;
    const QString fileName = options.fileName;
    auto dialog = runDialog(options.dialogTitle, directory, [fileName, extensions](QFileDialog *d) {
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        if (!extensions.isEmpty()) {
            d->setNameFilters(extensionFilters(QStringLiteral("文件"), extensions));
            // Added when the user types a name without an extension: with png first in the list,
            // "photo" becomes "photo.png". The order of the list therefore matters.
            d->setDefaultSuffix(extensions.first());
        }
        if (!fileName.isEmpty())
            d->selectFile(fileName);
    });
    const QStringList chosen = co_await std::move(dialog);
    const auto path = first(chosen);
    // Without bytes the call only asks for a place, and the caller does the writing.
    if (!path || options.bytes.isEmpty())
        co_return path;
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed or short
    // write leaves an existing file as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(options.bytes) != options.bytes.size() || !file.commit())
        throw channels::PlatformException(
            QStringLiteral("write_failed"), QStringLiteral("保存文件失败：%1").arg(file.errorString()));
    co_return path;
}

QCoro::Task<std::optional<QString>> QtFileSelector::openFile(OpenPanelOptions options)
{
    // The confirm text serves as the window title and as the label of the accept button; when it
    // is empty, Qt's own label stays.
    auto dialog = runDialog(options.confirmButtonText, openStartFolder(options.initialDirectory), [options](QFileDialog *d) {
        d->setFileMode(QFileDialog::ExistingFile);
        d->setNameFilters(nameFiltersFor(options.acceptedTypes));
        if (!options.confirmButtonText.isEmpty())
            d->setLabelText(QFileDialog::Accept, options.confirmButtonText);
    });
    const QStringList chosen = co_await std::move(dialog);
    co_return first(remembered(chosen));
}

QCoro::Task<QStringList> QtFileSelector::openFiles(OpenPanelOptions options)
{
    auto dialog = runDialog(options.confirmButtonText, openStartFolder(options.initialDirectory), [options](QFileDialog *d) {
        d->setFileMode(QFileDialog::ExistingFiles);
        d->setNameFilters(nameFiltersFor(options.acceptedTypes));
        if (!options.confirmButtonText.isEmpty())
            d->setLabelText(QFileDialog::Accept, options.confirmButtonText);
    });
    const QStringList chosen = co_await std::move(dialog);
    co_return remembered(chosen);
}

// Returns a location only; no file is created or written here.
QCoro::Task<std::optional<QString>> QtFileSelector::getSaveLocation(SavePanelOptions options)
{
    const QString directory
        = options.initialDirectory.isEmpty() ? paths::documentsDirectory() : options.initialDirectory;
    auto dialog = runDialog(options.confirmButtonText, directory, [options](QFileDialog *d) {
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setNameFilters(nameFiltersFor(options.acceptedTypes));
        if (!options.suggestedName.isEmpty())
            d->selectFile(options.suggestedName);
        if (!options.confirmButtonText.isEmpty())
            d->setLabelText(QFileDialog::Accept, options.confirmButtonText);
    });
    const QStringList chosen = co_await std::move(dialog);
    co_return first(chosen);
}

QCoro::Task<std::optional<QString>> QtFileSelector::getDirectoryPath(DirectoryPanelOptions options)
{
    auto dialog = runDialog(options.confirmButtonText, openStartFolder(options.initialDirectory), [options](QFileDialog *d) {
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
        if (!options.confirmButtonText.isEmpty())
            d->setLabelText(QFileDialog::Accept, options.confirmButtonText);
    });
    const QStringList picked = co_await std::move(dialog);
    // The pick is itself a folder, so it is remembered as it stands and the next dialog opens
    // inside it.
    const QStringList chosen = remembered(picked, true);
    co_return first(chosen);
}

QCoro::Task<std::optional<QString>> QtImagePicker::pickImage(PickImageOptions options)
{
    // Refused before a dialog opens; the exception reaches the caller when the task is awaited.
    if (options.source == ImageSource::Camera)
        throw channels::PlatformException(
            QStringLiteral("camera_unavailable"), QStringLiteral("当前设备没有可用的相机"));
    auto dialog = runDialog(QString(), QString(), [](QFileDialog *d) {
        d->setFileMode(QFileDialog::ExistingFile);
        d->setNameFilters(extensionFilters(QStringLiteral("图片"), kImageExtensions));
    });
    const QStringList chosen = co_await std::move(dialog);
    const auto path = first(chosen);
    if (!path)
        co_return std::nullopt;
    co_return prepareImage(*path, options);
}

QString prepareImage(const QString &path, const PickImageOptions &options)
{
    // With nothing to change, the result is the user's own file and not a copy, so a caller must
    // not delete the returned path as if it were temporary.
    if (!options.maxWidth && !options.maxHeight && !options.imageQuality)
        return path;
    QImageReader reader(path);
    // Applies the orientation stored in the picture, so the limits below are compared with the
    // width and height as seen.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw channels::PlatformException(QStringLiteral("invalid_image"), QStringLiteral("无法读取所选图片"));

    // A missing limit is replaced by the picture's own size and so does not constrain. 4000x3000
    // with only maxWidth 1000 gives the box 1000x3000 and the result 1000x750. Pictures inside the
    // box are not enlarged, and a limit of zero or less turns scaling off for both sides.
    const int maxW = options.maxWidth.value_or(image.width());
    const int maxH = options.maxHeight.value_or(image.height());
    if (maxW > 0 && maxH > 0 && (image.width() > maxW || image.height() > maxH))
        image = image.scaled(QSize(maxW, maxH), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: what was see-through becomes white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        // The painter must let go of flat before image takes it over.
        painter.end();
        image = flat;
    }

    const QString folder = paths::temporaryDirectory() + QStringLiteral("/image_picker");
    QDir().mkpath(folder);
    // The X's are replaced to make the name unique: "a.b.png" becomes "a.b_" plus six characters
    // and ".jpg". The suffix is fixed because the output is JPEG whatever the input was.
    QTemporaryFile out(folder + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral("_XXXXXX.jpg"));
    // The file has to outlive this object, since only its path is returned. That is why the
    // failure branch below removes it by hand.
    out.setAutoRemove(false);
    // Quality defaults to 95 when only a size was asked for; 150 is cut to 100 and -5 raised to 0.
    const int quality = std::clamp(options.imageQuality.value_or(95), 0, 100);
    if (!out.open() || !image.save(&out, "JPEG", quality)) {
        out.remove();
        throw channels::PlatformException(QStringLiteral("write_failed"), QStringLiteral("图片处理失败"));
    }
    out.close();
    return out.fileName();
}

} // namespace plugins
