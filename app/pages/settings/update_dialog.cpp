/*
 * Shows the update dialog and decides when it may appear unasked. UpdateDialogContent rebuilds its
 * lower part from each PredownloadState; its main button starts the download or, once the package
 * is ready, closes the dialog and hands the file to a spawned install task. The start-up prompt
 * and the ready prompt each record what they announced, so the same update is not announced twice
 * in a row. gOpenDialogs holds the ready prompt back while a dialog is up. Tasks that outlive the
 * dialog reach the page behind it through a QPointer and test it first.
 */
#include "pages/settings/update_dialog.h"

#include "pages/app_navigator.h"
#include "core/update/app_updater.h"
#include "providers/controllers/update_check.h"
#include "core/update/update_package.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/settings/settings_widgets.h"
#include "providers/core_providers.h"
#include "providers/update_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/completer.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[selfupdate]");
// A count and not a flag, because showUpdateDialog does not refuse a second dialog; the first one
// to close must not report that none is open.
int gOpenDialogs = 0;

void snack(const QWidget *context, const QString &text, const QString &icon = QStringLiteral("system_update"))
{
    AppToast::show(context, text, ToastOptions {icon});
}

// The predownload state may belong to another build or to none, so its phase means something for
// this dialog just when this holds. A state without a manifest matches nothing.
bool sameBuild(const PredownloadState &s, const UpdateManifest &m)
{
    return s.manifest && s.manifest->build == m.build;
}

AppText *line(const QString &text, double size, PaletteColor color, int weight = 400)
{
    auto *t = new AppText(text, {size, weight, 0, 1.45}, std::move(color));
    t->setOverflow(AppText::Overflow::Wrap);
    t->setAccessibleName(text);
    return t;
}

// One turn of the event loop: the frame being drawn has ended.
QCoro::Task<> endOfFrame()
{
    ui::Completer<bool> done;
    QMetaObject::invokeMethod(qApp, [done]() mutable { done.complete(true); }, Qt::QueuedConnection);
    co_await done;
}

// Runs after the dialog has closed, so messages go to the page behind it. The updater answers with
// a failure text or with nothing; on a failure the text is shown and the download is opened in the
// browser instead.
QCoro::Task<> applyMacUpdate(QPointer<QWidget> context, std::shared_ptr<AppUpdater> updater, UpdateManifest manifest,
    QString path)
{
    if (context)
        snack(context, QStringLiteral("正在安装更新并重启…"));
    auto applying = updater->applyMacUpdate(path, expectedPackageSha256(manifest, true));
    const std::optional<QString> failure = co_await applying;
    // The page may have gone during the wait. In that case the browser is not opened either, as
    // nobody would see the explanation.
    if (!failure || !context)
        co_return;
    qDebug().noquote() << QStringLiteral("[selfupdate] applyUpdate 失败回退浏览器引导：") + *failure;
    snack(context, *failure + QStringLiteral("，已为你打开浏览器手动下载"));
    auto opening = updater->openMacDownload(manifest);
    const std::optional<QString> browser = co_await opening;
    // A text coming back from the browser step is shown as well, after another test of the page,
    // since this was a second wait.
    if (browser && context)
        snack(context, *browser);
}

QCoro::Task<> installApk(QPointer<QWidget> context, std::shared_ptr<AppUpdater> updater, QString path)
{
    auto installing = updater->installApk(path);
    const std::optional<QString> failure = co_await installing;
    // Without a failure the installer has merely been called up, so the message asks the user to
    // confirm there.
    if (context)
        snack(context, failure ? *failure : QStringLiteral("已调起安装器，请在系统弹窗中确认安装"));
}

