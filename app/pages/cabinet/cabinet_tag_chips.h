// The tag chips of the file cabinet and their two dialogs, shared by the phone cabinet page and
// the desktop file list: a pill chip that may be selected and long-pressed, the dialog that asks
// for a new tag name and the question before a tag leaves the vocabulary. Removing a tag from the
// vocabulary never touches a file's own tags.
#pragma once

#include <QAbstractButton>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace ui {
class LongPressRecognizer;
}

class CabinetTagChip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    explicit CabinetTagChip(QString label, bool selected = false, QWidget *parent = nullptr);

    void setSelectedLook(bool selected);
    bool selectedLook() const { return _selected; }
    // A long press runs this instead of a click; none takes long presses away.
    void setOnLongPress(std::function<void()> onLongPress);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool _selected;
    std::function<void()> _onLongPress;
    ui::LongPressRecognizer *_longPress = nullptr;
};

// "新建标签": the trimmed name when "创建" was pressed with something in the field, else none.
QCoro::Task<std::optional<QString>> askNewCabinetTag(QWidget *context);
// Asks as above and adds the name to the vocabulary of the context's store; no toast either way,
// the chip appears when the vocabulary publishes.
QCoro::Task<> addNewCabinetTag(QWidget *context);
// "删除标签": true only when "删除" was pressed.
QCoro::Task<bool> confirmRemoveCabinetTag(QWidget *context, QString name);
