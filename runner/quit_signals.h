// The system's requests to end the program (SIGTERM, SIGINT, SIGHUP) handled as the user's closing
// of the window: the handler itself only writes the signal's number to a pipe, and the UI thread,
// woken by a socket notifier on the pipe's other end, runs the quit it was given there. So pending
// autosaves are written and the database is closed as on any other quit, and no Qt code ever runs
// inside a signal handler.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; onQuit runs on the UI thread once per signal received.
    explicit QuitSignals(std::function<void(int signal)> onQuit, QObject *parent = nullptr);
    // Puts back the handlers that were there before.
    ~QuitSignals() override;

private:
    void onReadable();

    std::function<void(int)> _onQuit;
    QSocketNotifier *_notifier = nullptr;
};
