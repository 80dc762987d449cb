/*
 * Draws a rounded, bordered surface behind an editor that is laid out inside it, and turns a
 * caught exception into an error toast. The frame paints the fill and the editor stays
 * see-through, so the frame's colour is what shows behind the text.
 */
#include "pages/task_detail/detail_editor_frame.h"

#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"

#include "platform/state/async_value.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

DetailEditorFrame::DetailEditorFrame(QWidget *editor, QMargins padding, double radius, QWidget *parent)
    : QWidget(parent)
    , _editor(editor)
    , _radius(radius)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(padding);
    // The layout makes the frame the editor's parent, so the editor is deleted with it.
    box->addWidget(editor);
    // The editor draws on the frame's surface.
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->setAutoFillBackground(false);
}

void DetailEditorFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainterPath path;
    // Half a pixel in on each side keeps the 1-px border inside the widget: at a width of 100 the
    // path runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    p.fillPath(path, palette.surface);
    p.setPen(QPen(withOpacity(palette.primary, 0.55), 1));
    p.drawPath(path);
}

void toastWriteFailed(const QWidget *context, std::exception_ptr error)
{
    AppToast::show(context, QStringLiteral("保存失败：") + state::describeError(error), {QStringLiteral("error")});
}
