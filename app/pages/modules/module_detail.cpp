/*
 * Shows one module record, on its own page or in a bottom sheet, with buttons to edit and delete
 * it. Both hosts use ModuleDetailBody, which lays out its copy of the record once. The page
 * watches the record's provider and replaces the whole body when the record changes, while the
 * sheet keeps the copy it was opened with. Deleting is a coroutine that may outlive the body, so
 * it checks after each wait that the body still exists. It then closes its host through the
 * callback if there is one, and otherwise pops the navigator.
 */
#include "pages/modules/module_detail.h"

#include "core/backup/backup_format.h"
#include "core/db/app_database.h"
#include "core/logic/records/module_schemas.h"
#include "core/utils/date_util.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/module_attachments_section.h"
#include "pages/modules/module_edit_sheet.h"
#include "pages/modules/module_widgets.h"
#include "pages/settings/settings_widgets.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[module-detail]");

// Sets the accessible name to the full text, so it stays complete where the drawn text is elided.
AppText *text(const QString &t, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *w = new AppText(t, style, std::move(color));
    w->setAccessibleName(t);
    if (!key.isEmpty())
        w->setObjectName(key);
    return w;
}

QWidget *gridCell(const ModuleGridCell &cell)
{
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(cell.label, {11.5, 500}, paletteRole(&AppPalette::textTertiary)));
    // An empty value shows a dash, and the card's accessible name below uses the same text, so the
    // field does not look or read as blank.
    const QString shown = cell.value.isEmpty() ? QStringLiteral("—") : cell.value;
    auto *value = text(shown, cell.wide ? TextStyleSpec {13.5, 400, 0, 1.6} : TextStyleSpec {13.5, 700},
        paletteRole(&AppPalette::textPrimary), QStringLiteral("module-detail-value-") + cell.key);
    value->setOverflow(AppText::Overflow::Wrap);
    value->setProperty("maxLines", cell.wide ? 8 : 4);
    // Cut after four lines (eight for a wide field): the height is capped, the last line elided.
    const QFontMetricsF fm(value->style().font());
    // A wide field has a line height of 1.6 times its size, a narrow one uses the font's own
    // spacing. At size 13.5 a wide line is 21.6 px; eight make 172.8, rounded up to 173, and the 2
    // px of slack give a cap of 175.
    const double line = cell.wide ? value->style().size * 1.6 : fm.lineSpacing();
    value->setMaximumHeight(int(std::ceil(line * (cell.wide ? 8 : 4))) + 2);
    column->addWidget(value);
    // Keeps the label and value at the top when the neighbouring cell is taller.
    column->addStretch(1);
    auto *card = new GlassContainer(GlassLevel::g2, 12, QMargins(12, 10, 12, 10), false);
    card->setObjectName(QStringLiteral("module-detail-cell-") + cell.key);
    card->setAccessibleName(cell.label + QStringLiteral("：") + shown);
    card->setChild(inner);
    return card;
}

// The label is taken by value because a coroutine keeps its parameters in its frame: a reference
// could dangle while the dialog is open.
QCoro::Task<bool> askDelete(ui::DialogService *dialogs, QString label)
{
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除") + label + QStringLiteral("记录");
    request.message = QStringLiteral("删除后不可恢复，确定删除这项记录？");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    request.confirmKey = QStringLiteral("module-delete-confirm");
    request.cancelKey = QStringLiteral("module-delete-cancel");
    auto asking = dialogs->confirm(request);
    co_return co_await asking;
}

} // namespace

// Works in two passes: it picks the fields to show in schema order, then puts narrow neighbours in
// pairs. The order is never changed to fill a gap, so a narrow cell followed by a wide one stays
// alone. Narrow A, B, C, wide D and narrow E give the rows A B, C, D, E.
QList<QList<ModuleGridCell>> moduleDetailGrid(const ModuleSchema &schema, const ModuleItem &item)
{
    const ModuleDetailMap detail = moduleDetailOf(item);
    // All stored entries are collected first, because isShown() decides about one field with the
    // values of the whole record at hand.
    ModuleFormValues values;
    for (const auto &[k, v] : detail.entries())
        values.insert(k, v);
    const QString dateKey = schema.dateField().key;
    QList<ModuleGridCell> cells;
    for (const ModuleFieldDef &f : schema.fields) {
        // The date and the title are left out since the body shows both above the grid.
        if (f.key == dateKey || f.key == QLatin1String("title") || !f.isShown(values))
            continue;
        QString value = detail.value(f.key);
        // The one date-time kept in the detail reads as the form shows it.
        if (f.type == ModuleFieldType::datetime)
            value = formatModuleValue(f, value);
        cells.append({f.key, f.label, value, f.wide});
    }
    QList<QList<ModuleGridCell>> rows;
    for (int i = 0; i < cells.size(); ++i) {
        if (cells[i].wide) {
            rows.append({cells[i]});
        } else if (i + 1 < cells.size() && !cells[i + 1].wide) {
            rows.append({cells[i], cells[i + 1]});
            // The right-hand cell is used up too, so the index moves on by two in all.
            ++i;
        } else {
            rows.append({cells[i]});
        }
    }
    return rows;
}

