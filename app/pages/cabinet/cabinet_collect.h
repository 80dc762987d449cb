// Collecting a file into the cabinet: a sheet that offers the sources (camera, photo, file, text
// recognition) and the flow that picks the file, stores it as a cabinet file with the default
// tags, moves it into the target folder when one is given, hands it to the upload service and says
// "已收录". Text recognition hands over to its own flow and stores nothing here.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace state {
class ProviderContainer;
}

// The sheet's name with the dialog service, so tests open it for real or answer it with a source.
inline const QString kCollectSheetName = QStringLiteral("collect-sheet");

// Completes when the whole flow has finished. The new file reaches lists through the watched
// queries. A file whose screen is gone once it is picked is not kept: its stored copy is deleted.
QCoro::Task<> showCollectSheet(QWidget *context, state::ProviderContainer &ref, QStringList defaultTags = {},
    std::optional<QString> folderId = std::nullopt);

// The content of the collect sheet; it closes the sheet with "camera", "gallery", "file" or "ocr".
class _CollectSheet : public QWidget
{
    Q_OBJECT
public:
    explicit _CollectSheet(QStringList defaultTags, QWidget *parent = nullptr);

private:
    QStringList _defaultTags;
};
