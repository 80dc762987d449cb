// The small shared pieces through which forms collect on-site photos: the green add-photo button,
// the strip of photos a form has picked but not saved yet, the full-screen preview of one of them,
// and the entry of text recognition, which this platform does not have.
#pragma once

#include "core/db/attachments.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The add-photo button (key "outdoor-photo-btn"). It only reports the source the user chose; the
// caller picks and stores the photo. The caller gives the section its own key.
class OutdoorPhotoSection : public QWidget
{
    Q_OBJECT
public:
    OutdoorPhotoSection(std::function<void(QString source)> onPick, bool galleryAllowed, bool busy,
        QWidget *parent = nullptr);

    // While busy both buttons are drawn at 55 % and take no taps.
    void setBusy(bool busy);
    bool busy() const { return _busy; }

private:
    std::function<void(QString)> _onPick;
    QList<QAbstractButton *> _buttons;
    bool _busy = false;
};

// The staged photos, 36 × 36 tiles keyed by their index ("outdoor-staged-thumb-" + i) with a remove
// badge each ("outdoor-staged-remove-" + i). The strip changes nothing itself: the caller removes
// the row it is told and builds the strip again.
class OutdoorStagedPhotoStrip : public QWidget
{
    Q_OBJECT
public:
    OutdoorStagedPhotoStrip(
        const QList<AttachmentsCompanion> &rows, std::function<void(int index)> onRemove, QWidget *parent = nullptr);

    static constexpr int kTile = 36;
};

// Whether a staged row is shown as a picture: marked as an image and its file can be decoded.
bool stagedRowIsPicture(const AttachmentsCompanion &row);
// The thumbnail of a staged picture at tile size (device pixels included), cropped to fill the
// square; decoded once per file and kept by path.
std::optional<QPixmap> stagedThumbnail(const QString &path, double devicePixelRatio);

// The full-screen preview of one staged row; completes when it closes (a tap anywhere, the close
// button "staged-preview-close", Escape).
QCoro::Task<> showStagedPhotoPreview(QWidget *context, AttachmentsCompanion row);
inline const QString kStagedPreviewName = QStringLiteral("staged-photo-preview");

// Text recognition from a photo: this platform has no engine for it, so the entry only says so.
// The arguments name what the text would belong to; they are not used.
QCoro::Task<> showOcrCaptureFlow(QWidget *context, std::optional<qint64> taskId = std::nullopt,
    std::optional<QString> stageId = std::nullopt, std::optional<qint64> moduleItemId = std::nullopt);
