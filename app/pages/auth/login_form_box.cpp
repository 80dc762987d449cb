#include "pages/auth/login_form_box.h"
#include "design_system/accessibility.h"
#include "design_system/components/box_shadow_painter.h"

#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/auth/login_widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace login {

namespace {

constexpr int kFieldGap = 14;
constexpr int kFieldHeight = 52;

QWidget *gap(int h)
{
    auto *w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

// A 1-px line in the palette's hairline colour.
class Hairline : public QWidget
{
public:
    Hairline()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PaletteContextExt::palette(this).hairline);
    }
};

// A text that reacts to a tap.
class TapText : public QWidget
{
public:
    TapText(AppText *text, std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        markSeeThrough(this);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(text);
        setCursor(Qt::PointingHandCursor);
        a11y::setRole(this, A11yRole::button);
        setAccessibleName(text->text());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Shows the top of its child, as much of it as its animated height allows.
class RevealBox : public QWidget
{
public:
    RevealBox(QWidget *child, int fullHeight)
        : _child(child)
        , _full(fullHeight)
    {
        markSeeThrough(this);
        child->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setShare(0);
    }
    void setShare(double share)
    {
        _share = share;
        setFixedHeight(static_cast<int>(std::lround(_full * share)));
        _child->setVisible(share > 0);
    }
    double share() const { return _share; }

protected:
    void resizeEvent(QResizeEvent *) override { _child->setGeometry(0, 0, width(), _full); }

private:
    QWidget *_child;
    int _full;
    double _share = 0;
};

} // namespace

LoginFormBox::LoginFormBox(LoginFormActions actions, QWidget *parent)
    : QWidget(parent)
    , _actions(std::move(actions))
    , _confirmAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("login-form"));
    markSeeThrough(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // 1. Title and the small caption at the far right.
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        _title = new AppText(QStringLiteral("欢迎回来"), {24, 800, 2}, paletteRole(&AppPalette::textPrimary));
        _title->setObjectName(QStringLiteral("login-title"));
        _title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(_title, 0, Qt::AlignBottom);
        auto *caption = new AppText(QStringLiteral("SECURE · LOCAL FIRST"), {9, 600, 2, 0, appfonts::monoFamilies()},
            paletteRole(&AppPalette::textTertiary));
        caption->setOverflow(AppText::Overflow::ScaleDown);
        caption->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        row->addWidget(caption, 1, Qt::AlignBottom);
        col->addLayout(row);
    }
    col->addWidget(gap(20));

    // 2. Mode tabs.
    _tabs = new ModeTabs([this](bool reg) {
        if (_actions.setMode)
            _actions.setMode(reg);
    });
    _tabs->setObjectName(QStringLiteral("login-tabs"));
    col->addWidget(_tabs);
    col->addWidget(gap(22));

    // 3–5. The fields; Enter in any of them submits.
    _user = new DemoField(QStringLiteral("用户名 / 手机号"), QStringLiteral("person_outline"), false);
    _user->setObjectName(QStringLiteral("login-username"));
    _password = new DemoField(QStringLiteral("密码"), QStringLiteral("lock_outline"), true);
    _password->setObjectName(QStringLiteral("login-password"));
    _confirm = new DemoField(QStringLiteral("确认密码"), QStringLiteral("lock_outline"), true);
    _confirm->setObjectName(QStringLiteral("login-confirm"));
    _password->setOnToggle([this] {
        if (_actions.togglePassword)
            _actions.togglePassword();
    });
    _confirm->setOnToggle([this] {
        if (_actions.toggleConfirm)
            _actions.toggleConfirm();
    });
    for (DemoField *f : {_user, _password, _confirm})
        connect(f->edit(), &QLineEdit::returnPressed, this, [this] {
            if (_actions.submit)
                _actions.submit();
        });
    col->addWidget(_user);
    col->addWidget(gap(kFieldGap));
    col->addWidget(_password);
    {
        auto *inner = new QWidget;
        auto *box = new QVBoxLayout(inner);
        box->setContentsMargins(0, kFieldGap, 0, 0);
        box->setSpacing(0);
        box->addWidget(_confirm);
        auto *reveal = new RevealBox(inner, kFieldGap + kFieldHeight);
        reveal->setObjectName(QStringLiteral("login-confirm-box"));
        _confirmBox = reveal;
        col->addWidget(reveal);
        _confirmAnim->setDuration(kConfirmRevealMs);
        _confirmAnim->setEasingCurve(appEaseCurve());
        _confirmAnim->setStartValue(0.0);
        _confirmAnim->setEndValue(0.0);
        connect(_confirmAnim, &QVariantAnimation::valueChanged, reveal,
            [reveal](const QVariant &v) { reveal->setShare(v.toDouble()); });
    }
    col->addWidget(gap(12));

    // 6. The code sign-in label (display only) and the forgot-password link.
    {
        auto *row = new QHBoxLayout;
        row->addWidget(new AppText(QStringLiteral("验证码登录"), {11, 500}, paletteRole(&AppPalette::textTertiary)));
        row->addStretch(1);
        auto *forgot
            = new TapText(new AppText(QStringLiteral("忘记密码？"), {11, 600}, paletteRole(&AppPalette::primary)), [this] {
                  if (_actions.forgotPassword)
                      _actions.forgotPassword();
              });
        forgot->setObjectName(QStringLiteral("login-forgot"));
        row->addWidget(forgot);
        col->addLayout(row);
    }
    col->addWidget(gap(18));

    // 7. Submit.
    _submit = new SubmitButton([this] {
        if (_actions.submit)
            _actions.submit();
    });
    _submit->setObjectName(QStringLiteral("login-submit"));
    col->addWidget(_submit);
    col->addWidget(gap(8));

    // 8. The message line keeps its height with or without a message.
    _message = new AppText(QString(), {11, 400, 0.5}, paletteRole(&AppPalette::danger));
    _message->setObjectName(QStringLiteral("login-message"));
    _message->setOverflow(AppText::Overflow::Wrap);
    _message->setMinimumHeight(17);
    col->addWidget(_message);
    col->addWidget(gap(8));

    // 9–10. The messaging-service card, a promise only, and its note in sign-in mode.
    auto *wechat = new AltCard(QStringLiteral("chat_bubble"), [](const AppPalette &p) { return p.success; },
        QStringLiteral("微信一键登录（即将开放）"), QString(), {});
    wechat->setObjectName(QStringLiteral("login-wechat"));
    wechat->setShownOpacity(0.55);
    wechat->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(wechat);
    {
        auto *hint = new QWidget;
        auto *box = new QVBoxLayout(hint);
        box->setContentsMargins(0, 8, 0, 0);
        auto *text = new AppText(QStringLiteral("未注册的微信将自动创建账号 · 手机号可在登录后补充"), {9.5},
            paletteRole(&AppPalette::textTertiary));
        text->setAlignment(Qt::AlignCenter);
        text->setOverflow(AppText::Overflow::ScaleDown);
        box->addWidget(text);
        _wechatHint = hint;
        col->addWidget(hint);
    }
    col->addWidget(gap(16));

    // 11. Divider.
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new Hairline, 1, Qt::AlignVCenter);
        row->addWidget(new AppText(QStringLiteral("或以下方式"), {9.5, 400, 2.5}, paletteRole(&AppPalette::textTertiary)));
        row->addWidget(new Hairline, 1, Qt::AlignVCenter);
        col->addLayout(row);
    }
    col->addWidget(gap(16));

    // 12. The guest card.
    auto *guest = new AltCard(
        QStringLiteral("bolt"), [](const AppPalette &p) { return p.warning; }, QStringLiteral("先试用（游客）"),
        QStringLiteral("稍后激活，数据保留"),
        [this] {
            if (_actions.enterAsGuest)
                _actions.enterAsGuest();
        });
    guest->setObjectName(QStringLiteral("login-guest"));
    guest->card()->setObjectName(QStringLiteral("login-guest-card"));
    col->addWidget(guest);
    col->addWidget(gap(18));

    // 13. The agreement note; nothing in it reacts to taps.
    auto *note = new AppText(QString(), {10, 400, 0, 1.6}, paletteRole(&AppPalette::textTertiary));
    const PaletteColor link = paletteRole(&AppPalette::primary);
    note->setSpans(
        {{QStringLiteral("登录即代表同意 ")}, {QStringLiteral("《用户协议》"), link, 600}, {QStringLiteral(" 与 ")},
            {QStringLiteral("《隐私政策》"), link, 600}, {QStringLiteral("\n本机数据仅存于本设备，仅用于工作办理")}});
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    note->setObjectName(QStringLiteral("login-agreement"));
    col->addWidget(note);

    apply(LoginFormState {});
}

double LoginFormBox::confirmReveal() const
{
    return static_cast<const RevealBox *>(_confirmBox)->share();
}

void LoginFormBox::apply(const LoginFormState &state)
{
    _title->setText(state.registerMode ? QStringLiteral("建立账号") : QStringLiteral("欢迎回来"));
    _tabs->setRegisterMode(state.registerMode);
    _password->setHidden(state.passwordHidden);
    _confirm->setHidden(state.confirmHidden);
    if (state.registerMode != _registerMode) {
        _registerMode = state.registerMode;
        const double from = confirmReveal();
        _confirmAnim->stop();
        _confirmAnim->setStartValue(from);
        _confirmAnim->setEndValue(state.registerMode ? 1.0 : 0.0);
        _confirmAnim->start();
    }
    _submit->setLabel(state.registerMode ? QStringLiteral("注 册") : QStringLiteral("登 录"));
    _submit->setBusy(state.busy);
    _message->setText(state.message.value_or(QString()));
    _wechatHint->setVisible(!state.registerMode);
}

} // namespace login
