// The view the host gives the app program: the app puts its root widget here, and the view keeps
// it filling the whole area. The host never looks inside.
#pragma once

#include <QPointer>
#include <QWidget>

namespace ui {

class EngineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    // The view takes ownership; a previous root is deleted.
    void setRootWidget(QWidget *root);
    QWidget *rootWidget() const { return _root; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _root;
};

} // namespace ui
