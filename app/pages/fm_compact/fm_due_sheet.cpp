#include "pages/fm_compact/fm_due_sheet.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/utils/date_util.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "pages/fm_compact/fm_compact_rules.h"
#include "pages/fm_compact/fm_compact_widgets.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr double kDueHeightFactor = 0.56;
const QString kCustom = QStringLiteral("fm-due-custom");

// A quick choice: a 30-high box, primary text on a 10 % tint with a 35 % border.
FmTapArea *quickChoice(const QString &key, const QString &text, std::function<void()> onTap)
{
    auto *box = new FmTapArea;
    box->setObjectName(key);
    box->setAccessibleName(text);
    box->setBackground(paletteRole(&AppPalette::primary), 0.10, 8, paletteRole(&AppPalette::primary), 0.35);
    box->setFixedHeight(30);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    auto *label = new AppText(text, {12.5, 700}, paletteRole(&AppPalette::primary));
    label->setObjectName(key + QStringLiteral("-label"));
    label->setAccessibleName(text);
    row->addWidget(label);
    box->setOnTap(std::move(onTap));
    return box;
}

} // namespace

FmDueSheet::PickRange FmDueSheet::pickRange(const Attachment &file, const QDateTime &now)
{
    const QDate today = localDate(now);
    PickRange r;
    r.first = today.addDays(-365);
    r.last = today.addDays(1095);
    const QDate wanted = file.dueDate ? localDate(*file.dueDate) : today.addDays(1);
    // A stored date outside the range is moved into it for the picker only; nothing is written.
    r.initial = std::clamp(wanted, r.first, r.last);
    return r;
}

FmDueSheet::FmDueSheet(Attachment file, QDateTime now, QWidget *parent)
    : QWidget(parent)
    , _file(std::move(file))
    , _now(std::move(now))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(8);
    if (_file.dueDate) {
        QString line = QStringLiteral("当前期限：") + fmtDate(*_file.dueDate);
        if (_file.doneFlag)
            line += QStringLiteral(" · 已办结");
        auto *current = new AppText(line, {12, 600}, paletteRole(&AppPalette::textSecondary));
        current->setObjectName(QStringLiteral("fm-due-current"));
        current->setAlignment(Qt::AlignCenter);
        current->setAccessibleName(line);
        column->addWidget(current);
    }
    // Calendar days from today's midnight, so a change of the clocks keeps the dates on midnight.
    const QDate today = localDate(_now);
    const QDateTime tomorrow = today.addDays(1).startOfDay(Qt::LocalTime);
    const QDateTime inThree = today.addDays(3).startOfDay(Qt::LocalTime);
    const QDateTime friday = fmNextFriday(_now);
    auto *quick = new QHBoxLayout;
    quick->setSpacing(8);
    quick->addStretch(1);
    struct Quick
    {
        QString key;
        QString text;
    } const quicks[] = {
        {QStringLiteral("fm-due-quick-1"), QStringLiteral("明天 ") + fmtDueShort(tomorrow)},
        {QStringLiteral("fm-due-quick-3"), QStringLiteral("3 天后 ") + fmtDueShort(inThree)},
        {QStringLiteral("fm-due-quick-friday"), QStringLiteral("下周五 ") + fmtDueShort(friday)},
    };
    for (const Quick &q : quicks)
        quick->addWidget(quickChoice(q.key, q.text, [this, key = q.key] { ui::closeEnclosingRoute(this, key); }));
    quick->addStretch(1);
    column->addLayout(quick);
    column->addWidget(fmActionTile(
        {kCustom, QStringLiteral("edit_calendar"), QStringLiteral("自定义日期…"), paletteRole(&AppPalette::primary)},
        [this] { async::spawn(pickCustom(), QStringLiteral("[cabinet]")); }));
    if (_file.dueDate) {
        column->addWidget(fmActionTile(
            {QStringLiteral("fm-due-done"), _file.doneFlag ? QStringLiteral("undo") : QStringLiteral("task_alt"),
                _file.doneFlag ? QStringLiteral("撤销办结") : QStringLiteral("办结（提醒止熄）"),
                paletteRole(&AppPalette::success)},
            [this] { ui::closeEnclosingRoute(this, QStringLiteral("fm-due-done")); }));
        column->addWidget(fmActionTile({QStringLiteral("fm-due-clear"), QStringLiteral("event_busy"),
                                           QStringLiteral("清除期限"), paletteRole(&AppPalette::neutral)},
            [this] { ui::closeEnclosingRoute(this, QStringLiteral("fm-due-clear")); }));
    }
}

QCoro::Task<> FmDueSheet::pickCustom()
{
    QPointer<FmDueSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    const PickRange range = pickRange(_file, _now);
    ui::DatePickRequest request;
    request.title = QStringLiteral("选择办理期限");
    request.initial = range.initial;
    request.minimum = range.first;
    request.maximum = range.last;
    auto picking = dialogs->pickDate(request);
    const std::optional<QDate> picked = co_await picking;
    // Cancelled: the sheet stays open and nothing changes.
    if (!picked || !self)
        co_return;
    ui::closeEnclosingRoute(self, QVariantMap {{QStringLiteral("action"), kCustom}, {QStringLiteral("date"), *picked}});
}

QCoro::Task<> showFmDueSheet(QWidget *context, Attachment file)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    QPointer<QWidget> host(context);
    state::ProviderContainer *container = &state::containerOf(context);
    const QDateTime now = container->read(nowProvider);
    auto shown = dialogs->showBottomSheet(
        QStringLiteral("fm-due-sheet"),
        [file, now]() -> QWidget * {
            auto *shell = new FmSheetShell(
                QStringLiteral("设置办理期限"), file.name, new FmDueSheet(file, now), kDueHeightFactor);
            shell->setObjectName(QStringLiteral("fm-due-sheet"));
            return shell;
        },
        fmSheetOptions(QStringLiteral("fm-due-sheet-host"), kDueHeightFactor));
    const QVariant result = co_await shown;
    if (!result.isValid() || result.isNull())
        co_return;
    QString action;
    QDate customDate;
    if (result.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = result.toMap();
        action = map.value(QStringLiteral("action")).toString();
        customDate = map.value(QStringLiteral("date")).toDate();
    } else {
        action = result.toString();
    }
    AppDatabase *db = container->read(dbProvider);
    CabinetDao &cabinet = db->cabinetDao();
    const QDate today = localDate(now);
    std::optional<QDateTime> date;
    if (action == QLatin1String("fm-due-quick-1"))
        date = today.addDays(1).startOfDay(Qt::LocalTime);
    else if (action == QLatin1String("fm-due-quick-3"))
        date = today.addDays(3).startOfDay(Qt::LocalTime);
    else if (action == QLatin1String("fm-due-quick-friday"))
        date = fmNextFriday(now);
    else if (action == kCustom && customDate.isValid())
        date = customDate.startOfDay(Qt::LocalTime);
    if (date) {
        auto setting = cabinet.setDueDate(file.id, *date);
        co_await setting;
        if (host)
            AppToast::show(host, QStringLiteral("已设期限：") + fmtDate(*date));
    } else if (action == QLatin1String("fm-due-done")) {
        auto marking = cabinet.setFileDone(file.id, !file.doneFlag);
        co_await marking;
        if (host)
            AppToast::show(host, file.doneFlag ? QStringLiteral("已撤销办结") : QStringLiteral("已办结：") + file.name);
    } else if (action == QLatin1String("fm-due-clear")) {
        auto clearing = cabinet.clearDueDate(file.id);
        co_await clearing;
        if (host)
            AppToast::show(host, QStringLiteral("已清除办理期限"));
    }
}
