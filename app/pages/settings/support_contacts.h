// Where users reach the makers: the support mail address and the product's site, shown by the
// about dialog. Our own values, kept in one place.
#pragma once

#include <QString>

inline const QString kSupportEmail = QStringLiteral("feedback@tolvane.app");
inline const QString kSiteUrl = QStringLiteral("https://tolvane.app");
