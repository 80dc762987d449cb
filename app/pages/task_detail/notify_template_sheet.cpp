/*
 * Lists the stored notify templates, hands a chosen one to the caller, and creates, changes or
 * deletes them. The list sheet draws its rows from a watched provider, so edit and remove do not
 * touch the rows themselves: they give store a change function, which is applied to the stored row
 * and followed by a push request. The editor does not write either. It closes its route with a
 * template as the result, and the list sheet that opened it does the storing. Whether the editor
 * holds unsaved input is decided by comparing two text snapshots of the form.
 */
#include "pages/task_detail/notify_template_sheet.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/sync/kv_push_requester.h"
#include "core/models/sync_keys.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/kv_push_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/async_value.h"
#include "platform/state/consumer.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[detail] notify templates");
// Control characters keep the fields of a snapshot apart. Joined bare, unit "ab" with contact "c"
// and unit "a" with contact "bc" would both read "abc", and that edit would go unnoticed.
const QChar kUnitSep(0x0001);
const QChar kPartSep(0x0000);

// The sheets' buttons, painted from the palette: a bare icon, a tinted pill, or the filled primary.
class SheetButton : public QAbstractButton
{
public:
    enum class Kind { Icon, Tinted, Filled };
    // The colour comes in as a pointer to a palette member, not as a value, so each paint reads it
    // from the palette in force at that moment.
    SheetButton(Kind kind, QString text, QString icon, QColor AppPalette::*role)
        : _kind(kind)
        , _icon(std::move(icon))
        , _role(role)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Must measure with the font paintEvent draws with. The icon takes 18 (16 drawn plus a gap of
    // 2) and the sides 12 each: a text 50 wide with an icon gives 50 + 18 + 24 = 92.
    QSize sizeHint() const override
    {
        if (_kind == Kind::Icon)
            return {28, 28};
        const QFontMetrics fm(appfonts::textFont(12.5, 700));
        const int iconW = _icon.isEmpty() ? 0 : 18;
        return {fm.horizontalAdvance(text()) + iconW + 24, _kind == Kind::Filled ? 40 : 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor colour = palette.*_role;
        const double fade = isDown() ? 0.75 : 1.0;
        // Pulled in by half a unit on each side so the smoothed edge of the shape stays inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_kind == Kind::Icon) {
            MaterialIcons::paint(p, _icon, QRectF(rect()).adjusted(5, 5, -5, -5), 17, withOpacity(colour, fade));
            return;
        }
        QPainterPath path;
        // Half the height gives the tinted kind fully round ends: at 28 high the box is 27 and the
        // radius 13.5.
        const double radius = _kind == Kind::Filled ? 12 : box.height() / 2;
        path.addRoundedRect(box, radius, radius);
        // The tinted fill is 12% of the colour and drops to 9% while pressed (0.12 * 0.75); its
        // text keeps full strength, unlike the icon kind, which fades as a whole.
        p.fillPath(path, _kind == Kind::Filled ? withOpacity(colour, fade) : withOpacity(colour, 0.12 * fade));
        const QColor ink = _kind == Kind::Filled ? palette.surface : colour;
        const QFont font = appfonts::textFont(12.5, 700);
        const int iconW = _icon.isEmpty() ? 0 : 18;
        const double textW = QFontMetricsF(font).horizontalAdvance(text());
        // Centres icon and text as one group. At the hinted width of 92 with a text of 50, x
        // starts at (92 - 50 - 18) / 2 = 12, the icon is drawn there and the text begins at 30.
        double x = (width() - textW - iconW) / 2;
        if (!_icon.isEmpty()) {
            MaterialIcons::paint(p, _icon, QRectF(x, (height() - 16) / 2.0, 16, 16), 15, ink);
            x += iconW;
        }
        p.setPen(ink);
        p.setFont(font);
        p.drawText(QRectF(x, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    Kind _kind;
    QString _icon;
    QColor AppPalette::*_role;
};

// An icon button shows no text, so its wording goes to the tooltip; every kind carries it as the
// accessible name. The key becomes the object name and may be empty when the caller names the
// button later, as addUnitRow does.
SheetButton *button(const QString &key, const QString &text, SheetButton::Kind kind = SheetButton::Kind::Tinted,
    const QString &icon = {}, QColor AppPalette::*role = &AppPalette::primary)
{
    auto *b = new SheetButton(kind, kind == SheetButton::Kind::Icon ? QString() : text, icon, role);
    b->setObjectName(key);
    b->setAccessibleName(text);
    b->setToolTip(kind == SheetButton::Kind::Icon ? text : QString());
    return b;
}

// An opaque ground under the frosted card: a sheet opened over another must not show the one
// beneath through its glass.
class SheetGround : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 26, 26);
        p.fillPath(path, PaletteContextExt::palette(this).surface);
    }
};

// The corner radius of 26 has to match the one SheetGround paints, or the ground would show past
// the card's corners. The ground stops at a width of 520 while the outer widget takes whatever
// width it is given, so a wide window does not stretch the card.
QWidget *sheetCard(QWidget *content)
{
    auto *card = new GlassContainer(GlassLevel::g3, 26, QMargins(18, 16, 18, 18), false);
    card->setChild(content);
    auto *ground = new SheetGround;
    ground->setMaximumWidth(520);
    auto *inner = new QVBoxLayout(ground);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(card);
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ground);
    return outer;
}

