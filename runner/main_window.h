// The one main window of the host: centred on the main screen, at most 1440 × 900 and never
// larger than the screen, with the drop-target view around the engine's view as its content.
// Building it creates the engine's view controller, publishes it as activeController and
// registers the platform plugins, all before the window is shown.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QRectF>

#include <optional>

class DropHostView;
class EngineViewController;

// The window frame for a main screen of the given full geometry (not its available area). Only the
// size counts: the frame is in global coordinates and the screen's own origin is not added.
// Without a main screen: (0, 0, 1440, 900).
QRectF mainWindowFrame(std::optional<QRect> mainScreenGeometry);

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    EngineViewController *controller() const { return _controller; }
    DropHostView *dropHostView() const { return _dropView; }

private:
    void applyFrame(const QRectF &frame);

    EngineViewController *_controller = nullptr;
    DropHostView *_dropView = nullptr;
};
