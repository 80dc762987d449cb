/*
 * Shows one attachment as a cover picture or, while there is none, as a tinted file symbol, and
 * decides when to ask the shared thumbnail loader. Asking happens in request() alone: on show or
 * resize if the picture is absent or too small, after a change of picture or token, and when the
 * loader reports the wanted key ready. The key of the last request, _key, ties a late decode to
 * what the view shows now.
 */
#include "pages/cabinet/attachment_thumb_view.h"

#include "design_system/app_fonts.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/attachments/attachment_thumb_loader.h"
#include "providers/network_providers.h"

#include "platform/state/provider_scope.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

AttachmentThumbView::AttachmentThumbView(Attachment attachment, Look look, QWidget *parent)
    : QWidget(parent)
    , _attachment(std::move(attachment))
    , _look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(_attachment.name);
    // The loader is shared, so its signal also reports pictures of other views; the key picks out
    // this one. The signal brings no image, so request() asks the loader again.
    connect(&AttachmentThumbLoader::instance(), &AttachmentThumbLoader::ready, this, [this](const QString &key) {
        if (key == _key)
            request();
    });
}

void AttachmentThumbView::setAttachment(const Attachment &attachment)
{
    const bool sameImage = attachment.isImage == _attachment.isImage && attachment.path == _attachment.path
        && attachment.remoteUrl == _attachment.remoteUrl && attachment.id == _attachment.id;
    const bool sameName = attachment.name == _attachment.name;
    _attachment = attachment;
    setAccessibleName(_attachment.name);
    if (!sameImage) {
        // With the key cleared, a late signal for the former picture no longer matches, even if
        // request() returns early for a non-image or a hidden view.
        _image.reset();
        _key.clear();
        request();
        update();
    } else if (!sameName) {
        update();
    }
}

void AttachmentThumbView::setToken(const std::optional<QString> &token)
{
    if (token == _token)
        return;
    _token = token;
    _image.reset();
    _key.clear();
    request();
    update();
}

int AttachmentThumbView::sidePx() const
{
    // The shorter side in device pixels, rounded up: 41 at a ratio of 1.25 is 51.25 and gives 52.
    return int(std::ceil(std::min(width(), height()) * devicePixelRatioF()));
}

void AttachmentThumbView::request()
{
    // A hidden view asks for nothing; showEvent catches up.
    if (!_attachment.isImage || !isVisible() || sidePx() <= 0) {
        return;
    }
    AttachmentThumbLoader &loader = AttachmentThumbLoader::instance();
    _key = AttachmentThumbLoader::keyOf(_attachment, sidePx());
    std::shared_ptr<HttpClient> client;
    if (_token && !_token->isEmpty() && _attachment.remoteUrl) {
        if (state::ProviderContainer *scope = state::findContainer(this))
            client = scope->read(httpClientProvider);
    }
    const std::optional<QImage> image = loader.thumbnail(_attachment, _token, sidePx(), client);
    // False only when both are empty, the one case with nothing to repaint.
    if (image.has_value() != _image.has_value() || image) {
        _image = image;
        update();
    }
}

void AttachmentThumbView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A picture 100 pixels wide is kept until the side reaches 202, where half, 101, first exceeds
    // it.
    if (!_image || _image->width() < sidePx() / 2)
        request();
}

void AttachmentThumbView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_image)
        request();
}

bool AttachmentThumbView::event(QEvent *event)
{
    if (isThemeChangeEvent(event))
        update();
    return QWidget::event(event);
}

void AttachmentThumbView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (_image) {
        paintCoverImage(p, box, *_image, _look.radius);
        return;
    }
    const AppPalette &palette = PaletteContextExt::palette(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette.primary, _look.tint));
    p.drawRoundedRect(box, _look.radius, _look.radius);
    if (!_look.nameUnderIcon) {
        MaterialIcons::paint(p, QStringLiteral("insert_drive_file"), box, _look.iconSize, palette.primary);
        return;
    }
    const QFont font = appfonts::textFont(10, 500);
    const double lineH = QFontMetricsF(font).height();
    // Icon, gap and name are centred as one block: 24 + 4 + 14 = 42 in a box 80 high starts at 19.
    const double blockH = _look.iconSize + 4 + lineH;
    const double top = (box.height() - blockH) / 2;
    MaterialIcons::paint(p, QStringLiteral("insert_drive_file"), QRectF(0, top, box.width(), _look.iconSize),
        _look.iconSize, palette.primary);
    p.setFont(font);
    p.setPen(palette.textSecondary);
    const QRectF line(6, top + _look.iconSize + 4, box.width() - 12, lineH);
    p.drawText(line, Qt::AlignCenter, QFontMetricsF(font).elidedText(_attachment.name, Qt::ElideRight, line.width()));
}
