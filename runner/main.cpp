// The host program: the application, its delegate and the one main window.
#include "app_delegate.h"
#include "main_window.h"

#include "design_system/app_style.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    installAppStyle();
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));

    AppDelegate delegate;
    MainWindow window;
    window.show();
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
