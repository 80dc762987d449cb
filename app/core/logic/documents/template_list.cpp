/*
 * Makes ids for new templates, takes the record array out of a stored text and checks a typed
 * name. Failure travels in the returned optional: empty from storedItems, filled from nameProblem.
 */
#include "core/logic/documents/template_list.h"

#include "core/utils/text_util.h"

#include "platform/async/clock.h"

#include <QRandomGenerator>

namespace templatelist {

QString newId(const QString &prefix)
{
    // One generator for the run; ids need only be unique, not unguessable.
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    const qint64 ms = async::Clock::current().nowMs();
    // bounded leaves out its argument, so the value is 0 to 16777215. In base 36 a 35 is padded to
    // "000z", while the largest values take five digits.
    const quint32 random = generator.bounded(quint32(1) << 24);
    return prefix + QString::number(ms, 36) + QString::number(random, 36).rightJustified(4, u'0');
}

std::optional<Json> storedItems(const QString &text)
{
    if (textutil::isBlank(text))
        return std::nullopt;
    std::optional<Json> value = jsonutil::parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    const auto items = value->find("items");
    if (items == value->end() || !items->is_array())
        return std::nullopt;
    // Moved out of the local parsed value, which ends here, to avoid a deep copy.
    return std::move(*items);
}

std::optional<QString> nameProblem(
    const QString &name, qsizetype maxLength, const QString &tooLong, const QStringList &takenNames)
{
    const QString n = textutil::trimmed(name);
    if (n.isEmpty())
        return QStringLiteral("模板名称不能为空");
    if (n.size() > maxLength)
        return tooLong;
    if (takenNames.contains(n))
        return QStringLiteral("「%1」已存在").arg(n);
    return std::nullopt;
}

} // namespace templatelist
