// The host program: the application, its delegate and the one main window.
#include "app_delegate.h"
#include "main_window.h"
#include "quit_signals.h"

#include "design_system/app_style.h"

#include <QApplication>

#include <malloc.h>

int main(int argc, char **argv)
{
    // Before any thread starts. The C library raises its threshold for mapping a block of its
    // own as such blocks are freed, until blocks of many megabytes (a list of 100,000 rows, a
    // search text of them all) live in the shared heaps: a worker that grows one copies it while
    // holding the heap's lock, and the window's thread, allocating from the same heap, waits. A
    // fixed threshold keeps large blocks mapped on their own, grown without a copy or a lock.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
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
