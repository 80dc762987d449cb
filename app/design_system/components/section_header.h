// The header of a section: a bold title, an optional subtitle that gives way first when space is
// short, and at the far right an optional colour legend, all on one baseline.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

// Coloured dots with their labels, in display order.
struct TimelineLegend
{
    QList<QPair<QColor, QString>> items;
};

class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeader(QString title, QString subtitle = {}, std::optional<TimelineLegend> legend = std::nullopt,
        QWidget *parent = nullptr);

    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    // The subtitle as drawn at the current width (cut with an ellipsis when short of space).
    QString shownSubtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double legendWidth() const;
    double subtitleRoom() const;

    QString _title;
    QString _subtitle;
    std::optional<TimelineLegend> _legend;
};
