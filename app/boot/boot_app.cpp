#include "boot/boot_app.h"

#include "boot_splash.h"
#include "core/backup/backup_service.h"
#include "core/db/task_dao.h"
#include "core/update/sandbox_migration.h"
#include "providers/core_providers.h"
#include "providers/llm_providers.h"
#include "providers/network_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "core/logic/settings/settings_rows.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

BootApp::BootApp(BootSteps steps, QWidget *parent)
    : QWidget(parent)
    , _steps(std::move(steps))
    , _splash(new BootSplash(this))
{
    setLayoutDirection(Qt::LeftToRight);
    // Clicks and touches during the fade belong to the root beneath.
    _splash->setAttribute(Qt::WA_TransparentForMouseEvents);
    _splash->raise();
    connect(_splash, &BootSplash::gone, _splash, &QWidget::hide);
    async::spawn(bootstrap(), QStringLiteral("[boot]"));
}

BootApp::~BootApp()
{
    // The screens go before the database and preferences they read.
    delete _scope;
}

QCoro::Task<> BootApp::bootstrap()
{
    QPointer<BootApp> self = this;
    const qint64 startedAt = async::Clock::current().nowMs();
    std::exception_ptr failure;
    try {
        if (_steps.migrateSandbox) {
            try {
                auto move = _steps.migrateSandbox();
                co_await move;
            } catch (...) {
                qWarning() << "[boot] the move out of the sandbox container failed:"
                           << errorMessage(std::current_exception());
            }
        }
        if (!self)
            co_return;
        _prefs = _steps.openPreferences ? _steps.openPreferences() : nullptr;
        if (!_prefs)
            throw AppError(QStringLiteral("无法打开偏好设置"));
        _db = _steps.createDatabase ? _steps.createDatabase() : nullptr;
        if (!_db)
            throw AppError(QStringLiteral("无法创建数据库"));
        if (_steps.maintain) {
            auto maintain = _steps.maintain(*_db);
            co_await maintain;
        }
        if (!self)
            co_return;
        createScope();
        if (_steps.prepareRoot) {
            auto prepare = _steps.prepareRoot(&_scope->container());
            co_await prepare;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        delete _scope;
        showFailure(errorMessage(failure));
        co_return;
    }
    const qint64 elapsed = async::Clock::current().nowMs() - startedAt;
    if (elapsed < kMinimumBootMs) {
        auto wait = async::delay(kMinimumBootMs - elapsed);
        co_await wait;
    }
    if (!self)
        co_return;
    becomeReady();
}

void BootApp::createScope()
{
    std::vector<state::Override> overrides;
    overrides.push_back(dbProvider.overrideWithValue(_db.get()));
    overrides.push_back(prefsProvider.overrideWithValue(_prefs));
    if (_steps.rootOverrides)
        for (auto &o : _steps.rootOverrides())
            overrides.push_back(std::move(o));
    // Hidden and empty until ready: nothing below it is built before the root.
    _scope = new state::ProviderScope(std::move(overrides), this);
    _scope->setObjectName(QStringLiteral("rootScope"));
    _scope->hide();
}

void BootApp::becomeReady()
{
    if (_steps.buildRoot)
        _scope->setContent(_steps.buildRoot(_scope->container()));
    _scope->show();
    _ready = true;
    layoutLayers();
    _splash->raise();
    _splash->setReady(true);
    Q_EMIT readyChanged();
}

void BootApp::showFailure(const QString &message)
{
    qWarning() << "[boot] start-up failed:" << message;
    auto *error = new QWidget(this);
    error->setObjectName(QStringLiteral("bootError"));
    error->setAutoFillBackground(true);
    QPalette pal = error->palette();
    pal.setColor(QPalette::Window, QColor(0xFF0A0D10));
    pal.setColor(QPalette::WindowText, Qt::white);
    error->setPalette(pal);
    auto *layout = new QVBoxLayout(error);
    layout->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("启动失败"), error);
    title->setObjectName(QStringLiteral("bootErrorTitle"));
    QFont f = title->font();
    f.setPointSizeF(16);
    f.setBold(true);
    title->setFont(f);
    auto *text = new QLabel(message, error);
    text->setObjectName(QStringLiteral("bootErrorMessage"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *quit = new QPushButton(QStringLiteral("退出"), error);
    quit->setObjectName(QStringLiteral("bootQuit"));
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(quit, 0, Qt::AlignHCenter);
    _error = error;
    _splash->hide();
    layoutLayers();
    error->show();
    Q_EMIT failed(message);
}

void BootApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void BootApp::layoutLayers()
{
    const QRect all = rect();
    if (_scope)
        _scope->setGeometry(all);
    if (_splash)
        _splash->setGeometry(all);
    if (_error)
        _error->setGeometry(all);
}

BootSteps defaultBootSteps(plugins::PreferencesStore *prefs, plugins::SecureStore *secure,
    std::function<QWidget *(state::ProviderContainer &)> buildRoot)
{
    BootSteps s;
    s.migrateSandbox = [] { return migrateFromSandboxContainer(); };
    s.openPreferences = [prefs] { return prefs; };
    s.rootOverrides = [secure] {
        std::vector<state::Override> o;
        o.push_back(secureStoreProvider.overrideWithValue(secure));
        return o;
    };
    s.prepareRoot = [](state::ProviderContainer *scope) -> QCoro::Task<> {
        // A stored session goes straight past the sign-in page.
        auto load = scope->read(tokenStoreProvider)->load();
        co_await load;
        // The model key too, so the first reader of the model settings already has it.
        auto key = scope->read(llmKeyStoreProvider)->load();
        co_await key;
    };
    s.createDatabase = [] { return std::make_unique<AppDatabase>(openAppDatabaseConnection()); };
    s.maintain = [](AppDatabase &db) -> QCoro::Task<> {
        auto scan = db.scanOverdue();
        co_await scan;
        auto seeds = settingsrows::ensureSettingsBootstrap(db.taskDao());
        co_await seeds;
        auto purge = db.taskDao().purgeExpiredRecycleBin();
        co_await purge;
        // Before any import can start: what an import that never ended left behind.
        auto staging = cleanUpImportStaging(db);
        co_await staging;
    };
    s.buildRoot = std::move(buildRoot);
    return s;
}
