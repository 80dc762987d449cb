// The view around the engine's view that fills the main window's content. It is the window's drop
// target for drags that carry files (file URLs, or a file held only as data): wherever such a drag
// is over the window, also over a text field of the app, the view takes it. A drag over the window
// is reported to the app program ("onDropHover" true on entering the window, false on leaving it and
// at the start of every drop), and a drop sends the paths of the dropped files ("onDrop"). Files the
// drop carries only as data are first written to a drop folder of the temporary directory
// (ExternalInputRouter). Drags of text alone are left to the app's own widgets. The host never reads
// a dropped file itself.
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
// Whether a drag is one the view takes: it carries links (file URLs among them) or a file as data.
bool carriesDroppedFiles(const QMimeData *mime);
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

    bool isHovering() const { return _hovering; }

protected:
    // Sees the drag events of every widget inside this view, so that no child takes a file drag.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enter();
    void leave();
    void drop(const QMimeData *mime);

    QPointer<ui::EngineView> _engineView;
    bool _hovering = false;
    // Raised by every enter: a leave that is followed at once by an enter elsewhere in the view is
    // the drag moving between two widgets, not leaving the window.
    quint64 _enterSerial = 0;
};
