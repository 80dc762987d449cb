/*
 * Builds a centred label that shows the class name it is given and is named after it, and starts
 * the sync status sheet as a spawned task, so a plain click handler can open it without awaiting.
 */
#include "pages/settings/settings_pending.h"

#include "pages/widgets/sync_status_sheet.h"

#include "design_system/components/app_text.h"
#include "pages/settings/settings_widgets.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QVBoxLayout>

QWidget *settingsPending(const QString &className)
{
    auto *label = new AppText(className, {11, 400}, paletteRole(&AppPalette::textTertiary));
    label->setObjectName(QStringLiteral("pending-") + className);
    label->setAccessibleName(className);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void showSyncStatusSheetSeam(QWidget *context)
{
    async::spawn(showSyncStatusSheet(context), QStringLiteral("[settings]"));
}
