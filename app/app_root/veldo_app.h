// The root of all screens, the only child of the root state scope. It applies the theme mode and
// the accent (building the root again when either changes), fixes the Chinese locale, owns the root
// navigator with the route table (the auth gate at "/" first), keeps the sync engine and the
// attachment upload service alive from its first build, keeps the user's profile in step between
// the preferences store and its synchronised copy, and runs the start-up update step after every
// build.
#pragma once

#include "core/auth/auth_state.h"
#include "design_system/app_palette.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

class ThemeScope;
namespace ui {
class Navigator;
}

class VeldoApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kThemeFadeMs = 200;

    explicit VeldoApp(QWidget *parent = nullptr);
    ~VeldoApp() override;

    ui::Navigator *navigator() const { return _navigator; }
    ThemeScope *themeScope() const { return _theme; }
    // How often the root has been built: once at start and after every change of theme or accent
    // (or of the sync engine or upload service objects).
    int buildCount() const { return _builds; }

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void build();
    void applyTheme();
    void startThemeFade();
    void onAuthChanged(const AuthState &next);
    void askAccountSwitch(QString incomingName);

    state::Consumer _consumer {this};
    ThemeScope *_theme;
    ui::Navigator *_navigator;
    bool _bound = false;
    bool _binding = false;
    int _builds = 0;
    AppThemeMode _mode = AppThemeMode::system;
    AppAccent _accent = AppAccent::blue;
    AuthState _lastAuth;
};
