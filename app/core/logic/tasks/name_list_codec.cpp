/*
 * Reads and writes a list of names as versioned JSON text. Reading finds the array first, then
 * cleans its entries one by one; writing takes the names as they are, so blanks and repeats are
 * removed on reading alone. The version is written but not looked at when reading.
 */
#include "core/logic/tasks/name_list_codec.h"

#include "core/models/model_json.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"

namespace namelist {

QStringList decode(const QString &text, NonText nonText)
{
    if (textutil::isBlank(text))
        return {};
    const std::optional<Json> value = jsonutil::parse(text);
    if (!value)
        return {};
    const Json *items = nullptr;
    if (value->is_array())
        items = &*value;
    else if (value->is_object())
        items = modeljson::member(*value, "items");
    if (!items || !items->is_array())
        return {};

    QStringList names;
    for (const Json &e : *items) {
        QString name;
        if (e.is_string())
            name = jsonutil::toQ(e.get<std::string>());
        else if (nonText == NonText::asText && !e.is_null())
            name = modeljson::text(&e);
        else
            continue;
        name = textutil::trimmed(name);
        // Checked after trimming, so [" A", "A", " "] gives the single name "A"; names differing
        // in case both stay.
        if (name.isEmpty() || names.contains(name))
            continue;
        names.append(name);
    }
    return names;
}

QString encode(int version, const QStringList &names)
{
    Json items = Json::array();
    for (const QString &name : names)
        items.push_back(jsonutil::toStd(name));
    Json o = Json::object();
    o["v"] = version;
    o["items"] = std::move(items);
    return jsonutil::dump(o);
}

} // namespace namelist
