/*
 * Puts the tree, list and detail panes side by side and gives all three the same state scope,
 * through which they work together; the view itself passes nothing between them. The panes need
 * that scope, so building waits until one is found above the view, either in the constructor or on
 * a later event. It happens once.
 */
#include "pages/file_manager/fm_view.h"

#include "core/logic/cabinet/cabinet_tree.h"
#include "pages/file_manager/fm_detail.h"
#include "pages/file_manager/fm_list_pane.h"
#include "pages/file_manager/fm_tree.h"
#include "pages/file_manager/fm_widgets.h"

#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>

namespace fm {

QString folderDisplayName(const QString &folderId, const QList<Folder> &folders)
{
    for (const Folder &f : folders) {
        if (f.id == folderId)
            return f.name;
    }
    // Reached when no folder has the id: the root still gets a fixed name, another id gets the
    // ellipsis.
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
    if (state::ProviderContainer *scope = state::findContainer(this))
        build(*scope);
}

bool FileManagerDesktopView::event(QEvent *event)
{
    // Either event may be the first at which a scope can be found. If none is found, _built stays
    // false and the next such event tries again.
    if (!_built && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        if (state::ProviderContainer *scope = state::findContainer(this))
            build(*scope);
    }
    return QWidget::event(event);
}

void FileManagerDesktopView::build(state::ProviderContainer &scope)
{
    // Set before any child is made, so an event arriving during the build cannot start a second
    // one.
    _built = true;
    auto *row = static_cast<QHBoxLayout *>(layout());
    auto *tree = new fm::FolderTreePane(scope, this);
    tree->setFixedWidth(260);
    row->addWidget(tree);
    row->addWidget(fm::makeHairline(Qt::Vertical, this));
    row->addWidget(new fm::FileListPane(scope, this), 1);
    row->addWidget(fm::makeHairline(Qt::Vertical, this));
    auto *detail = new fm::FileDetailPane(scope, this);
    detail->setFixedWidth(320);
    row->addWidget(detail);
}
