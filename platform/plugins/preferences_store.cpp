/*
 * Answers typed reads from a map in memory and sends each change through write(). Every setter
 * wraps its value in a QVariant of the exact type its getter checks for, while remove() passes no
 * value. write() updates the map first, then waits for the subclass's persist() and records the
 * outcome for lastError(). A refused write does not roll the map back, so reads keep giving the
 * new value.
 */
#include "platform/plugins/preferences_store.h"

#include <QDebug>

namespace plugins {

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QVariant v = _values.value(key);
    // The exact type is checked because QVariant would convert: an integer 5 would otherwise read
    // as "5". A missing key gives an invalid QVariant, which fails the same check.
    if (v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QVariant v = _values.value(key);
    if (v.metaType().id() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QVariant v = _values.value(key);
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    const QVariant v = _values.value(key);
    // A width stored as a whole number is still a width.
    if (v.metaType().id() == QMetaType::LongLong)
        return static_cast<double>(v.toLongLong());
    if (v.metaType().id() != QMetaType::Double)
        return std::nullopt;
    return v.toDouble();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const QVariant v = _values.value(key);
    if (v.metaType().id() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

QCoro::Task<bool> PreferencesStore::setString(QString key, QString value)
{
    co_return co_await write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<bool> PreferencesStore::setInt(QString key, qint64 value)
{
    co_return co_await write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<bool> PreferencesStore::setBool(QString key, bool value)
{
    co_return co_await write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<bool> PreferencesStore::setDouble(QString key, double value)
{
    co_return co_await write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<bool> PreferencesStore::setStringList(QString key, QStringList value)
{
    co_return co_await write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<bool> PreferencesStore::remove(QString key)
{
    co_return co_await write(std::move(key), std::nullopt);
}

QCoro::Task<bool> PreferencesStore::write(QString key, std::optional<QVariant> value)
{
    if (value)
        _values.insert(key, *value);
    else
        _values.remove(key);
    // Taken before the wait and kept in the coroutine's own frame, so it can still be asked once
    // the store, and _alive with it, is gone.
    const std::weak_ptr<const bool> alive = _alive;
    // The key is copied here, not moved, since the warning below still needs it.
    const Stored stored = co_await persist(key, std::move(value));
    const QString error = stored.ok ? QString() : stored.error.isEmpty() ? QStringLiteral("偏好设置保存失败") : stored.error;
    if (!stored.ok)
        qWarning().noquote() << "[prefs] could not store" << key << ":" << error;
    if (!alive.expired())
        _lastError = error;
    co_return stored.ok;
}

} // namespace plugins