AppText *line(const QString &text, TextStyleSpec style, QColor AppPalette::*role)
{
    auto *t = new AppText(text, style, paletteRole(role));
    t->setAccessibleName(text);
    return t;
}

} // namespace

// Trimming and skipping blank rows mean that stray spaces or a freshly added empty row do not make
// the form dirty. A row with only a contact does count here, although notifyTemplateUnitsOf leaves
// it out of the saved template, so such typing still counts as unsaved input.
QString notifyTemplateSnapshot(const QString &name, const QList<std::pair<QString, QString>> &rows)
{
    QStringList parts {name.trimmed()};
    for (const auto &[unit, contact] : rows) {
        const QString n = unit.trimmed();
        const QString c = contact.trimmed();
        if (n.isEmpty() && c.isEmpty())
            continue;
        parts << n + kUnitSep + c;
    }
    return parts.join(kPartSep);
}

// Names are compared after trimming and the first one wins together with its contact: ("甲", "张")
// followed by ("甲 ", "李") gives the single unit 甲 with 张.
QList<NotifyTemplateUnit> notifyTemplateUnitsOf(const QList<std::pair<QString, QString>> &rows)
{
    QList<NotifyTemplateUnit> units;
    QSet<QString> seen;
    for (const auto &[unit, contact] : rows) {
        const QString n = unit.trimmed();
        if (n.isEmpty() || seen.contains(n))
            continue;
        seen.insert(n);
        units << NotifyTemplateUnit {n, contact.trimmed()};
    }
    return units;
}

QString notifyTemplateUnitLine(const NotifyTemplate &t)
{
    // A template may have no units, since saving does not require any, so the line needs a wording
    // of its own for that case.
    if (t.units.isEmpty())
        return QStringLiteral("（未录单位）");
    QStringList names;
    for (int i = 0; i < std::min<qsizetype>(2, t.units.size()); ++i)
        names << t.units[i].name;
    // The suffix starts at three units, because two are already named in full.
    return names.join(QStringLiteral("、")) + (t.units.size() >= 3 ? QStringLiteral(" 等") : QString());
}

// ---- the list sheet ---------------------------------------------------------------------------

QCoro::Task<> NotifyTemplateSheet::show(QWidget *context, std::function<void(NotifyTemplate)> onApply)
{
    // The context widget is used only here, before the first suspension, so it may go away while
    // the sheet is open.
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    ui::BottomSheetOptions options;
    options.maxHeightFactor = 1.0;
    options.modal.objectName = sheetName;
    auto showing = dialogs->showBottomSheet(sheetName, [onApply] { return new NotifyTemplateSheet(onApply); }, options);
    // The value given to closeEnclosingRoute arrives here. Closing with the cross passes no
    // template, and onApply is then not called.
    const QVariant result = co_await showing;
    // "套用" closes the sheet with the template; the list changes only after it has gone.
    if (result.canConvert<NotifyTemplate>() && onApply)
        onApply(result.value<NotifyTemplate>());
}

