// The pieces of the statistics view: a row of metric cells, the domain cockpit with its cards, the
// done ring and the weekly mini bars.
#pragma once

#include "core/logic/records/statistics.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AppText;
class QGridLayout;

struct MetricCellData
{
    QString key;
    QString value;
    QString label;
    QString sub;
    std::function<QColor(const struct AppPalette &)> colour {};
};

// Cells as equal columns between hairlines; below `breakAt` px of width the first `firstRow`
// cells stand in a row of their own (0: never breaks).
class StatsMetricsRow : public QWidget
{
    Q_OBJECT
public:
    StatsMetricsRow(int breakAt = 0, int firstRow = 0, QWidget *parent = nullptr);
    void setCells(const QList<MetricCellData> &cells);
    // The width the enclosing card is given; the break follows it rather than the row's own width.
    void setAvailableWidth(int width);
    // Number of rows the cells currently stand in.
    int rowCount() const { return _rows; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    int _breakAt;
    int _firstRow;
    int _rows = 1;
    int _available = -1;
    QList<MetricCellData> _data;
    QList<QWidget *> _cells;
    QGridLayout *_grid;
};

class DoneRing : public QWidget
{
    Q_OBJECT
public:
    explicit DoneRing(QWidget *parent = nullptr);
    void setRate(double rate, QColor colour);
    double rate() const { return _rate; }
    // The percentage shown in the centre.
    QString centreText() const;
    // The arc's sweep in radians (0 when the rate is 0).
    double sweepRadians() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _rate = 0;
    QColor _colour;
};

class MiniBars : public QWidget
{
    Q_OBJECT
public:
    explicit MiniBars(QWidget *parent = nullptr);
    void setCounts(const std::array<int, 5> &counts);
    // Heights of the five bars, oldest first.
    QList<double> barHeights() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<int, 5> _counts {};
};

// One card of the cockpit; tappable as a whole.
class StatsDomainCard : public QWidget
{
    Q_OBJECT
public:
    StatsDomainCard(std::function<void(const QString &)> onOpen, QWidget *parent = nullptr);
    void setData(const DomainCardData &data);
    const DomainCardData &data() const { return _data; }
    QString subLine() const;
    QString footerLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DomainCardData _data;
    std::function<void(const QString &)> _onOpen;
    QWidget *_badge = nullptr;
    AppText *_badgeText = nullptr;
    AppText *_title = nullptr;
    AppText *_total = nullptr;
    AppText *_unit = nullptr;
    AppText *_sub = nullptr;
    AppText *_footer = nullptr;
    QWidget *_icon = nullptr;
    DoneRing *_ring = nullptr;
    MiniBars *_bars = nullptr;
};

class StatsDomainCockpit : public QWidget
{
    Q_OBJECT
public:
    explicit StatsDomainCockpit(std::function<void(const QString &)> onOpen, QWidget *parent = nullptr);
    void setCards(const QList<DomainCardData> &cards);
    void setAvailableWidth(int width);
    int perRow() const { return _perRow; }
    StatsDomainCard *card(const QString &key) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    std::function<void(const QString &)> _onOpen;
    QList<StatsDomainCard *> _cards;
    QGridLayout *_grid;
    int _perRow = 0;
    int _available = -1;
};
