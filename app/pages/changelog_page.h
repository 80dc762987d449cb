// The release notes of every version, newest first, from the compiled-in table: the route
// "/changelog", opened from the update section's "版本更新记录" row.
#pragma once

#include <QWidget>

class QScrollArea;

class ChangelogPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 640;

    explicit ChangelogPage(QWidget *parent = nullptr);

    QScrollArea *list() const { return _list; }

private:
    QScrollArea *_list;
};
