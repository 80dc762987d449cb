// The boot host: the boot screen from the first frame, the start-up steps beneath it one after
// another, and — once they are done and at least 600 ms have passed — the root of the screens inside
// the root state scope, which supplies the database and the preferences store. The boot screen then
// fades above the root and lets every input through.
//
// A failure of a step replaces the boot screen with an error screen that says what went wrong and
// lets the user quit, instead of leaving the dots running for ever. A database that is damaged or
// cannot be opened is named with its path, and the user may keep it (moved aside under a time
// stamp, never deleted) and start with a new empty store, optionally going straight on to the
// backup import; a file that is read-only or locked may be tried again once mended.
#pragma once

#include "core/db/app_database.h"

#include "platform/state/provider_scope.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "boot_splash.h"

namespace sql {
enum class SqlFailure;
} // namespace sql

namespace plugins {
class PreferencesStore;
class SecureStore;
} // namespace plugins

struct BootSteps
{
    // The move out of a former sandbox container; its failures are only logged.
    std::function<QCoro::Task<>()> migrateSandbox;
    // The opened preferences store (borrowed; it lives for the whole run).
    std::function<plugins::PreferencesStore *()> openPreferences;
    // The one database, over the lazily opened connection.
    std::function<std::unique_ptr<AppDatabase>()> createDatabase;
    // The maintenance on the local data, each step awaited: the overdue scan, the built-in
    // categories and document templates, the recycle-bin purge.
    std::function<QCoro::Task<>(AppDatabase &)> maintain;
    // Root values beyond the database and the preferences store (the host's credential store).
    std::function<std::vector<state::Override>()> rootOverrides;
    // Awaited inside the new root scope before the first screen is built (reading the stored
    // login, so that the first account state is the restored one).
    std::function<QCoro::Task<>(state::ProviderContainer *)> prepareRoot;
    // The root of the screens, built inside the root state scope.
    std::function<QWidget *(state::ProviderContainer &)> buildRoot;
    // Opens the backup import over the built root (after a start with a new empty store).
    std::function<void(QWidget *root)> openBackupImport;
};

class BootApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumBootMs = 600;

    explicit BootApp(BootSteps steps, QWidget *parent = nullptr);
    ~BootApp() override;

    bool isReady() const { return _ready; }
    BootSplash *splash() const { return _splash; }
    // The root state scope once ready, else nullptr.
    state::ProviderScope *rootScope() const { return _ready ? _scope.data() : nullptr; }
    AppDatabase *database() const { return _db.get(); }
    // Where the damaged database was kept by the latest fresh start; empty before one.
    const QString &keptDamagedFile() const { return _keptDamaged; }

    // The ways on from the error screen: keep the damaged database and start with a new empty one
    // (then, if asked, open the backup import), or run start-up again as it is.
    void startFresh(bool thenImport);
    void retry();

Q_SIGNALS:
    void readyChanged();
    void failed(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> bootstrap(bool again);
    void createScope();
    void becomeReady();
    void revealRoot(QWidget *root);
    void showFailure(std::exception_ptr failure);
    void showNotices();
    void layoutLayers();

    BootSteps _steps;
    bool _ready = false;
    plugins::PreferencesStore *_prefs = nullptr;
    std::unique_ptr<AppDatabase> _db;
    QPointer<BootSplash> _splash;
    QPointer<state::ProviderScope> _scope;
    QPointer<QWidget> _error;
    // The database file of the failed start, for the error screen and the fresh start.
    QString _dbPath;
    QString _keptDamaged;
    bool _importWhenReady = false;
};

// The default steps of this application. secure is the host's credential store (may be null: the
// login then lasts for the session only).
BootSteps defaultBootSteps(plugins::PreferencesStore *prefs, plugins::SecureStore *secure,
    std::function<QWidget *(state::ProviderContainer &)> buildRoot);
