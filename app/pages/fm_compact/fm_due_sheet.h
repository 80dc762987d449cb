// The due sheet of a cabinet file ("fm-due-sheet"): three quick dates, a date of the user's choice,
// done or undone, and clearing the date. The sheet closes with the choice before anything is
// written; the opener writes and toasts on the opening screen while it is still shown.
#pragma once

#include "core/db/attachments.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QDate;

// The content of the sheet. It closes its route with the chosen tile's key, or for a picked custom
// date with {"action": "fm-due-custom", "date": QDate}.
class FmDueSheet : public QWidget
{
    Q_OBJECT
public:
    FmDueSheet(Attachment file, QDateTime now, QWidget *parent = nullptr);

    // The custom date picker's range and initial date (the file's date moved into the range).
    struct PickRange
    {
        QDate initial;
        QDate first;
        QDate last;
    };
    static PickRange pickRange(const Attachment &file, const QDateTime &now);

private:
    QCoro::Task<> pickCustom();

    Attachment _file;
    QDateTime _now;
};

QCoro::Task<> showFmDueSheet(QWidget *context, Attachment file);
