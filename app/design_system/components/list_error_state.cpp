/*
 * Stacks a wrapped message and a retry button under an icon that is painted, not laid out. The
 * widget starts without text or action: set() supplies both, and showFailure() adds the choice
 * between showing and hiding. The button is connected once and looks up the stored action on each
 * click, so a later set() changes what it does.
 */
#include "design_system/components/list_error_state.h"

#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ListErrorState::ListErrorState(QString key, QString retryKey, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(std::move(key));
    setMinimumHeight(200);
    auto *column = new QVBoxLayout(this);
    // The icon's box spans y 24 to 64 in paintEvent(), so a top margin of 76 leaves 12 pixels
    // above the text.
    column->setContentsMargins(16, 76, 16, 16);
    column->setSpacing(12);
    _text = new AppText(QString(), TextStyleSpec {13, 600}, paletteRole(&AppPalette::textSecondary), this);
    _text->setOverflow(AppText::Overflow::Wrap);
    _text->setAlignment(Qt::AlignHCenter);
    column->addWidget(_text);
    _retry = new QPushButton(QStringLiteral("重试"), this);
    _retry->setObjectName(std::move(retryKey));
    _retry->setAccessibleName(QStringLiteral("重试"));
    _retry->setCursor(Qt::PointingHandCursor);
    connect(_retry, &QPushButton::clicked, this, [this] {
        // Calls a copy, because the action may lead back to set(), which replaces _onRetry while
        // it runs.
        if (auto retry = _onRetry)
            retry();
    });
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ListErrorState::set(const QString &text, std::function<void()> onRetry)
{
    _text->setText(text);
    _text->setAccessibleName(text);
    setAccessibleName(text);
    _onRetry = std::move(onRetry);
}

bool ListErrorState::showFailure(const QString &what, const QString &failure, std::function<void()> onRetry)
{
    const bool failed = !failure.isEmpty();
    // Without a failure the previous text and action stay stored, merely hidden.
    if (failed)
        set(what + failure, std::move(onRetry));
    setVisible(failed);
    return failed;
}

QString ListErrorState::text() const
{
    return _text->text();
}

void ListErrorState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    MaterialIcons::paint(p, QStringLiteral("error_outline"), QRectF(width() / 2.0 - 20, 24, 40, 40), 36, palette.danger);
}
