// The share sheet where the desktop has none: the text goes to the clipboard and the folder of the
// files is opened in the file manager, from where the user drags them into the other program.
#pragma once

#include "platform/plugins/share_sheet.h"

namespace plugins {

class QtShareSheet final : public ShareSheet
{
public:
    QCoro::Task<> share(ShareRequest request) override;
};

} // namespace plugins
