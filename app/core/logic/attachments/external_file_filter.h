// The one filter for files that arrive from outside (shared in, dropped, pasted, staged in the edit
// sheet): executables and installers are refused by extension, and no file above 20 MiB is taken.
#pragma once

#include <QString>

// A file of more bytes than this is refused; one of exactly this size is taken.
inline constexpr qint64 kExternalFileMaxBytes = 20971520;
// The most bytes the files of one drop bring into memory together: ten files of the largest size,
// as many as a receiver takes of one drop. The files past it are left out unread.
inline constexpr qint64 kExternalDropMaxBytes = 10 * kExternalFileMaxBytes;

// False for a blank name, a name beginning with "." and a name whose extension (after the last
// ".", compared in lower case) is that of a program, script or installer.
bool externalFileAllowed(const QString &name);