// Both times are converted to local time before their parts are taken, since the day can change
// along with the hour: 23:30 held in UTC reads as 07:30 of the next day at UTC+8.
QString moduleDetailTimeLine(const ModuleItem &item)
{
    const QDateTime date = item.date.toLocalTime();
    return fmtDate(date) + QLatin1Char(' ') + p2(date.time().hour()) + QLatin1Char(':') + p2(date.time().minute())
        + QStringLiteral(" · 更新于 ") + fmtMd(item.updatedAt.toLocalTime());
}

// ---- ModuleDetailBody ---------------------------------------------------------------------------

ModuleDetailBody::ModuleDetailBody(ModuleItem item, bool inSheet, std::function<void()> onClosed, QWidget *parent)
    : QWidget(parent)
    , _item(std::move(item))
    , _inSheet(inSheet)
    , _onClosed(std::move(onClosed))
{
    setObjectName(QStringLiteral("module-detail-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    const ModuleSchema &schema = kModuleSchemas().at(_item.module);
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *title = text(_item.title, {20, 800}, paletteRole(&AppPalette::textPrimary), QStringLiteral("module-detail-title"));
    title->setOverflow(AppText::Overflow::Wrap);
    head->addWidget(title, 1);
    // The colour belongs to the module, so the function given to the pill ignores the palette and
    // returns the same colour in every theme.
    const QColor colour = argb(schema.color);
    auto *pill = new ModuleTagPill(schema.label, [colour](const AppPalette &) { return colour; }, 0.14);
    pill->setObjectName(QStringLiteral("module-detail-pill"));
    // Stays level with the first line when a long title wraps.
    head->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(head);

    column->addWidget(text(moduleDetailTimeLine(_item), {12.5, 500}, paletteRole(&AppPalette::textSecondary),
        QStringLiteral("module-detail-time")));

    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("module-detail-grid"));
    grid->setAttribute(Qt::WA_TranslucentBackground);
    auto *gridColumn = new QVBoxLayout(grid);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(8);
    for (const QList<ModuleGridCell> &row : moduleDetailGrid(schema, _item)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        // A row holds one or two cells, never none, so first() is valid here. Only a wide cell
        // takes the full width.
        if (row.size() == 1 && row.first().wide) {
            line->addWidget(gridCell(row.first()));
        } else {
            line->addWidget(gridCell(row.first()), 1);
            if (row.size() == 2) {
                line->addWidget(gridCell(row.last()), 1);
            } else {
                // An empty widget with the same stretch holds the other half, so a lone narrow
                // cell keeps the width it would have in a pair.
                auto *blank = new QWidget;
                blank->setObjectName(QStringLiteral("module-detail-blank"));
                blank->setAttribute(Qt::WA_TranslucentBackground);
                line->addWidget(blank, 1);
            }
        }
        gridColumn->addLayout(line);
    }
    column->addWidget(grid);

    column->addWidget(new ModuleAttachmentsSection(_item));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *edit = new ModulePillButton(QStringLiteral("编辑"), ModulePillButton::Look::outline, QStringLiteral("edit"));
    edit->setObjectName(QStringLiteral("module-detail-edit"));
    auto *remove = new ModulePillButton(QStringLiteral("删除"), ModulePillButton::Look::danger, QStringLiteral("delete_outline"));
    remove->setObjectName(QStringLiteral("module-detail-delete"));
    actions->addWidget(edit, 1);
    actions->addWidget(remove, 1);
    column->addLayout(actions);
    // The edit sheet receives the record this body was built from. The body does not update its
    // own widgets afterwards.
    connect(edit, &QAbstractButton::clicked, this,
        [this] { async::spawn(showModuleEditSheet(this, _item.module, _item), kTag); });
    connect(remove, &QAbstractButton::clicked, this, [this] { async::spawn(deleteRecord(), kTag); });

    auto *card = new GlassContainer(inSheet ? GlassLevel::g3 : GlassLevel::g2, inSheet ? 26 : 20,
        QMargins(18, 18, 18, 18), false);
    card->setObjectName(QStringLiteral("module-detail-card"));
    card->setChild(inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

// Asks, deletes, reports and closes the host, in that order. The body can be destroyed during
// either wait, so each is followed by a check of self before any member is used.
QCoro::Task<> ModuleDetailBody::deleteRecord()
{
    // Both are looked up before the first wait, while the body is certain to exist; without either
    // one nothing is asked or deleted.
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    state::ProviderContainer *container = state::findContainer(this);
    if (!dialogs || !container)
        co_return;
    QPointer<ModuleDetailBody> self(this);
    const ModuleSchema &schema = kModuleSchemas().at(_item.module);
    auto asking = askDelete(dialogs, schema.label);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    AppDatabase *db = container->read(dbProvider);
    // A copy in the coroutine's frame, so the deletion can run to its end even if the body and its
    // _item are gone by then.
    const ModuleItem item = _item;
    // The exception is kept instead of being reported in the catch block, so that the one check of
    // self below covers success and failure before the body is touched.
    std::exception_ptr failure;
    try {
        auto deleting = db->taskDao().deleteModuleItem(item);
        co_await deleting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // After a failure the body stays open, so the message can be attached to it and the user
        // can try again.
        AppToast::show(this, QStringLiteral("删除失败：") + briefErrorText(errorMessage(failure)),
            ToastOptions {QStringLiteral("error_outline")});
        co_return;
    }
    ui::Navigator *nav = ui::Navigator::of(this);
    // The body is about to close, so the message is attached to the navigator, which outlasts it;
    // the body serves only when there is no navigator.
    AppToast::show(nav ? static_cast<QWidget *>(nav) : this, QStringLiteral("记录已删除"),
        ToastOptions {QStringLiteral("delete_outline")});
    if (_onClosed) {
        // Closing the host can destroy the body and _onClosed with it. The local copy keeps the
        // function alive while it runs.
        const auto onClosed = _onClosed;
        onClosed();
    } else if (nav && nav->canPop()) {
        // The way out for the page, which passes no callback; canPop() keeps the last route in
        // place.
        nav->pop();
    }
}

// ---- ModuleDetailPage ---------------------------------------------------------------------------

ModuleDetailPage::ModuleDetailPage(qint64 id, QWidget *parent)
    : QWidget(parent)
    , _id(id)
{
    setObjectName(QStringLiteral("module-detail-page"));
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(content));
    // Comes before bind() so that the page has content even when no container is found yet. In the
    // reverse order the spinner could replace a value reported during binding.
    showState(state::AsyncValue<std::optional<ModuleItem>>::loading());
    bind();
}

// Retries the binding at each parent change or show; _bound stays false until bind() finds a
// container.
bool ModuleDetailPage::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        bind();
    return QWidget::event(event);
}

// Called from the constructor and from event(), so it checks _bound itself to watch the provider
// only once.
void ModuleDetailPage::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(moduleItemByIdProvider(_id),
        [this](const state::AsyncValue<std::optional<ModuleItem>> &value) { showState(value); });
}

