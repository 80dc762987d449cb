// What the capture sheets share: each lays one card edge to edge in a sheet that paints nothing
// itself; their texts carry their words as accessible names; and a sheet bound to something of the
// host's (the recorder, the player) lets go of it at once when its bottom sheet closes, however it
// closes, rather than when the widget is deleted later.
#pragma once

#include "design_system/components/app_text.h"

#include "platform/ui/dialog_service.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace capturesheet {

// A text whose accessible name is its words, keyed when key is given.
AppText *namedText(const QString &value, TextStyleSpec style, PaletteColor colour, const QString &key = {});
// A plain holder that paints nothing.
QWidget *transparentBox();
// Makes sheet a holder of card alone, edge to edge, that paints nothing of its own.
void holdCard(QWidget *sheet, QWidget *card);

// Shows the sheet make builds as the bottom sheet name and disposes of it once closed, when it is
// still there. The bottom sheet's result.
template<class Sheet>
QCoro::Task<QVariant> showDisposing(
    ui::DialogService *dialogs, QString name, ui::BottomSheetOptions options, std::function<Sheet *()> make)
{
    auto made = std::make_shared<QPointer<Sheet>>();
    auto showing = dialogs->showBottomSheet(
        name,
        [make, made]() -> QWidget * {
            Sheet *sheet = make();
            *made = sheet;
            return sheet;
        },
        options);
    const QVariant result = co_await showing;
    if (*made)
        (*made)->dispose();
    co_return result;
}

} // namespace capturesheet