// Follows a download sent to the background; the subscription lives in the root scope, not in
// the closed dialog.
void watchBackgroundDownload(QPointer<QWidget> context, state::ProviderContainer *scope, UpdateManifest manifest)
{
    // The callback needs a handle on its own subscription before that exists, hence the shared
    // holder. The callback keeps the holder alive through end, so the watch goes on after this
    // function returns, until end empties it.
    auto sub = std::make_shared<async::Subscription>();
    // Starts from the phase at this moment, so the first change already has something to be
    // compared with.
    auto previous = std::make_shared<PredownloadPhase>(scope->read(predownloadProvider).phase);
    auto end = [sub] {
        // Not from inside the subscription's own callback.
        QMetaObject::invokeMethod(qApp, [sub] { *sub = async::Subscription(); }, Qt::QueuedConnection);
    };
    *sub = scope->listen(predownloadProvider, [context, manifest, previous, end](const PredownloadState &next) {
        const PredownloadPhase before = *previous;
        *previous = next.phase;
        // States of other builds are passed over and leave the watch running.
        if (!sameBuild(next, manifest))
            return;
        switch (next.phase) {
        case PredownloadPhase::failed:
            end();
            if (context)
                snack(context, QStringLiteral("后台下载失败，可稍后在「版本与更新」重试"), QStringLiteral("error"));
            break;
        // No message here: UpdateReadyAutoPrompt listens to the same provider and may open the
        // dialog for this state.
        case PredownloadPhase::ready:
            end();
            break;
        case PredownloadPhase::idle:
            // Going from downloading to idle means the download stopped without an outcome, for
            // instance through a cancel, so there is nothing left to follow. An idle state after
            // another phase keeps the watch.
            if (before == PredownloadPhase::downloading)
                end();
            break;
        case PredownloadPhase::downloading:
            break;
        }
    });
}

} // namespace

bool isUpdateDialogOpen()
{
    return gOpenDialogs > 0;
}

// ---- UpdateDialogContent ------------------------------------------------------------------------

UpdateDialogContent::UpdateDialogContent(UpdateManifest manifest, QPointer<QWidget> context, QWidget *parent)
    : QWidget(parent)
    , _manifest(std::move(manifest))
    , _context(std::move(context))
{
    setObjectName(QStringLiteral("update-dialog-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    auto *title = new AppText(
        QStringLiteral("发现新版本 v") + _manifest.version, {17, 700}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("update_dialog_title"));
    title->setAccessibleName(title->text());
    column->addWidget(title);
    column->addWidget(line(QStringLiteral("发布于 ") + _manifest.publishedAt, 12, paletteRole(&AppPalette::textTertiary)));
    for (const QString &note : _manifest.notes)
        column->addWidget(line(QStringLiteral("• ") + note, 13, paletteRole(&AppPalette::textSecondary)));
    // The title, the date and the notes above are built once. This column and the row of actions
    // are emptied and refilled by each render.
    _dynamic = new QVBoxLayout;
    _dynamic->setSpacing(8);
    column->addLayout(_dynamic);
    _actions = new QHBoxLayout;
    _actions->setSpacing(6);
    column->addSpacing(4);
    column->addLayout(_actions);
    // No state scope can be reached yet, as the widget may have no parent. Rendering an empty
    // state gives the dialog its buttons and a size until event() has connected it to the real
    // state.
    render(PredownloadState {});
}

bool UpdateDialogContent::event(QEvent *event)
{
    // The scope is looked up from the widget's place in the tree, so each change of parent and
    // each show is a chance to find it. _bound makes sure the provider is watched just once,
    // however many such events follow.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        _consumer.watch(predownloadProvider, [this](const PredownloadState &s) { render(s); });
    }
    return QWidget::event(event);
}

void UpdateDialogContent::paintEvent(QPaintEvent *)
{
    paintDialogCard(this, 24);
}

QString UpdateDialogContent::mainLabel() const
{
    return _main ? _main->text() : QString();
}