// Reduces the provider's value to one of four kinds and rebuilds the column only when the kind or
// the record has changed. A value is tested before an error, so a state carrying both still shows
// the record.
void ModuleDetailPage::showState(const state::AsyncValue<std::optional<ModuleItem>> &value)
{
    // 0 loading, 1 failed, 2 missing, 3 the record.
    int kind = 0;
    if (value.hasValue())
        kind = value.value() ? 3 : 2;
    else if (value.hasError())
        kind = 1;
    // Drawing an equal record again would throw away the body, and with it the scroll position.
    if (kind == _shownKind && (kind != 3 || _shown == value.value()))
        return;
    _shownKind = kind;
    _shown = kind == 3 ? value.value() : std::nullopt;
    // A body removed here may have deleteRecord() waiting; its check of self ends that coroutine.
    clearLayout(_column);
    auto centred = [this](QWidget *w) {
        _column->addStretch(1);
        _column->addWidget(w, 0, Qt::AlignHCenter);
        _column->addStretch(1);
    };
    switch (kind) {
    case 0: {
        auto *spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("module-detail-loading"));
        centred(spinner);
        return;
    }
    case 1:
        centred(text(QStringLiteral("加载失败：") + value.errorMessage(), {14, 500},
            paletteRole(&AppPalette::textSecondary), QStringLiteral("module-detail-error")));
        return;
    case 2:
        centred(text(QStringLiteral("记录不存在"), {14, 500}, paletteRole(&AppPalette::textSecondary),
            QStringLiteral("module-detail-missing")));
        return;
    default:
        break;
    }
    // Refers to the page's own copy, which is set whenever this point is reached, as the other
    // three kinds have returned.
    const ModuleItem &item = *_shown;
    const ModuleSchema *schema = kModuleSchemas().find(item.module);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("module-detail-bar"));
    bar->setAttribute(Qt::WA_TranslucentBackground);
    bar->setFixedHeight(52);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    auto *back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("module-detail-back"), QStringLiteral("返回"),
        paletteRole(&AppPalette::textPrimary), 36);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (auto *nav = ui::Navigator::of(this); nav && nav->canPop())
            nav->pop();
    });
    barRow->addWidget(back);
    const QString heading = (schema ? schema->label : QString()) + QStringLiteral("详情");
    auto *title = text(heading, {16, 700}, paletteRole(&AppPalette::textPrimary), QStringLiteral("module-detail-heading"));
    title->setAlignment(Qt::AlignCenter);
    barRow->addWidget(title, 1);
    // As wide as the back button on the other side, so the heading is centred on the page and not
    // just in the space left over.
    auto *spacer = new QWidget;
    spacer->setFixedSize(36, 36);
    barRow->addWidget(spacer);
    _column->addWidget(bar);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("module-detail-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel and touch scroll the page; a bar would stand beside the card on a short record.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(16, 4, 16, 24);
    auto *bodyRow = new QHBoxLayout;
    bodyRow->addStretch(1);
    auto *body = new ModuleDetailBody(item, false);
    body->setMaximumWidth(720);
    // The large stretch gives the body nearly all the width until it meets its maximum; what
    // remains is shared equally and centres it. In a row 1000 px wide the body gets 720 and each
    // side 140, in one of 500 px the sides get only about 5 each.
    bodyRow->addWidget(body, 100);
    bodyRow->addStretch(1);
    holderColumn->addLayout(bodyRow);
    // Keeps a short record at the top of the page.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    // Has to come after setWidget(), which switches the background fill on.
    holder->setAutoFillBackground(false);
    _column->addWidget(scroll, 1);
}