// Builds the whole sheet with an empty list; the stored templates arrive only once showEvent has
// started the watch. The error view sits in the column next to the scroll area with the same
// stretch, hidden until a read fails.
NotifyTemplateSheet::NotifyTemplateSheet(std::function<void(NotifyTemplate)> onApply, QWidget *parent)
    : QWidget(parent)
    , _onApply(std::move(onApply))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(line(QStringLiteral("通知单位模板"), {16, 800}, &AppPalette::textPrimary), 1);
    SheetButton *close = button(QStringLiteral("ntpl-close"), QStringLiteral("关闭"), SheetButton::Kind::Icon,
        QStringLiteral("close"), &AppPalette::textSecondary);
    connect(close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    head->addWidget(close);
    column->addLayout(head);
    auto *intro = line(QStringLiteral("常发通知的单位组合 · 点「套用」一键填入通知清单 · 跨端同步"), {11, 500},
        &AppPalette::textSecondary);
    intro->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(intro);

    auto *scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(8);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    _error = new ListErrorState(QStringLiteral("ntpl-error"), QStringLiteral("ntpl-error-retry"));
    _error->hide();
    column->addWidget(_error, 1);

    SheetButton *create = button(QStringLiteral("ntpl-create"), QStringLiteral("新建模板"), SheetButton::Kind::Filled,
        QStringLiteral("add"));
    _create = create;
    // No template passed to edit means a new one is being made.
    connect(create, &QAbstractButton::clicked, this, [this] { async::spawn(edit(std::nullopt), kTag); });
    column->addWidget(create);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 12, 12, 12);
    box->addWidget(sheetCard(content));
    scroll->setMinimumHeight(140);
    // Needs _rows to exist. It puts the "none yet" line in place, so the sheet is not blank before
    // the first value arrives.
    setTemplates({});
}

// The factory in show creates the sheet without a parent, so the watch begins when the sheet is
// first shown and not in the constructor. A widget can be shown more than once; _bound keeps later
// show events from adding a second watch.
void NotifyTemplateSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_bound)
        return;
    _bound = true;
    // Without a value the list is set to empty, which alone would read as "no templates".
    // showFailure has to follow so that a failed read replaces that wording with the error view.
    _consumer.watch(notifyTemplatesProvider, [this](const state::AsyncValue<QList<NotifyTemplate>> &value) {
        setTemplates(value.valueOr({}));
        showFailure(readFailure(value));
    });
}

void NotifyTemplateSheet::showFailure(const QString &failure)
{
    // Templates that could not be read are not "none yet"; a new one waits until the list is read,
    // since its name is checked against the others.
    const bool failed = _error->showFailure(QStringLiteral("读取模板失败："), failure, [this] {
        _consumer.container().refresh(notifyTemplatesProvider);
    });
    // List and error view take the same place, so the list gives way while the error shows. The
    // next value that reads without failure passes through here again, brings the list back and
    // enables the button.
    _scroll->setVisible(!failed);
    _create->setEnabled(!failed);
}

void NotifyTemplateSheet::setTemplates(const QList<NotifyTemplate> &templates)
{
    // An unchanged list keeps its row widgets. The count is tested too because the constructor's
    // first call passes an empty list that already equals _templates, yet nothing has been built;
    // after any build the closing stretch keeps the count above zero.
    if (templates == _templates && _rows->count() > 0)
        return;
    _templates = templates;
    // takeAt hands over the layout item but not its widget, so both are disposed of separately.
    // The widget is hidden at once because deleteLater only acts when control is back in the event
    // loop, and the old row would otherwise show among the new ones. The stretch has no widget and
    // loses just its item.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (templates.isEmpty()) {
        auto *empty = line(QStringLiteral("暂无模板 · 在下方新建常用单位组合"), {11, 500}, &AppPalette::textTertiary);
        empty->setObjectName(QStringLiteral("ntpl-empty"));
        _rows->addWidget(empty);
    }
    for (const NotifyTemplate &t : templates)
        _rows->addWidget(templateRow(t));
    // Takes up the spare height so that a few rows stay at the top instead of spreading out.
    _rows->addStretch(1);
}

