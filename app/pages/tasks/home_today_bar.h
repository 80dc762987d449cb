// The frosted bar that heads the phone task list: a calendar mark, "今天 · 3月5日 星期三" and
// "今日待办 N 件" (with "· 超期" and the overdue count in the danger colour when there are any;
// "今日待办 读取失败" while the tasks cannot be read),
// then the two controls its owner gives (the filter funnel and the form switch). The numbers follow
// homeTodayInfoProvider, the date the shared "now".
#pragma once

#include "providers/home_today_providers.h"

#include "platform/state/consumer.h"

#include <QWidget>

class AppText;

class HomeTodayBar : public QWidget
{
    Q_OBJECT
public:
    // Follows the holders of the nearest scope: at construction inside one, at the first show, or
    // when the owner calls this after putting it into the tree.
    void bind();
    // The bar takes the two controls over; either may be nullptr.
    HomeTodayBar(QWidget *funnel, QWidget *modeToggle, QWidget *parent = nullptr);

    QString dateText() const;
    QString countText() const;

    // "今日待办 5 件 · 超期 3", as the count line reads.
    static QString countLineText(const HomeTodayInfo &info);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showInfo(const HomeTodayInfo &info);

    state::Consumer _consumer {this};
    bool _bound = false;
    AppText *_date;
    AppText *_count;
};
