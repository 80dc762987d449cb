// The host program: the application, its delegate and the one main window.
#include "app_delegate.h"
#include "main_window.h"
#include "quit_signals.h"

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
    // SIGTERM, SIGINT and SIGHUP close the window as the user would: the screens write what they
    // hold, and the database closes as the window's contents go at the end of main.
    QuitSignals quitSignals([&window](int) { window.close(); });
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
