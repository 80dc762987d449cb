// Which kind of pointer pressed last on a list, and which modifier keys were held: a row's tap does
// not tell, so DesktopPointingArea wraps the whole list, notes every press before any inner widget
// sees it, and the row-tap handlers read the shared handle. A tap on the area's blank space (one no
// inner widget takes) calls its blank-tap action, but only after a mouse or trackpad press.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QInputEvent;

enum class PointerKind { mouse, trackpad, touch, stylus, other };

struct DesktopPointingState
{
    std::optional<PointerKind> kind; // none before the first press
    bool ctrlOrMeta = false; // a Control key (the Command key is not consulted)
    bool shift = false;

    bool fromMouseOrTrackpad() const { return kind == PointerKind::mouse || kind == PointerKind::trackpad; }
    bool operator==(const DesktopPointingState &) const = default;
};

// The latest press, shared by the area and the tap handlers of its owner.
class DesktopPointingHandle
{
public:
    DesktopPointingState current;
};

// The pointing state of an input event: its device kind (a mouse event made from touch counts as
// touch) and the physical Control and Shift keys. On macOS Qt reports Control as Meta.
DesktopPointingState pointingStateOf(const QInputEvent *event);

class DesktopPointingArea : public QWidget
{
    Q_OBJECT
public:
    DesktopPointingArea(std::shared_ptr<DesktopPointingHandle> handle, QWidget *parent = nullptr);
    ~DesktopPointingArea() override;

    // The list; the area takes it over and lets it fill the area.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }
    // None: the area takes no blank taps at all.
    void setOnBlankTap(std::function<void()> onBlankTap);
    bool hasBlankTap() const { return static_cast<bool>(_onBlankTap); }

    const DesktopPointingState &state() const { return _state; }

    // Marks a container of the list as blank space: a press delivered to it (no inner widget lies
    // under the pointer) counts as a tap on blank space. The area itself and the viewports of scroll
    // areas inside it count without the mark.
    static void markBlank(QWidget *widget);
    const std::shared_ptr<DesktopPointingHandle> &handle() const { return _handle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(const QInputEvent *event);
    bool isBlank(const QWidget *widget) const;

    std::shared_ptr<DesktopPointingHandle> _handle;
    DesktopPointingState _state;
    QPointer<QWidget> _child;
    std::function<void()> _onBlankTap;
    bool _blankPressed = false;
    QEvent::Type _lastType = QEvent::None;
    quint64 _lastStamp = 0;
    QPointer<QWidget> _lastTarget;
};
