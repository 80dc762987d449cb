// What the synchronised settings rows mean to their readers, and what the start-up seeds write:
// the pure half of reading, watching and bootstrapping the rows "sync_kv_work_categories",
// "sync_kv_departments", "sync_kv_doc_templates", "sync_kv_notify_party_templates" and
// "sync_kv_user_profile". Each routine takes the row's text, or none for a missing row, so the
// data-access object only reads the row and maps it here. Saves write the codec's text of the value
// (encodeCustomCategories, encodeDepartments, encodeDocTemplates, encodeNotifyTemplates,
// UserProfileKv::encode) and leave the push request to the editor.
#pragma once

#include "core/logic/documents/doc_templates.h"
#include "core/logic/tasks/notify_templates.h"
#include "core/logic/profile/user_profile_kv.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr auto workCategoriesRowKey = "sync_kv_work_categories";
inline constexpr auto departmentsRowKey = "sync_kv_departments";
inline constexpr auto docTemplatesRowKey = "sync_kv_doc_templates";
inline constexpr auto notifyTemplatesRowKey = "sync_kv_notify_party_templates";
inline constexpr auto userProfileRowKey = "sync_kv_user_profile";

// A missing row gives the seven built-ins; a text in the current form its list as stored (the user may
// have removed or reordered built-ins); an older text the built-ins followed by its names.
QStringList categoriesFromRow(const std::optional<QString> &text);
// The text start-up writes to the categories row: none when the row is already in the current form,
// else the current form of what readers see (the built-ins for a missing row).
std::optional<QString> categoriesBootstrapText(const std::optional<QString> &text);

// A missing row is the empty list.
QStringList departmentsFromRow(const std::optional<QString> &text);

// A missing row gives the built-ins; a stored text its templates, so a list the user emptied stays empty.
QList<DocTemplate> docTemplatesFromRow(const std::optional<QString> &text);
// The built-ins' text only for a missing row; an existing row, even an empty or unreadable one, is
// left alone.
std::optional<QString> docTemplatesBootstrapText(const std::optional<QString> &text);

// A missing row is the empty list.
QList<NotifyTemplate> notifyTemplatesFromRow(const std::optional<QString> &text);

// A missing row, or a text that cannot be used, is no profile.
std::optional<UserProfileKv> userProfileFromRow(const std::optional<QString> &text);
