#include "app_main.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tolvane"));
    tolvane::appMain(&window);
    window.show();
    return app.exec();
}
