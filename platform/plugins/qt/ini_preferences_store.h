// The persistent preferences: an INI file under the application's config folder, readable and
// writable by the user alone (0600). Each value lies in the section of its type, so it reads back
// as the type it was written with. Every change is written and flushed to the disk in order, on a
// thread of its own, since a flush can take long on a busy disk; a write the file system refuses is
// reported by the setter's result, and the store waits for what it was given before it goes. A file that cannot be read as this store wrote
// it (junk, a directory in its place, sections it never writes) is moved aside under a time stamp,
// never deleted, and the store begins anew with the defaults, saying so once.
#pragma once

#include "platform/plugins/preferences_store.h"

#include <memory>

class QThreadPool;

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
    QCoro::Task<Stored> persist(QString key, std::optional<QVariant> value) override;

private:
    struct Writer;

    // Whether the file holds what this store writes: it can be read, and every key lies in one of
    // the type sections.
    bool readable() const;
    void setDamagedFileAside();

    QString _path;
    std::shared_ptr<Writer> _writer; // used on the writing thread alone
    std::unique_ptr<QThreadPool> _writing;
};

} // namespace plugins
