/*
 * Builds one card with a title for the day and a tappable row for each entry of a local option
 * table. A tap turns the row's module into a short string through resultOf and closes the
 * enclosing route with it, and moduleOf is the way back from that string. The two static functions
 * must therefore agree on the same words. After construction the sheet keeps nothing but its
 * widgets.
 */
#include "pages/widgets/calendar/quick_add_type_sheet.h"

#include "core/utils/date_util.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "pages/widgets/calendar/cal_widgets.h"

#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

QuickAddTypeSheet::QuickAddTypeSheet(QDate day, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-quick-add-type-sheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 12);
    auto *card = new GlassContainer(GlassLevel::g3, 22, QMargins(14, 14, 14, 14), false);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *title = new AppText(QStringLiteral("快录 · ") + fmtMd(QDateTime(day, QTime(0, 0))), {13, 800},
        paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("cal-quick-add-title"));
    title->setAccessibleName(title->text());
    column->addWidget(title);
    struct Option
    {
        WorkModule module;
        QString key;
        QString label;
        QString second;
        QString icon;
        QRgb colour;
    };
    // The order here is the order of the rows on the card. The colours are QRgb values with full
    // alpha in the top byte.
    const Option options[] = {
        {WorkModule::schedule, QStringLiteral("cal-quick-add-schedule"), QStringLiteral("录行程"),
            QStringLiteral("人员/时间/地点，跨端同步"), QStringLiteral("event"), 0xFF5856D6},
        {WorkModule::duty, QStringLiteral("cal-quick-add-duty"), QStringLiteral("录值班"),
            QStringLiteral("带班人/时间，仅本机记录"), QStringLiteral("shield"), 0xFFAF52DE},
    };
    for (const Option &o : options) {
        auto *row = new GlassContainer(GlassLevel::g2, 16, QMargins(12, 10, 12, 10), false);
        row->setObjectName(o.key);
        row->setAccessibleName(o.label + QStringLiteral(" ") + o.second);
        // The tap and the painter run after this constructor has returned, when the options array
        // is gone, so the lambdas hold copies of the module, colour and icon and no reference to
        // o.
        const WorkModule module = o.module;
        QWidget *self = this;
        row->setOnTap([self, module] { ui::closeEnclosingRoute(self, resultOf(module)); });
        auto *inner = new QWidget;
        inner->setAttribute(Qt::WA_TranslucentBackground);
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        const QColor colour = argb(o.colour);
        const QString icon = o.icon;
        auto *tile = new CalPainted([colour, icon](QPainter &p, const QRectF &r, const AppPalette &) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colour, 0.13));
            p.drawRoundedRect(r, 9, 9);
            MaterialIcons::paint(p, icon, r, 18, colour);
        });
        tile->setFixedSize(34, 34);
        h->addWidget(tile);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new AppText(o.label, {13.5, 700}, paletteRole(&AppPalette::textPrimary)));
        texts->addWidget(new AppText(o.second, {10.5, 500}, paletteRole(&AppPalette::textTertiary)));
        h->addLayout(texts, 1);
        auto *chevron = new CalPainted([](QPainter &p, const QRectF &r, const AppPalette &pal) {
            MaterialIcons::paint(p, QStringLiteral("chevron_right"), r, 18, pal.textTertiary);
        });
        chevron->setFixedSize(20, 20);
        h->addWidget(chevron);
        row->setChild(inner);
        column->addWidget(row);
    }
    card->setChild(body);
    outer->addWidget(card);
}

QString QuickAddTypeSheet::resultOf(WorkModule module)
{
    // Any module but duty becomes "schedule", so the round trip through moduleOf holds just for
    // duty and schedule.
    return module == WorkModule::duty ? QStringLiteral("duty") : QStringLiteral("schedule");
}

std::optional<WorkModule> QuickAddTypeSheet::moduleOf(const QVariant &result)
{
    // An invalid variant, or one of another type, stops here, before toString could turn a number
    // into text.
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = result.toString();
    if (text == QStringLiteral("duty"))
        return WorkModule::duty;
    if (text == QStringLiteral("schedule"))
        return WorkModule::schedule;
    // An unknown word gives no module, unlike resultOf, which falls back to schedule.
    return std::nullopt;
}
