// The cards of the desktop file list: the due banner over the pane, the sub-folder card, the file
// card of the thumbnail view and the thumbnail grid, whose lines of cards are built lazily.
#pragma once

#include "core/db/attachments.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "pages/tasks/lazy_column.h"

#include "platform/state/consumer.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QWidget>

class AppText;
class GlassContainer;
class QVBoxLayout;

namespace fm {

class FmPill;
class StarButton;
class TypeBadge;
class FlowBox;

// Overdue and soon-due files of the whole cabinet; hidden when there are none.
class DueBanner : public QWidget
{
    Q_OBJECT
public:
    explicit DueBanner(state::ProviderContainer &scope, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    state::Consumer _consumer;
    CabinetDueGroups _groups;
    QDateTime _now;
    QList<Folder> _folders;
    QVBoxLayout *_col;
    QWidget *_body = nullptr;
};

class FolderCard : public QWidget
{
    Q_OBJECT
public:
    FolderCard(const FolderNode &node, int fileCount, QWidget *parent = nullptr);
    QString summary() const;
    QString emoji() const;

Q_SIGNALS:
    void clicked();
    void contextRequested(QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString _summary;
    QString _emoji;
};

class ThumbFileCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 168;
    static constexpr int kHeight = 186;
    explicit ThumbFileCard(QWidget *parent = nullptr);
    void setData(const Attachment &file, const QDateTime &now, bool selected);
    const Attachment &file() const { return _file; }
    bool selected() const { return _selected; }

Q_SIGNALS:
    void clicked();
    void contextRequested(QPoint globalPos);
    void starClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Attachment _file;
    QDateTime _now;
    bool _selected = false;
    bool _has = false;
    GlassContainer *_card;
    TypeBadge *_badge;
    AppText *_name;
    AppText *_meta;
    FlowBox *_pills;
    StarButton *_star;
    QWidget *_border;
};

// The thumbnail view: lines of cards 168 wide, 10 apart, built as they come into reach.
class ThumbFileGrid : public LazyColumn
{
    Q_OBJECT
public:
    explicit ThumbFileGrid(QWidget *parent = nullptr);
    void setFiles(const QList<Attachment> &files, const QDateTime &now, std::optional<qint64> selected);

Q_SIGNALS:
    void cardClicked(const Attachment &file);
    void cardContext(const Attachment &file, QPoint globalPos);
    void starClicked(const Attachment &file);

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    int perLine() const;
    void fillLine(QWidget *line, int index);

    QList<Attachment> _files;
    QDateTime _now;
    std::optional<qint64> _selected;
    int _perLine = 0;
};

} // namespace fm
