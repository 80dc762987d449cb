// The one transient notice of the system: a short line, optionally with an icon and one action,
// that never blocks input and needs no confirming. One host for the whole process keeps the live
// toasts, one per distinct text: showing a text that is on screen only restarts its countdown, and
// at most four toasts that are not leaving stay. They are drawn in the root overlay of the
// context's window, stacked at the top right of a wide window (at least 420 wide; 3 s each) or
// above the bottom edge of a narrow one (2.5 s each). Display times run on async::Clock.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct ToastOptions
{
    QString icon {}; // a Material icon name
    QString actionLabel {};
    std::function<void()> onAction {};
};

class AppToast
{
public:
    static constexpr int kWideMinWidth = 420;
    static constexpr int kMaxShown = 4;
    static constexpr int kWideDisplayMs = 3000;
    static constexpr int kNarrowDisplayMs = 2500;
    static constexpr int kEnterMs = 200;
    static constexpr int kExitMs = 150;
    static constexpr int kStackResizeMs = 150;

    AppToast() = delete;

    // Shows the message over the context's window; does nothing when the context has no overlay
    // above it (before the root navigator exists). Not awaited; the action is called without
    // arguments when its label is tapped.
    static void show(const QWidget *context, const QString &message, ToastOptions options = {});

    static bool isWide(int windowWidth) { return windowWidth >= kWideMinWidth; }

    // The live toasts' texts, oldest first, those still leaving included.
    static QStringList liveMessages();
    // Whether the live toast of that text has begun to leave.
    static bool isLeaving(const QString &message);

    // What the screens showed, for tests: every call of show() while a sink exists that found the
    // overlay of a navigator to show in (a call whose context has left the screen is not).
    struct Shown
    {
        QString message;
        QString icon;
        QString actionLabel;
        std::function<void()> onAction;
    };
    class TestSink
    {
    public:
        TestSink();
        ~TestSink();
        TestSink(const TestSink &) = delete;
        TestSink &operator=(const TestSink &) = delete;

        const QList<Shown> &shown() const { return _shown; }
        QStringList messages() const;
        void clear() { _shown.clear(); }

    private:
        friend class AppToast;
        QList<Shown> _shown;
    };
};
