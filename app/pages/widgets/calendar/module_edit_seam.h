// Where the calendar opens the work-module edit sheet: a new record with the day filled in (the
// quick add), or an existing schedule or duty record (the day view). The sheet belongs to the
// module screens; tests of the calendar can take the calls instead.
#pragma once

#include "core/db/module_items.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

struct ModuleEditRequest
{
    WorkModule module = WorkModule::schedule;
    std::optional<ModuleItem> existing;
    QMap<QString, QString> preset; // field key → text, e.g. {"date": "2026-03-05"}
};

// Completes when the sheet has closed.
QCoro::Task<> openModuleEditSheet(QWidget *context, ModuleEditRequest request);

// Tests: every call goes to the hook (and completes at once) while one is set; empty restores the sheet.
void setModuleEditSheetHookForTesting(std::function<void(const ModuleEditRequest &)> hook);
