#include "pages/file_manager/fm_view.h"

#include "core/logic/cabinet_tree.h"
#include "pages/file_manager/fm_detail.h"
#include "pages/file_manager/fm_list_pane.h"
#include "pages/file_manager/fm_tree.h"
#include "pages/file_manager/fm_widgets.h"

#include <QHBoxLayout>

namespace fm {

QString folderDisplayName(const QString &folderId, const QList<Folder> &folders)
{
    for (const Folder &f : folders) {
        if (f.id == folderId)
            return f.name;
    }
    return isCabinetRoot(folderId) ? QStringLiteral("文件柜") : QStringLiteral("…");
}

} // namespace fm

FileManagerDesktopView::FileManagerDesktopView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FileManagerDesktopView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *tree = new fm::FolderTreePane;
    tree->setFixedWidth(260);
    row->addWidget(tree);
    row->addWidget(fm::makeHairline(Qt::Vertical));
    row->addWidget(new fm::FileListPane, 1);
    row->addWidget(fm::makeHairline(Qt::Vertical));
    auto *detail = new fm::FileDetailPane;
    detail->setFixedWidth(320);
    row->addWidget(detail);
}
