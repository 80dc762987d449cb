// A horizontally scrolling row of pill chips, each with a label and a count (0 included, none when
// the count could not be read); the chip at
// the selected position is filled with the primary colour. Tapping any chip reports its position,
// also when it is already selected.
#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

struct ChipItem
{
    QString label;
    int count = 0;
    // False when what is counted could not be read: the chip shows no figure rather than a false 0.
    bool counted = true;

    bool operator==(const ChipItem &) const = default;
};

class SegmentedChips : public QScrollArea
{
    Q_OBJECT
public:
    SegmentedChips(QList<ChipItem> items, int index, std::function<void(int)> onChanged, QWidget *parent = nullptr);

    void setItems(QList<ChipItem> items);
    void setIndex(int index);
    int index() const { return _index; }
    const QList<ChipItem> &items() const { return _items; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild();

    QList<ChipItem> _items;
    int _index;
    std::function<void(int)> _onChanged;
};
