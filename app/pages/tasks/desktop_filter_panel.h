// The filter card of the desktop layout, 380 px wide: "类目" and "完成情况" with their counts, and
// "清除筛选" while a category or a status other than all is chosen. It works on the same filter
// holders as the phone panel, has no department group, and its clear leaves the department alone.
// The desktop middle column shows it as a dialog; onClose closes that dialog, onCleared is told
// after a clear.
#pragma once

#include "platform/state/consumer.h"

#include <QWidget>

#include <functional>

class FilterChipGroup;
class TapBox;

class DesktopFilterPanel : public QWidget
{
    Q_OBJECT
public:
    // Follows the holders of the nearest scope: at construction inside one, at the first show, or
    // when the owner calls this after putting it into the tree.
    void bind();
    static constexpr int kWidth = 380;

    DesktopFilterPanel(std::function<void()> onClose, std::function<void()> onCleared = {}, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void clear();

    state::Consumer _consumer {this};
    bool _bound = false;
    std::function<void()> _onClose;
    std::function<void()> _onCleared;
    FilterChipGroup *_categories;
    FilterChipGroup *_statuses;
    TapBox *_clear;
};
