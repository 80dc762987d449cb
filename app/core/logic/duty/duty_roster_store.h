// The one owner of the duty roster on this device. It reads the roster from the preferences key
// "duty_roster_v1" when it is made and writes the whole roster back after every change. Every
// operation runs at once on the UI thread and ends in one commit or in nothing: input that would
// break the roster's rules (a blank name, a swap of a member with itself, a second check-in) is
// ignored here, because the screens have already told the user.
#pragma once

#include "core/logic/duty/duty_roster_data.h"

#include "platform/async/stream.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace plugins {
class PreferencesStore;
}

class DutyRosterStore
{
public:
    static constexpr const char *kPrefsKey = "duty_roster_v1";

    // prefs is borrowed and must outlive the store's writes (it is the app's long-lived store).
    // now gives the app's current moment, whose day becomes the anchor of a first member; by
    // default the process clock.
    explicit DutyRosterStore(plugins::PreferencesStore *prefs, std::function<QDateTime()> now = {});
    ~DutyRosterStore();
    DutyRosterStore(const DutyRosterStore &) = delete;
    DutyRosterStore &operator=(const DutyRosterStore &) = delete;

    const DutyRosterData &state() const { return _state; }
    // Every committed roster, as it is committed (broadcast; nothing is sent for a change that
    // leaves the roster equal).
    async::Stream<DutyRosterData> changes() const { return _changes.stream(); }

    void setMembers(QList<DutyMember> members);
    // newIndex is the member's place in the finished list, as a reorderable list reports a move.
    void reorderMemberItem(int oldIndex, int newIndex);
    void addMember(const QString &name, bool leaderOnly);
    void updateMember(
        const QString &id, std::optional<QString> name = std::nullopt, std::optional<bool> leaderOnly = std::nullopt);
    // Also drops the member's absences, every swap or cover it is a party to, its check-ins, and
    // the user's binding to it.
    void removeMember(const QString &id);
    void setSelf(const QString &id);
    void setAnchor(const QDate &day);
    void addAbsence(const QString &memberId, QDate start, QDate end, const QString &reason);
    void removeAbsence(const QString &id);
    void addSwap(const QDate &day, const QString &aId, const QString &bId, DutySwapKind kind);
    void removeSwap(const QString &id);
    void checkin(const QDate &day, const QString &memberId);
    void undoCheckin(const QDate &day, const QString &memberId);

private:
    struct Writer;

    static DutyRosterData build(plugins::PreferencesStore *prefs);
    void _commit(DutyRosterData next);
    qint64 _nextSeq() const;

    std::function<QDateTime()> _now;
    DutyRosterData _state;
    async::StreamController<DutyRosterData> _changes {/*broadcast=*/true};
    std::shared_ptr<Writer> _writer;
};
