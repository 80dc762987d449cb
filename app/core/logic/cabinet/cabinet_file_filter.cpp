/*
 * Selects cabinet attachments by tag and search text, reading the stored JSON tags through
 * parseAttachmentTags. Both conditions must hold when both are given.
 */
#include "core/logic/cabinet/cabinet_file_filter.h"

#include "core/utils/json_util.h"

QStringList parseAttachmentTags(const QString &tagsJson)
{
    QStringList tags;
    // Tags arrive with synchronised and restored rows: read through the bounded parser.
    const std::optional<Json> doc = jsonutil::parse(tagsJson);
    if (!doc || !doc->is_array())
        return tags;
    for (const Json &v : *doc) {
        // Numbers and booleans become text, so [3, true] gives "3" and "true". Nulls, objects and
        // nested lists are skipped.
        if (v.is_string())
            tags.append(jsonutil::toQ(v.get_ref<const std::string &>()));
        else if (v.is_number())
            tags.append(QString::number(v.get<double>()));
        else if (v.is_boolean())
            tags.append(v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return tags;
}

QList<Attachment> filterCabinetFiles(const QList<Attachment> &attachments, const QString &query, const QString &tag)
{
    const QString key = query.trimmed().toLower();
    QList<Attachment> kept;
    for (const Attachment &a : attachments) {
        if (a.taskId)
            continue;
        // The JSON is parsed just when a tag or a query needs it, which spares that work for an
        // unfiltered list.
        const QStringList tags = (tag.isEmpty() && key.isEmpty()) ? QStringList() : parseAttachmentTags(a.tags);
        // The tag must match a whole entry, including letter case, unlike the query below, which
        // matches parts in any case.
        if (!tag.isEmpty() && !tags.contains(tag))
            continue;
        if (!key.isEmpty()) {
            bool match = a.name.toLower().contains(key);
            for (qsizetype i = 0; !match && i < tags.size(); ++i)
                match = tags.at(i).toLower().contains(key);
            if (!match)
                continue;
        }
        kept.append(a);
    }
    return kept;
}
