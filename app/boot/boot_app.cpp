#include "boot/boot_app.h"

#include "boot/paint_warm_up.h"
#include "boot_splash.h"
#include "core/backup/backup_service.h"
#include "core/db/task_dao.h"
#include "core/update/sandbox_migration.h"
#include "providers/core_providers.h"
#include "providers/llm_providers.h"
#include "providers/network_providers.h"

#include "core/logic/settings/settings_rows.h"
#include "design_system/app_toast.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/backup_import_page.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/sql/database_files.h"
#include "platform/sql/sql_error.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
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
    // While the database opens on its thread, the icon font is opened in a turn of its own; the
    // first screen's paint would otherwise open it in the middle of building the window.
    QTimer::singleShot(0, this, [] { MaterialIcons::warmUp(); });
    async::spawn(bootstrap(false), QStringLiteral("[boot]"));
}

BootApp::~BootApp()
{
    // The screens go before the database and preferences they read.
    delete _scope;
}

QCoro::Task<> BootApp::bootstrap(bool again)
{
    QPointer<BootApp> self = this;
    const qint64 startedAt = async::Clock::current().nowMs();
    std::exception_ptr failure;
    try {
        if (_steps.migrateSandbox && !again) {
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
        // The connection is closed now, so that the file can be moved aside or mended and opened
        // again by a new start.
        if (_db)
            _dbPath = _db->executor().path();
        _db.reset();
        showFailure(failure);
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
    QWidget *root = nullptr;
    if (_steps.buildRoot) {
        root = _steps.buildRoot(_scope->container());
        _scope->setContent(root);
    }
    _scope->show();
    layoutLayers();
    _splash->raise();
    // The root is laid out in the turns that follow while the boot screen still covers it whole
    // and opaque, so nothing beneath is drawn on the window yet. Then it is drawn once out of
    // sight, a few widgets a turn, and only then does the fade show it: building the root, its
    // first drawing (fonts, texts, caches) and the first frame that shows it are stretches of the
    // window's thread of their own, none of them long.
    QPointer<QWidget> built(root);
    auto *warmUp = new PaintWarmUp(_scope, this);
    connect(warmUp, &PaintWarmUp::done, this, [this, warmUp, built] {
        warmUp->deleteLater();
        revealRoot(built);
    });
    warmUp->start();
}

void BootApp::revealRoot(QWidget *root)
{
    _ready = true;
    _splash->setReady(true);
    Q_EMIT readyChanged();
    showNotices();
    if (std::exchange(_importWhenReady, false) && root && _steps.openBackupImport)
        _steps.openBackupImport(root);
}

void BootApp::showNotices()
{
    // Toasts live in the overlay of the root navigator; without one they are only recorded.
    QWidget *context = _scope ? _scope->findChild<ui::Navigator *>() : nullptr;
    if (!context)
        context = _scope;
    if (_prefs && _prefs->takeRecoveredFromDamage())
        AppToast::show(context, QStringLiteral("设置文件已损坏，已恢复默认设置"), {QStringLiteral("warning_amber")});
    if (!_keptDamaged.isEmpty()) {
        AppToast::show(context,
            QStringLiteral("已用新的空数据库启动，损坏的文件已保留为 ") + QFileInfo(_keptDamaged).fileName(),
            {QStringLiteral("info_outline")});
    }
}

void BootApp::startFresh(bool thenImport)
{
    if (_dbPath.isEmpty() || _ready)
        return;
    try {
        _keptDamaged = sql::setDatabaseAside(_dbPath, async::Clock::current().now());
    } catch (...) {
        showFailure(std::current_exception());
        return;
    }
    _importWhenReady = thenImport;
    retry();
}

void BootApp::retry()
{
    if (_ready)
        return;
    if (_error) {
        _error->hide();
        _error->deleteLater();
        _error = nullptr;
    }
    _splash->show();
    _splash->raise();
    async::spawn(bootstrap(true), QStringLiteral("[boot]"));
}

namespace {

// What the user can do about a failed start, by what failed.
struct FailureAdvice
{
    QString hint;
    bool damaged = false; // offer to keep the file aside and start anew
};

FailureAdvice adviceFor(std::exception_ptr failure, const QString &dbPath)
{
    FailureAdvice a;
    try {
        std::rethrow_exception(failure);
    } catch (const sql::SqlError &e) {
        const QFileInfo file(dbPath);
        switch (e.kind()) {
        case sql::SqlFailure::corrupt:
        case sql::SqlFailure::cannotOpen:
            a.damaged = !dbPath.isEmpty() && (file.exists() || file.isSymLink());
            if (a.damaged)
                a.hint = QStringLiteral(
                    "可以保留损坏的文件（改名后留在原文件夹中），用新的空数据库启动，再从备份恢复数据。");
            break;
        case sql::SqlFailure::readOnly:
            a.hint = QStringLiteral("请为该文件及其所在文件夹开启写入权限后重试。");
            break;
        case sql::SqlFailure::busy:
            a.hint = QStringLiteral("可能已有另一个 Tolvane 正在运行，请关闭它后重试。");
            break;
        case sql::SqlFailure::full:
            a.hint = QStringLiteral("请清理磁盘空间后重试。");
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return a;
}

QPushButton *errorButton(const QString &key, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(key);
    b->setAccessibleName(text);
    b->setMinimumWidth(240);
    return b;
}

QLabel *errorLine(const QString &key, const QString &text, double size, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(key);
    l->setAccessibleName(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    // Wide enough for a path on one or two lines; wrapped at the width, never squeezed to a word.
    l->setMinimumWidth(440);
    l->setMaximumWidth(560);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    f.setPointSizeF(size);
    l->setFont(f);
    return l;
}

} // namespace

void BootApp::showFailure(std::exception_ptr failure)
{
    const QString message = errorMessage(failure);
    qWarning() << "[boot] start-up failed:" << message;
    if (_error)
        _error->deleteLater();
    const FailureAdvice advice = adviceFor(failure, _dbPath);
    // The screen is dark like the boot screen, and its buttons take their colours from the theme
    // around them: without a dark one they would draw the light theme's dark text on it.
    auto *scope = new ThemeScope(this);
    scope->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
    auto *error = new QWidget;
    error->setObjectName(QStringLiteral("bootError"));
    error->setAutoFillBackground(true);
    QPalette pal = error->palette();
    pal.setColor(QPalette::Window, QColor(0xFF0A0D10));
    pal.setColor(QPalette::WindowText, Qt::white);
    // Fixed dark colours like the boot screen's, so the buttons read on it whatever the theme.
    pal.setColor(QPalette::Button, QColor(0xFF1F252D));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    error->setPalette(pal);
    auto *layout = new QVBoxLayout(error);
    layout->setAlignment(Qt::AlignCenter);
    auto *title = errorLine(QStringLiteral("bootErrorTitle"), QStringLiteral("启动失败"), 16, error);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(errorLine(QStringLiteral("bootErrorMessage"), message, 11, error), 0, Qt::AlignHCenter);
    if (!_dbPath.isEmpty()) {
        layout->addSpacing(6);
        layout->addWidget(errorLine(QStringLiteral("bootErrorPath"),
                              QStringLiteral("数据库文件：") + QDir::toNativeSeparators(_dbPath), 9.5, error),
            0, Qt::AlignHCenter);
    }
    if (!advice.hint.isEmpty()) {
        layout->addSpacing(6);
        layout->addWidget(errorLine(QStringLiteral("bootErrorHint"), advice.hint, 9.5, error), 0, Qt::AlignHCenter);
    }
    layout->addSpacing(24);
    QPointer<BootApp> self = this;
    if (advice.damaged) {
        auto *fresh = errorButton(QStringLiteral("bootStartFresh"), QStringLiteral("保留损坏文件，新建数据库"), error);
        connect(fresh, &QPushButton::clicked, this, [self] {
            if (self)
                self->startFresh(false);
        });
        auto *restore = errorButton(QStringLiteral("bootRestoreBackup"), QStringLiteral("新建后从备份恢复"), error);
        connect(restore, &QPushButton::clicked, this, [self] {
            if (self)
                self->startFresh(true);
        });
        layout->addWidget(fresh, 0, Qt::AlignHCenter);
        layout->addWidget(restore, 0, Qt::AlignHCenter);
    } else {
        auto *again = errorButton(QStringLiteral("bootRetry"), QStringLiteral("重试"), error);
        connect(again, &QPushButton::clicked, this, [self] {
            if (self)
                self->retry();
        });
        layout->addWidget(again, 0, Qt::AlignHCenter);
    }
    auto *quit = errorButton(QStringLiteral("bootQuit"), QStringLiteral("退出"), error);
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    layout->addWidget(quit, 0, Qt::AlignHCenter);
    scope->setContent(error);
    _error = scope;
    _splash->hide();
    layoutLayers();
    scope->show();
    scope->raise();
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
    s.openBackupImport = [](QWidget *root) {
        ui::Navigator *nav = root ? root->findChild<ui::Navigator *>() : nullptr;
        ui::DialogService *dialogs = nav ? &nav->dialogs() : nullptr;
        if (!dialogs)
            return;
        ui::DialogOptions options;
        options.modal.barrierDismissible = false;
        options.modal.objectName = QStringLiteral("boot-import-dialog");
        options.insets = QMargins(60, 48, 60, 48);
        options.maxWidth = 560;
        async::spawn(dialogs->showDialog(
                         QStringLiteral("boot-import-dialog"), [] { return new BackupImportPage; }, options),
            QStringLiteral("[boot]"));
    };
    return s;
}
