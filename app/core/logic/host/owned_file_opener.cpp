/*
 * Hands a local file to the desktop's default program, but only after open itself has run the
 * ownership and type check.
 */
#include "core/logic/host/owned_file_opener.h"

#include "core/files/owned_folders.h"
#include "core/files/uploadable_ext.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool isOpenableOwnedFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile follows links, so the separate link test is what refuses a link here that points
    // elsewhere.
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return false;
    return ownedfs::isInsideOwnedFolder(path) && uploadableExtOf(info.fileName()).has_value();
}

QCoro::Task<bool> SystemFileOpener::open(QString path)
{
    if (!isOpenableOwnedFile(path)) {
        qDebug().noquote() << "[open] refused a file outside our folders or of another type";
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
