// What the user sees of a found update outside the settings: the update dialog with download
// progress and installation, the once-per-version prompt at start-up and the once-per-build prompt
// when a background download has finished, and the hooks through which the root calls them.
#pragma once

#include "pages/settings/update_hooks.h"
#include "core/update/predownload_state.h"
#include "core/update/update_manifest.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class PillButton;
class QProgressBar;
class QHBoxLayout;
class QVBoxLayout;

namespace plugins {
class PreferencesStore;
}
namespace state {
class ProviderContainer;
}

inline constexpr auto kAutoPromptedVersionKey = "update.auto_prompted_version.v1";
inline constexpr auto kAutoPromptedBuildKey = "update.auto_prompted_build.v1";
inline constexpr int kStartupPromptWaitMs = 1500;

// Whether an update dialog is open now. Counted, so that closing one of two stacked dialogs
// does not clear it.
bool isUpdateDialogOpen();

// The content of the update dialog: follows the pre-download state for the dialog's build.
class UpdateDialogContent : public QWidget
{
    Q_OBJECT
public:
    UpdateDialogContent(UpdateManifest manifest, QPointer<QWidget> context, QWidget *parent = nullptr);

    // The main button's label as shown now.
    QString mainLabel() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render(const PredownloadState &state);
    void onMain();

    UpdateManifest _manifest;
    QPointer<QWidget> _context;
    PredownloadState _state;
    QVBoxLayout *_dynamic;
    QHBoxLayout *_actions;
    PillButton *_main = nullptr;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// Marks the notice seen and shows the update dialog over the context; completes when it closes.
QCoro::Task<> showUpdateDialog(QWidget *context, UpdateManifest manifest);

// The once-per-build prompt: false while an update dialog is open or when this build was announced
// already; otherwise records the build, opens the dialog and answers true.
bool tryShowReadyAutoPrompt(state::ProviderContainer *scope, QWidget *context, UpdateManifest manifest);

// The once-per-version prompt at start-up: with an update available whose version was not
// announced yet, records the version, waits for the end of the frame and 1500 ms, calls show.
QCoro::Task<bool> maybeStartupUpdatePrompt(
    plugins::PreferencesStore *prefs, UpdateCheckState state, StartupUpdateHooks::PromptCallback show);

// Shows its child unchanged and opens the update dialog when a package becomes ready while the
// application is in the foreground.
class UpdateReadyAutoPrompt : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateReadyAutoPrompt(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }

protected:
    bool event(QEvent *event) override;

private:
    void onChange(const PredownloadState &next);

    QWidget *_child;
    std::optional<PredownloadState> _previous;
    Qt::ApplicationState _lifecycle = Qt::ApplicationActive;
    bool _bound = false;
    state::Consumer _consumer {this};
};
