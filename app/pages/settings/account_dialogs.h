// The three dialogs that change the signed-in account: binding or changing the phone number,
// changing the password and deleting the account. They collect input, show progress and report;
// the checks, the server calls and the local effects are the account controller's.
#pragma once

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppText;
class PillButton;
class QLineEdit;
class SettingsAlertFrame;

// The first three characters, "****", then everything from the eighth on ("1380" → "138****").
QString maskPhone(const QString &phone);
// A number counts as bound when it is there and not blank.
bool isPhoneBound(const std::optional<QString> &phone);

// What the three dialogs share: the frame, the error line, the busy flag and the two buttons.
class AccountDialogBase : public QWidget
{
    Q_OBJECT
public:
    bool isBusy() const { return _busy; }
    QString errorText() const;

protected:
    AccountDialogBase(QString title, QString cancelText, QString submitText, QString busyText, bool danger,
        QString submitKey);

    SettingsAlertFrame *frame() const { return _frame; }
    // Puts the error line in the content column at this point.
    void addErrorLine();
    void setBusy(bool busy);
    void setError(const QString &error);
    virtual bool canSubmit() const { return true; }
    void refreshButtons();
    PillButton *submitButton() const { return _submit; }
    void setSubmitText(QString text);

    virtual void submit() = 0;
    // Runs one operation of the account controller: busy and without an error while it runs, then
    // onSuccess with the dialog, or its message shown with the dialog usable again.
    void runOperation(
        std::function<QCoro::Task<std::optional<QString>>()> operation, std::function<void(QWidget *)> onSuccess);

private:
    SettingsAlertFrame *_frame;
    AppText *_error = nullptr;
    PillButton *_cancel;
    PillButton *_submit;
    QString _submitText;
    QString _busyText;
    bool _busy = false;
};

class SettingsPhoneDialog : public AccountDialogBase
{
    Q_OBJECT
public:
    explicit SettingsPhoneDialog(std::optional<QString> boundPhone);

protected:
    void submit() override;
    bool event(QEvent *event) override;

private:
    void showBound(const std::optional<QString> &phone);

    QLineEdit *_field;
    AppText *_current;
    bool _bound = false;
    state::Consumer _consumer {this};
};

class SettingsChangePasswordDialog : public AccountDialogBase
{
    Q_OBJECT
public:
    SettingsChangePasswordDialog();

protected:
    void submit() override;

private:
    QLineEdit *_current;
    QLineEdit *_next;
};

class DeleteAccountDialog : public AccountDialogBase
{
    Q_OBJECT
public:
    DeleteAccountDialog();

    // The trimmed input is exactly "注销".
    bool armed() const;

protected:
    void submit() override;
    bool canSubmit() const override { return armed(); }

private:
    QLineEdit *_field;
};

void showSettingsPhoneDialog(QWidget *context);
void showSettingsChangePasswordDialog(QWidget *context);
void showDeleteAccountDialog(QWidget *context);
