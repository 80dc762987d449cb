#include "platform/plugins/qt/ini_preferences_store.h"

#include "platform/async/clock.h"
#include "platform/paths/standard_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace plugins {

namespace {

// One section per type: INI keeps only text, so the section is what remembers the type.
const QString kStringGroup = QStringLiteral("String");
const QString kIntGroup = QStringLiteral("Int");
const QString kBoolGroup = QStringLiteral("Bool");
const QString kDoubleGroup = QStringLiteral("Double");
const QString kStringListGroup = QStringLiteral("StringList");

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString groupFor(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return kIntGroup;
    case QMetaType::Bool:
        return kBoolGroup;
    case QMetaType::Double:
        return kDoubleGroup;
    case QMetaType::QStringList:
        return kStringListGroup;
    default:
        return kStringGroup;
    }
}

// What QSettings gives back for a value read from the file (texts), or from its own cache within
// this process (the typed value), turned into the stored type; nothing when the text is damaged.
std::optional<QVariant> readTyped(const QString &group, const QVariant &raw)
{
    if (group == kStringGroup)
        return QVariant(raw.toString());
    if (group == kIntGroup) {
        bool ok = false;
        const qint64 v = raw.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    if (group == kBoolGroup) {
        const QString text = raw.toString();
        if (text == QLatin1String("true"))
            return QVariant(true);
        if (text == QLatin1String("false"))
            return QVariant(false);
        return std::nullopt;
    }
    if (group == kDoubleGroup) {
        bool ok = false;
        const double v = raw.toString().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    // An empty list is written as an invalid value and a list of one as a bare text.
    if (!raw.isValid())
        return QVariant(QStringList());
    if (raw.metaType().id() == QMetaType::QString)
        return QVariant(QStringList {raw.toString()});
    return QVariant(raw.toStringList());
}

QVariant toStored(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        // The shortest text that reads back as the same double.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value;
    }
}

QString statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("偏好设置文件无法写入");
    case QSettings::FormatError:
        return QStringLiteral("偏好设置文件格式有误");
    }
    return QStringLiteral("偏好设置保存失败");
}

} // namespace

// Writes each change through a QSettings of its own, made and dropped on the writing thread, so no
// QSettings is ever shared between threads.
struct IniPreferencesStore::Writer
{
    QString path;
    bool failed = false; // the last write was refused, so the file may lack values held in memory

    Stored write(const QString &key, const std::optional<QVariant> &value, const QMap<QString, QVariant> &all)
    {
        QSettings settings(path, QSettings::IniFormat);
        if (failed) {
            // Start over and write everything held, not only this change.
            settings.clear();
            for (auto it = all.cbegin(); it != all.cend(); ++it)
                settings.setValue(groupFor(it.value()) + QLatin1Char('/') + it.key(), toStored(it.value()));
        } else {
            const QString target = value ? groupFor(*value) : QString();
            for (const QString &group : {kStringGroup, kIntGroup, kBoolGroup, kDoubleGroup, kStringListGroup}) {
                if (group != target)
                    settings.remove(group + QLatin1Char('/') + key);
            }
            if (value)
                settings.setValue(target + QLatin1Char('/') + key, toStored(*value));
        }
        Stored stored = flush(settings);
        failed = !stored.ok;
        return stored;
    }

    Stored flush(QSettings &settings) const
    {
        settings.sync();
        const QSettings::Status status = settings.status();
        if (status != QSettings::NoError)
            return {false, statusText(status)};
        // The file is replaced on every write; keep it the owner's alone whatever the umask said.
        if (!QFile::setPermissions(path, kOwnerOnly))
            return {false, QStringLiteral("偏好设置文件权限无法设置")};
        return {true, {}};
    }
};

QString IniPreferencesStore::defaultPath()
{
    return paths::applicationConfigDirectory() + QStringLiteral("/preferences.ini");
}

IniPreferencesStore::IniPreferencesStore(QString path)
    : _path(path.isEmpty() ? defaultPath() : std::move(path))
{
    QDir().mkpath(QFileInfo(_path).absolutePath());
    if (QFileInfo::exists(_path) && !readable())
        setDamagedFileAside();
    QFile file(_path);
    if (!file.exists()) {
        // Created for the owner alone before anything is written into it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            file.close();
        else
            qWarning().noquote() << "[prefs] could not create the preferences file:" << file.errorString();
    }
    if (file.exists() && !file.setPermissions(kOwnerOnly))
        qWarning().noquote() << "[prefs] could not restrict the preferences file";

    QMap<QString, QVariant> values;
    {
        QSettings settings(_path, QSettings::IniFormat);
        for (const QString &group : {kStringGroup, kIntGroup, kBoolGroup, kDoubleGroup, kStringListGroup}) {
            settings.beginGroup(group);
            for (const QString &key : settings.allKeys()) {
                if (auto v = readTyped(group, settings.value(key)))
                    values.insert(key, *v);
                else
                    qWarning().noquote() << "[prefs] unreadable value skipped:" << key;
            }
            settings.endGroup();
        }
    }
    loadValues(std::move(values));

    _writer = std::make_shared<Writer>();
    _writer->path = _path;
    // One thread, so the changes reach the file in the order they were made.
    _writing = std::make_unique<QThreadPool>();
    _writing->setMaxThreadCount(1);
    _writing->setExpiryTimeout(10000);
}

IniPreferencesStore::~IniPreferencesStore()
{
    // Nothing the user changed is lost by quitting right after the change.
    _writing->waitForDone();
}

bool IniPreferencesStore::readable() const
{
    QFile file(_path);
    if (!QFileInfo(_path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const bool blank = file.readAll().trimmed().isEmpty();
    file.close();
    QSettings settings(_path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    const QStringList keys = settings.allKeys();
    if (keys.isEmpty())
        return blank; // text that gives no key at all is not an empty store
    static const QStringList known {kStringGroup, kIntGroup, kBoolGroup, kDoubleGroup, kStringListGroup};
    for (const QString &key : keys) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash <= 0 || !known.contains(key.left(slash)))
            return false;
    }
    return true;
}

void IniPreferencesStore::setDamagedFileAside()
{
    const QString stem = _path + QStringLiteral(".damaged-")
        + async::Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    // Renamed, not copied and rewritten: the damaged bytes stay exactly as they were.
    if (::renameat2(AT_FDCWD, QFile::encodeName(_path).constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
            RENAME_NOREPLACE)
        != 0) {
        qWarning().noquote() << "[prefs] the unreadable preferences file could not be moved aside:"
                             << QString::fromLocal8Bit(strerror(errno));
        return;
    }
    qWarning().noquote() << "[prefs] unreadable preferences kept as" << aside << "; starting with the defaults";
    markRecoveredFromDamage();
}

QCoro::Task<PreferencesStore::Stored> IniPreferencesStore::persist(QString key, std::optional<QVariant> value)
{
    // The writer is held by the job, and the job only returns what it did: nothing of the store is
    // touched after the wait, which may end after the store is gone.
    auto writing = QtConcurrent::run(_writing.get(),
        [writer = _writer, key = std::move(key), value = std::move(value), all = values()] {
            return writer->write(key, value, all);
        });
    co_return co_await writing;
}

} // namespace plugins
