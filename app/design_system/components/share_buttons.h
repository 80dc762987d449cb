// The parts both share dialogs are built from: an option row of the share picker, and the pair of
// action buttons at the bottom of the picker and of the event-card sheet.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// Icon tile, title with an optional badge, subtitle and a chevron; the whole row is one tap target.
class ShareOptionRow : public QWidget
{
    Q_OBJECT
public:
    ShareOptionRow(QString icon, QString title, QString subtitle, std::function<void()> onTap, QString badge = {},
        QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString _icon, _title, _subtitle, _badge;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// A 42-high pill: primary (the fixed blue gradient) or secondary (glass level 3). While busy it shows
// a 15-px progress circle in place of its label and ignores taps.
class ShareButton : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { primary, secondary };
    ShareButton(Kind kind, QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QSize sizeHint() const override { return {120, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind _kind;
    QString _label;
    std::function<void()> _onTap;
    bool _busy = false;
    bool _pressed = false;
};

// The secondary button (one part), a gap of 9, then the primary button (two parts), sharing one busy flag.
class ShareButtonPair : public QWidget
{
    Q_OBJECT
public:
    ShareButtonPair(ShareButton *secondary, ShareButton *primary, QWidget *parent = nullptr);
    void setBusy(bool busy);
    ShareButton *secondary() const { return _secondary; }
    ShareButton *primary() const { return _primary; }

private:
    ShareButton *_secondary;
    ShareButton *_primary;
};
