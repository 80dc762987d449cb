// Opens addresses with QDesktopServices (the user's browser or mail program).
#pragma once

#include "platform/plugins/url_launcher.h"

namespace plugins {

class QtUrlLauncher final : public UrlLauncher
{
public:
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode = LaunchMode::ExternalApplication) override;
};

} // namespace plugins
