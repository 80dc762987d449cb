// Carries the theme to a subtree of widgets, as the toolkit's theme does for its screens: it holds a
// light and a dark theme and the mode that picks between them (following the system's appearance
// in mode system), gives the chosen theme's QPalette to the standard widgets below it and tells
// every widget below when the theme changes. Widgets read the palette with
// PaletteContextExt::palette(this); outside every scope they get the light palette.
#pragma once

#include "design_system/app_theme.h"

#include <QPointer>
#include <QWidget>

class ThemeScope : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeScope(QWidget *parent = nullptr);
    ~ThemeScope() override;

    void setThemes(AppTheme light, AppTheme dark, AppThemeMode mode);
    // The widget that fills the scope; the scope takes it over and deletes a previous one.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    AppThemeMode mode() const { return _mode; }
    // The theme in force: light or dark by the mode, and by the system's appearance in mode system.
    const AppTheme &theme() const;

    // The nearest scope at or above the object, or nullptr.
    static ThemeScope *of(const QObject *object);
    // Whether the system's appearance is dark.
    static bool systemIsDark();

Q_SIGNALS:
    void themeChanged();

protected:
    bool event(QEvent *event) override;

private:
    void apply();

    AppTheme _light;
    AppTheme _dark;
    AppThemeMode _mode = AppThemeMode::light;
    bool _systemDark = false;
    QPointer<QWidget> _content;
};

namespace PaletteContextExt {
// The palette of the nearest scope above the context; the light palette (blue accent) without one.
const AppPalette &palette(const QObject *context);
const AppTheme &theme(const QObject *context);
} // namespace PaletteContextExt

// The event every widget below a scope receives when the scope's theme changes, so that widgets
// holding colours of their own take the new ones.
bool isThemeChangeEvent(const QEvent *event);
// Sends that event to root and every widget below it and repaints them:
// what a scope does on a change, for a subtree that was outside the scope while it happened.
void sendThemeChange(QWidget *root);
