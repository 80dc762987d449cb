// One settings row of app_settings read, written, watched or changed as a whole, by key. The rows of
// task stages, custom fields and reminder snoozes hold one JSON text for all tasks; a change reads
// the text, works out the new text and writes it back inside one transaction, so two changes of the
// same row never interleave and neither can overwrite what the other wrote.
#pragma once

#include "core/db/app_database.h"

#include "platform/async/stream.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace settingsrow {

// Worker side, inside the caller's statement sequence.
std::optional<QString> readValue(sql::Connection &c, const QString &key);
// Inserts the row or, when the key exists, updates its value: one statement, the row never vanishes.
void writeValue(sql::Connection &c, const QString &key, const QString &value);

// The row's text, or none when there is no such row.
QCoro::Task<std::optional<QString>> get(AppDatabase &db, QString key);
QCoro::Task<> put(AppDatabase &db, QString key, QString value);

// Emits the row's text (none while absent) at once and after every write to app_settings.
async::Stream<std::optional<QString>> watch(AppDatabase &db, QString key);

// Runs change(the stored text or none) on the database worker inside one transaction. change
// returns a pair (text to write or none to leave the row as it is, result); the result is handed
// back. change must be self-contained: it runs on another thread and may touch nothing shared.
template<class F> auto mutate(AppDatabase &db, QString key, F change)
{
    return db.transaction([key = std::move(key), change = std::move(change)](sql::Connection &c) {
        auto [text, result] = change(readValue(c, key));
        if (text)
            writeValue(c, key, *text);
        return std::move(result);
    });
}

} // namespace settingsrow
