// The names a screen may push on the root navigator; the table that turns them into screens is the
// root's (app_root/app_routes.h). Names are matched exactly.
#pragma once

#include <QString>

namespace routes {
inline const QString root = QStringLiteral("/");
inline const QString login = QStringLiteral("/login");
inline const QString taskDetail = QStringLiteral("/task-detail");
inline const QString tasks = QStringLiteral("/tasks");
inline const QString calendar = QStringLiteral("/calendar");
inline const QString profile = QStringLiteral("/profile");
inline const QString cabinet = QStringLiteral("/cabinet");
inline const QString knowledge = QStringLiteral("/knowledge");
inline const QString module = QStringLiteral("/module");
inline const QString moduleDetail = QStringLiteral("/module-detail");
inline const QString stats = QStringLiteral("/stats");
inline const QString weekly = QStringLiteral("/weekly");
inline const QString settings = QStringLiteral("/settings");
inline const QString profileView = QStringLiteral("/profile-view");
inline const QString profileEdit = QStringLiteral("/profile-edit");
inline const QString changelog = QStringLiteral("/changelog");
inline const QString dutyRoster = QStringLiteral("/duty-roster");
inline const QString recycleBin = QStringLiteral("/recycle-bin");
inline const QString shareIn = QStringLiteral("/share-in");
} // namespace routes
