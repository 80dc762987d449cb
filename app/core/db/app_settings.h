// A settings text, mostly JSON: one row of app_settings, keyed by key.
//
// AppSetting is the whole row as read; AppSettingsCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct AppSettingsCompanion;

struct AppSetting
{
    QString key;
    QString value;

    bool operator==(const AppSetting &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static AppSetting fromColumns(const ColumnMap &columns);
};

std::size_t qHash(const AppSetting &record, std::size_t seed = 0);

struct AppSettingsCompanion
{
    Value<QString> key{};
    Value<QString> value{};

    bool operator==(const AppSettingsCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static AppSettingsCompanion insert(QString key, QString value);
    // A copy with the present fields of changes written over this one.
    AppSettingsCompanion copyWith(const AppSettingsCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of app_settings, in order.
inline constexpr const char *appSettingsTableName = "app_settings";
inline constexpr auto appSettingsColumns = std::make_tuple(
    column("key", &AppSetting::key, &AppSettingsCompanion::key, true),
    column("value", &AppSetting::value, &AppSettingsCompanion::value, true));
