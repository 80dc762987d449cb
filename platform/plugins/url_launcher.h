// Opens a web page or a mail draft in the user's own application.
#pragma once

#include "platform/plugins/plugin.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace plugins {

enum class LaunchMode { PlatformDefault, ExternalApplication };

class UrlLauncher : public Plugin
{
public:
    static constexpr const char *kName = "url_launcher";

    // Only http, https and mailto addresses are opened; anything else is refused (false), so an
    // address that arrived from outside can never start a local program.
    static bool isLaunchable(const QUrl &url);

    virtual QCoro::Task<bool> canLaunch(QUrl url);
    // True when the address was handed to the system.
    virtual QCoro::Task<bool> launch(QUrl url, LaunchMode mode = LaunchMode::ExternalApplication) = 0;
};

} // namespace plugins
