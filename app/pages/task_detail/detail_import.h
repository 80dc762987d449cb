// Files dropped on or pasted into a task's detail: the hand-over between the detail view and its
// checklist cards (which row owns the keyboard focus, and the paste into a new row), and the pure
// texts of the toasts that report an import.
#pragma once

#include "core/logic/host/external_input_event.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The paste target while the checklist's add field has the focus.
inline constexpr auto kPendingNewChecklistRow = "__pending_new_checklist_row__";

// Holds at most one operation: a checklist card's paste into new rows, which completes with true
// when it took the paste. The owner tells whose operation it is.
class NewRowPasteSlot
{
public:
    using Operation = std::function<QCoro::Task<bool>(QList<ExternalDroppedFile>, QString)>;
    void put(const void *owner, Operation operation)
    {
        _owner = owner;
        _operation = std::move(operation);
    }
    // Empties the slot only when it still holds that owner's operation.
    void clear(const void *owner)
    {
        if (_owner == owner) {
            _owner = nullptr;
            _operation = {};
        }
    }
    bool holds() const { return static_cast<bool>(_operation); }
    const void *owner() const { return _owner; }
    const Operation &operation() const { return _operation; }

private:
    const void *_owner = nullptr;
    Operation _operation;
};

// What the detail view hands down to its checklist cards. It never makes them rebuild.
class DetailPasteCoordinator
{
public:
    virtual ~DetailPasteCoordinator() = default;
    // The checklist row whose text has the focus, the sentinel for the add field, or none.
    virtual void setPasteTarget(std::optional<QString> target) = 0;
    virtual NewRowPasteSlot &newRowPasteSlot() = 0;
};

// The counts an import reports.
struct ImportCounts
{
    int imported = 0;
    int tooLarge = 0;
    int refused = 0;
    int overLimit = 0; // files beyond the first ten
};

// In this order, each only when its count is above 0: "N 个超 20MB", "N 个类型不支持",
// "N 个超出单次上限".
QStringList importSkipNotes(const ImportCounts &counts);
// " · 跳过 N 项（notes joined by 、）", or nothing without notes.
QString importSkipSuffix(const QStringList &notes);
// The toast after an import of the detail view: source "drop" or "paste"; withRow when the files
// went to a checklist row.
QString importToastText(const ImportCounts &counts, const QString &source, bool withRow);
// The toast after the checklist's paste into new rows.
QString newRowPasteToastText(const ImportCounts &counts);
// The text of the row made for a pasted file: the trimmed name without its extension (a name whose
// only "." is its first character is kept whole); "粘贴截图" for no name.
QString pastedRowText(const std::optional<QString> &name);