// Takes the widgets of the old state away and builds those of the new one. It may run inside the
// click of a button it removes, as a cancel changes the watched state; clearLayout puts the
// deletion off, so that click can end.
void UpdateDialogContent::render(const PredownloadState &state)
{
    _state = state;
    clearLayout(_dynamic);
    clearLayout(_actions);
    // A state of another build makes all three flags false, and the dialog then offers a fresh
    // download.
    const bool same = sameBuild(state, _manifest);
    // The file path is part of being ready, because onMain dereferences it on the same condition.
    const bool ready = same && state.phase == PredownloadPhase::ready && state.filePath;
    const bool downloading = same && state.phase == PredownloadPhase::downloading;
    const bool failed = same && state.phase == PredownloadPhase::failed;
    const std::optional<double> progress = state.progress();

    if (downloading) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("update_dialog_progress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        if (progress) {
            bar->setRange(0, 1000);
            // The bar counts in thousandths: a progress of 0.375 becomes 375.
            bar->setValue(int(std::lround(*progress * 1000)));
        } else {
            // An empty range makes QProgressBar show a busy animation, which suits a progress that
            // is not known.
            bar->setRange(0, 0);
        }
        _dynamic->addWidget(bar);
        auto *text = line(predownloadProgressText(state), 11.5, paletteRole(&AppPalette::textSecondary));
        text->setObjectName(QStringLiteral("update_dialog_progress_text"));
        _dynamic->addWidget(text);
    }
    if (failed) {
        auto *text = line(QStringLiteral("预下载失败（") + state.error.value_or(QStringLiteral("未知原因"))
                + QStringLiteral("），点「下载并安装」重试"),
            12, paletteRole(&AppPalette::danger));
        text->setObjectName(QStringLiteral("update_dialog_failed"));
        _dynamic->addWidget(text);
    }
    if (kUpdaterUsesMacPackage) {
        auto *hint = line(ready ? QStringLiteral("更新包已就绪，点击后将自动重启到新版。")
                                : QStringLiteral("下载完成后将停下询问，确认后才更新重启；若自动更新失败，将引导浏览器手动下载。"),
            11.5, paletteRole(&AppPalette::textTertiary));
        hint->setObjectName(QStringLiteral("update_dialog_hint"));
        _dynamic->addWidget(hint);
    }

    // The stretch is taken out with the other items on each render, so it has to be added again
    // first to keep the buttons on the right.
    _actions->addStretch(1);
    if (downloading) {
        auto *cancel = new PillButton(QStringLiteral("取消下载"), PillTone::text, QStringLiteral("update_dialog_cancel_btn"));
        connect(cancel, &QAbstractButton::clicked, this, [this] {
            if (auto *scope = state::findContainer(this))
                scope->read(predownloadProvider.notifier()).cancel();
        });
        auto *background
            = new PillButton(QStringLiteral("后台下载"), PillTone::text, QStringLiteral("update_dialog_background_btn"));
        connect(background, &QAbstractButton::clicked, this, [this] {
            // The scope, the page and the manifest are copied to locals before the route is
            // closed, since closing may destroy this widget and its members. The watch is then set
            // up from the locals alone.
            state::ProviderContainer *scope = state::findContainer(this);
            const QPointer<QWidget> context = _context;
            const UpdateManifest manifest = _manifest;
            ui::closeEnclosingRoute(this);
            if (scope)
                watchBackgroundDownload(context, scope, manifest);
        });
        _actions->addWidget(cancel);
        _actions->addWidget(background);
    }
    auto *later = new PillButton(QStringLiteral("下次再说"), PillTone::text, QStringLiteral("update_dialog_later_btn"));
    connect(later, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    _actions->addWidget(later);

    QString label;
    if (downloading) {
        // The percentage is rounded: 0.375 gives 37.5 and shows as 38%. With no known progress an
        // ellipsis stands in its place.
        label = QStringLiteral("下载中")
            + (progress ? QStringLiteral(" ") + QString::number(std::lround(*progress * 100)) + QStringLiteral("%")
                        : QStringLiteral("…"));
    } else if (kUpdaterUsesMacPackage) {
        label = ready ? QStringLiteral("立即更新并重启") : QStringLiteral("下载并安装");
    } else {
        label = ready ? QStringLiteral("立即安装") : QStringLiteral("下载并安装");
    }
    _main = new PillButton(label, PillTone::primary, QStringLiteral("update_dialog_main_btn"));
    // During a download the other buttons remain: cancel, continue in the background, or close.
    _main->setEnabled(!downloading);
    connect(_main, &QAbstractButton::clicked, this, [this] { onMain(); });
    _actions->addWidget(_main);
}

