/*
 * Converts notification templates to stored JSON and back, edits the list of them, and fills a
 * task's partner list from one. Decoding goes from the list to each template to each unit, and
 * names are checked at the list level, after the single objects have been read. The list functions
 * return new lists and leave their arguments unchanged, so a caller must keep the result and
 * encode it to store an edit.
 */
#include "core/logic/tasks/notify_templates.h"

#include "core/logic/documents/template_list.h"
#include "core/models/model_json.h"
#include "core/utils/text_util.h"

#include <QSet>

namespace {

// Handed to the name check in validateTemplateName, whose message spells out the same 12, so the
// two must change together.
constexpr qsizetype kMaxNameLength = 12;

} // namespace

Json NotifyTemplateUnit::toJson() const
{
    Json o = Json::object();
    o["name"] = jsonutil::toStd(name);
    o["contact"] = jsonutil::toStd(contact);
    return o;
}

// Keeps a unit even when its name comes out empty; decodeNotifyTemplates is where such units are
// dropped.
NotifyTemplateUnit NotifyTemplateUnit::fromJson(const Json &object)
{
    NotifyTemplateUnit u;
    u.name = textutil::trimmed(modeljson::text(modeljson::member(object, "name")));
    u.contact = textutil::trimmed(modeljson::text(modeljson::member(object, "contact")));
    return u;
}

// Keeps the id, so upsertNotifyTemplate puts the copy in the place of the template it was made
// from.
NotifyTemplate NotifyTemplate::copyWith(const QList<NotifyTemplateUnit> &newUnits) const
{
    NotifyTemplate t = *this;
    t.units = newUnits;
    return t;
}

QString NotifyTemplate::newId()
{
    return templatelist::newId(QStringLiteral("nt"));
}

Json NotifyTemplate::toJson() const
{
    Json list = Json::array();
    for (const NotifyTemplateUnit &u : units)
        list.push_back(u.toJson());
    Json o = Json::object();
    o["id"] = jsonutil::toStd(id);
    o["name"] = jsonutil::toStd(name);
    o["units"] = std::move(list);
    return o;
}

std::optional<NotifyTemplate> NotifyTemplate::fromJson(const Json &object)
{
    using modeljson::member;
    NotifyTemplate t;
    t.id = modeljson::text(member(object, "id"));
    t.name = textutil::trimmed(modeljson::text(member(object, "name")));
    const Json *units = member(object, "units");
    // An absent or null list leaves the template with no units, which is valid; only a value of
    // another type, such as a text, fails the template.
    if (units && !units->is_null()) {
        if (!units->is_array())
            return std::nullopt;
        for (const Json &e : *units) {
            // A wrong element inside the array costs just that element, while a wrong type for the
            // array itself fails the whole template.
            if (e.is_object())
                t.units.append(NotifyTemplateUnit::fromJson(e));
        }
    }
    return t;
}

QString encodeNotifyTemplates(const QList<NotifyTemplate> &templates)
{
    Json items = Json::array();
    for (const NotifyTemplate &t : templates)
        items.push_back(t.toJson());
    Json o = Json::object();
    o["items"] = std::move(items);
    return jsonutil::dump(o);
}

QList<NotifyTemplate> decodeNotifyTemplates(const QString &text)
{
    const std::optional<Json> items = templatelist::storedItems(text);
    if (!items)
        return {};
    QList<NotifyTemplate> out;
    for (const Json &e : *items) {
        if (!e.is_object())
            continue;
        std::optional<NotifyTemplate> t = NotifyTemplate::fromJson(e);
        // one unreadable unit list makes the whole text unreadable, as it always has
        if (!t)
            return {};
        // Comes after the check for a failed template, so a template without a name still empties
        // the result when its "units" has the wrong type.
        if (t->name.isEmpty())
            continue;
        QList<NotifyTemplateUnit> named;
        for (const NotifyTemplateUnit &u : t->units) {
            if (!u.name.isEmpty())
                named.append(u);
        }
        t->units = named;
        out.append(*t);
    }
    return out;
}

QList<NotifyTemplate> upsertNotifyTemplate(const QList<NotifyTemplate> &templates, const NotifyTemplate &item)
{
    return templatelist::upsertById(templates, item);
}

QList<NotifyTemplate> removeNotifyTemplate(const QList<NotifyTemplate> &templates, const QString &id)
{
    return templatelist::removeById(templates, id);
}

std::optional<QString> validateTemplateName(
    const QString &name, const QList<NotifyTemplate> &templates, const std::optional<QString> &editingId)
{
    return templatelist::nameProblem(
        name, kMaxNameLength, QStringLiteral("模板名称限 12 字以内"), templatelist::otherNames(templates, editingId));
}

ApplyTemplateResult applyTemplateToPartners(const QList<PartnerUnit> &partners, const NotifyTemplate &notifyTemplate)
{
    ApplyTemplateResult result;
    result.partners = partners;
    // Holds the names already in the list, so each unit is checked by a hash lookup instead of a
    // walk through the partners.
    QSet<QString> taken;
    for (const PartnerUnit &p : partners)
        taken.insert(p.name);
    for (const NotifyTemplateUnit &u : notifyTemplate.units) {
        const QString name = textutil::trimmed(u.name);
        if (name.isEmpty())
            continue;
        if (taken.contains(name)) {
            ++result.skipped;
            continue;
        }
        // Recorded at once, so a name repeated inside the template is added a single time. With
        // partner A and the units A, B, B and a blank one, B is appended, added is 1 and skipped
        // is 2.
        taken.insert(name);
        PartnerUnit unit;
        unit.name = name;
        unit.contact = textutil::trimmed(u.contact);
        unit.headcount = 1;
        unit.received = false;
        result.partners.append(unit);
        ++result.added;
    }
    return result;
}
