/*
 * Builds the phone, password and account-deletion dialogs on one shared submit path. A click on
 * the submit button, or Return in the phone field, reaches the dialog's submit(), which finds the
 * account controller through the state container and hands runOperation a deferred call and a
 * success callback. runSubmit awaits that call detached from the dialog, so the dialog may go away
 * meanwhile. An empty optional means success and leads to closing the dialog; a text is the
 * message for the error line. Derived constructors create their fields first and call
 * refreshButtons last, because canSubmit may read those fields.
 */
#include "pages/settings/account_dialogs.h"

#include "pages/route_names.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/settings/settings_widgets.h"
#include "providers/auth_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[account]");

// Gives null when the widget has no state container above it; the submit methods then return
// without starting anything.
AuthController *authOf(const QWidget *w)
{
    state::ProviderContainer *scope = state::findContainer(w);
    return scope ? &scope->read(authStateProvider.notifier()) : nullptr;
}

// The name serves both as the dialog's name and in its options. The showing task is spawned, not
// awaited, so callers return at once; without a dialog service nothing opens.
void openAccountDialog(QWidget *context, const QString &name, std::function<QWidget *()> build)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        return;
    auto showing = dialogs->showDialog(name, std::move(build), alertDialogOptions(380, name));
    async::spawn(std::move(showing), kTag);
}

// Runs one controller operation for the dialog: busy while it runs, then success or the message.
QCoro::Task<> runSubmit(QPointer<QWidget> dialog, std::function<QCoro::Task<std::optional<QString>>()> operation,
    std::function<void(QWidget *)> onSuccess, std::function<void(const QString &)> onFailure)
{
    // Stays empty on success. Creating the task lies inside the try as well, so an exception
    // thrown before the first suspension ends as a message just like a later one. The operation is
    // a parameter, held by the coroutine for the whole wait, which keeps the values captured in it
    // alive for the call.
    std::optional<QString> message;
    try {
        auto running = operation();
        message = co_await running;
    } catch (const std::exception &) {
        message = QStringLiteral("操作失败：") + errorMessage(std::current_exception());
    }
    // The dialog can be destroyed during the wait. Neither callback runs then, though the
    // operation itself has already run to its end.
    if (!dialog)
        co_return;
    if (!message)
        onSuccess(dialog);
    else
        onFailure(*message);
}

// The dialog closes and a toast tells what changed.
std::function<void(QWidget *)> closeWithToast(QString text, QString icon)
{
    return [text = std::move(text), icon = std::move(icon)](QWidget *dialog) {
        // The navigator is looked up while the dialog still sits in its route, and the toast is
        // hung on it, since the dialog is on its way out by then.
        QWidget *context = ui::Navigator::of(dialog);
        ui::closeEnclosingRoute(dialog);
        AppToast::show(context, text, ToastOptions {icon});
    };
}

} // namespace

// A full number keeps its first three and last four digits: "13812345678" gives "138" + "****" +
// "5678". The stars are fixed text and do not count the hidden digits.
QString maskPhone(const QString &phone)
{
    return phone.left(3) + QStringLiteral("****") + phone.mid(7);
}

// A true result also guarantees that the optional holds a value; showBound relies on this before
// it dereferences the phone.
bool isPhoneBound(const std::optional<QString> &phone)
{
    return phone && !phone->trimmed().isEmpty();
}

// ---- AccountDialogBase --------------------------------------------------------------------------

AccountDialogBase::AccountDialogBase(
    QString title, QString cancelText, QString submitText, QString busyText, bool danger, QString submitKey)
    : _frame(new SettingsAlertFrame(title))
    , _submitText(submitText)
    , _busyText(std::move(busyText))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);
    _cancel = new PillButton(cancelText, PillTone::text, QStringLiteral("account-dialog-cancel"));
    _submit = new PillButton(submitText, danger ? PillTone::danger : PillTone::primary, submitKey);
    _frame->actions()->addWidget(_cancel);
    _frame->actions()->addWidget(_submit);
    connect(_cancel, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    // Both conditions are tested at the click itself, so the result does not hang on the enabled
    // state having been refreshed. The constructor leaves refreshButtons to the derived classes: a
    // virtual canSubmit called from here would still resolve to the base version.
    connect(_submit, &QAbstractButton::clicked, this, [this] {
        if (!_busy && canSubmit())
            submit();
    });
}

void AccountDialogBase::addErrorLine()
{
    _error = new AppText(QString(), {11, 500}, paletteRole(&AppPalette::danger));
    _error->setObjectName(QStringLiteral("account-dialog-error"));
    _error->setOverflow(AppText::Overflow::Wrap);
    // Hidden until setError brings a text, so that an empty line takes no room in the column.
    _error->hide();
    _frame->content()->addWidget(_error);
}

