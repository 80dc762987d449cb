#include "main_window.h"

#include "drop_host_view.h"
#include "engine_view_controller.h"
#include "register_generated_plugins.h"

#include "platform/ui/engine_view.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
constexpr double kMaxWidth = 1440;
constexpr double kMaxHeight = 900;
} // namespace

QRectF mainWindowFrame(std::optional<QRect> mainScreenGeometry)
{
    if (!mainScreenGeometry)
        return QRectF(0, 0, kMaxWidth, kMaxHeight);
    const double w = mainScreenGeometry->width();
    const double h = mainScreenGeometry->height();
    return QRectF(std::max(w * 0.5 - kMaxWidth / 2, 0.0), std::max(h * 0.5 - kMaxHeight / 2, 0.0),
        std::min(w, kMaxWidth), std::min(h, kMaxHeight));
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));

    // The engine's view controller, which will run the app program.
    _controller = new EngineViewController(this);

    std::optional<QRect> screen;
    if (auto *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    const QRectF frame = mainWindowFrame(screen);
    applyFrame(frame);

    _dropView = new DropHostView(_controller->view());
    _dropView->resize(frame.size().toSize());
    setCentralWidget(_dropView);

    activeController = _controller;

    // Again, now that the content is in place, so the content takes the full frame.
    applyFrame(frame);
    setWindowTitle(QStringLiteral("Tolvane"));
    RegisterGeneratedPlugins(_controller->registry());
}

MainWindow::~MainWindow()
{
    // The app's widgets go first, while the messenger and the plugins they use still exist.
    delete takeCentralWidget();
    _dropView = nullptr;
    delete _controller;
    _controller = nullptr;
}

void MainWindow::applyFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
}
