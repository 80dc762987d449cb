#include "app_root/veldo_app.h"

#include "pages/app_navigator.h"
#include "app_root/app_routes.h"
#include "app_root/profile_reconciliation.h"
#include "app_root/startup_update.h"
#include "providers/controllers/selfupdate_autotest.h"
#include "design_system/app_theme.h"
#include "providers/theme_controllers.h"
#include "design_system/theme_scope.h"
#include "providers/auth_providers.h"
#include "providers/kv_push_providers.h"
#include "providers/sync_providers.h"
#include "providers/upload_providers.h"
#include "providers/user_profile_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPainter>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Chinese throughout, with Qt's own translations of its standard dialogs and context menus.
void applyAppLocale(QWidget *root)
{
    static bool installed = false;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    root->setLocale(chinese);
    if (installed)
        return;
    installed = true;
    QLocale::setDefault(chinese);
    auto *translator = new QTranslator(qApp);
    if (translator->load(
            chinese, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// The old look, laid over the new one and faded out, so a change of theme or accent blends.
class ThemeFade : public QWidget
{
public:
    ThemeFade(QPixmap before, QWidget *parent)
        : QWidget(parent)
        , _before(std::move(before))
    {
        setObjectName(QStringLiteral("theme-fade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(VeldoApp::kThemeFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _opacity = v.toDouble();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        fade->start();
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(_opacity);
        p.drawPixmap(0, 0, _before);
    }

private:
    QPixmap _before;
    double _opacity = 1.0;
};

} // namespace

VeldoApp::VeldoApp(QWidget *parent)
    : QWidget(parent)
    , _theme(new ThemeScope)
    , _navigator(new ui::Navigator)
{
    setObjectName(QStringLiteral("veldoApp"));
    setLayoutDirection(Qt::LeftToRight);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(_theme);
    _theme->setContent(_navigator);
    _navigator->setObjectName(QString::fromLatin1(AppNavigatorKey::kDebugLabel));
    kAppNavigatorKey.attach(_navigator);
    applyAppLocale(this);
    if (state::findContainer(this))
        bind();
}

VeldoApp::~VeldoApp() = default;

bool VeldoApp::event(QEvent *event)
{
    // Built before the scope takes it in: the state is reached once in the tree.
    if (event->type() == QEvent::ParentChange && !_bound && state::findContainer(this))
        bind();
    if (event->type() == QEvent::Show && window() != this)
        window()->setWindowTitle(QStringLiteral("Tolvane"));
    return QWidget::event(event);
}

void VeldoApp::bind()
{
    _bound = true;
    _binding = true;
    auto rebuild = [this] {
        if (!_binding)
            build();
    };

    // 1. The look: a change of either builds the root again.
    _consumer.watch(themeControllerProvider, [this, rebuild](AppThemeMode mode) {
        _mode = mode;
        rebuild();
    });
    _consumer.watch(accentControllerProvider, [this, rebuild](AppAccent accent) {
        _accent = accent;
        rebuild();
    });

    // 2. The sync engine, created with the first frame and kept for the whole run; it starts and
    // stops itself with the account state.
    _consumer.watch(kvPushRequesterProvider, [rebuild](const std::shared_ptr<KvPushRequester> &) { rebuild(); });

    // 3. Every stored profile that arrives goes to the account controller, which takes it only
    // when it is newer than the one in the preferences.
    _consumer.listen(userProfileKvProvider, [this](const state::AsyncValue<std::optional<UserProfileKv>> &value) {
        const std::optional<std::optional<UserProfileKv>> &latest = value.optionalValue();
        if (!latest || !*latest)
            return;
        UserProfileKv profile = **latest;
        QPointer<VeldoApp> self(this);
        QTimer::singleShot(0, this, [self, profile] {
            if (!self)
                return;
            AuthController &auth = self->_consumer.read(authStateProvider.notifier());
            async::spawn(auth.applyCloudProfile(profile), QStringLiteral("[profile]"));
        });
    });

    // 4. A sign-in of a user who is not a guest pushes a newer local profile. The state at hand now
    // is no change: a user already signed in at start triggers nothing.
    _lastAuth = _consumer.read(authStateProvider);
    _consumer.listen(authStateProvider, [this](const AuthState &next) { onAuthChanged(next); });

    // A different account signed in on a device that holds another account's data: its data is
    // removed only once the user has said so; saying no signs the new account out again.
    _consumer.listen(syncAccountSwitchProvider, [this](const std::optional<SyncAccountSwitch> &pending) {
        if (pending)
            askAccountSwitch(pending->incomingName);
    });

    // 5. The upload service, created with the first frame and kept for the whole run.
    _consumer.watch(
        attachmentUploadProvider, [rebuild](const std::shared_ptr<AttachmentUploadService> &) { rebuild(); });

    _binding = false;
    installAppRoutes(*_navigator);
    build();
    // The initial route.
    async::spawn(_navigator->pushNamed(routes::root), QStringLiteral("[root]"));
}

void VeldoApp::onAuthChanged(const AuthState &next)
{
    const bool before = _lastAuth.loggedIn && !_lastAuth.guest;
    const bool now = next.loggedIn && !next.guest;
    _lastAuth = next;
    if (before || !now)
        return;
    QPointer<VeldoApp> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        async::spawn(pushLocalProfileIfNewer(&self->_consumer.container(), QPointer<QObject>(self.data())),
            QStringLiteral("[profile]"));
    });
}

void VeldoApp::askAccountSwitch(QString incomingName)
{
    QPointer<VeldoApp> self(this);
    auto ask = [](QPointer<VeldoApp> self, QString name) -> QCoro::Task<> {
        ui::DialogService *dialogs = self ? ui::dialogServiceFor(self->_navigator) : nullptr;
        if (!dialogs)
            co_return;
        ui::ConfirmRequest request;
        request.title = QStringLiteral("切换账号");
        request.message = QStringLiteral(
            "本机保存着另一个账号的数据。继续使用「%1」将从本机删除这些数据（服务器上的数据不受影响）；"
            "取消则退出「%1」的登录。")
                              .arg(name);
        request.confirmText = QStringLiteral("删除并继续");
        request.destructive = true;
        auto asking = dialogs->confirm(request);
        const bool confirmed = co_await asking;
        if (!self)
            co_return;
        std::shared_ptr<SyncEngine> engine = self->_consumer.read(syncEngineProvider);
        if (!engine)
            co_return;
        if (confirmed) {
            auto confirming = engine->confirmAccountSwitch();
            co_await confirming;
        } else {
            auto declining = engine->declineAccountSwitch();
            co_await declining;
        }
    };
    async::spawn(ask(self, std::move(incomingName)), QStringLiteral("[sync]"));
}

void VeldoApp::build()
{
    ++_builds;
    // 6. The start-up update step, after this build and never inside it; its own guards make it
    // fetch once and prompt a version once, however often the root is built.
    QPointer<VeldoApp> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            async::spawn(runStartupUpdateStep(&self->_consumer.container(), QPointer<QObject>(self.data())),
                QStringLiteral("[selfupdate]"));
    });
    // 7. The self-update test hook, which starts at most once per run.
    maybeStartSelfupdateAutotest(_consumer.container());

    // 8. The application: both themes for the accent, the mode picking one.
    applyTheme();
}

void VeldoApp::applyTheme()
{
    AppTheme light = buildLightTheme(_accent);
    AppTheme dark = buildDarkTheme(_accent);
    const bool darkNow = _mode == AppThemeMode::dark || (_mode == AppThemeMode::system && ThemeScope::systemIsDark());
    if (_builds > 1 && !(_theme->theme() == (darkNow ? dark : light)))
        startThemeFade();
    _theme->setThemes(std::move(light), std::move(dark), _mode);
}

void VeldoApp::startThemeFade()
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    for (auto *old : findChildren<QWidget *>(QStringLiteral("theme-fade"), Qt::FindDirectChildrenOnly))
        delete old;
    new ThemeFade(_theme->grab(), this);
}
