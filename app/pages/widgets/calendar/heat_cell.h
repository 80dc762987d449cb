// The day square of the year heat board, filled by how busy the day is, with its holiday colour,
// the "班" mark of a make-up workday and today's tint; and the legend of the heat levels.
#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class HeatCell : public QWidget
{
    Q_OBJECT
public:
    HeatCell(QDate date, QDate today, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLevel(int level, bool selected);
    QDate date() const { return _date; }
    int level() const { return _level; }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QDate _date;
    bool _today;
    bool _holiday = false;
    bool _makeup = false;
    int _level = 0;
    bool _selected = false;
    std::function<void()> _onTap;
};

class HeatLegend : public QWidget
{
    Q_OBJECT
public:
    explicit HeatLegend(double fontSize, QWidget *parent = nullptr);
};
