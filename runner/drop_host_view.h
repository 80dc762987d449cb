// The view around the engine's view that fills the main window's content. Drops and clipboard
// images are received here. It is built in code only, around the engine view it holds: there is
// no constructor without one, so no form file or loader can create it.
#pragma once

#include "platform/ui/engine_view.h"

#include <QPointer>
#include <QWidget>

class DropHostView : public QWidget
{
    Q_OBJECT
public:
    explicit DropHostView(ui::EngineView *engineView, QWidget *parent = nullptr);

    ui::EngineView *engineView() const { return _engineView; }

private:
    QPointer<ui::EngineView> _engineView;
};