// ---- showModuleDetailSheet ----------------------------------------------------------------------

QCoro::Task<> showModuleDetailSheet(QWidget *context, ModuleItem record)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    // A null context, no dialog service or a module without a schema opens nothing, and the task
    // simply ends.
    if (!dialogs || !kModuleSchemas().find(record.module))
        co_return;
    ui::BottomSheetOptions options;
    options.modal.objectName = QStringLiteral("module-detail-sheet");
    options.maxHeightFactor = 0.82;
    options.maxWidth = 640;
    options.margins = QMargins(12, 0, 12, 12);
    auto opening = dialogs->showBottomSheet(
        QStringLiteral("module-detail-sheet"),
        [record]() -> QWidget * {
            auto *scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("module-detail-sheet-scroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setAttribute(Qt::WA_TranslucentBackground);
            scroll->viewport()->setAutoFillBackground(false);
            // The callback closes the route that holds this scroll area, not whichever route is on
            // top. The guarded pointer turns it into a no-op if the sheet's content has already
            // gone.
            QPointer<QScrollArea> guard(scroll);
            auto *body = new ModuleDetailBody(record, true, [guard] {
                if (guard)
                    if (ui::Navigator *nav = ui::Navigator::of(guard))
                        nav->closeRouteOf(guard);
            });
            scroll->setWidget(body);
            // Repeated after setWidget() for the same reason as on the page: otherwise the fill
            // would cover the sheet.
            body->setAutoFillBackground(false);
            return scroll;
        },
        options);
    co_await opening;
}
