/*
 * Makes changed copies of the sign-in state and builds its one-line description.
 */
#include "core/auth/auth_state.h"

#include "core/utils/text_util.h"

#include <QStringList>

AuthState AuthState::copyWith(const AuthStateChanges &changes) const
{
    AuthState s = *this;
    if (changes.avatar)
        s.avatar = *changes.avatar;
    if (changes.name)
        s.name = *changes.name;
    if (changes.org)
        s.org = *changes.org;
    // A phone can be replaced, even by the empty text, but not removed: no value here means
    // unchanged.
    if (changes.phone)
        s.phone = *changes.phone;
    if (changes.role)
        s.role = *changes.role;
    return s;
}

QString AuthState::subtitle() const
{
    QStringList parts;
    const QString o = textutil::trimmed(org);
    const QString r = textutil::trimmed(role);
    if (!o.isEmpty())
        parts << o;
    if (!r.isEmpty())
        parts << r;
    // This part is always added, so the line is never empty.
    parts << (guest ? QStringLiteral("游客") : QStringLiteral("负责人"));
    return parts.join(QStringLiteral(" · "));
}
