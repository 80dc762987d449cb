// Notification templates: named lists of partner units, each with a contact, that a task's notify
// list can be filled from. Stored in the synchronised row "sync_kv_notify_party_templates" as
// {"items":[…]} (no version key).
#pragma once

#include "core/models/partner_unit.h"
#include "core/utils/json_util.h"

#include <QList>
#include <QString>

#include <optional>

struct NotifyTemplateUnit
{
    QString name; // trimmed, not empty
    QString contact; // trimmed, may be empty

    bool operator==(const NotifyTemplateUnit &) const = default;

    // {"name", "contact"} in this order.
    Json toJson() const;
    // Both fields in their text form, the empty text when absent or null, trimmed.
    static NotifyTemplateUnit fromJson(const Json &object);
};

struct NotifyTemplate
{
    QString id; // unique within the list
    QString name; // stored trimmed, at most 12 characters, unique
    QList<NotifyTemplateUnit> units; // in the user's order

    bool operator==(const NotifyTemplate &) const = default;

    NotifyTemplate copyWith(const QList<NotifyTemplateUnit> &newUnits) const;

    // "nt", the current time in epoch milliseconds in base 36, and a random number below 2^24 in base
    // 36 padded to at least four digits.
    static QString newId();

    // {"id", "name", "units"} in this order.
    Json toJson() const;
    // id in its text form untrimmed, name trimmed, units from "units" (absent or null: none). None when
    // "units" is of any other type than an array, which makes the whole stored text unreadable.
    static std::optional<NotifyTemplate> fromJson(const Json &object);
};

struct ApplyTemplateResult
{
    QList<PartnerUnit> partners; // the task's new partner list
    int added = 0;
    int skipped = 0; // units left out because a unit of that name was already in the list
};

// {"items":[…]}, compact.
QString encodeNotifyTemplates(const QList<NotifyTemplate> &templates);
// Never fails: unreadable text gives the empty list, elements that are not objects are passed over,
// templates without a name and units without a name are dropped, and a "units" value of the wrong
// type anywhere empties the whole result.
QList<NotifyTemplate> decodeNotifyTemplates(const QString &text);

// The first template of the same id replaced, or the template appended.
QList<NotifyTemplate> upsertNotifyTemplate(const QList<NotifyTemplate> &templates, const NotifyTemplate &item);
QList<NotifyTemplate> removeNotifyTemplate(const QList<NotifyTemplate> &templates, const QString &id);

// None when valid, else the message. editingId is the id of the template being edited, none for a
// new one: only other templates clash.
std::optional<QString> validateTemplateName(
    const QString &name, const QList<NotifyTemplate> &templates, const std::optional<QString> &editingId);

// The task's units followed by the template's units whose trimmed name is not taken yet (each new one
// with its trimmed contact, headcount 1, nothing received or noted). A unit whose name is taken counts
// as skipped; a blank name counts nowhere.
ApplyTemplateResult applyTemplateToPartners(const QList<PartnerUnit> &partners, const NotifyTemplate &notifyTemplate);
