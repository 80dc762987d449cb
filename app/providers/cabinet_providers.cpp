#include "providers/cabinet_providers.h"

#include "core/logic/cabinet/cabinet_file_filter.h"

#include <algorithm>

std::optional<Folder> cabinetRootOf(const QList<Folder> &folders)
{
    for (const Folder &f : folders) {
        if (isCabinetRoot(f.id))
            return f;
    }
    return std::nullopt;
}

QList<Attachment> starredInDisplayOrder(QList<Attachment> files)
{
    // Stable, so files equal under the rule keep the stream's newest-first order.
    std::stable_sort(files.begin(), files.end(), [](const Attachment &a, const Attachment &b) {
        if (a.lastOpenAt && b.lastOpenAt)
            return *a.lastOpenAt > *b.lastOpenAt;
        if (a.lastOpenAt.has_value() != b.lastOpenAt.has_value())
            return a.lastOpenAt.has_value();
        return a.createdAt > b.createdAt;
    });
    QList<Attachment> starred;
    for (const Attachment &f : files) {
        if (f.starFlag)
            starred.append(f);
    }
    return starred;
}

void FmExpandedFoldersNotifier::toggle(const QString &id)
{
    QStringList next = state.get();
    if (next.contains(id))
        next.removeAll(id);
    else
        next.append(id);
    state = next;
}

void FmExpandedFoldersNotifier::addAll(const QList<QString> &ids)
{
    QStringList next = state.get();
    for (const QString &id : ids) {
        if (!next.contains(id))
            next.append(id);
    }
    state = next;
}

QList<Attachment> fmVisibleFilesOf(
    const QList<Attachment> &folderFiles, const QString &query, const QString &tag, FmSortMode mode)
{
    QList<Attachment> list = filterFilesByName(folderFiles, query);
    if (!tag.isEmpty()) {
        QList<Attachment> tagged;
        for (const Attachment &a : list) {
            if (parseAttachmentTags(a.tags).contains(tag))
                tagged.append(a);
        }
        list = tagged;
    }
    return sortCabinetFiles(list, mode);
}

void fmSelectFolder(state::ProviderContainer &scope, const QString &folderId, const QHash<QString, Folder> &folders)
{
    scope.read(fmSelectedFolderProvider.notifier()).set(folderId);
    scope.read(fmSelectedFileProvider.notifier()).set(std::nullopt);
    QList<QString> ancestors;
    for (const Folder &f : pathChainOf(folderId, folders)) {
        if (f.id != folderId)
            ancestors.append(f.id);
    }
    scope.read(fmExpandedFoldersProvider.notifier()).addAll(ancestors);
}

void fmLocateFile(state::ProviderContainer &scope, const Attachment &file, const QList<Folder> &folders)
{
    const QHash<QString, Folder> byId = foldersById(folders);
    QString target = kCabinetRootId.toString();
    if (file.folderId && byId.contains(*file.folderId))
        target = *file.folderId;
    fmSelectFolder(scope, target, byId);
    scope.read(fmSelectedFileProvider.notifier()).set(file.id);
}
