// The view around the engine's view that fills the main window's content. It is the window's drop
// target: a drag over the window is reported to the app program ("onDropHover" true on entering,
// false on leaving and at the start of every drop), and a drop sends the paths of the dropped
// files ("onDrop"). Files the drop carries only as data are first written to a drop folder of the
// temporary directory (ExternalInputRouter). The host never reads a dropped file itself.
//
// It is built in code only, around the engine view it holds: there is no constructor without one,
// so no form file or loader can create it.
#pragma once

#include "external_input_router.h"

#include "platform/ui/engine_view.h"

#include <QPointer>
#include <QWidget>

class QMimeData;

// The paths of the local files a drop carries as file URLs, in the drop's order; URLs that name no
// local file are skipped.
QStringList droppedFilePaths(const QMimeData *mime);
// A drop without local files may still carry one file as data: an image (PNG kept as it is, any
// other image encoded as PNG) named "拖入图片.png", or else the first payload of a type that has a
// file extension, other than text, named "拖入文件" and that extension. Nothing otherwise.
QList<DroppedData> droppedDataFiles(const QMimeData *mime);

class DropHostView : public QWidget
{
    Q_OBJECT
public:
    explicit DropHostView(ui::EngineView *engineView, QWidget *parent = nullptr);

    ui::EngineView *engineView() const { return _engineView; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<ui::EngineView> _engineView;
};
