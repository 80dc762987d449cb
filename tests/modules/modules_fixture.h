// The ground of the module and profile screen tests: a real SQLite file, memory preferences, the
// loopback server for signing in, a manual clock at Thu 2026-03-05 10:00, scripted dialogs and
// pickers, recorded push requests and upload notices, the toast sink, and a navigator inside the
// theme and the root scope with the app's route table.
#pragma once

#include "pages/modules/module_edit_sheet.h"
#include "pages/widgets/calendar/calendar_card_picker.h"

#include "support/page_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

namespace modtest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

using testsupport::HeldFilePicker;

struct ModulesFixture : testsupport::AppPageFixture
{
    ModulesFixture()
        : AppPageFixture(at(2026, 3, 5, 10, 0))
    {
        themeMotionMs = 400;
    }
    ~ModulesFixture() override
    {
        setModulePhotoUploadHookForTesting({});
        scope.reset();
        settle();
    }

    // The photos the module sheets hand to the upload, in order.
    QList<Attachment> uploads;

    void start(QSize size = QSize(390, 844))
    {
        setModulePhotoUploadHookForTesting([this](const Attachment &a) { uploads << a; });
        AppPageFixture::start(size);
    }
};

} // namespace modtest