// Acts on the state last rendered, so the click does what the label promised. A ready package is
// installed, a running download is left alone, and in other cases a download is started.
void UpdateDialogContent::onMain()
{
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        return;
    const PredownloadState s = _state;
    const bool ready = sameBuild(s, _manifest) && s.phase == PredownloadPhase::ready && s.filePath;
    // The button is disabled in this phase too; the test here keeps a running download from being
    // started again.
    if (sameBuild(s, _manifest) && s.phase == PredownloadPhase::downloading)
        return;
    if (ready) {
        std::shared_ptr<AppUpdater> updater = scope->read(appUpdaterProvider);
        // What the install task needs is copied out before the route closes, because this widget
        // may be gone afterwards. The tasks take their arguments by value for the same reason.
        const QPointer<QWidget> context = _context;
        const UpdateManifest manifest = _manifest;
        const QString path = *s.filePath;
        ui::closeEnclosingRoute(this);
        // The platform constant chooses the path: replace the app and restart, or pass the file to
        // the system's installer.
        if (kUpdaterUsesMacPackage)
            async::spawn(applyMacUpdate(context, updater, manifest, path), kTag);
        else
            async::spawn(installApk(context, updater, path), kTag);
        return;
    }
    // The dialog stays and turns into its downloading form.
    async::spawn(scope->read(predownloadProvider.notifier()).maybeStart(_manifest), kTag);
}

// ---- the dialog and the prompts -----------------------------------------------------------------

QCoro::Task<> showUpdateDialog(QWidget *context, UpdateManifest manifest)
{
    // The page may disappear while the dialog is open, so the content gets a guarded pointer and
    // not the raw one.
    QPointer<QWidget> ctx(context);
    state::ProviderContainer *scope = context ? state::findContainer(context) : nullptr;
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    // Without a scope or a dialog service nothing is shown, and the counter is left untouched.
    if (!scope || !dialogs)
        co_return;
    scope->read(updateCheckProvider.notifier()).dismissDot();
    // Raised before the dialog is requested, so a package that becomes ready meanwhile does not
    // open a second one. It must come down on both ways out: if an exception skipped that,
    // isUpdateDialogOpen would stay true and the ready prompt would be blocked until the app
    // restarts.
    ++gOpenDialogs;
    try {
        auto showing = dialogs->showDialog(QStringLiteral("update-dialog"),
            [manifest, ctx] { return new UpdateDialogContent(manifest, ctx); },
            // 340 of content inside the card's margins.
            alertDialogOptions(384, QStringLiteral("update-dialog")));
        // The wait lasts until the dialog is closed, so a caller that awaits this function resumes
        // after that.
        co_await showing;
    } catch (...) {
        --gOpenDialogs;
        throw;
    }
    --gOpenDialogs;
}

// Returns true just when it has asked for the dialog. While another update dialog is open it
// returns before recording the build, so that build can still be announced later.
bool tryShowReadyAutoPrompt(state::ProviderContainer *scope, QWidget *context, UpdateManifest manifest)
{
    if (isUpdateDialogOpen() || !scope)
        return false;
    plugins::PreferencesStore *prefs = scope->read(prefsProvider);
    // The -1 stands for nothing announced yet.
    const qint64 announced = prefs->getInt(QString::fromLatin1(kAutoPromptedBuildKey)).value_or(-1);
    // Just the last announced build is kept. After build 120 has been announced, 120 is skipped
    // and 121 prompts and takes its place.
    if (announced == manifest.build)
        return false;
    // The write is started ahead of the dialog and not awaited, so the build counts as announced
    // even if the user closes the dialog at once.
    async::spawn(prefs->setInt(QString::fromLatin1(kAutoPromptedBuildKey), manifest.build), kTag);
    async::spawn(showUpdateDialog(context, manifest), kTag);
    return true;
}

