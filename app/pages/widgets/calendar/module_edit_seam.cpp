#include "pages/widgets/calendar/module_edit_seam.h"

#include "platform/ui/dialog_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

std::function<void(const ModuleEditRequest &)> &hook()
{
    static std::function<void(const ModuleEditRequest &)> h;
    return h;
}

} // namespace

void setModuleEditSheetHookForTesting(std::function<void(const ModuleEditRequest &)> h)
{
    hook() = std::move(h);
}

QCoro::Task<> openModuleEditSheet(QWidget *context, ModuleEditRequest request)
{
    if (hook()) {
        hook()(request);
        co_return;
    }
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    const QString date = request.existing ? request.existing->date.toString(QStringLiteral("yyyy-MM-dd"))
                                          : request.preset.value(QStringLiteral("date"));
    auto shown = dialogs->showBottomSheet(QStringLiteral("module-edit-sheet"), [date] {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("pending-ModuleEditSheet"));
        auto *column = new QVBoxLayout(w);
        auto *text = new QLabel(QStringLiteral("记录编辑 · ") + date);
        text->setAccessibleName(text->text());
        column->addWidget(text);
        return w;
    });
    co_await std::move(shown);
}
