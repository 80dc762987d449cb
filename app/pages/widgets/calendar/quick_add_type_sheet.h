// The sheet that asks which record the calendar's quick add creates on a day: a schedule record
// ("录行程") or a duty record ("录值班"). It closes with the module's name, or with nothing.
#pragma once

#include "core/models/task_enums.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QuickAddTypeSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString dialogName = QStringLiteral("calendar-quick-add-type");

    explicit QuickAddTypeSheet(QDate day, QWidget *parent = nullptr);

    // The result a sheet closes with, and back.
    static QString resultOf(WorkModule module);
    static std::optional<WorkModule> moduleOf(const QVariant &result);
};
