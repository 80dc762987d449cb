// Small building blocks shared by the calendar's views: a widget painted by a callback that may
// take taps, a pill, and the entry line (a short bar in the entry's colour before its text).
#pragma once

#include "core/logic/calendar/calendar_entries.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"
#include "pages/tasks/lazy_column.h"

#include <QWidget>

class QBoxLayout;

#include <functional>

class CalPainted : public QWidget
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &, const AppPalette &)>;
    explicit CalPainted(Painter paint = {}, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setPainter(Painter paint);
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Painter _paint;
    std::function<void()> _onTap;
    bool _down = false;
};

// A rounded pill with centred text.
void calPaintPill(QPainter &p, const QRectF &box, const QColor &fill, const QString &text, const QColor &textColour,
    const QFont &font);

// A bar in the entry's colour, then "★ " for the user's own duty and the title, on one line.
class CalEntryLine : public QWidget
{
    Q_OBJECT
public:
    CalEntryLine(const DayEntry &entry, double textSize, const QString &prefix = {}, QWidget *parent = nullptr);
    QString text() const { return _text->text(); }
    // Shows another entry in the same line.
    void setEntry(const DayEntry &entry, const QString &prefix = {});

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor _colour;
    AppText *_text;
};

// The note of a day without entries, added to a column: the "event_busy" icon over "当天没有安排"
// and a hint, at the sizes of the list it stands in.
void addCalEmptyDayNote(
    QBoxLayout *into, const QString &hint, double iconSize, int iconHeight, double titleSize, double hintSize);

// The keys of a day's entries in a lazy column: an entry is named by its kind and row, and the
// rota's own days (which share one row id) by their repeats of that name.
QList<LazyColumn::Key> calEntryKeys(const QList<DayEntry> &entries);

// A day's entry lines, of which only those in view (and a margin) exist as widgets; a new list
// keeps the lines whose entry stays and shows the new entry in those whose entry changed.
class CalEntryColumn : public LazyColumn
{
    Q_OBJECT
public:
    explicit CalEntryColumn(double textSize, QWidget *parent = nullptr);

    void setDayEntries(QList<DayEntry> entries);
    const QList<DayEntry> &shown() const { return _shown; }

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;

private:
    double _textSize;
    int _lineHeight = 0;
    QList<DayEntry> _shown;
};

// Removes every item of a layout, deleting its widgets later.
void calClearLayout(class QLayout *layout);
