// The square picture of one attachment in the cabinet's lists and grids: the picture itself,
// filled and cropped to the square, when the attachment is an image that can be shown (the local
// file, or the server's copy for a signed-in user), otherwise a file symbol in the primary colour
// on a light primary tint, optionally with the file name under it. Pictures come from the shared
// thumbnail loader and fill in when decoded.
#pragma once

#include "core/db/attachments.h"

#include <QImage>
#include <QWidget>

#include <optional>

class AttachmentThumbView : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        double radius = 8;
        double tint = 0.10; // of the primary colour, behind the file symbol
        double iconSize = 18;
        bool nameUnderIcon = false;
    };

    AttachmentThumbView(Attachment attachment, Look look, QWidget *parent = nullptr);

    void setAttachment(const Attachment &attachment);
    void setToken(const std::optional<QString> &token);
    // "image" while the picture is shown, else "file".
    QString shownKind() const { return _image ? QStringLiteral("image") : QStringLiteral("file"); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void request();
    int sidePx() const;

    Attachment _attachment;
    Look _look;
    std::optional<QString> _token;
    std::optional<QImage> _image;
    QString _key;
};
