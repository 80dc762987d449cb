#include "app_root/auth_gate.h"

#include "app_root/startup_update.h"
#include "design_system/app_toast.h"
#include "pages/auth/login_page.h"
#include "pages/home/home_shell.h"
#include "pages/home/weekly_reminder_gate.h"
#include "providers/auth_providers.h"
#include "providers/upload_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// The weekly due-task reminder wraps the home shell only, never the sign-in page.
QWidget *withWeeklyReminder(QWidget *home)
{
    return new WeeklyReminderGate(home);
}

} // namespace

QString AuthGate::tooLargeMessage(const QString &fileName)
{
    return QStringLiteral("「") + fileName + QStringLiteral("」超过 20MB 上限，仅保存在本机");
}

AuthGate::AuthGate(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("authGate"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (state::findContainer(this))
        bind();
}

AuthGate::~AuthGate() = default;

bool AuthGate::event(QEvent *event)
{
    // Pages are built before the navigator takes them in: the state is reached once in the tree.
    if (event->type() == QEvent::ParentChange && !_bound && state::findContainer(this))
        bind();
    return QWidget::event(event);
}

void AuthGate::bind()
{
    _bound = true;
    _consumer.watch(authStateProvider, [this](const AuthState &auth) {
        // Every build hands the upload service a callback of this gate; the last one wins, and it
        // shows nothing once the gate is gone.
        std::shared_ptr<AttachmentUploadService> uploads = _consumer.read(attachmentUploadProvider);
        QPointer<AuthGate> gate(this);
        uploads->onTooLarge = [gate](const QString &name) {
            // A gate taken off the navigator waits for its deletion out of the tree: not shown.
            if (!gate || !ui::Navigator::of(gate))
                return;
            ToastOptions options;
            options.icon = QStringLiteral("warning");
            AppToast::show(gate, tooLargeMessage(name), options);
        };
        build(auth.loggedIn);
    });
}

void AuthGate::build(bool loggedIn)
{
    // The same kind of screen stays as it is (keeping what the user typed or opened).
    if (_home == loggedIn)
        return;
    _home = loggedIn;
    if (QWidget *old = _content.data()) {
        // Out of the tree at once; deleted later, because the change may come from inside it.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    const StartupUpdateHooks hooks = _consumer.read(startupUpdateHooksProvider);
    QWidget *screen = loggedIn ? static_cast<QWidget *>(new HomeShell(0)) : static_cast<QWidget *>(new LoginPage);
    _screen = screen;
    QWidget *content = loggedIn ? withWeeklyReminder(screen) : screen;
    if (hooks.updateReadyPrompt)
        content = hooks.updateReadyPrompt(content);
    _content = content;
    layout()->addWidget(content);
    content->show();
}
