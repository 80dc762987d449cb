// The desktop file manager: the folder tree (260 wide), a hairline, the file list of the selected
// folder taking the rest, a hairline and the detail pane (320 wide). The panes share the file
// manager's state holders, which outlive the view, so leaving the cabinet section and coming back
// shows the same folder, selection and filters.
#pragma once

#include "core/db/folders.h"

#include <QWidget>

namespace fm {

// The name to show for a folder: the root row's name or "文件柜" for the root, the folder's name
// or "…" while no row has the id.
QString folderDisplayName(const QString &folderId, const QList<Folder> &folders);

} // namespace fm

namespace state {
class ProviderContainer;
}

// Its panes are made once the view stands under a state scope (when it is put into the tree), so
// the view may be made before it has a parent.
class FileManagerDesktopView : public QWidget
{
    Q_OBJECT
public:
    explicit FileManagerDesktopView(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void build(state::ProviderContainer &scope);
    bool _built = false;
};
