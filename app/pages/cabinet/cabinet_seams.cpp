#include "pages/cabinet/cabinet_seams.h"

#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "pages/home/shell_seams.h"
#include "pages/widgets/task_edit/task_edit_seams.h"

#include "platform/ui/dialog_service.h"

#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace cabinetseams {

namespace {

QWidget *pendingBox(const QString &className, const QString &line)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("pending-") + className);
    box->setMinimumSize(320, 160);
    auto *column = new QVBoxLayout(box);
    auto *text = new AppText(line, {13, 600}, paletteRole(&AppPalette::textSecondary));
    text->setAlignment(Qt::AlignCenter);
    text->setAccessibleName(line);
    column->addWidget(text);
    return box;
}

ui::BottomSheetOptions fullHeightSheet()
{
    ui::BottomSheetOptions options;
    options.maxHeightFactor = 1.0;
    return options;
}

} // namespace

QCoro::Task<std::optional<DocTemplate>> showDocTemplateEditSheet(
    QWidget *context, std::optional<DocTemplate> tpl, QList<DocTemplate> templates)
{
    Q_UNUSED(templates);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    const QString line = tpl ? QStringLiteral("编辑模板「") + tpl->name + QStringLiteral("」") : QStringLiteral("新建模板");
    auto opening = dialogs->showBottomSheet(
        kDocTemplateEditSheetName, [line] { return pendingBox(QStringLiteral("_DocTemplateEditSheet"), line); },
        fullHeightSheet());
    const QVariant result = co_await opening;
    if (result.metaType() != QMetaType::fromType<DocTemplate>())
        co_return std::nullopt;
    co_return result.value<DocTemplate>();
}

QCoro::Task<> showDocTemplateGenerateSheet(QWidget *context, DocTemplate tpl)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    const QString line = QStringLiteral("生成「") + tpl.name + QStringLiteral("」");
    auto opening = dialogs->showBottomSheet(
        kDocTemplateGenerateSheetName, [line] { return pendingBox(QStringLiteral("DocTemplateGenerateSheet"), line); },
        fullHeightSheet());
    co_await opening;
}

QCoro::Task<> showRecordSheet(QWidget *context, std::optional<qint64> moduleItemId)
{
    // The shell's stand-in takes no record yet; the real sheet binds the recording to it.
    Q_UNUSED(moduleItemId);
    auto opening = shellseams::showRecordSheet(context);
    co_await opening;
}

QCoro::Task<> showOcrCaptureFlow(QWidget *context, std::optional<qint64> taskId, std::optional<qint64> moduleItemId)
{
    Q_UNUSED(taskId);
    Q_UNUSED(moduleItemId);
    AppToast::show(context, QStringLiteral("当前平台不支持文字识别"), {QStringLiteral("info")});
    co_return;
}

QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool busy)
{
    // The edit sheet's seam of the same section, so both follow the real one when it lands.
    return taskedit::outdoorPhotoButton(std::move(onPick), false, busy);
}

} // namespace cabinetseams
