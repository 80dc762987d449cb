// Application shortcuts (a quick note, a quick recording) that a host may hand over on
// "veldo/shortcuts". The macOS host does not serve the channel, so there is never a pending target.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class ShortcutTarget {
    quickNote, // "quick_note"
    quickRecord, // "quick_record"
};

enum class ShortcutLanding {
    minimalDrawer, // the task edit sheet in its minimal form
    recordPanel, // the voice recording sheet
};

ShortcutLanding shortcutLandingOf(ShortcutTarget target);

class AppShortcuts
{
public:
    // "takeShortcut": the pending target, or nothing for any other reply, a host without the channel
    // or a platform error; any other error reaches the caller.
    static QCoro::Task<std::optional<ShortcutTarget>> takeTarget();
    // Installs the channel's handler: "onShortcut" runs the callback when one is set; other calls are
    // ignored. An empty callback leaves a handler that does nothing.
    static void setOnShortcut(std::function<void()> callback);
};
