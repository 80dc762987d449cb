/*
 * Keeps the order of the detail's sections as a list in state and as JSON in one settings row.
 * Both ensureLoaded() and applyOrder() pass their list through decodeDetailSectionOrder(), which
 * takes a list whole or falls back to the default, so state holds a permutation of the known ids.
 * The first moves the stored order into state; the second changes state and then writes the row.
 */
#include "pages/task_detail/detail_section_order.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/utils/json_util.h"
#include "providers/core_providers.h"

#include <QSet>

const state::NotifierProvider<DetailSectionOrderNotifier> detailSectionOrderProvider = state::NotifierProvider<DetailSectionOrderNotifier>();

const state::NotifierProvider<SectionDragCollapseNotifier> sectionDragCollapseProvider = state::NotifierProvider<SectionDragCollapseNotifier>();


const QStringList &defaultDetailSectionOrder()
{
    static const QStringList order {QStringLiteral("evidence"), QStringLiteral("checklist"),
        QStringLiteral("partners"), QStringLiteral("summary")};
    return order;
}

QStringList decodeDetailSectionOrder(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return defaultDetailSectionOrder();
    // The row comes back from pulls and backups as well: read through the bounded parser, and the
    // list looked at where it lies rather than copied out of the object.
    const std::optional<Json> parsed = jsonutil::parse(*text);
    if (!parsed)
        return defaultDetailSectionOrder();
    const Json *list = &*parsed;
    if (parsed->is_object()) {
        const auto found = parsed->find("order");
        if (found == parsed->end())
            return defaultDetailSectionOrder();
        list = &*found;
    }
    // Four entries, each known and none repeated, can only be a permutation of the default, so no
    // check for a missing id is needed. A list of "summary", "evidence", "summary", "partners" is
    // refused at its third entry.
    if (!list->is_array() || list->size() != 4)
        return defaultDetailSectionOrder();
    QStringList order;
    for (const Json &element : *list) {
        if (!element.is_string())
            return defaultDetailSectionOrder();
        const QString id = QString::fromStdString(element.get<std::string>());
        if (!defaultDetailSectionOrder().contains(id) || order.contains(id))
            return defaultDetailSectionOrder();
        order << id;
    }
    return order;
}

QString encodeDetailSectionOrder(const QStringList &order)
{
    Json list = Json::array();
    for (const QString &id : order)
        list.push_back(id.toStdString());
    Json object = Json::object();
    object["v"] = 1;
    object["order"] = list;
    return QString::fromStdString(object.dump());
}

QCoro::Task<> DetailSectionOrderNotifier::ensureLoaded()
{
    if (_loaded)
        co_return;
    // Set before the await, so a second call during the read returns at once instead of reading
    // again. isLoaded() therefore tells that the read was started, not that its result is in
    // state.
    _loaded = true;
    AppDatabase *db = ref().read(dbProvider);
    // The notifier may be gone when the read ends; state is touched only if this has not expired.
    const std::weak_ptr<void> life = lifetime();
    auto reading = db->taskDao().getSetting(QString::fromLatin1(detailSectionOrderRowKey));
    const std::optional<QString> stored = co_await reading;
    if (!life.expired())
        state = decodeDetailSectionOrder(stored);
}

QCoro::Task<> DetailSectionOrderNotifier::applyOrder(QStringList order)
{
    // The round trip holds a caller's list to the same rules as a stored one: three ids, or one
    // given twice, come out as the default order.
    const QStringList normalised = decodeDetailSectionOrder(encodeDetailSectionOrder(order));
    // State changes before the write, so the new order shows without waiting for the database. If
    // the write throws, the order stays in state and the exception reaches whoever awaits this.
    state = normalised;
    AppDatabase *db = ref().read(dbProvider);
    auto writing = db->taskDao().putSetting(
        QString::fromLatin1(detailSectionOrderRowKey), encodeDetailSectionOrder(normalised));
    co_await writing;
}
