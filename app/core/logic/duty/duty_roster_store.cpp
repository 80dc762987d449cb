#include "core/logic/duty/duty_roster_store.h"

#include "core/logic/duty/duty_rotation.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"

#include <QDebug>

#include <algorithm>

namespace {

// One counter for every id this program makes, so ids made within the same instant still differ.
qint64 g_idCounter = 0;

QString newId(const char *prefix)
{
    // The clock counts milliseconds; the id keeps the microsecond field it has always had.
    const qint64 micros = async::Clock::current().nowMs() * 1000;
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(prefix)).arg(micros).arg(g_idCounter++);
}

} // namespace

// Writes the roster text in the order of the commits, one write at a time. A commit made while a
// write is still on its way replaces any text not yet started: each text carries the whole
// roster, so only the newest one matters. The state lives apart from the store so a write that
// finishes after the store is gone touches nothing that has been freed.
struct DutyRosterStore::Writer : std::enable_shared_from_this<DutyRosterStore::Writer>
{
    plugins::PreferencesStore *prefs = nullptr;
    std::optional<QString> pending;
    bool running = false;

    static QCoro::Task<> drain(std::shared_ptr<Writer> self)
    {
        while (self->pending) {
            const QString text = *std::exchange(self->pending, std::nullopt);
            bool ok = false;
            QString reason;
            try {
                ok = co_await self->prefs->setString(QString::fromLatin1(kPrefsKey), text);
                if (!ok)
                    reason = self->prefs->lastError();
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
                reason = QStringLiteral("unknown error");
            }
            // The roster in memory stays as committed; the next change writes it whole again.
            if (!ok)
                qWarning().noquote() << "[duty] roster not saved:" << reason;
        }
        self->running = false;
    }

    void write(QString text)
    {
        if (!prefs) {
            qWarning() << "[duty] roster not saved: no preferences store";
            return;
        }
        pending = std::move(text);
        if (running)
            return;
        running = true;
        async::spawn(drain(shared_from_this()), QStringLiteral("duty"));
    }
};

DutyRosterStore::DutyRosterStore(plugins::PreferencesStore *prefs, std::function<QDateTime()> now)
    : _now(now ? std::move(now) : std::function<QDateTime()>([] { return async::Clock::current().now(); }))
    , _state(build(prefs))
    , _writer(std::make_shared<Writer>())
{
    _writer->prefs = prefs;
}

DutyRosterStore::~DutyRosterStore()
{
    _changes.close();
}

DutyRosterData DutyRosterStore::build(plugins::PreferencesStore *prefs)
{
    try {
        if (!prefs)
            return DutyRosterData::empty();
        return DutyRosterData::decode(prefs->getString(QString::fromLatin1(kPrefsKey)).value_or(QString()));
    } catch (const std::exception &e) {
        qWarning() << "[duty] roster unreadable:" << e.what();
        return DutyRosterData::empty();
    }
}

void DutyRosterStore::_commit(DutyRosterData next)
{
    if (next == _state)
        return;
    _state = std::move(next);
    _changes.add(_state);
    _writer->write(_state.encode());
}

qint64 DutyRosterStore::_nextSeq() const
{
    qint64 highest = 0;
    for (const auto &s : _state.swaps)
        highest = std::max(highest, s.seq);
    return highest + 1;
}

void DutyRosterStore::setMembers(QList<DutyMember> members)
{
    auto next = _state;
    next.config.members = std::move(members);
    _commit(std::move(next));
}

void DutyRosterStore::reorderMemberItem(int oldIndex, int newIndex)
{
    auto members = _state.config.members;
    const int count = static_cast<int>(members.size());
    if (oldIndex < 0 || oldIndex >= count)
        return;
    const DutyMember moved = members.takeAt(oldIndex);
    members.insert(std::clamp(newIndex, 0, count - 1), moved);
    setMembers(std::move(members));
}

