// The system share sheet: hands a text and files to another application chosen by the user.
#pragma once

#include "platform/plugins/plugin.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace plugins {

struct ShareFile
{
    QString path;
    QString mimeType;

    bool operator==(const ShareFile &) const = default;
};

struct ShareRequest
{
    QString text;
    QString subject;
    QList<ShareFile> files;

    bool operator==(const ShareRequest &) const = default;
};

class ShareSheet : public Plugin
{
public:
    static constexpr const char *kName = "share_sheet";

    // Completes once the sheet is open; throws channels::PlatformException when it cannot open.
    virtual QCoro::Task<> share(ShareRequest request) = 0;
};

} // namespace plugins
