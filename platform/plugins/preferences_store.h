// The device's key-value preferences: texts, integers, booleans, real numbers and lists of texts.
// Reads are answered from memory at once; a write changes the value in memory at once, then stores
// it, and its task completes with whether the store took it (false also sets lastError()). Changes
// are stored in the order they were made, and a store that goes away stores what it was given first. A key
// read as a type it does not hold reads as nothing, except that an integer reads as a real number.
//
//   auto &prefs = registry.get<plugins::PreferencesStore>();
//   bool guest = prefs.getBool("auth_guest").value_or(false);
//   co_await prefs.setString("theme_mode", "dark");   // or drop the task: the value is set anyway
#pragma once

#include "platform/plugins/plugin.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace plugins {

class PreferencesStore : public Plugin
{
public:
    static constexpr const char *kName = "preferences";

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const { return _values.contains(key); }
    QStringList keys() const { return _values.keys(); }

    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setInt(QString key, qint64 value);
    QCoro::Task<bool> setBool(QString key, bool value);
    QCoro::Task<bool> setDouble(QString key, double value);
    QCoro::Task<bool> setStringList(QString key, QStringList value);
    QCoro::Task<bool> remove(QString key);

    // Empty after a write the store accepted; the reason of the last refused write otherwise.
    const QString &lastError() const { return _lastError; }

    // True once after the store found its file unreadable, kept it aside and began anew with the
    // defaults: whoever shows the notice takes it, so the user is told once.
    bool takeRecoveredFromDamage() { return std::exchange(_recoveredFromDamage, false); }

protected:
    struct Stored
    {
        bool ok = false;
        QString error; // why not, when not
    };

    // Subclasses load what they hold with this, then persist each change in persist().
    void loadValues(QMap<QString, QVariant> values) { _values = std::move(values); }
    void markRecoveredFromDamage() { _recoveredFromDamage = true; }
    const QMap<QString, QVariant> &values() const { return _values; }
    // Stores one change (no value: a removal) after values() already holds it. Changes come in the
    // order they were made and must be stored in that order. The task may complete after the store
    // is gone, so it must not touch the store once it has waited.
    virtual QCoro::Task<Stored> persist(QString key, std::optional<QVariant> value) = 0;

private:
    QCoro::Task<bool> write(QString key, std::optional<QVariant> value);

    // Values are kept as QString, qint64, bool, double or QStringList.
    QMap<QString, QVariant> _values;
    QString _lastError;
    bool _recoveredFromDamage = false;
    // Expires with the store, so a write that completes after it does not report into it.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

} // namespace plugins
