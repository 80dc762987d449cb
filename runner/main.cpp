#include "app_main.h"

#include "platform/ui/engine_view.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *view = new ui::EngineView;
    view->setWindowTitle(QStringLiteral("Tolvane"));
    tolvane::appMain(ui::EngineContext{nullptr, nullptr, view});
    view->show();
    return app.exec();
}