// The reference is good only for the duration of this call, so each button's handler captures its
// own copy of the template. Object names end in the template's id, which tells the rows apart even
// when names are alike.
QWidget *NotifyTemplateSheet::templateRow(const NotifyTemplate &t)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("ntpl-row-") + t.id);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    auto *first = new QHBoxLayout;
    auto *name = new AppText(QString(), {13, 700}, paletteRole(&AppPalette::textPrimary));
    name->setSpans({TextSpan {t.name}, TextSpan {QStringLiteral("  %1 家单位").arg(t.units.size()),
                                           paletteRole(&AppPalette::primary), 600}});
    name->setObjectName(QStringLiteral("ntpl-name-") + t.id);
    // Read back after setSpans, so the accessible name carries the unit count as well as the name.
    name->setAccessibleName(name->text());
    name->setOverflow(AppText::Overflow::Ellipsis);
    // With its width hint ignored, a long name is cut with an ellipsis and cannot push the three
    // buttons out of the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(name, 1);
    SheetButton *apply = button(QStringLiteral("ntpl-apply-") + t.id, QStringLiteral("套用"));
    // The template travels as the route's result to show, which calls onApply after the sheet has
    // closed.
    connect(apply, &QAbstractButton::clicked, this, [this, t] { ui::closeEnclosingRoute(this, QVariant::fromValue(t)); });
    first->addWidget(apply);
    SheetButton *editBtn = button(QStringLiteral("ntpl-edit-") + t.id, QStringLiteral("编辑"), SheetButton::Kind::Icon,
        QStringLiteral("edit"), &AppPalette::textSecondary);
    connect(editBtn, &QAbstractButton::clicked, this, [this, t] { async::spawn(edit(t), kTag); });
    first->addWidget(editBtn);
    SheetButton *del = button(QStringLiteral("ntpl-del-") + t.id, QStringLiteral("删除"), SheetButton::Kind::Icon,
        QStringLiteral("delete_outline"), &AppPalette::danger);
    connect(del, &QAbstractButton::clicked, this, [this, t] { async::spawn(remove(t), kTag); });
    first->addWidget(del);
    column->addLayout(first);
    auto *second = line(notifyTemplateUnitLine(t), {11, 500}, &AppPalette::textSecondary);
    second->setObjectName(QStringLiteral("ntpl-units-") + t.id);
    second->setOverflow(AppText::Overflow::Ellipsis);
    column->addWidget(second);
    return row;
}

// change gets the list decoded from the row at the time of the write, not _templates, which may
// lag behind it. It should therefore describe one edit by id or template and not return a list
// prepared beforehand.
QCoro::Task<bool> NotifyTemplateSheet::store(std::function<QList<NotifyTemplate>(QList<NotifyTemplate>)> change)
{
    // Everything taken from the widget is fetched before the await, since the sheet may be
    // destroyed while the write runs. Afterwards only self may be used to reach it.
    QPointer<NotifyTemplateSheet> self(this);
    state::ProviderContainer &ref = state::containerOf(this);
    AppDatabase *db = ref.read(dbProvider);
    std::shared_ptr<KvPushRequester> pusher = ref.read(kvPushRequesterProvider);
    // The row is written under the name kvRowKey builds, while the push request below takes the
    // plain key.
    const QString key = synckeys::kvRowKey(QString::fromLatin1(synckeys::notifyPartyTemplates));
    try {
        auto writing = db->taskDao().updateSetting(key, [change](const std::optional<QString> &stored) {
            return std::optional<QString>(
                encodeNotifyTemplates(change(decodeNotifyTemplates(stored.value_or(QString())))));
        });
        co_await writing;
    } catch (...) {
        // If the sheet has gone there is nowhere to show the toast, but the caller still learns of
        // the failure through the result.
        if (self)
            toastWriteFailed(self, std::current_exception());
        co_return false;
    }
    // Asked for only after the write has succeeded, so a failed change is not announced. It does
    // not depend on self: closing the sheet during the write does not cancel the push. Without a
    // requester the change simply stays in the local row.
    if (pusher)
        pusher->requestKvPush(QString::fromLatin1(synckeys::notifyPartyTemplates));
    co_return true;
}

QCoro::Task<> NotifyTemplateSheet::edit(std::optional<NotifyTemplate> notifyTemplate)
{
    QPointer<NotifyTemplateSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    // The editor checks names against the list as it stood on opening. This copy serves only that
    // check; store works on the stored list.
    const QList<NotifyTemplate> all = _templates;
    ui::BottomSheetOptions options;
    options.modal.objectName = editorName;
    auto opening = dialogs->showBottomSheet(editorName, [notifyTemplate, all] {
        // The guard wraps the editor and asks it through a QPointer whether input would be lost,
        // so a question that comes after the editor's end is answered with no.
        auto *editor = new NotifyTemplateEditSheet(notifyTemplate, all);
        QPointer<NotifyTemplateEditSheet> guarded(editor);
        return new UnsavedFormGuard([guarded] { return guarded && guarded->isDirty(); }, editor);
    }, options);
    const QVariant result = co_await opening;
    // Ends here when the editor was closed without saving. self must be tested before store is
    // called on it, because the list sheet may have gone while the editor was open.
    if (!self || !result.canConvert<NotifyTemplate>())
        co_return;
    const NotifyTemplate saved = result.value<NotifyTemplate>();
    auto storing = self->store([saved](QList<NotifyTemplate> list) { return upsertNotifyTemplate(list, saved); });
    const bool ok = co_await storing;
    // Tested again after the second await: if the sheet closed during the write, the change stands
    // and only the message is left out.
    if (ok && self) {
        ToastOptions toast;
        toast.icon = QStringLiteral("check_circle");
        AppToast::show(self, QStringLiteral("模板「") + saved.name + QStringLiteral("」已保存"), toast);
    }
}

