// The share-in staging page: the files other applications handed over wait here until the user
// attaches each to a task or removes it. The list follows the inbox, so an item leaves the page as
// soon as it leaves the inbox.
#pragma once

#include "core/logic/cabinet/share_in.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class QVBoxLayout;

// One staged file: its kind, name and size line, "挂到任务" and the remove button.
class ShareInTile : public QWidget
{
    Q_OBJECT
public:
    explicit ShareInTile(ShareInItem item, QWidget *parent = nullptr);

    const ShareInItem &item() const { return _item; }
    QString sizeLine() const;

    // Lets the user choose a task and attaches the staged file to it.
    QCoro::Task<> pickTask();
    // Removes the item from the inbox, without asking.
    QCoro::Task<> remove();

private:
    ShareInItem _item;
};

class ShareInPage : public QWidget
{
    Q_OBJECT
public:
    explicit ShareInPage(QWidget *parent = nullptr);

    const QList<ShareInItem> &items() const { return _items; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showItems(const QList<ShareInItem> &items);

    state::Consumer _consumer {this};
    bool _bound = false;
    QList<ShareInItem> _items;
    QVBoxLayout *_column = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_hint = nullptr;
    QVBoxLayout *_tiles = nullptr;
};
