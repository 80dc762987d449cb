/*
 * Opens the edit sheet through one replaceable, process-wide hook, which is read at the start of
 * each call, so setting or clearing it leaves a sheet already shown untouched.
 */
#include "pages/widgets/calendar/module_edit_seam.h"

#include "pages/modules/module_edit_sheet.h"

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
    auto shown = showModuleEditSheet(context, request.module, request.existing, request.preset);
    co_await shown;
}
