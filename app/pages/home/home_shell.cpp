#include "pages/home/home_shell.h"

#include "core/logic/host/app_shortcuts.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/home/phone_tab_shell.h"
#include "pages/capture/recording_sheets.h"
#include "pages/home/fg_reminder_controller.h"
#include "pages/home/guest_first_run_guide.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/home_providers.h"
#include "providers/share_in_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("[home]");

bool &sheetOpenFlag()
{
    static bool open = false;
    return open;
}

// The reminder runs while at least one home shell is up; the shells share the one checker.
int &liveShells()
{
    static int n = 0;
    return n;
}

// Still on a screen: in the tree below a navigator (a shell taken off waits there for deletion).
bool mounted(const QWidget *w)
{
    return w && ui::Navigator::of(w) && state::findContainer(w);
}

} // namespace

HomeShell::HomeShell(int initialTab, QWidget *parent)
    : QWidget(parent)
    , _initialTab(std::clamp(initialTab, 0, kTabCount - 1))
{
    setObjectName(QStringLiteral("homeShell"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (state::findContainer(this))
        bind();
}

HomeShell::~HomeShell()
{
    if (!_bound)
        return;
    AppShortcuts::setOnShortcut({});
    if (--liveShells() == 0) {
        try {
            _consumer.read(fgReminderControllerProvider)->stop();
        } catch (const std::exception &) {
            // The scope went first: the checker went with it.
        }
    }
}

bool HomeShell::event(QEvent *event)
{
    // Pages are built before the navigator takes them in: the state is reached once in the tree.
    // A wrapper (the weekly reminder gate) may take the shell before it is itself in the tree, so
    // the first showing binds too.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && !_bound
        && state::findContainer(this))
        bind();
    if (event->type() == QEvent::Show && _bound)
        chooseLayout();
    return QWidget::event(event);
}

void HomeShell::bind()
{
    _bound = true;
    _host = new QWidget;
    _host->setObjectName(QStringLiteral("home-layout-host"));
    auto *hostBox = new QVBoxLayout(_host);
    hostBox->setContentsMargins(0, 0, 0, 0);
    hostBox->setSpacing(0);
    QWidget *wrapped = new RootBackGuard(new GuestFirstRunGuide(_host));
    layout()->addWidget(wrapped);
    chooseLayout();

    QPointer<HomeShell> self(this);
    // 1. After the first frame the phone tab becomes the one this shell was opened at.
    QTimer::singleShot(0, this, [self] {
        if (mounted(self))
            self->_consumer.read(tabIndexProvider.notifier()).set(self->_initialTab);
    });
    // 2. The life cycle.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeShell::didChangeAppLifecycleState);
    // 3. A shortcut that waited for the start.
    QTimer::singleShot(0, this, [self] {
        if (mounted(self))
            async::spawn(self->takePendingShortcut(), kTag);
    });
    // 4. The host's notice of a new shortcut.
    AppShortcuts::setOnShortcut([self] {
        if (mounted(self))
            async::spawn(self->takePendingShortcut(), kTag);
    });
    // 5. The foreground due reminder.
    if (liveShells()++ == 0)
        _consumer.read(fgReminderControllerProvider)->start();
}

void HomeShell::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !_bound || !mounted(this))
        return;
    async::spawn(_consumer.read(fgReminderControllerProvider)->check(), kTag);
    async::spawn(_consumer.read(shareInProvider.notifier()).pullFromPlatform(), kTag);
    async::spawn(takePendingShortcut(), kTag);
}

bool HomeShell::shortcutSheetOpen()
{
    return sheetOpenFlag();
}

QCoro::Task<> HomeShell::takePendingShortcut()
{
    QPointer<HomeShell> self(this);
    auto taking = AppShortcuts::takeTarget();
    const std::optional<ShortcutTarget> target = co_await taking;
    // A target that comes while a shortcut sheet is open is dropped.
    if (!mounted(self) || !target || sheetOpenFlag())
        co_return;
    sheetOpenFlag() = true;
    try {
        if (shortcutLandingOf(*target) == ShortcutLanding::recordPanel) {
            auto opening = showRecordSheet(self);
            co_await opening;
        } else {
            auto opening = TaskEditSheet::show(self, std::nullopt, std::nullopt, true);
            co_await opening;
        }
    } catch (...) {
        sheetOpenFlag() = false;
        throw;
    }
    sheetOpenFlag() = false;
}

int HomeShell::decidingWidth() const
{
    const QWidget *w = window();
    return (w && w != this && w->isVisible()) ? w->width() : width();
}

void HomeShell::chooseLayout()
{
    if (!_host)
        return;
    const bool desktop = decidingWidth() > kPhoneMaxWidth;
    if (_hasLayout && desktop == _desktop)
        return;
    _hasLayout = true;
    _desktop = desktop;
    if (QWidget *old = _current.data()) {
        // Out of the tree at once; deleted later, the resize may come from inside it.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    QWidget *next = desktop ? static_cast<QWidget *>(new DesktopShell(_host)) : new PhoneTabShell(_host);
    _current = next;
    _host->layout()->addWidget(next);
    next->show();
}

void HomeShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseLayout();
}

DesktopShell *HomeShell::desktopShell() const
{
    return qobject_cast<DesktopShell *>(_current.data());
}

PhoneTabShell *HomeShell::phoneShell() const
{
    return qobject_cast<PhoneTabShell *>(_current.data());
}

QString HomeShell::tabLabel(int tab)
{
    static const QString labels[kTabCount] = {
        QStringLiteral("首页"),
        QStringLiteral("记录"),
        QStringLiteral("日历"),
        QStringLiteral("统计"),
        QStringLiteral("我的"),
    };
    return labels[std::clamp(tab, 0, kTabCount - 1)];
}
