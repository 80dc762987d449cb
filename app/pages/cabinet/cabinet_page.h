// The phone cabinet page on "/cabinet": every file that belongs to no task in one flat list, with a
// search field, tag chips that filter it (and manage the tag vocabulary), the count, three collect
// buttons and the rows. The view's search text and selected tag live as long as the view.
#pragma once

#include "core/db/attachments.h"
#include "core/db/cabinet_tags.h"
#include "pages/knowledge/list_page_frame.h"

#include "platform/state/consumer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class CabinetFileList;
class ListErrorState;
class CabinetTagChip;
class QHBoxLayout;
class QLineEdit;

class CabinetView : public QWidget
{
    Q_OBJECT
public:
    explicit CabinetView(QWidget *parent = nullptr);
    ~CabinetView() override;

    const QString &searchText() const { return _query; }
    const QString &selectedTag() const { return _selectedTag; }
    // The files listed now, in order.
    const QList<Attachment> &shownFiles() const { return _shown; }

    // Asks for a new tag name and creates it.
    QCoro::Task<> _addTag();
    // Asks before the tag leaves the vocabulary; the files keep it.
    QCoro::Task<> _removeTag(QString name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showChips();
    void selectTag(const QString &tag);
    void refilter();
    void collect();

    state::Consumer _consumer;
    bool _bound = false;
    QString _query;
    QString _selectedTag;
    QList<CabinetTag> _vocabulary;
    QList<Attachment> _all;
    QList<Attachment> _shown;
    QLineEdit *_search;
    QWidget *_chipsRow;
    QHBoxLayout *_chips;
    QList<CabinetTagChip *> _chipWidgets;
    QStringList _chipNames;
    AppText *_count;
    CabinetFileList *_list;
    QWidget *_empty;
    AppText *_emptyTitle;
    AppText *_emptyHint;
    ListErrorState *_error;
    // Why the files could not be read; empty while they read.
    QString _failure;
};

// The cabinet view under its top bar, with a back button.
class CabinetPage : public ListPageFrame
{
    Q_OBJECT
public:
    explicit CabinetPage(QWidget *parent = nullptr);
    CabinetView *view() const;
};