QCoro::Task<bool> maybeStartupUpdatePrompt(
    plugins::PreferencesStore *prefs, UpdateCheckState state, StartupUpdateHooks::PromptCallback show)
{
    // Goes on just for an available update with a manifest and a store to record it in; otherwise
    // the result is false and nothing is written.
    if (state.phase != UpdateCheckPhase::available || !state.manifest || !prefs)
        co_return false;
    const UpdateManifest manifest = *state.manifest;
    const QString announced = prefs->getString(QString::fromLatin1(kAutoPromptedVersionKey)).value_or(QString());
    // Compares the version text, whereas the ready prompt compares build numbers.
    if (announced == manifest.version)
        co_return false;
    // Recorded before the wait: start-up code that runs again meanwhile finds it announced.
    async::spawn(prefs->setString(QString::fromLatin1(kAutoPromptedVersionKey), manifest.version), kTag);
    // Lets the current frame finish and then waits a set time, so the prompt does not land on a
    // screen still being built.
    auto frame = endOfFrame();
    co_await frame;
    auto waiting = async::delay(kStartupPromptWaitMs);
    co_await waiting;
    // An empty callback shows nothing, yet the result is still true, as the version has been
    // recorded as announced.
    if (show) {
        auto showing = show(manifest);
        co_await showing;
    }
    co_return true;
}

// ---- UpdateReadyAutoPrompt ----------------------------------------------------------------------

UpdateReadyAutoPrompt::UpdateReadyAutoPrompt(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _child(child)
{
    setObjectName(QStringLiteral("update-ready-auto-prompt"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // Wraps the screen without margins and becomes its parent, so the screen looks the same and
    // goes when the wrapper goes.
    box->addWidget(child);
    // Takes the current application state first and then follows the changes, so onChange has a
    // value even if the app never leaves the foreground. Using this as the receiver ends the
    // connection with the widget.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        _lifecycle = app->applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { _lifecycle = s; });
    }
}

bool UpdateReadyAutoPrompt::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        // The state at this moment becomes the baseline before listening starts. A package that
        // was already ready is then not taken for one that has just become ready.
        _previous = _consumer.read(predownloadProvider);
        _consumer.listen(predownloadProvider, [this](const PredownloadState &s) { onChange(s); });
    }
    return QWidget::event(event);
}

void UpdateReadyAutoPrompt::onChange(const PredownloadState &next)
{
    // The old state is saved and replaced before the tests, so each early return below still
    // leaves _previous up to date.
    const std::optional<PredownloadState> before = _previous;
    _previous = next;
    if (next.phase != PredownloadPhase::ready || !next.manifest || !next.filePath)
        return;
    // Just the step into ready counts. A repeated ready state of the same build is dropped, while
    // a ready state of a different build goes on to the prompt.
    if (before && before->phase == PredownloadPhase::ready && before->manifest
        && before->manifest->build == next.manifest->build)
        return;
    // The offscreen platform of a headless run reports no state; it counts as in front.
    const bool foreground = _lifecycle == Qt::ApplicationActive
        || QGuiApplication::platformName() == QStringLiteral("offscreen");
    // On a screen, not necessarily on top: a page pushed over the gate (the settings, on the phone)
    // hides it, yet the prompt belongs above that page too.
    const bool mounted = ui::Navigator::of(this) && window() && window()->isVisible();
    // Returning here comes before the build is recorded as announced, so an update that was ready
    // while the app was in the background does not use up its prompt.
    if (!foreground || !mounted)
        return;
    tryShowReadyAutoPrompt(&_consumer.container(), this, *next.manifest);
}

// Bundles the start-up prompt, the dialog and the ready prompt as callbacks, so the start-up code
// can run them through the hooks alone. The lambdas capture nothing, so the hooks can be kept and
// copied freely.
StartupUpdateHooks builtStartupUpdateHooks()
{
    StartupUpdateHooks hooks;
    hooks.startupPrompt = [](plugins::PreferencesStore *prefs, UpdateCheckState state,
                              StartupUpdateHooks::PromptCallback show) {
        return maybeStartupUpdatePrompt(prefs, std::move(state), std::move(show));
    };
    hooks.showUpdateDialog = [](QWidget *context, UpdateManifest manifest) {
        return showUpdateDialog(context, std::move(manifest));
    };
    // The wrapper is returned without a parent and has already taken the screen as its child, so
    // the caller places the wrapper where the screen would have gone.
    hooks.updateReadyPrompt = [](QWidget *screen) -> QWidget * { return new UpdateReadyAutoPrompt(screen); };
    return hooks;
}
