// A group of filter options that wrap onto further lines, 6 px apart: each a capsule with its label
// and count, keyed "chip-" + its index in the group. Two looks: the phone panel's filled chips and
// the desktop panel's ringed options. A tap on any option reports its index.
#pragma once

#include "design_system/components/app_text.h"

#include <QWidget>

#include <functional>

struct FilterOption
{
    QString label;
    int count = 0;
    bool chosen = false;
    // False when the tasks could not be read: the chip shows no figure rather than a false 0.
    bool counted = true;

    bool operator==(const FilterOption &) const = default;
};

class FilterChipGroup : public QWidget
{
    Q_OBJECT
public:
    enum class Look { panelChip, desktopOption };

    // colour: the chosen fill of the phone look (the desktop look always uses the primary colour).
    FilterChipGroup(Look look, PaletteColor colour, std::function<void(int)> onTap, QWidget *parent = nullptr);

    void setOptions(QList<FilterOption> options);
    const QList<FilterOption> &options() const { return _options; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;
    int chipWidth(const FilterOption &option) const;

    Look _look;
    PaletteColor _colour;
    std::function<void(int)> _onTap;
    QList<FilterOption> _options;
    QList<QWidget *> _chips;
};
