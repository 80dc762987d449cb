// One attachment full screen. A picture can be panned, pinched or wheeled up to eight times, zoomed
// to 2.5 times around a double-tapped point and back, and turned by quarter turns; any other file
// shows where it lives and, when the server keeps a copy, opens that copy in the system's viewer
// (fetched into a folder of our own: the address carries the token and never leaves the program).
// Deleting asks first, as the task detail does, then removes the row, its stage binding and the
// local file, and closes the page.
#pragma once

#include "core/db/attachments.h"

#include "platform/state/consumer.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class QVBoxLayout;

// The matrix that shows the scene point under the local point at 2.5 times: the identity translated
// by (local − 2.5 × scene), then scaled by 2.5.
QTransform m24ZoomToMatrix(QPointF scenePoint, QPointF localPoint);
// The largest scale of the matrix along either axis.
double matrixMaxScale(const QTransform &matrix);
// The note under a file that is not shown as a picture.
QString attachmentFileNote(const Attachment &attachment);

class AttachmentPreviewViewer;

class AttachmentPreviewPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMaxScale = 8;
    static constexpr double kDoubleTapScale = 2.5;
    static inline const QString deleteQuestionTitle = QStringLiteral("删除附件");

    explicit AttachmentPreviewPage(Attachment attachment, QWidget *parent = nullptr);
    ~AttachmentPreviewPage() override;

    const Attachment &attachment() const { return _attachment; }
    QTransform matrix() const { return _matrix; }
    void setMatrix(const QTransform &matrix);
    int quarterTurns() const { return _quarterTurns; }
    // True while a picture is shown (local, or the server's copy being fetched or fetched).
    bool showsImage() const { return _imageMode; }

    void onDoubleTap(QPointF localPos);
    void rotate();
    QCoro::Task<> deleteAttachment();
    QCoro::Task<> openCloudCopy();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void bind();
    void rebuild();
    QCoro::Task<> fetchRemoteImage(QUrl url);
    std::optional<QString> cloudOpenable() const;

    Attachment _attachment;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<QString> _token;
    bool _tokenKnown = false;
    bool _busy = false;

    QTransform _matrix;
    int _quarterTurns = 0;
    bool _imageMode = false;
    std::optional<QImage> _image;
    std::optional<QUrl> _fetching; // the address being fetched; a late answer for another is dropped
    QString _shape; // what the body shows, so a build that changes nothing keeps it

    QWidget *_rotate;
    QVBoxLayout *_bodyBox;
    QWidget *_body = nullptr;
    QPointer<AttachmentPreviewViewer> _viewer;
};

// The picture of the page: fitted inside, turned by the page's quarter turns, drawn through the
// page's matrix. A drag pans, the wheel or a pinch zooms (1 … 8 times), a double tap goes to the page.
class AttachmentPreviewViewer : public QWidget
{
    Q_OBJECT
public:
    AttachmentPreviewViewer(AttachmentPreviewPage *page, QWidget *parent = nullptr);
    void setImage(std::optional<QImage> image, QString status);
    bool hasImage() const { return _image.has_value(); }
    // The fitted picture's box in scene coordinates (before the matrix).
    QRectF fittedBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void zoomAt(double factor, QPointF at);

    AttachmentPreviewPage *_page;
    std::optional<QImage> _image;
    QString _status;
    QPointF _lastDrag;
};
