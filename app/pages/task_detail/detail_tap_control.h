// The painted controls of a task's detail that answer a tap (round buttons, chevrons, tabs, menu
// rows): a control takes the left press, so that the release comes back to it, and calls its
// handler when the release lands inside it. Subclasses paint and may refuse a tap (tapAllowed).
#pragma once

#include <QWidget>

#include <functional>

class DetailTapControl : public QWidget
{
    Q_OBJECT
public:
    explicit DetailTapControl(std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    bool hasOnTap() const { return static_cast<bool>(_onTap); }

protected:
    // Whether a release inside the control runs the handler now.
    virtual bool tapAllowed() const { return true; }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};
