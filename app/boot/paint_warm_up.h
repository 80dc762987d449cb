// Draws a tree of widgets that is shown but still covered (beneath the opaque boot screen) once
// into a scratch picture, a few widgets per turn of the event loop, before anything of it is
// shown. The first paint of a big screen opens font faces, shapes its texts and fills the glyph,
// gradient and shadow caches; done in the one turn that first shows the screen, that kept the
// window's thread busy for longer than a frame. The picture is thrown away: what stays is what the
// drawing left in those caches, so the first paint that shows the screen is an ordinary frame.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <vector>

class QWidget;

class PaintWarmUp : public QObject
{
    Q_OBJECT
public:
    // The share of one turn the drawing may take before it lets the loop go round: the turn ends
    // after the widget that passes it.
    static constexpr int kTurnBudgetMs = 4;

    explicit PaintWarmUp(QWidget *root, QObject *parent = nullptr);

    // The first turn comes once the loop has been round, after the turn that asks for it.
    void start();
    bool isDone() const { return _done; }
    // How many turns the drawing took (0 before it is done).
    int turns() const { return _turns; }

Q_SIGNALS:
    void done();

private:
    struct Pending
    {
        QPointer<QWidget> widget;
        // What of it is not clipped away by its ancestors or covered by an opaque sibling above
        // it, in the root's coordinates.
        QRegion visible;
    };

    void turn();
    void draw(QPainter &painter, const Pending &next);
    void finish();

    QPointer<QWidget> _root;
    std::vector<Pending> _pending;
    QImage _scratch;
    QTimer _next;
    int _turns = 0;
    bool _done = false;
};
