/*
 * Asks before a route is closed over unsaved input. UnsavedFormGuard registers with the navigator
 * when it is shown; a dismissal then runs askToClose, which spawns guardedPop as a coroutine, and
 * that closes the route at once or after the user's answer. The unsaved-form and logout questions
 * share one path: askGuardDialog shows the card from buildGuardDialog, whose buttons close the
 * dialog's route with true or false, and that value comes back as the awaited answer.
 */
#include "pages/widgets/unsaved_form_guard.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/modal_route_host.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[form-guard]");

// A button of the guard dialogs: plain text, or a filled pill in the danger colour.
class GuardButton : public QAbstractButton
{
public:
    GuardButton(const QString &text, const QString &key, bool filled)
        : _filled(filled)
    {
        setText(text);
        setObjectName(key);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // _filled is already set here, so font() measures in the weight that is later painted. The
        // extra 32 leaves 16 on each side: a label 52 wide gives a minimum width of 84.
        const QFontMetrics m(font());
        setFixedHeight(34);
        setMinimumWidth(m.horizontalAdvance(text) + 32);
    }

    // Hides QWidget::font(), which is not virtual, so paintEvent sets this font on the painter
    // itself.
    QFont font() const { return appfonts::textFont(13, _filled ? 700 : 500); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? palette.danger.darker(115) : palette.danger);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        } else if (isDown() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.subtleFill);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        p.setFont(font());
        p.setPen(_filled ? QColor(Qt::white) : palette.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _filled;
};

// Filled by position in showUnsavedFormDialog and confirmLogout, so reordering the fields would
// swap texts and keys without a compile error. name also prefixes object names, as in
// "unsaved-form-dialog-title".
struct GuardDialog
{
    QString name;
    QString title;
    QString body;
    QString stayText;
    QString stayKey;
    QString goText;
    QString goKey;
};

QWidget *buildGuardDialog(const GuardDialog &d)
{
    auto *card = new GlassContainer(GlassLevel::g3, 18, QMargins(22, 20, 22, 16), false);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new AppText(d.title, {15, 700}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(d.name + QStringLiteral("-title"));
    title->setAccessibleName(d.title);
    column->addWidget(title);
    auto *message = new AppText(d.body, {12.5, 400}, paletteRole(&AppPalette::textSecondary));
    message->setObjectName(d.name + QStringLiteral("-message"));
    message->setAccessibleName(d.body);
    message->setOverflow(AppText::Overflow::Wrap);
    message->setMinimumSize(40, 18);
    column->addWidget(message);
    column->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *stay = new GuardButton(d.stayText, d.stayKey, false);
    auto *go = new GuardButton(d.goText, d.goKey, true);
    QObject::connect(stay, &QAbstractButton::clicked, stay, [stay] { ui::closeEnclosingRoute(stay, false); });
    QObject::connect(go, &QAbstractButton::clicked, go, [go] { ui::closeEnclosingRoute(go, true); });
    buttons->addWidget(stay);
    buttons->addWidget(go);
    column->addLayout(buttons);
    card->setChild(body);
    return card;
}

// Takes d by value because the coroutine can outlive the caller's temporary. Without a context or
// a dialog service the answer is false, so a dirty form stays open and a logout is not confirmed.
QCoro::Task<bool> askGuardDialog(QWidget *context, GuardDialog d)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return false;
    ui::DialogOptions options;
    options.maxWidth = 340;
    auto asking = dialogs->showDialog(
        d.name, [d] { return buildGuardDialog(d); }, options);
    const QVariant answer = co_await asking;
    // An answer that is not a bool, such as an empty QVariant, counts as staying; toBool alone
    // would also accept the string "true".
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

} // namespace

UnsavedFormGuard::UnsavedFormGuard(std::function<bool()> isDirty, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _isDirty(std::move(isDirty))
    , _child(child)
{
    setObjectName(QStringLiteral("unsaved-form-guard"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child)
        box->addWidget(child);
}

void UnsavedFormGuard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attachToRoute();
}

// Called on every show, but done once it succeeds: _route is set only when the navigator accepts
// the guard, so a show without a navigator, or a refusal, is tried again on the next show.
void UnsavedFormGuard::attachToRoute()
{
    // The route exists only once the navigator has taken the content in. From then on every
    // dismissal of the route (barrier, Escape, a back button, maybePop) asks this guard instead.
    if (_route)
        return;
    auto *nav = ui::Navigator::of(this);
    if (!nav)
        return;
    QPointer<UnsavedFormGuard> self(this);
    if (nav->setDismissGuard(this, [self] {
            if (self)
                self->askToClose();
        }))
        _route = nav;
}

// While _asking is set, a further dismissal, say a second Escape, opens no second dialog. It is
// cleared when guardedPop ends, so a user who chose to stay is asked again next time.
void UnsavedFormGuard::askToClose()
{
    if (_asking)
        return;
    _asking = true;
    QPointer<UnsavedFormGuard> self(this);
    // Captures nothing and takes self as a parameter: parameters are copied into the coroutine
    // frame, while captures would die with run when askToClose returns. self is checked after the
    // await because closing the route may have deleted the guard.
    auto run = [](QPointer<UnsavedFormGuard> self) -> QCoro::Task<> {
        auto closing = guardedPop(self, self->_isDirty);
        co_await closing;
        if (self)
            self->_asking = false;
    };
    async::spawn(run(self), kTag);
}

QCoro::Task<> UnsavedFormGuard::guardedPop(QWidget *context, std::function<bool()> isDirty)
{
    // context can be destroyed while the dialog is open, so it is tracked here and checked again
    // after the await. An empty isDirty counts as clean.
    QPointer<QWidget> ctx(context);
    if (!ctx)
        co_return;
    if (isDirty && isDirty()) {
        auto asking = showUnsavedFormDialog(ctx);
        const bool discard = co_await asking;
        if (!discard || !ctx || !ui::Navigator::of(ctx))
            co_return;
    }
    ui::closeEnclosingRoute(ctx);
}

QCoro::Task<bool> showUnsavedFormDialog(QWidget *context)
{
    return askGuardDialog(context,
        {QStringLiteral("unsaved-form-dialog"), QStringLiteral("内容尚未保存"),
            QStringLiteral("确定放弃？当前已填写的内容将丢失"), QStringLiteral("继续编辑"),
            QStringLiteral("unsaved-form-stay"), QStringLiteral("放弃并退出"), QStringLiteral("unsaved-form-discard")});
}

QCoro::Task<bool> confirmLogout(QWidget *context)
{
    return askGuardDialog(context,
        {QStringLiteral("logout-confirm-dialog"), QStringLiteral("退出登录"),
            QStringLiteral("确定退出当前账号？本地缓存将保留，可直接重新登录"), QStringLiteral("取消"),
            QStringLiteral("logout-confirm-cancel"), QStringLiteral("退出"), QStringLiteral("logout-confirm-ok")});
}

// Registers nothing with the navigator; it only lays the child out edge to edge, and a null child
// leaves the frame empty.
RootBackGuard::RootBackGuard(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("root-back-guard"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child)
        box->addWidget(child);
}
