// The persistent preferences: an INI file under the application's config folder, readable and
// writable by the user alone (0600). Each value lies in the section of its type, so it reads back
// as the type it was written with. Every change is written and flushed at once; a write the file
// system refuses is reported by the setter's result. A file that cannot be read as this store wrote
// it (junk, a directory in its place, sections it never writes) is moved aside under a time stamp,
// never deleted, and the store begins anew with the defaults, saying so once.
#pragma once

#include "platform/plugins/preferences_store.h"

#include <memory>

class QSettings;

namespace plugins {

class IniPreferencesStore final : public PreferencesStore
{
public:
    // path empty: <config folder>/preferences.ini.
    explicit IniPreferencesStore(QString path = {});
    ~IniPreferencesStore() override;

    static QString defaultPath();
    const QString &path() const { return _path; }

protected:
    bool store(const QString &key, const QVariant *value, QString *error) override;

private:
    bool flush(QString *error);
    // Whether the file holds what this store writes: it can be read, and every key lies in one of
    // the type sections.
    bool readable() const;
    void setDamagedFileAside();

    QString _path;
    std::unique_ptr<QSettings> _settings;
    bool _failed = false;
};

} // namespace plugins
