#include "pages/auth/login_page.h"

#include "core/utils/text_util.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/auth/brand_motion.h"
#include "pages/auth/login_widgets.h"
#include "providers/auth_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using login::BrandDensity;
using login::BrandPane;
using login::LoginFormState;
using login::PaneIn;

namespace {

constexpr int kFormMaxWidth = 400;

QScrollArea *transparentScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wheel and the keyboard scroll it; a bar would only cut into the picture.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// The form centred and at most 400 wide.
QHBoxLayout *centred(QWidget *form)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(form, 100);
    row->addStretch(1);
    return row;
}

// The right pane of the wide layout: the page gradient with two halos behind the scrolling form.
class FormPane : public QWidget
{
public:
    FormPane()
        : _primary(new login::Halo(
            480, [](const AppPalette &p) { return p.primaryHalo; }, this))
        , _warm(new login::Halo(
              420, [](const AppPalette &p) { return p.warmHalo; }, this))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const AppPalette &pal = PaletteContextExt::palette(this);
        p.fillRect(rect(), pal.background.toQt(QRectF(rect())));
    }
    void resizeEvent(QResizeEvent *) override
    {
        // 140 beyond the top and right edges; 120 beyond the left and 140 beyond the bottom.
        _primary->move(width() + 140 - 480, -140);
        _warm->move(-120, height() + 140 - 420);
        _primary->lower();
        _warm->lower();
    }

private:
    login::Halo *_primary;
    login::Halo *_warm;
};

// The content of the forgot-password dialog.
class ForgotPasswordContent : public QWidget
{
public:
    ForgotPasswordContent()
    {
        setObjectName(QStringLiteral("forgot-password-content"));
        setFixedWidth(320);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 12);
        col->setSpacing(12);
        col->addWidget(new AppText(QStringLiteral("忘记密码"), {15, 800}, paletteRole(&AppPalette::textPrimary)));
        auto *text = new AppText(QStringLiteral("内测版暂不支持自助重置，可联系管理员重置，或重新注册一个账号。"),
            {12.5, 400, 0, 1.6}, paletteRole(&AppPalette::textSecondary));
        text->setOverflow(AppText::Overflow::Wrap);
        col->addWidget(text);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *ok = new OkButton(this);
        row->addWidget(ok);
        col->addLayout(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PaletteContextExt::palette(this).glass3Fill);
        p.drawRoundedRect(QRectF(rect()), 26, 26);
    }

private:
    class OkButton : public QWidget
    {
    public:
        explicit OkButton(QWidget *owner)
            : _text(new AppText(QStringLiteral("知道了"), {12.5, 500}, paletteRole(&AppPalette::primary)))
            , _owner(owner)
        {
            setObjectName(QStringLiteral("forgot-password-ok"));
            auto *box = new QHBoxLayout(this);
            box->setContentsMargins(12, 10, 12, 10);
            box->addWidget(_text);
            setCursor(Qt::PointingHandCursor);
        }

    protected:
        void mousePressEvent(QMouseEvent *e) override { e->accept(); }
        void mouseReleaseEvent(QMouseEvent *e) override
        {
            if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
                ui::closeEnclosingRoute(_owner);
        }

    private:
        AppText *_text;
        QWidget *_owner;
    };
};

} // namespace

LoginPage::LoginPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("login-page"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    _form = new login::LoginFormBox({
        .setMode = [this](bool reg) { setMode(reg); },
        .submit = [this] { async::spawn(submit(), QStringLiteral("[login]")); },
        .forgotPassword = [this] { forgotPassword(); },
        .enterAsGuest = [this] { enterAsGuest(); },
        .togglePassword =
            [this] {
                auto s = _state;
                s.passwordHidden = !s.passwordHidden;
                setState(s);
            },
        .toggleConfirm =
            [this] {
                auto s = _state;
                s.confirmHidden = !s.confirmHidden;
                setState(s);
            },
    });
    _form->setMaximumWidth(kFormMaxWidth);
    _form->apply(_state);
}

LoginPage::~LoginPage() = default;

LoginPage::Layout LoginPage::layoutFor(QSize available)
{
    return available.width() >= 1000 && available.height() >= 560 ? Layout::wide : Layout::narrow;
}

BrandDensity LoginPage::wideDensityFor(int availableHeight)
{
    return availableHeight < 760 ? BrandDensity::wideCompact : BrandDensity::wide;
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Layout layout = layoutFor(size());
    const BrandDensity density = layout == Layout::wide ? wideDensityFor(height()) : BrandDensity::narrow;
    if (!_built || layout != _layout || density != _density)
        rebuildLayout(layout, density);
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_built)
        rebuildLayout(
            layoutFor(size()), layoutFor(size()) == Layout::wide ? wideDensityFor(height()) : BrandDensity::narrow);
    if (!_firstFrameSeen) {
        _firstFrameSeen = true;
        // After the first frame, and only if the page is still there then.
        QTimer::singleShot(0, this, [this] { showExpiredNotice(); });
    }
}

