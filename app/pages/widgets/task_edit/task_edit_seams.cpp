#include "pages/widgets/task_edit/task_edit_seams.h"

#include "core/logic/outdoor_photo.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"

#include "platform/ui/dialog_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace taskedit {

namespace {

// A stand-in sheet that only names the screen it stands for.
QWidget *pendingSheet(const QString &className)
{
    auto *card = new GlassContainer(GlassLevel::g3, 22, QMargins(20, 18, 20, 18), false);
    auto *label
        = new AppText(QStringLiteral("pending-") + className, {13, 500}, paletteRole(&AppPalette::textSecondary));
    label->setObjectName(QStringLiteral("pending-") + className);
    label->setAccessibleName(className);
    card->setChild(label);
    card->setMinimumHeight(120);
    return card;
}

QCoro::Task<> openPending(QWidget *context, QString name, QString className)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::SheetOptions options;
    options.dialog.maxWidth = 420;
    options.sheet.margins = QMargins(12, 0, 12, 12);
    auto opening = dialogs->showSheet(
        name, [className] { return pendingSheet(className); }, options);
    co_await opening;
}

} // namespace

QWidget *outdoorPhotoButton(std::function<void(QString source)> onPick, bool galleryAllowed, bool busy)
{
    Q_UNUSED(galleryAllowed);
    const OutdoorPhotoEntry entry = outdoorPhotoPrimaryEntry();
    auto *button = new TextAction(QStringLiteral("pending-OutdoorPhotoSection"));
    button->set(busy ? QStringLiteral("处理中…") : entry.label, entry.icon, true);
    button->setEnabled(!busy);
    QObject::connect(button, &QAbstractButton::clicked, button,
        [onPick = std::move(onPick), source = entry.source] { onPick(source); });
    return button;
}

QWidget *outdoorStagedPhotoStrip(const QList<AttachmentsCompanion> &photos, std::function<void(int)> onRemove)
{
    Q_UNUSED(onRemove);
    auto *label
        = new AppText(QStringLiteral("已暂存 ") + QString::number(photos.size()) + QStringLiteral(" 张现场照片"),
            {12, 500}, paletteRole(&AppPalette::textSecondary));
    label->setObjectName(QStringLiteral("pending-OutdoorStagedPhotoStrip"));
    label->setAccessibleName(label->text());
    return label;
}

QCoro::Task<> showDocTaskExtractFlow(QWidget *context)
{
    auto opening
        = openPending(context, QStringLiteral("doc-task-extract-sheet"), QStringLiteral("DocTaskExtractSheet"));
    co_await opening;
}

QCoro::Task<> showCategoryManageSheet(QWidget *context)
{
    auto opening = openPending(context, QStringLiteral("category-manage-sheet"), QStringLiteral("CategoryManageSheet"));
    co_await opening;
}

QCoro::Task<> showDepartmentManageSheet(QWidget *context)
{
    auto opening
        = openPending(context, QStringLiteral("department-manage-sheet"), QStringLiteral("DepartmentManageSheet"));
    co_await opening;
}

} // namespace taskedit
