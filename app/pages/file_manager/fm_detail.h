// The right pane of the desktop file manager: the selected folder's property card while no file is
// selected, otherwise the file's header card, the tab bar "信息 索引 摘要 历史" and the chosen tab,
// all in one scrolling list. Any change of the selected file puts the tab back to "信息".
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"

#include "platform/async/stream.h"
#include "platform/state/consumer.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace fm {


// The directory of a file: its folder's path joined by " / ", or the root's name (文件柜 without
// a root row) when its folder is absent or gone.
QString fileDirectoryText(const Attachment &file, const QHash<QString, Folder> &folders);

class FileDetailPane : public QWidget
{
    Q_OBJECT
public:
    explicit FileDetailPane(state::ProviderContainer &scope, QWidget *parent = nullptr);

private:
    void schedule();
    void rebuild();
    QWidget *folderCard();
    QWidget *fileTabs(const Attachment &file);
    QWidget *infoTab(const Attachment &file);
    void watchFolderCount(const QString &folderId);

    state::Consumer _consumer;
    std::optional<Attachment> _row;
    QString _folderId;
    QList<Folder> _folders;
    QDateTime _now;
    int _tab = 0;
    int _folderFileCount = 0;
    QString _countFolder;
    async::Subscription _countSub;
    QScrollArea *_scroll;
    QWidget *_content = nullptr;
    bool _pending = false;
};

} // namespace fm