void DutyRosterStore::addMember(const QString &name, bool leaderOnly)
{
    const QString trimmed = textutil::trimmed(name);
    if (trimmed.isEmpty())
        return;
    const bool wasEmpty = _state.config.members.isEmpty();
    auto members = _state.config.members;
    members.append(DutyMember {newId("m"), trimmed, leaderOnly});
    if (!wasEmpty) {
        setMembers(std::move(members));
        return;
    }
    // The rotation of a new roster starts today.
    auto next = _state;
    next.config.members = std::move(members);
    if (const QDate today = _now().date(); today.isValid())
        next.config.anchor = today;
    _commit(std::move(next));
}

void DutyRosterStore::updateMember(const QString &id, std::optional<QString> name, std::optional<bool> leaderOnly)
{
    auto members = _state.config.members;
    for (auto &m : members) {
        if (m.id != id)
            continue;
        if (name) {
            const QString trimmed = textutil::trimmed(*name);
            if (!trimmed.isEmpty())
                m.name = trimmed;
        }
        if (leaderOnly)
            m.leaderOnly = *leaderOnly;
    }
    setMembers(std::move(members));
}

void DutyRosterStore::removeMember(const QString &id)
{
    auto next = _state;
    next.config.members.removeIf([&](const DutyMember &m) { return m.id == id; });
    if (next.config.selfId == id)
        next.config.selfId.clear();
    next.absences.removeIf([&](const DutyAbsence &a) { return a.memberId == id; });
    next.swaps.removeIf([&](const DutySwapRecord &s) { return s.aId == id || s.bId == id; });
    next.checkins.removeIf([&](const DutyCheckin &c) { return c.memberId == id; });
    _commit(std::move(next));
}

void DutyRosterStore::setSelf(const QString &id)
{
    auto next = _state;
    next.config.selfId = id;
    _commit(std::move(next));
}

void DutyRosterStore::setAnchor(const QDate &day)
{
    // A day that does not exist would be written as a key the reader refuses, and the whole
    // member list would be lost with it on the next start.
    if (!day.isValid())
        return;
    auto next = _state;
    next.config.anchor = day;
    _commit(std::move(next));
}

void DutyRosterStore::addAbsence(const QString &memberId, QDate start, QDate end, const QString &reason)
{
    if (!_state.config.memberById(memberId) || !start.isValid() || !end.isValid())
        return;
    if (end < start)
        std::swap(start, end);
    auto next = _state;
    next.absences.append(DutyAbsence {newId("a"), memberId, start, end, textutil::trimmed(reason)});
    _commit(std::move(next));
}

void DutyRosterStore::removeAbsence(const QString &id)
{
    auto next = _state;
    next.absences.removeIf([&](const DutyAbsence &a) { return a.id == id; });
    _commit(std::move(next));
}

void DutyRosterStore::addSwap(const QDate &day, const QString &aId, const QString &bId, DutySwapKind kind)
{
    if (aId == bId || !day.isValid())
        return;
    auto next = _state;
    next.swaps.append(DutySwapRecord {newId("s"), day, kind, aId, bId, _nextSeq()});
    _commit(std::move(next));
}

void DutyRosterStore::removeSwap(const QString &id)
{
    auto next = _state;
    next.swaps.removeIf([&](const DutySwapRecord &s) { return s.id == id; });
    _commit(std::move(next));
}

void DutyRosterStore::checkin(const QDate &day, const QString &memberId)
{
    if (!day.isValid() || isCheckinDone(_state.checkins, day, memberId))
        return;
    auto next = _state;
    next.checkins.append(DutyCheckin {day, memberId, async::Clock::current().nowMs()});
    _commit(std::move(next));
}

void DutyRosterStore::undoCheckin(const QDate &day, const QString &memberId)
{
    auto next = _state;
    next.checkins.removeIf([&](const DutyCheckin &c) { return c.date == day && c.memberId == memberId; });
    _commit(std::move(next));
}
