// The host's installer of downloaded updates, served on the method channel "veldo/updater".
// "applyUpdate" unpacks the package into a folder of its own beside the running bundle, takes the
// first top-level "*.app" folder as the new bundle, moves the running bundle aside, moves the new
// one into its place (moving the old one back when that fails), starts the fixed relaunch script
// and answers; the process ends 0.3 s after the answer. "getBundlePath" answers the running
// bundle's path.
//
// On Linux the "bundle" is the install folder, named like the bundle the package holds, and the
// relaunch starts the program inside it; on macOS it is the application bundle, started by open.
// Everything stays on the bundle's own file system, so each move is one rename.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace channels {
class MethodChannel;
}

class UpdateError : public std::runtime_error
{
public:
    enum class Case { unzipFailed, currentDirNotWritable, moveInFailed, relaunchFailed, noAppBundle };

    static UpdateError unzipFailed(qint32 status);
    static UpdateError currentDirNotWritable(QString description);
    static UpdateError moveInFailed(QString description);
    static UpdateError relaunchFailed(QString description);
    static UpdateError noAppBundle();

    Case kind() const { return _case; }
    qint32 status() const { return _status; }
    const QString &description() const { return _description; }

private:
    UpdateError(Case c, qint32 status, QString description);

    Case _case;
    qint32 _status = 0;
    QString _description;
};

namespace TolvaneUpdater {

// What the installer needs of the running process; tests replace parts of it.
struct Environment
{
    // The running bundle.
    std::function<QString()> runningBundle;
    // Linux: the program to start, relative to the bundle; empty: "/usr/bin/open" the bundle.
    QString launcherInBundle;
    // The process the relaunch waits for.
    qint64 pid = 0;
    // Renames from to to, never replacing anything at to; false with the system's words in error.
    std::function<bool(const QString &from, const QString &to, QString *error)> move;
    // Ends the process with the status.
    std::function<void(int status)> exitProcess;
    qint64 exitDelayMs = 300;
};

// This process: its bundle, its program, its pid, a plain rename and QCoreApplication::exit.
Environment runningEnvironment();

// Installs the package at zipPath over currentBundle (the running bundle when absent) and
// returns the installed bundle's path. Throws UpdateError or another failure (see message).
// Runs file operations and waits; call it off the main thread.
QString applyUpdate(const QString &zipPath, std::optional<QString> currentBundle, bool exitAfterRelaunch,
    const Environment &environment = runningEnvironment());

// Unpacks zipPath into the folder to; throws UpdateError::unzipFailed.
void unzip(const QString &zipPath, const QString &to);

// The user-facing text of any failure applyUpdate throws.
QString message(std::exception_ptr error);

// Installs the channel handler: "getBundlePath", "applyUpdate"; every other method is not served.
// A second "applyUpdate" while one installs is refused.
void serve(channels::MethodChannel &channel, Environment environment = runningEnvironment());

} // namespace TolvaneUpdater