QString AccountDialogBase::errorText() const
{
    // Asks isHidden rather than isVisible: a child of a dialog not yet on screen is never visible,
    // yet its error already counts as set.
    return _error && !_error->isHidden() ? _error->text() : QString();
}

void AccountDialogBase::setBusy(bool busy)
{
    // The flag changes first because refreshButtons reads it. The busy and normal labels differ in
    // width, hence the updateGeometry.
    _busy = busy;
    _submit->setText(busy ? _busyText : _submitText);
    _submit->setAccessibleName(_submit->text());
    _submit->updateGeometry();
    refreshButtons();
}

void AccountDialogBase::setSubmitText(QString text)
{
    // While busy only the stored text changes, and setBusy(false) puts it on the button later. A
    // phone state that changes during a submit therefore does not overwrite "提交中…" with "更换".
    _submitText = std::move(text);
    if (!_busy) {
        _submit->setText(_submitText);
        _submit->setAccessibleName(_submitText);
        _submit->updateGeometry();
    }
}

void AccountDialogBase::setError(const QString &error)
{
    if (!_error)
        return;
    _error->setText(error);
    _error->setAccessibleName(error);
    // An empty text hides the line, which is how runOperation clears the previous failure.
    _error->setVisible(!error.isEmpty());
}

void AccountDialogBase::runOperation(
    std::function<QCoro::Task<std::optional<QString>>()> operation, std::function<void(QWidget *)> onSuccess)
{
    // Only a failure resets the busy state. The success callbacks passed in this file close the
    // dialog, and with the buttons still disabled no second submit can start while it closes.
    setBusy(true);
    setError(QString());
    QPointer<AccountDialogBase> self(this);
    async::spawn(runSubmit(this, std::move(operation), std::move(onSuccess),
                     [self](const QString &message) {
                         if (!self)
                             return;
                         self->setBusy(false);
                         self->setError(message);
                     }),
        kTag);
}

void AccountDialogBase::refreshButtons()
{
    _cancel->setEnabled(!_busy);
    // Must run again whenever the answer of canSubmit may have changed; the delete dialog does so
    // on each edit of its field.
    _submit->setEnabled(!_busy && canSubmit());
}

// ---- SettingsPhoneDialog ------------------------------------------------------------------------

SettingsPhoneDialog::SettingsPhoneDialog(std::optional<QString> boundPhone)
    : AccountDialogBase(QStringLiteral("绑定手机号"), QStringLiteral("取消"), QStringLiteral("绑定"),
          QStringLiteral("提交中…"), false, QStringLiteral("account-phone-submit"))
{
    setObjectName(QStringLiteral("settings-phone-dialog"));
    _current = frame()->addText(QString(), paletteRole(&AppPalette::textSecondary), 13);
    _current->setObjectName(QStringLiteral("account-phone-current"));
    _field = settingsField(QStringLiteral("1 开头的 11 位手机号"), QStringLiteral("account-phone-field"));
    // The limit counts characters of any kind and the hint merely steers the input method; the
    // text goes to the controller as typed.
    _field->setMaxLength(11);
    _field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    frame()->content()->addWidget(_field);
    addErrorLine();
    frame()->addText(QStringLiteral("内测版暂未验证短信，绑定后可用于登录"), paletteRole(&AppPalette::textTertiary), 11.5);
    // Return bypasses the button and its busy test, so the test is repeated here.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (!isBusy())
            submit();
    });
    showBound(boundPhone);
    refreshButtons();
    _field->setFocus();
}

bool SettingsPhoneDialog::event(QEvent *event)
{
    // The constructor runs without a parent, so the container is looked for whenever the dialog is
    // reparented or shown, until one is found. The flag then keeps the watch from being registered
    // twice.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        _consumer.watch(authStateProvider, [this](const AuthState &s) { showBound(s.phone); });
    }
    if (event->type() == QEvent::Show)
        _field->setFocus();
    return AccountDialogBase::event(event);
}

void SettingsPhoneDialog::showBound(const std::optional<QString> &phone)
{
    // Title, current-number line and button label all follow from this one value, so they switch
    // together. For "13812345678" they read "更换手机号", "当前绑定：138****5678" and "更换"; for a blank or
    // missing phone the line is hidden and both others say bind.
    const bool bound = isPhoneBound(phone);
    frame()->titleText()->setText(bound ? QStringLiteral("更换手机号") : QStringLiteral("绑定手机号"));
    frame()->titleText()->setAccessibleName(frame()->titleText()->text());
    _current->setText(bound ? QStringLiteral("当前绑定：") + maskPhone(*phone) : QString());
    _current->setAccessibleName(_current->text());
    _current->setVisible(bound);
    setSubmitText(bound ? QStringLiteral("更换") : QStringLiteral("绑定"));
}

