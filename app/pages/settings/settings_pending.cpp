#include "pages/settings/settings_pending.h"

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
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        return;
    auto showing = dialogs->showSheet(QStringLiteral("sync-status-sheet"), [] {
        auto *frame = new SettingsAlertFrame(QStringLiteral("同步状态"));
        frame->content()->addWidget(settingsPending(QStringLiteral("SyncStatusSheet")));
        return frame;
    });
    async::spawn(std::move(showing), QStringLiteral("[settings]"));
}
