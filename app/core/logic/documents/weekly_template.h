// The weekly report template: a name and its sections, each a heading and the source that fills
// it; the JSON text in which the user's template is stored and imported; and the report's blocks
// built from the material by a template.
#pragma once

#include "core/logic/documents/gov_block.h"
#include "core/utils/json_util.h"
#include "platform/async/app_error.h"

#include <QList>
#include <QString>

struct WeeklyMaterial;

// Template text that cannot be used; the message tells the user why.
class WeeklyTemplateException : public AppError
{
public:
    using AppError::AppError;
};

enum class WeeklySectionSource { summary, tasksVerbose, meeting, document, trip, seal, supply, department, manual };

// The stored key ("summary", "tasks_verbose", "module:meeting", …, "dept", "manual").
QString weeklySectionSourceKey(WeeklySectionSource source);
// The member whose stored key is exactly the text; manual for any other text.
WeeklySectionSource weeklySectionSourceFromJson(const QString &key);

struct WeeklyTemplateSection
{
    QString heading;
    WeeklySectionSource source = WeeklySectionSource::manual;
    QString prompt; // a writing hint kept with the template

    // {"heading", "source", "prompt"}, in this order.
    Json toJson() const;
    // Never fails: absent or null values read as empty, an unknown source as manual.
    static WeeklyTemplateSection fromJson(const Json &object);

    bool operator==(const WeeklyTemplateSection &) const = default;
};

struct WeeklyTemplate
{
    QString name;
    QList<WeeklyTemplateSection> sections;

    // {"name", "sections"}, in this order.
    Json toJson() const;
    // Two-space indent, non-ASCII characters as they are.
    QString toJsonText() const;
    // Never fails: the name "自定义模板" when absent or null, objects of "sections" as sections.
    static WeeklyTemplate fromJson(const Json &object);
    // The template of imported text; WeeklyTemplateException with the reason when it is unusable.
    static WeeklyTemplate fromJsonText(const QString &text);

    bool operator==(const WeeklyTemplate &) const = default;
};

// The title, the date line, then every section's heading and its body paragraphs.
QList<GovBlock> buildWeeklyDoc(const WeeklyMaterial &material, const WeeklyTemplate &weeklyTemplate);
