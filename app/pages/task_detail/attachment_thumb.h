// Two image elements of a task's attachments, used by the evidence card: the 26 × 26 thumbnail
// box (its picture from the shared thumbnail loader, decoded at box size on a worker, never while
// painting) and the zoom dialog over the whole window (its picture decoded at the screen's size on
// a worker; pan and zoom up to five times, the file name along the bottom, a close button at the
// top right).
#pragma once

#include "core/db/attachments.h"

#include <QImage>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class AttachmentThumbBox : public QWidget
{
    Q_OBJECT
public:
    // token: the signed-in user's bearer token, or none.
    AttachmentThumbBox(Attachment attachment, std::optional<QString> token, QWidget *parent = nullptr);
    // What the box shows: "file", "image" (the picture, or its file while it is being decoded) or
    // "image-missing".
    QString shownKind() const;
    // True once the picture is decoded (or there is none to decode).
    bool isSettled() const { return !_pending; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Attachment _attachment;
    QString _key;
    std::optional<QImage> _image;
    bool _pending = false;
};

// Completes when the dialog closes (the close button, a tap outside, Escape).
QCoro::Task<> showAttachmentZoomDialog(QWidget *context, Attachment attachment, std::optional<QString> token);

// The picture of the zoom dialog: fitted at first, wheel or pinch to zoom (1 … 5), drag to pan.
class AttachmentZoomView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMaxScale = 5;
    explicit AttachmentZoomView(std::optional<QImage> image, QString fallbackIcon, QWidget *parent = nullptr);
    double scale() const { return _scale; }
    const std::optional<QImage> &image() const { return _image; }
    QString fallbackIcon() const { return _fallbackIcon; }
    // The picture once it is decoded, or the symbol shown without one.
    void setImage(std::optional<QImage> image, QString fallbackIcon);
    void zoomBy(double factor, QPointF at);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRectF fitted() const;

    std::optional<QImage> _image;
    QString _fallbackIcon;
    double _scale = 1;
    QPointF _pan;
    QPointF _lastDrag;
};
