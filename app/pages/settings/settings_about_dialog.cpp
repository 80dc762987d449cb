/*
 * Builds the about card and runs its three actions: opening the site, starting a feedback mail and
 * copying the address. The constructor lays out the whole card with a fallback version label, and
 * event() puts in the label from the package info once a provider container can be found. Both
 * links end in launchOrToast, a coroutine that tells the user when nothing opened and holds the
 * dialog only through a QPointer, as it can be closed meanwhile. showSettingsAboutDialog gives the
 * dialog service a factory, so the widget starts without a parent and has to bind later.
 */
#include "pages/settings/settings_about_dialog.h"

#include "core/update/version_label.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/brand_mark.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/settings_widgets.h"
#include "pages/settings/support_contacts.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/url_launcher.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[settings]");

// A text that does something when tapped.
class TapText : public AppText
{
public:
    TapText(QString text, TextStyleSpec style, PaletteColor color, std::function<void()> onTap)
        : AppText(std::move(text), style, std::move(color))
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Read back through this->text(): the parameter of the same name hides the method and was
        // moved from in the base initialiser.
        setAccessibleName(this->text());
    }

    // The link's underline, in the text's colour.
    void setUnderlined(bool on)
    {
        _underlined = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        AppText::paintEvent(event);
        if (!_underlined)
            return;
        // The base class has drawn the text by now; this repeats its scaling to find where the
        // glyphs end. The text is taken as vertically centred, so its bottom is at half the widget
        // height plus half the scaled font height, and the line sits one pixel above that. A
        // natural width of 200 in a 150 px widget gives scale 0.75 and a 150 px line; with a
        // height of 20 and a font height of 16, y is (20 + 12) / 2 - 1 = 15.
        const QFontMetricsF m(style().font());
        // Scaled down to fit: the line follows the drawn width.
        const double natural = m.horizontalAdvance(text());
        const double scale = natural > width() ? width() / natural : 1.0;
        const double w = natural * scale;
        const double y = (height() + m.height() * scale) / 2.0 - 1;
        QPainter p(this);
        p.setPen(QPen(currentColor(), 1));
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The handler may close the dialog and with it this widget, which would destroy _onTap
            // during its own call. The local copy outlives that. It is called unchecked, so the
            // constructor must be given a non-empty function.
            const auto onTap = _onTap;
            onTap();
        }
    }

private:
    std::function<void()> _onTap;
    bool _underlined = false;
};

// A tinted rounded box behind its content.
class TintBox : public QWidget
{
public:
    explicit TintBox(PaletteColor tint)
        : _tint(std::move(tint))
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The role is resolved at paint time, so a repaint after a palette change picks up the new
        // tint without any stored colour to refresh.
        const QColor c = _tint(PaletteContextExt::palette(this));
        p.setPen(QPen(withOpacity(c, 0.25), 1));
        p.setBrush(withOpacity(c, 0.08));
        // A 1 px pen is centred on its path. The half-pixel inset keeps the whole stroke inside
        // the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to
        // 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    PaletteColor _tint;
};

// Opens the url and shows the failure toast if that did not work. A result of false, or no
// launcher at all, leads to the toast; an exception does so only with failOnError set, and is
// otherwise dropped. The parameters are taken by value because the coroutine goes on after its
// caller has returned.
QCoro::Task<> launchOrToast(QPointer<QWidget> context, QUrl url, QString failure, bool failOnError, QString icon)
{
    // Held in the coroutine frame, so the launcher stays alive across the co_await even if the
    // dialog is gone by then.
    std::shared_ptr<plugins::UrlLauncher> launcher = context ? urlLauncherFor(context) : nullptr;
    bool opened = false;
    bool errored = false;
    try {
        if (launcher) {
            auto launching = launcher->launch(url);
            opened = co_await launching;
        }
    } catch (...) {
        errored = true;
    }
    // Tested again after the await: the dialog may have been closed while the launch was pending,
    // and the toast needs a living widget.
    if (!context || opened)
        co_return;
    if (errored && !failOnError)
        co_return;
    AppToast::show(context, failure, ToastOptions {icon});
}

} // namespace

QUrl feedbackMailUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(kSupportEmail);
    // StrictMode takes the query as already encoded, so the subject is percent-encoded first: 反馈
    // becomes %E5%8F%8D%E9%A6%88. The encoded bytes are plain ASCII, which is why fromLatin1 is
    // enough.
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Tolvane反馈"))),
        QUrl::StrictMode);
    return url;
}

