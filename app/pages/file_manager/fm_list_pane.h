// The middle pane of the desktop file manager: the due banner, the breadcrumb of the selected
// folder, the tool row, the tag chips, then the sub-folders as cards and the visible files in the
// chosen view, or a hint when there is nothing to show. Parts are updated in place: the file views
// keep their row widgets by file id, and the cards are made again only when the sub-folders change.
#pragma once

#include "core/db/attachments.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class AppText;
class ListErrorState;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace fm {

class DueBanner;
class FilesTable;
class FlowBox;
class ThumbFileGrid;

class FileListPane : public QWidget
{
    Q_OBJECT
public:
    explicit FileListPane(state::ProviderContainer &scope, QWidget *parent = nullptr);

    // For tests and benchmarks: the live table of the current view, or nullptr.
    FilesTable *table() const { return _table; }
    ThumbFileGrid *thumbs() const { return _thumbs; }

private:
    void refresh();
    void refreshCrumbs(const QHash<QString, Folder> &byId);
    void refreshCards(const QList<FolderNode> &subs);
    void refreshFiles();
    void onFileClick(const Attachment &file);
    void onFileContext(const Attachment &file, QPoint globalPos);
    void onStar(const Attachment &file);

    state::Consumer _consumer;
    bool _ready = false;
    QList<Folder> _folders;
    std::optional<QList<Attachment>> _allFiles;
    QList<Attachment> _visible;
    QString _selectedFolder;
    std::optional<qint64> _selectedFile;
    FmViewMode _mode = FmViewMode::basic;
    QString _search;
    QString _tag;
    QDateTime _now;

    DueBanner *_banner;
    QScrollArea *_crumbScroll;
    QHBoxLayout *_crumbs;
    QStringList _crumbKey;
    QStackedWidget *_stack;
    QScrollArea *_contentScroll;
    AppText *_foldersHeader;
    FlowBox *_folderGrid;
    QStringList _cardKey;
    AppText *_filesHeader;
    QVBoxLayout *_viewSlot;
    FilesTable *_table = nullptr;
    ThumbFileGrid *_thumbs = nullptr;
    QWidget *_hintHolder;
    QWidget *_hint = nullptr;
    ListErrorState *_error = nullptr;
    std::optional<bool> _hintFiltered;
};

} // namespace fm
