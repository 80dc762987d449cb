/*
 * Carries quit signals from a signal handler into the event loop through one pipe held in globals.
 * The constructor opens the pipe and attaches the notifier before it installs the handlers; the
 * destructor first restores the old handlers, so that none writes to a closed pipe.
 */
#include "quit_signals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignals.size()];

// Async-signal-safe: one write(2), errno kept.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> onQuit, QObject *parent)
    : QObject(parent)
    , _onQuit(std::move(onQuit))
{
    // An open pipe means another instance is active: this one then stays without a notifier, and
    // its destructor touches nothing. O_NONBLOCK keeps the handler from waiting on a full pipe and
    // lets the read loop end once the pipe is empty.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "[host] quit signals are not handled: no pipe";
        return;
    }
    _notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (!_notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete _notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::onReadable()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        qDebug() << "[host] signal" << int(byte) << ": quitting in order";
        if (_onQuit)
            _onQuit(int(byte));
    }
}
