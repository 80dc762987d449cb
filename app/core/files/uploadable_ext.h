// Which files the server takes as attachments, by the ending of their name.
#pragma once

#include <QString>

#include <optional>

// "jpg", "png", "webp" or "pdf"; nothing for a name that is never uploaded.
std::optional<QString> uploadableExtOf(const QString &name);
