// The screen of everyone who is not signed in: sign in with a user name and password, register,
// or enter as a guest who works only on this device. Wide windows (at least 1000 × 560) show the
// brand pane beside the form, others the brand as a header above it. The page checks what only it
// checks, hands the rest to the account controller, shows the outcome on its message line and, on
// success or guest entry, replaces the whole route stack with "/".
#pragma once

#include "pages/auth/brand_pane.h"
#include "pages/auth/login_form_box.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class LoginPage : public QWidget
{
    Q_OBJECT
public:
    enum class Layout { wide, narrow };

    explicit LoginPage(QWidget *parent = nullptr);
    ~LoginPage() override;

    // Wide when the space is at least 1000 wide and 560 high.
    static Layout layoutFor(QSize available);
    // The brand pane's density in the wide layout: compact below 760 high.
    static login::BrandDensity wideDensityFor(int availableHeight);

    Layout currentLayout() const { return _layout; }
    login::BrandPane *brandPane() const { return _brand; }
    login::LoginFormBox *form() const { return _form; }
    const login::LoginFormState &formState() const { return _state; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildLayout(Layout layout, login::BrandDensity density);
    QWidget *buildWide(login::BrandDensity density);
    QWidget *buildNarrow();
    void setState(login::LoginFormState state);
    void setMode(bool registerMode);
    QCoro::Task<> submit();
    void enterAsGuest();
    void forgotPassword();
    void showExpiredNotice();
    void replaceRouteStack();

    login::LoginFormState _state;
    login::LoginFormBox *_form;
    QPointer<QWidget> _content;
    QPointer<login::BrandPane> _brand;
    Layout _layout = Layout::narrow;
    login::BrandDensity _density = login::BrandDensity::narrow;
    bool _built = false;
    bool _firstFrameSeen = false;
};
