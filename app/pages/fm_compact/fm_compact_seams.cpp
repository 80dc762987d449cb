/*
 * Forwards to the global sheet functions of the same names and finishes when they do; without the
 * leading "::" each would call itself.
 */
#include "pages/fm_compact/fm_compact_seams.h"

#include "pages/capture/recording_sheets.h"

namespace fmseams {

QCoro::Task<> showRecordSheet(QWidget *context)
{
    auto opening = ::showRecordSheet(context);
    co_await std::move(opening);
}

QCoro::Task<> showRecordingPlayerSheet(QWidget *context, QString name, QString path)
{
    auto opening = ::showRecordingPlayerSheet(context, std::move(name), std::move(path));
    co_await std::move(opening);
}

} // namespace fmseams
