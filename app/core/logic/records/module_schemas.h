// The seven work modules described as data: the fields of each module's form in order, what the
// list searches and shows under a title, the form's checks, and the mapping between a form's
// values and a module_items row. The module screens know nothing of a particular module; every
// difference between modules lives here.
#pragma once

#include "core/models/task_enums.h"

#include <QList>
#include <QMap>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

struct ModuleItem;
struct ModuleItemsCompanion;
class QDateTime;

// The detail of a record: its detail JSON object read as text to text, in the object's order.
class ModuleDetailMap
{
public:
    ModuleDetailMap() = default;
    ModuleDetailMap(std::initializer_list<std::pair<QString, QString>> entries);

    // A key already present keeps its place and takes the new value.
    void insert(const QString &key, const QString &value);
    bool contains(const QString &key) const;
    // The value under key; the fallback when absent.
    QString value(const QString &key, const QString &fallback = QString()) const;
    const QList<std::pair<QString, QString>> &entries() const { return _entries; }
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    bool operator==(const ModuleDetailMap &) const = default;

private:
    QList<std::pair<QString, QString>> _entries;
};

// The form's values by field key.
using ModuleFormValues = QMap<QString, QString>;

enum class ModuleFieldType { text, multiline, datetime, date, time, select, positiveInt, category };

struct ModuleFieldDef
{
    QString key;
    QString label;
    ModuleFieldType type = ModuleFieldType::text;
    bool required = false;
    QStringList options;
    std::optional<QString> hint; // placeholder of an empty text input
    std::optional<QString> defaultValue; // initial value of a new record
    bool dateColumn = false; // the value is the row's date column, not part of the detail
    bool wide = false; // a full row in the detail view
    std::optional<QString> showWhenKey;
    std::optional<QString> showWhenValue;

    // Whether the field is shown (and so validated and saved) for these values; an absent
    // controlling value counts as the empty text.
    bool isShown(const ModuleFormValues &values) const;
};

struct ModuleSchema
{
    WorkModule module {};
    QString label;
    QString icon; // ligature name in the Material icon font (outlined look)
    QRgb color = 0;
    QList<ModuleFieldDef> fields;
    QStringList searchKeys;
    std::function<QString(const ModuleDetailMap &)> subtitle;
    // Cross-field check over the trimmed values; empty when the module has none.
    std::function<std::optional<QString>(const ModuleFormValues &)> validate;

    // The field that feeds the row's date column: the first marked so, else the first field.
    const ModuleFieldDef &dateField() const;
    const ModuleFieldDef *field(const QString &key) const;
};

// Every schema, built once at first use, iterated meeting, schedule, document, trip, seal, supply,
// duty.
class ModuleSchemaMap
{
public:
    explicit ModuleSchemaMap(QList<ModuleSchema> schemas)
        : _schemas(std::move(schemas))
    {
    }
    const ModuleSchema *find(WorkModule module) const;
    const ModuleSchema &at(WorkModule module) const; // every member of WorkModule has one
    QList<WorkModule> keys() const;
    QList<ModuleSchema>::const_iterator begin() const { return _schemas.cbegin(); }
    QList<ModuleSchema>::const_iterator end() const { return _schemas.cend(); }
    qsizetype size() const { return _schemas.size(); }

private:
    QList<ModuleSchema> _schemas;
};

const ModuleSchemaMap &kModuleSchemas();

// The record's detail text decoded; text that is not a JSON object gives the empty map.
ModuleDetailMap moduleDetailOf(const ModuleItem &item);
// The text an edit form starts with for one field of a stored record.
QString moduleFieldValue(const ModuleItem &item, const ModuleFieldDef &field);
// The value as the form's picker boxes show it ("03-05 14:30", "03-05 周四").
QString formatModuleValue(const ModuleFieldDef &field, const QString &value);
// The row's date column from the form: a date at 09:00, a date-time as given, otherwise now.
QDateTime parseModuleDateColumn(const ModuleSchema &schema, const ModuleFormValues &values);
// Field key to message; empty when the form may be saved. A cross-field message goes under "end".
QMap<QString, QString> validateModuleForm(const ModuleSchema &schema, const ModuleFormValues &values);
// Whether the record matches a search text (the title and the schema's search keys).
bool moduleMatchQuery(const ModuleItem &item, const QString &query);
// Parts that are empty are dropped, the rest joined with " · ".
QString _joinNonEmpty(const QList<std::optional<QString>> &parts);

// The detail JSON text of a form: every shown, non-empty field except the date field, trimmed, in
// field order.
QString moduleDetailText(const ModuleSchema &schema, const ModuleFormValues &values);
// The row a new record is inserted as: status progress; the database supplies the times.
ModuleItemsCompanion moduleItemInsertFromForm(const ModuleSchema &schema, const ModuleFormValues &values);
// The row an edited record is saved as: id, module, status and creation time kept, updatedAt now.
ModuleItem moduleItemEditedFromForm(
    const ModuleItem &existing, const ModuleSchema &schema, const ModuleFormValues &values);