SettingsAboutDialog::SettingsAboutDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-about-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 12);
    column->setSpacing(8);
    // The alignment keeps a widget at its own width in the middle; without it the layout would
    // stretch it across the column.
    auto centred = [column](QWidget *w) { column->addWidget(w, 0, Qt::AlignHCenter); };
    centred(new BrandMark(BrandMarkSize::s36));
    auto *name = new AppText(QStringLiteral("Tolvane"), {18, 800}, paletteRole(&AppPalette::textPrimary));
    name->setAccessibleName(name->text());
    centred(name);
    auto *slogan = new AppText(QStringLiteral("个人Tolvane · 高效办公一体化"), {12.5, 400}, paletteRole(&AppPalette::textSecondary));
    slogan->setAccessibleName(slogan->text());
    centred(slogan);

    auto *pillBox = new TintBox(paletteRole(&AppPalette::primary));
    auto *pillRow = new QHBoxLayout(pillBox);
    pillRow->setContentsMargins(12, 4, 12, 4);
    _pill = new AppText(QString(), {12, 700}, paletteRole(&AppPalette::primary));
    _pill->setObjectName(QStringLiteral("about-version-pill"));
    pillRow->addWidget(_pill);
    centred(pillBox);
    // Stands until event() has bound the dialog and the package info callback replaces it. Both
    // places build the same "版本 … · 内测版" pattern and should be changed together.
    _pill->setText(QStringLiteral("版本 ") + kFallbackVersionLabel + QStringLiteral(" · 内测版"));
    _pill->setAccessibleName(_pill->text());

    auto *siteRow = new QHBoxLayout;
    siteRow->setSpacing(4);
    siteRow->addStretch(1);
    // The icon is ordinary text: the Material Icons font turns the word "public" into a globe by a
    // ligature.
    auto *globe = new AppText(QStringLiteral("public"), {14, 400, 0, 0, {QStringLiteral("Material Icons")}},
        paletteRole(&AppPalette::primary));
    siteRow->addWidget(globe);
    auto *site = new TapText(kSiteUrl, {12.5, 500}, paletteRole(&AppPalette::primary), [this] { openSite(); });
    site->setObjectName(QStringLiteral("about-site-link"));
    site->setUnderlined(true);
    site->setOverflow(AppText::Overflow::ScaleDown);
    siteRow->addWidget(site);
    siteRow->addStretch(1);
    column->addLayout(siteRow);

    auto *box = new TintBox(paletteRole(&AppPalette::primary));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    boxColumn->setSpacing(6);
    auto *mailLine = new QHBoxLayout;
    mailLine->setSpacing(6);
    auto *mailIcon = new AppText(QStringLiteral("mail"), {14, 400, 0, 0, {QStringLiteral("Material Icons")}},
        paletteRole(&AppPalette::primary));
    mailLine->addWidget(mailIcon);
    auto *mail = new TapText(
        kSupportEmail, {13, 700}, paletteRole(&AppPalette::textPrimary), [this] { openFeedbackMail(); });
    mail->setObjectName(QStringLiteral("feedback_email_text"));
    mail->setOverflow(AppText::Overflow::ScaleDown);
    // The stretch gives the address the spare width, and ScaleDown shrinks it when the copy button
    // leaves too little.
    mailLine->addWidget(mail, 1);
    auto *copy = new PillButton(QStringLiteral("复制邮箱"), PillTone::primary, QStringLiteral("feedback_copy_btn"));
    copy->setHeight(26);
    copy->setTextSize(11.5);
    connect(copy, &QAbstractButton::clicked, this, [this] { copyEmail(); });
    mailLine->addWidget(copy);
    boxColumn->addLayout(mailLine);
    auto *welcome = new AppText(
        QStringLiteral("欢迎反馈问题与建议，我们会认真看每一封"), {11.5, 400}, paletteRole(&AppPalette::textSecondary));
    welcome->setAccessibleName(welcome->text());
    boxColumn->addWidget(welcome);
    column->addWidget(box);

    auto *footer = new AppText(
        QStringLiteral("内测版 · 数据存储在本机并加密同步"), {11, 400}, paletteRole(&AppPalette::textTertiary));
    footer->setAccessibleName(footer->text());
    centred(footer);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *close = new PillButton(QStringLiteral("关闭"), PillTone::text, QStringLiteral("about-close"));
    connect(close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    actions->addWidget(close);
    column->addLayout(actions);
}

QString SettingsAboutDialog::versionPillText() const
{
    return _pill->text();
}

bool SettingsAboutDialog::event(QEvent *event)
{
    // The container cannot be counted on in the constructor, so the search runs on a parent change
    // or a show and is repeated until it succeeds. _bound then keeps a later show from registering
    // a second watch.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        if (state::findContainer(this)) {
            _bound = true;
            _consumer.watch(packageInfoProvider, [this](const state::AsyncValue<plugins::PackageInfo> &info) {
                // Without a value the label is asked for with nullopt, so versionLabel decides
                // what stands in for an unknown version.
                const std::optional<plugins::PackageInfo> known
                    = info.hasValue() ? std::optional<plugins::PackageInfo>(info.value()) : std::nullopt;
                _pill->setText(QStringLiteral("版本 ") + versionLabel(known) + QStringLiteral(" · 内测版"));
                _pill->setAccessibleName(_pill->text());
            });
        }
    }
    return QWidget::event(event);
}

void SettingsAboutDialog::paintEvent(QPaintEvent *)
{
    paintDialogCard(this, 22);
}

void SettingsAboutDialog::copyEmail()
{
    QGuiApplication::clipboard()->setText(kSupportEmail);
    AppToast::show(this, QStringLiteral("邮箱已复制"), ToastOptions {QStringLiteral("content_copy")});
}

void SettingsAboutDialog::openFeedbackMail()
{
    // Passes true: an exception from the launcher is reported too, with the advice to copy the
    // address instead.
    async::spawn(launchOrToast(QPointer<QWidget>(this), feedbackMailUrl(),
                     QStringLiteral("未能打开邮件应用，可复制邮箱后发送"), true, QStringLiteral("mail")),
        kTag);
}

void SettingsAboutDialog::openSite()
{
    // Passes false: an exception stays silent here, and only a launch that returns false or a
    // missing launcher shows the toast with the address to type.
    async::spawn(launchOrToast(QPointer<QWidget>(this), QUrl(kSiteUrl),
                     QStringLiteral("未能打开浏览器，请手动访问 ") + kSiteUrl, false, QString()),
        kTag);
}

void showSettingsAboutDialog(QWidget *context)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    // Without a dialog service for the context the call does nothing.
    if (!dialogs)
        return;
    auto showing = dialogs->showDialog(QStringLiteral("settings-about-dialog"),
        [] { return new SettingsAboutDialog; }, alertDialogOptions(360, QStringLiteral("settings-about-dialog")));
    async::spawn(std::move(showing), kTag);
}
