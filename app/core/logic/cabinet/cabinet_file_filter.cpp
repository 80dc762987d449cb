#include "core/logic/cabinet/cabinet_file_filter.h"

#include <QJsonArray>
#include <QJsonDocument>

QStringList parseAttachmentTags(const QString &tagsJson)
{
    QStringList tags;
    const QJsonDocument doc = QJsonDocument::fromJson(tagsJson.toUtf8());
    if (!doc.isArray())
        return tags;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString())
            tags.append(v.toString());
        else if (v.isDouble())
            tags.append(QString::number(v.toDouble()));
        else if (v.isBool())
            tags.append(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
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
        const QStringList tags = (tag.isEmpty() && key.isEmpty()) ? QStringList() : parseAttachmentTags(a.tags);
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
