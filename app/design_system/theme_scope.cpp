/*
 * Keeps the theme of a widget subtree and pushes changes down it. New themes and a change of the
 * system's appearance both end in apply(), which sets the palette, sends the theme event and then
 * emits the signal. Lookups run the other way: a widget climbs its parents to the nearest scope,
 * or gets a fixed fallback theme.
 */
#include "design_system/theme_scope.h"

#include "design_system/accessibility.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QVBoxLayout>

namespace {

QEvent::Type themeChangeType()
{
    // The number is drawn at run time, so it must be kept: registering again would give another
    // type, and sent events would no longer match.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

const AppTheme &fallbackTheme()
{
    static const AppTheme theme = buildLightTheme(AppAccent::blue);
    return theme;
}

} // namespace

bool isThemeChangeEvent(const QEvent *event)
{
    return event && event->type() == themeChangeType();
}

void sendThemeChange(QWidget *root)
{
    QEvent change(themeChangeType());
    QCoreApplication::sendEvent(root, &change);
    // Listed after the root has handled the event, so children it adds while doing so are
    // included.
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        QCoreApplication::sendEvent(w, &change);
        w->update();
    }
    root->update();
}

ThemeScope::ThemeScope(QWidget *parent)
    : QWidget(parent)
    , _light(buildLightTheme(AppAccent::blue))
    , _dark(buildDarkTheme(AppAccent::blue))
    , _systemDark(systemIsDark())
{
    setObjectName(QStringLiteral("theme-scope"));
    a11y::installKeyboardActivation();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setPalette(theme().qpalette());
}

ThemeScope::~ThemeScope()
{
    // The content may read the palette while it is torn down: it goes while the scope is whole.
    delete _content.data();
}

void ThemeScope::setThemes(AppTheme light, AppTheme dark, AppThemeMode mode)
{
    // A copy, because theme() returns a reference to a member that the next lines overwrite.
    const AppTheme before = theme();
    _light = std::move(light);
    _dark = std::move(dark);
    _mode = mode;
    // Only the theme in force counts: a new dark theme in mode light is stored without an event.
    if (!(theme() == before))
        apply();
}

void ThemeScope::setContent(QWidget *content)
{
    // Without this check, setting the same widget again would delete it and then add it to the
    // layout.
    if (_content == content)
        return;
    delete _content.data();
    _content = content;
    if (content)
        layout()->addWidget(content);
}

const AppTheme &ThemeScope::theme() const
{
    switch (_mode) {
    case AppThemeMode::light:
        return _light;
    case AppThemeMode::dark:
        return _dark;
    case AppThemeMode::system:
        return _systemDark ? _dark : _light;
    }
    return _light;
}

ThemeScope *ThemeScope::of(const QObject *object)
{
    for (auto *o = const_cast<QObject *>(object); o; o = o->parent())
        if (auto *scope = qobject_cast<ThemeScope *>(o))
            return scope;
    return nullptr;
}

bool ThemeScope::systemIsDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Unknown)
        return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#endif
    // Before Qt 6.5 the platform's palette is the only sign of its appearance.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // A window lightness of 40 under text of 230 means dark; equal values mean light.
    return window.lightness() < text.lightness();
}

bool ThemeScope::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = systemIsDark();
        if (dark != _systemDark) {
            // Recorded in every mode, so a later switch to mode system starts from the current
            // appearance.
            _systemDark = dark;
            if (_mode == AppThemeMode::system)
                apply();
        }
    }
    return QWidget::event(event);
}

void ThemeScope::apply()
{
    // The palette goes first, so widgets handling the event already find it in place.
    setPalette(theme().qpalette());
    sendThemeChange(this);
    Q_EMIT themeChanged();
}

namespace PaletteContextExt {

const AppPalette &palette(const QObject *context)
{
    return theme(context).palette;
}

const AppTheme &theme(const QObject *context)
{
    if (const ThemeScope *scope = ThemeScope::of(context))
        return scope->theme();
    return fallbackTheme();
}

} // namespace PaletteContextExt
