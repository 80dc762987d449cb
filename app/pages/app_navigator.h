// The one global key of the root navigator. Parts that are not screens (the start-up update prompt,
// the foreground due reminder) reach the navigator of the whole window through it to open dialogs
// above every screen. The root attaches its navigator when it is built; the key forgets it when the
// navigator goes.
#pragma once

#include <QPointer>
#include <QString>

namespace ui {
class Navigator;
}
class QWidget;

class AppNavigatorKey
{
public:
    static constexpr const char *kDebugLabel = "veldo-root-navigator";

    // The root navigator, or nullptr while there is none.
    ui::Navigator *currentState() const;
    // A widget from which dialogs above every screen can be opened: the navigator's top route, or the
    // navigator itself; nullptr without a mounted navigator.
    QWidget *currentContext() const;

    // Called by the root when it creates its navigator.
    void attach(ui::Navigator *navigator);

private:
    QPointer<ui::Navigator> _navigator;
};

inline AppNavigatorKey kAppNavigatorKey;
