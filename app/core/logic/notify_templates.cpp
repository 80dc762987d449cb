/*
 * Turns notification templates into JSON text and back, edits lists of them, and copies a
 * template's units into a list of partners. The list functions take their input by const reference
 * and return a new list, so the caller has to keep the result. Decoding cleans up in two stages:
 * fromJson trims names, and decodeNotifyTemplates then drops the templates and units whose name
 * came out empty.
 */
#include "core/logic/notify_templates.h"

#include "core/models/model_json.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"

#include <QRandomGenerator>
#include <QSet>

namespace {

// Compared with QString::size(), which counts UTF-16 units: a Chinese character normally counts
// one, an emoji outside the basic plane two.
constexpr qsizetype kMaxNameLength = 12;

} // namespace

Json NotifyTemplateUnit::toJson() const
{
    Json o = Json::object();
    o["name"] = jsonutil::toStd(name);
    o["contact"] = jsonutil::toStd(contact);
    return o;
}

NotifyTemplateUnit NotifyTemplateUnit::fromJson(const Json &object)
{
    NotifyTemplateUnit u;
    // A missing or blank name still gives a unit here; decodeNotifyTemplates filters it out.
    u.name = textutil::trimmed(modeljson::text(modeljson::member(object, "name")));
    u.contact = textutil::trimmed(modeljson::text(modeljson::member(object, "contact")));
    return u;
}

NotifyTemplate NotifyTemplate::copyWith(const QList<NotifyTemplateUnit> &newUnits) const
{
    NotifyTemplate t = *this;
    t.units = newUnits;
    return t;
}

QString NotifyTemplate::newId()
{
    // One generator for the run; ids need only be unique, not unguessable.
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    const qint64 ms = async::Clock::current().nowMs();
    const quint32 random = generator.bounded(quint32(1) << 24);
    // Both numbers are in base 36 and the random part is padded to at least four digits, so 35
    // becomes "000z". Values from 36^4 = 1,679,616 up to the limit of 2^24 take five digits, so
    // ids differ in length.
    return QStringLiteral("nt") + QString::number(ms, 36) + QString::number(random, 36).rightJustified(4, u'0');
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
    // Absent or null units mean a template without units. Another type that is no array fails the
    // whole template, while a non-object element inside the array is only skipped.
    if (units && !units->is_null()) {
        if (!units->is_array())
            return std::nullopt;
        for (const Json &e : *units) {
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
    if (textutil::isBlank(text))
        return {};
    const std::optional<Json> value = jsonutil::parse(text);
    if (!value || !value->is_object())
        return {};
    const Json *items = modeljson::member(*value, "items");
    if (!items || !items->is_array())
        return {};
    QList<NotifyTemplate> out;
    for (const Json &e : *items) {
        if (!e.is_object())
            continue;
        std::optional<NotifyTemplate> t = NotifyTemplate::fromJson(e);
        // one unreadable unit list makes the whole text unreadable, as it always has
        if (!t)
            return {};
        // This comes after the unit list was read, so a template without a name but with a
        // malformed list has already emptied the result.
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
    QList<NotifyTemplate> out = templates;
    // A known id is replaced in place and keeps its position in the list; an unknown one goes to
    // the end.
    for (NotifyTemplate &t : out) {
        if (t.id == item.id) {
            t = item;
            return out;
        }
    }
    out.append(item);
    return out;
}

QList<NotifyTemplate> removeNotifyTemplate(const QList<NotifyTemplate> &templates, const QString &id)
{
    QList<NotifyTemplate> out;
    for (const NotifyTemplate &t : templates) {
        if (t.id != id)
            out.append(t);
    }
    return out;
}

std::optional<QString> validateTemplateName(
    const QString &name, const QList<NotifyTemplate> &templates, const std::optional<QString> &editingId)
{
    const QString n = textutil::trimmed(name);
    if (n.isEmpty())
        return QStringLiteral("模板名称不能为空");
    if (n.size() > kMaxNameLength)
        return QStringLiteral("模板名称限 12 字以内");
    for (const NotifyTemplate &t : templates) {
        // Without an editingId the optional differs from every id, so all templates are compared.
        // With one, the template being edited may keep its own name.
        if (t.id != editingId && t.name == n)
            return QStringLiteral("「%1」已存在").arg(n);
    }
    return std::nullopt;
}

ApplyTemplateResult applyTemplateToPartners(const QList<PartnerUnit> &partners, const NotifyTemplate &notifyTemplate)
{
    ApplyTemplateResult result;
    result.partners = partners;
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
        // Added names count as taken too, so a repeat within the template is skipped as well. With
        // partner "A" and units "A", "B" and " B ", the result has added = 1 and skipped = 2; a
        // unit with a blank name counts in neither.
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
