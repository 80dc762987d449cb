// How an editor of a synchronised settings row asks for that row to be pushed.
//
// The category, department, document-template and notification-template editors and the profile
// writers save their "sync_kv_" row first and then call requestKvPush with the item name, the row key
// without "sync_kv_" (synckeys::workCategories, departments, docTemplates, notifyPartyTemplates,
// userProfile). The sync engine implements this: while it runs it marks the item dirty, notes the
// local write time and schedules a push; while it is stopped the call does nothing. The data-access
// object never calls it, and the task-stages row needs no call (the engine watches that row itself).
#pragma once

class QString;

class KvPushRequester
{
public:
    virtual ~KvPushRequester() = default;
    // Never fails and never waits: the push happens later, or not at all while signed out.
    virtual void requestKvPush(const QString &item) = 0;
};
