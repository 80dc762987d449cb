// The sign-in form: the title, the mode tabs, the user name, password and (for registration)
// confirmation fields, the forgot-password link, the submit button, the one message line, the
// coming messaging-service card, the guest card and the agreement note. It keeps no state of the
// page: the page hands it the state to show and the actions to run.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppText;
class QVariantAnimation;

namespace login {

class AltCard;
class DemoField;
class ModeTabs;
class SubmitButton;

struct LoginFormState
{
    bool registerMode = false;
    std::optional<QString> message;
    bool busy = false;
    bool passwordHidden = true;
    bool confirmHidden = true;
};

struct LoginFormActions
{
    std::function<void(bool registerMode)> setMode;
    std::function<void()> submit;
    std::function<void()> forgotPassword;
    std::function<void()> enterAsGuest;
    std::function<void()> togglePassword;
    std::function<void()> toggleConfirm;
};

class LoginFormBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kConfirmRevealMs = 320;

    explicit LoginFormBox(LoginFormActions actions, QWidget *parent = nullptr);

    void apply(const LoginFormState &state);

    DemoField *userField() const { return _user; }
    DemoField *passwordField() const { return _password; }
    DemoField *confirmField() const { return _confirm; }
    SubmitButton *submitButton() const { return _submit; }
    AppText *messageLine() const { return _message; }
    // The visible share of the confirmation field (0 in sign-in mode, 1 in register mode).
    double confirmReveal() const;

private:
    LoginFormActions _actions;
    AppText *_title;
    ModeTabs *_tabs;
    DemoField *_user;
    DemoField *_password;
    DemoField *_confirm;
    QWidget *_confirmBox;
    QVariantAnimation *_confirmAnim;
    SubmitButton *_submit;
    AppText *_message;
    QWidget *_wechatHint;
    bool _registerMode = false;
};

} // namespace login