void LoginPage::rebuildLayout(Layout layout, BrandDensity density)
{
    _built = true;
    _layout = layout;
    _density = density;
    // The form and its fields live on; only what is around them is built anew.
    _form->setParent(nullptr);
    if (_content) {
        this->layout()->removeWidget(_content);
        delete _content.data();
    }
    _content = layout == Layout::wide ? buildWide(density) : buildNarrow();
    this->layout()->addWidget(_content);
}

QWidget *LoginPage::buildWide(BrandDensity density)
{
    auto *root = new QWidget;
    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _brand = new BrandPane(density);
    _brand->setObjectName(QStringLiteral("login-brand-pane"));
    row->addWidget(_brand, 5);

    auto *pane = new FormPane;
    pane->setObjectName(QStringLiteral("login-form-pane"));
    auto *paneBox = new QVBoxLayout(pane);
    paneBox->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(32, 32, 32, 32);
    col->addStretch(1);
    auto *in = new PaneIn(100, _form);
    in->setMaximumWidth(kFormMaxWidth);
    col->addLayout(centred(in));
    col->addStretch(1);
    paneBox->addWidget(transparentScroll(column));
    row->addWidget(pane, 7);
    return root;
}

QWidget *LoginPage::buildNarrow()
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _brand = new BrandPane(BrandDensity::narrow);
    _brand->setObjectName(QStringLiteral("login-brand-header"));
    col->addWidget(_brand);

    auto *formColumn = new QWidget;
    formColumn->setObjectName(QStringLiteral("login-form-column"));
    auto *fc = new QVBoxLayout(formColumn);
    fc->setContentsMargins(20, 24, 20, 28);
    auto *in = new PaneIn(140, _form);
    in->setMaximumWidth(kFormMaxWidth);
    fc->addLayout(centred(in));
    col->addWidget(formColumn);
    col->addStretch(1);

    return new AppPageBackground(transparentScroll(column), false);
}

void LoginPage::setState(LoginFormState state)
{
    _state = std::move(state);
    _form->apply(_state);
}

void LoginPage::setMode(bool registerMode)
{
    // Switching clears the message; what was typed stays. Changed in place: a copy whose message was
    // just reset trips GCC's uninitialised-read warning on the optional's empty payload.
    _state.registerMode = registerMode;
    _state.message.reset();
    _form->apply(_state);
}

QCoro::Task<> LoginPage::submit()
{
    // Enter in a field while a submission runs does not start a second one.
    if (_state.busy)
        co_return;
    QPointer<LoginPage> self(this);
    const QString username = textutil::trimmed(_form->userField()->text());
    const QString password = _form->passwordField()->text();
    const bool registering = _state.registerMode;

    if (registering) {
        static const QRegularExpression mobile(QStringLiteral("^1[0-9]{10}$"));
        if (mobile.match(username).hasMatch()) {
            auto s = _state;
            s.message = QStringLiteral("用户名不能是 1 开头的 11 位纯数字（与手机号冲突），请换一个");
            setState(s);
            co_return;
        }
        if (password != _form->confirmField()->text()) {
            auto s = _state;
            s.message = QStringLiteral("两次输入的密码不一致");
            setState(s);
            co_return;
        }
    }

    {
        auto s = _state;
        s.busy = true;
        s.message.reset();
        setState(s);
    }
    AuthController &auth = state::containerOf(this).read(authStateProvider.notifier());
    auto request = registering ? auth.registerAccount(username, password) : auth.login(username, password);
    const std::optional<QString> result = co_await std::move(request);

    if (!self)
        co_return;
    if (!result) {
        replaceRouteStack();
        co_return;
    }
    auto s = _state;
    s.message = *result;
    s.busy = false;
    setState(s);
}

void LoginPage::enterAsGuest()
{
    AuthController &auth = state::containerOf(this).read(authStateProvider.notifier());
    async::spawn(auth.enterAsGuest(), QStringLiteral("[login]"));
    replaceRouteStack();
}

void LoginPage::forgotPassword()
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        return;
    ui::DialogOptions options;
    options.maxWidth = 320;
    async::spawn(dialogs->showDialog(
                     QStringLiteral("forgot-password"), [] { return new ForgotPasswordContent; }, options),
        QStringLiteral("[login]"));
}

void LoginPage::showExpiredNotice()
{
    state::ProviderContainer *container = state::findContainer(this);
    if (!container)
        return;
    const AuthState auth = container->read(authStateProvider);
    if (!auth.expired)
        return;
    _form->userField()->setText(auth.name);
    auto s = _state;
    s.message = QStringLiteral("登录已过期，请重新登录");
    setState(s);
}

void LoginPage::replaceRouteStack()
{
    ui::Navigator *nav = ui::Navigator::of(this);
    if (!nav) {
        qDebug() << "[login] no navigator to return to";
        return;
    }
    while (nav->canPop())
        nav->pop();
    try {
        async::spawn(nav->pushReplacementNamed(QStringLiteral("/")), QStringLiteral("[login]"));
    } catch (const ui::UnknownRouteError &e) {
        qDebug() << "[login] no route \"/\":" << e.message();
    }
}