QCoro::Task<> NotifyTemplateSheet::remove(NotifyTemplate notifyTemplate)
{
    QPointer<NotifyTemplateSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除模板");
    request.message = QStringLiteral("删除后不可恢复，确定删除「") + notifyTemplate.name + QStringLiteral("」（")
        + QString::number(notifyTemplate.units.size()) + QStringLiteral(" 家单位）？");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    request.confirmKey = QStringLiteral("ntpl-del-confirm");
    auto asking = dialogs->confirm(request);
    // The answer is awaited first and self tested second; the other way round, a sheet destroyed
    // while the question was open would go unnoticed.
    if (!co_await asking || !self)
        co_return;
    // Removal goes by id, so the stored entry is found even if its name has changed since this row
    // was drawn.
    const QString id = notifyTemplate.id;
    auto storing = self->store([id](QList<NotifyTemplate> list) { return removeNotifyTemplate(list, id); });
    const bool ok = co_await storing;
    if (ok && self) {
        ToastOptions toast;
        toast.icon = QStringLiteral("check_circle");
        AppToast::show(self, QStringLiteral("已删除「") + notifyTemplate.name + QStringLiteral("」"), toast);
    }
}

// ---- the editor -------------------------------------------------------------------------------

NotifyTemplateEditSheet::NotifyTemplateEditSheet(
    std::optional<NotifyTemplate> editing, QList<NotifyTemplate> all, QWidget *parent)
    : QWidget(parent)
    , _editing(std::move(editing))
    , _all(std::move(all))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(line(_editing ? QStringLiteral("编辑模板") : QStringLiteral("新建模板"), {16, 800},
                        &AppPalette::textPrimary),
        1);
    SheetButton *close = button(QStringLiteral("ntpl-edit-close"), QStringLiteral("关闭"), SheetButton::Kind::Icon,
        QStringLiteral("close"), &AppPalette::textSecondary);
    // Leaves through the guard with the same dirty test that edit gives to the wrapper, so the
    // cross cannot drop changes silently.
    connect(close, &QAbstractButton::clicked, this, [this] {
        QPointer<NotifyTemplateEditSheet> self(this);
        async::spawn(UnsavedFormGuard::guardedPop(this, [self] { return self && self->isDirty(); }), kTag);
    });
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(line(QStringLiteral("录一次常用单位组合，之后在通知清单一键套用"), {11, 500}, &AppPalette::textSecondary));
    _nameCtrl = new QLineEdit(_editing ? _editing->name : QString());
    _nameCtrl->setObjectName(QStringLiteral("ntpl-name-field"));
    _nameCtrl->setAccessibleName(QStringLiteral("模板名"));
    _nameCtrl->setPlaceholderText(QStringLiteral("模板名（如：周通知常发单位）"));
    _nameCtrl->setFont(appfonts::textFont(13));
    column->addWidget(_nameCtrl);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    _unitColumn = new QVBoxLayout(list);
    _unitColumn->setContentsMargins(0, 0, 0, 0);
    _unitColumn->setSpacing(6);
    // The stretch goes in first because addUnitRow inserts in front of the last item and relies on
    // it being there.
    _unitColumn->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAttribute(Qt::WA_TranslucentBackground);
    column->addWidget(scroll, 1);

    SheetButton *add = button(QStringLiteral("ntpl-unit-add"), QStringLiteral("添加单位"), SheetButton::Kind::Tinted,
        QStringLiteral("add"));
    connect(add, &QAbstractButton::clicked, this, [this] { addUnitRow(); });
    column->addWidget(add);
    SheetButton *saveBtn = button(QStringLiteral("ntpl-save"),
        _editing ? QStringLiteral("保存修改") : QStringLiteral("创建模板"), SheetButton::Kind::Filled);
    connect(saveBtn, &QAbstractButton::clicked, this, [this] { save(); });
    column->addWidget(saveBtn);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 12, 12, 12);
    box->addWidget(sheetCard(content));
    scroll->setMinimumHeight(160);

    if (_editing)
        for (const NotifyTemplateUnit &u : _editing->units)
            addUnitRow(u.name, u.contact);
    // A new template, or one stored without units, starts with one blank row to type in.
    if (_unitCtrls.isEmpty())
        addUnitRow();
    // Taken after the stored units are in their fields; any earlier, and an untouched template
    // with units would count as changed.
    _initialSnapshot = formSnapshot();
}

