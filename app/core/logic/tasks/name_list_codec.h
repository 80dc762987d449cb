// The stored form shared by the category and department lists: {"v":N,"items":[names…]}, read
// tolerantly (an older bare array of names reads too).
#pragma once

#include <QString>
#include <QStringList>

namespace namelist {

// What becomes of an entry that is not a text: categories pass it over, departments take its text
// form (a number 7 is the name "7") and pass over only null.
enum class NonText { skip, asText };

// The names of the text, trimmed, blank ones and repeats left out (the first occurrence stays). Blank
// text, text that is not JSON, or a value that is neither an array nor an object whose "items" is an
// array gives the empty list.
QStringList decode(const QString &text, NonText nonText);
// Compact {"v":version,"items":[names…]}.
QString encode(int version, const QStringList &names);

} // namespace namelist
