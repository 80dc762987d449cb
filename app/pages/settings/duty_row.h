// The duty switch of the general page: a setting row with a switch in place of the chevron that
// turns "calendar_duty_enabled" on and off. The value is read from the preferences at every build.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

// The small switch of a row, in the row's tint when on.
class RowSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    RowSwitch(QColor tint, QString key, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _tint;
};

class DutyRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kPrefKey = "calendar_duty_enabled";

    explicit DutyRow(QColor color, QWidget *parent = nullptr);

    // What the row shows: the preference as read at the last build.
    bool shownValue() const { return _value; }
    RowSwitch *toggle() const { return _switch; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    void toggleTo(bool value);

    QColor _color;
    bool _value = false;
    RowSwitch *_switch;
};
