// The order of the four sections of a task's detail ("evidence", "checklist", "partners",
// "summary"): one order for every task, kept on this device in the settings row
// "sync_kv_detail_section_order" as {"v":1,"order":[…]} and never synchronised. Also the app-wide
// flag that folds the section bodies while a section is dragged.
#pragma once

#include "platform/state/state.h"

#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

inline constexpr auto detailSectionOrderRowKey = "sync_kv_detail_section_order";

// "evidence", "checklist", "partners", "summary".
const QStringList &defaultDetailSectionOrder();
// The stored order: {"order":[…]} or a bare list of exactly the four known ids, each once; anything
// else (none, empty, bad JSON, a wrong length, an unknown or repeated id, a non-text) is the default.
QStringList decodeDetailSectionOrder(const std::optional<QString> &text);
// {"v":1,"order":[…]}, compact.
QString encodeDetailSectionOrder(const QStringList &order);

class DetailSectionOrderNotifier : public state::Notifier<QStringList>
{
public:
    QStringList build() { return defaultDetailSectionOrder(); }
    // Reads the stored order once per run.
    QCoro::Task<> ensureLoaded();
    // Sets the order (anything but a permutation of the four ids becomes the default) and stores it,
    // without asking for a push.
    QCoro::Task<> applyOrder(QStringList order);
    bool isLoaded() const { return _loaded; }

private:
    bool _loaded = false;
};

extern const state::NotifierProvider<DetailSectionOrderNotifier> detailSectionOrderProvider;

// True while a section is dragged; never stored.
class SectionDragCollapseNotifier : public state::Notifier<bool>
{
public:
    bool build() { return false; }
    void set(bool value) { state = value; }
};

extern const state::NotifierProvider<SectionDragCollapseNotifier> sectionDragCollapseProvider;