// Returns the texts as typed; trimming is left to the snapshot and to notifyTemplateUnitsOf.
QList<std::pair<QString, QString>> NotifyTemplateEditSheet::rows() const
{
    QList<std::pair<QString, QString>> out;
    for (const auto &[n, c] : _unitCtrls)
        out.append(std::make_pair(n->text(), c->text()));
    return out;
}

QString NotifyTemplateEditSheet::formSnapshot() const
{
    return notifyTemplateSnapshot(_nameCtrl->text(), rows());
}

void NotifyTemplateEditSheet::addUnitRow(const QString &name, const QString &contact)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto *n = new QLineEdit(name);
    n->setPlaceholderText(QStringLiteral("单位名称"));
    n->setAccessibleName(QStringLiteral("单位名称"));
    auto *c = new QLineEdit(contact);
    c->setPlaceholderText(QStringLiteral("联系人(选填)"));
    c->setAccessibleName(QStringLiteral("联系人(选填)"));
    SheetButton *del = button(QString(), QStringLiteral("删除单位"), SheetButton::Kind::Icon, QStringLiteral("close"),
        &AppPalette::textTertiary);
    h->addWidget(n, 3);
    h->addWidget(c, 2);
    h->addWidget(del);
    // The position is looked up at the click, because removing an earlier row shifts the later
    // ones: the row added at index 2 sits at 1 once row 0 is gone.
    connect(del, &QAbstractButton::clicked, this, [this, row] { removeUnitRow(static_cast<int>(_unitRows.indexOf(row))); });
    // With two rows and the stretch the count is 3, so the new row goes in at index 2, just above
    // the stretch.
    _unitColumn->insertWidget(_unitColumn->count() - 1, row);
    // _unitRows and _unitCtrls run in parallel: index i in both means the same row, so they must
    // grow and shrink together.
    _unitRows << row;
    _unitCtrls.append(std::make_pair(n, c));
    renumber();
}

// An unknown row arrives as -1 from indexOf and is ignored. The last remaining row may be removed
// too, which leaves a template without units.
void NotifyTemplateEditSheet::removeUnitRow(int pos)
{
    if (pos < 0 || pos >= _unitRows.size())
        return;
    QWidget *row = _unitRows.takeAt(pos);
    // The field pointers go before the row does, since rows() would otherwise read line edits that
    // die with it.
    _unitCtrls.removeAt(pos);
    row->hide();
    // The click comes from a button inside this row, so the row has to outlive the handler.
    row->deleteLater();
    renumber();
}

// Object names follow the current position, so after removing the first of three rows the other
// two are named 0 and 1.
void NotifyTemplateEditSheet::renumber()
{
    for (int i = 0; i < _unitRows.size(); ++i) {
        const QString n = QString::number(i);
        _unitRows[i]->setObjectName(QStringLiteral("ntpl-unit-") + n);
        _unitCtrls[i].first->setObjectName(QStringLiteral("ntpl-unit-name-") + n);
        _unitCtrls[i].second->setObjectName(QStringLiteral("ntpl-unit-contact-") + n);
        if (auto *del = _unitRows[i]->findChild<QAbstractButton *>())
            del->setObjectName(QStringLiteral("ntpl-unit-del-") + n);
    }
}

void NotifyTemplateEditSheet::save()
{
    const QString name = _nameCtrl->text().trimmed();
    // When editing, the template's own id is passed along so that keeping its name is not taken
    // for a clash with itself.
    const std::optional<QString> error
        = validateTemplateName(name, _all, _editing ? std::optional(_editing->id) : std::nullopt);
    if (error) {
        ToastOptions toast;
        toast.icon = QStringLiteral("error");
        AppToast::show(this, *error, toast);
        return;
    }
    NotifyTemplate t;
    // Keeping the id lets the change be matched to the stored entry; a new template gets an id of
    // its own here, before it is stored.
    t.id = _editing ? _editing->id : NotifyTemplate::newId();
    t.name = name;
    t.units = notifyTemplateUnitsOf(rows());
    // Nothing is written yet: edit receives the template as the route's result and stores it.
    ui::closeEnclosingRoute(this, QVariant::fromValue(t));
}
