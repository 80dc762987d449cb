// Small shared pieces of the detail's in-place editors and writes: the frame around an editor
// (surface fill, primary border at 55 %, radius 13) and the toast of a failed write.
#pragma once

#include <QMargins>
#include <QWidget>

#include <exception>

class DetailEditorFrame : public QWidget
{
    Q_OBJECT
public:
    DetailEditorFrame(QWidget *editor, QMargins padding, double radius = 13, QWidget *parent = nullptr);
    QWidget *editor() const { return _editor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_editor;
    double _radius;
};

// "保存失败：" + the error's text with the error icon, over context's window.
void toastWriteFailed(const QWidget *context, std::exception_ptr error);
