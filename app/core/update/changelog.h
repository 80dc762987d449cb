// The release notes of every published version, compiled in, newest first.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ChangelogEntry
{
    QString version; // three dot-separated numbers
    int build = 0;
    QString date; // YYYY-MM-DD
    QStringList notes; // one to five lines, in display order
};

// 82 entries; the first is the version of this program.
extern const QList<ChangelogEntry> kChangelog;