void SettingsPhoneDialog::submit()
{
    AuthController *auth = authOf(this);
    if (!auth)
        return;
    // Copied out of the field because the call outlives this method; the same holds for the two
    // passwords below.
    const QString phone = _field->text();
    runOperation([auth, phone] { return auth->setPhone(phone); },
        closeWithToast(QStringLiteral("手机号已绑定，之后可用手机号登录"), QStringLiteral("phone")));
}

// ---- SettingsChangePasswordDialog ---------------------------------------------------------------

SettingsChangePasswordDialog::SettingsChangePasswordDialog()
    : AccountDialogBase(QStringLiteral("修改密码"), QStringLiteral("取消"), QStringLiteral("确认修改"),
          QStringLiteral("提交中…"), false, QStringLiteral("account-password-submit"))
{
    setObjectName(QStringLiteral("settings-password-dialog"));
    _current = settingsField(QStringLiteral("输入当前密码"), QStringLiteral("account-password-current"));
    _current->setEchoMode(QLineEdit::Password);
    _next = settingsField(QStringLiteral("设置新密码（至少 6 位）"), QStringLiteral("account-password-new"));
    _next->setEchoMode(QLineEdit::Password);
    frame()->content()->addWidget(_current);
    frame()->content()->addWidget(_next);
    addErrorLine();
    frame()->addText(QStringLiteral("内测提示：忘记旧密码可联系管理员重置"), paletteRole(&AppPalette::textTertiary), 11.5);
    refreshButtons();
    _current->setFocus();
}

void SettingsChangePasswordDialog::submit()
{
    AuthController *auth = authOf(this);
    if (!auth)
        return;
    const QString current = _current->text();
    const QString next = _next->text();
    runOperation([auth, current, next] { return auth->changePassword(current, next); },
        closeWithToast(QStringLiteral("密码已修改，下次登录请使用新密码"), QStringLiteral("lock_reset")));
}

// ---- DeleteAccountDialog ------------------------------------------------------------------------

DeleteAccountDialog::DeleteAccountDialog()
    : AccountDialogBase(QStringLiteral("注销账号"), QStringLiteral("再想想"), QStringLiteral("永久注销"),
          QStringLiteral("注销中…"), true, QStringLiteral("account-delete-submit"))
{
    setObjectName(QStringLiteral("delete-account-dialog"));
    frame()->titleText()->setColor(paletteRole(&AppPalette::danger));
    frame()->addText(QStringLiteral("注销后云端账号与数据将彻底删除，本地数据（任务、记录、附件文件）也会一并清空，不可恢复。"),
        paletteRole(&AppPalette::textSecondary), 13);
    _field = settingsField(QStringLiteral("输入「注销」确认执行"), QStringLiteral("account-delete-field"));
    frame()->content()->addWidget(_field);
    addErrorLine();
    // The button follows the typed word: it starts disabled on the empty field, turns on at "注销"
    // and off again at the next differing character.
    connect(_field, &QLineEdit::textChanged, this, [this] { refreshButtons(); });
    refreshButtons();
    _field->setFocus();
}

bool DeleteAccountDialog::armed() const
{
    return _field->text().trimmed() == QStringLiteral("注销");
}

void DeleteAccountDialog::submit()
{
    // Repeats the button's conditions, so that submit() on its own cannot delete without the typed
    // word or while a deletion is running.
    if (!armed() || isBusy())
        return;
    AuthController *auth = authOf(this);
    if (!auth)
        return;
    runOperation([auth] { return auth->deleteAccount(); },
        [](QWidget *dialog) {
            // Fetched before the route closes, as the dialog may no longer lead to it afterwards,
            // and guarded in case the navigator goes too. Replacing all routes with the login page
            // leaves no page of the deleted account to go back to.
            QPointer<ui::Navigator> nav = ui::Navigator::of(dialog);
            ui::closeEnclosingRoute(dialog);
            if (nav)
                async::spawn(nav->pushNamedAndRemoveAll(routes::login), kTag);
        });
}

void showSettingsPhoneDialog(QWidget *context)
{
    // Read before opening so that the dialog is built with the right title and button; its own
    // watch takes over from there. Without a container it opens as if no phone were bound.
    state::ProviderContainer *scope = state::findContainer(context);
    const std::optional<QString> phone = scope ? scope->read(authStateProvider).phone : std::nullopt;
    openAccountDialog(context, QStringLiteral("settings-phone-dialog"), [phone] { return new SettingsPhoneDialog(phone); });
}

void showSettingsChangePasswordDialog(QWidget *context)
{
    openAccountDialog(
        context, QStringLiteral("settings-password-dialog"), [] { return new SettingsChangePasswordDialog; });
}

void showDeleteAccountDialog(QWidget *context)
{
    openAccountDialog(context, QStringLiteral("delete-account-dialog"), [] { return new DeleteAccountDialog; });
}
