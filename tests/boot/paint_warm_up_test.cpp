// The drawing out of sight before the root is shown: what of the tree it draws (what the window
// would show of it), in which order, and that a widget slower than a turn's share ends its turn.

#include "boot/paint_warm_up.h"

#include "support/test_env.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>

namespace {

struct WarmDrawing
{
    QString name;
    QRegion region;
    int turn = 0;
};

// A widget that notes each of its paints: by name, the region asked for and the warm-up's turn.
class NotedWidget : public QWidget
{
public:
    NotedWidget(const QString &name, QWidget *parent, std::vector<WarmDrawing> *log, int busyMs = 0)
        : QWidget(parent)
        , _log(log)
        , _busyMs(busyMs)
    {
        setObjectName(name);
    }
    const PaintWarmUp *warmUp = nullptr;
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        _log->push_back({objectName(), event->region(), warmUp ? warmUp->turns() : 0});
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < _busyMs) { }
        if (onPaint)
            onPaint();
    }

private:
    std::vector<WarmDrawing> *_log;
    int _busyMs;
};

// A window whose tree lies beneath an opaque cover, as the root lies beneath the boot screen: only
// the cover is drawn on the window, so every paint the tree notes is the warm-up's.
struct CoveredTree
{
    QWidget window;
    std::vector<WarmDrawing> log;
    NotedWidget *tree = new NotedWidget(QStringLiteral("tree"), &window, &log);
    QWidget *cover = new QWidget(&window);
    std::vector<NotedWidget *> noted {tree};

    CoveredTree()
    {
        window.resize(400, 300);
        tree->setGeometry(0, 0, 400, 300);
        cover->setGeometry(0, 0, 400, 300);
        cover->setAttribute(Qt::WA_OpaquePaintEvent);
        cover->raise();
    }

    NotedWidget *add(const QString &name, QWidget *parent, const QRect &geometry, int busyMs = 0)
    {
        auto *w = new NotedWidget(name, parent, &log, busyMs);
        w->setGeometry(geometry);
        noted.push_back(w);
        return w;
    }

    void show()
    {
        window.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window.isVisible(); }));
        log.clear();
    }

    void warm(PaintWarmUp &warmUp)
    {
        for (NotedWidget *w : noted)
            w->warmUp = &warmUp;
        QSignalSpy done(&warmUp, &PaintWarmUp::done);
        warmUp.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() == 1; }));
    }
};

} // namespace

TEST(PaintWarmUp, DrawsWhatTheWindowWouldShowBottomFirstEachSlowWidgetEndingItsTurn)
{
    const int slow = PaintWarmUp::kTurnBudgetMs + 3;
    CoveredTree t;
    NotedWidget *a = t.add(QStringLiteral("a"), t.tree, {0, 0, 200, 150}, slow);
    t.add(QStringLiteral("inA"), a, {150, 100, 100, 100});
    t.add(QStringLiteral("hidden"), t.tree, {0, 0, 50, 50})->hide();
    t.add(QStringLiteral("outside"), t.tree, {450, 0, 50, 50});
    t.add(QStringLiteral("covered"), t.tree, {200, 0, 100, 100});
    NotedWidget *over = t.add(QStringLiteral("over"), t.tree, {200, 0, 150, 150});
    over->setAutoFillBackground(true);
    t.add(QStringLiteral("half"), t.tree, {0, 150, 400, 150}, slow);
    t.add(QStringLiteral("opaqueLeft"), t.tree, {0, 150, 100, 150})->setAttribute(Qt::WA_OpaquePaintEvent);
    // Translucent widgets above cover nothing.
    t.add(QStringLiteral("glass"), t.tree, {300, 150, 100, 150});
    t.show();

    PaintWarmUp warmUp(t.tree);
    t.warm(warmUp);

    // Each once, in the window's order, with the part the window would draw, in its own coordinates.
    struct Case
    {
        const char *name;
        QRegion region;
    };
    const Case expected[] = {
        {"tree", QRegion(0, 0, 400, 300)},
        {"a", QRegion(0, 0, 200, 150)},
        {"inA", QRegion(0, 0, 50, 50)},
        {"over", QRegion(0, 0, 150, 150)},
        {"half", QRegion(100, 0, 300, 150)},
        {"opaqueLeft", QRegion(0, 0, 100, 150)},
        {"glass", QRegion(0, 0, 100, 150)},
    };
    ASSERT_EQ(t.log.size(), std::size(expected));
    for (size_t i = 0; i < t.log.size(); ++i) {
        EXPECT_EQ(t.log[i].name, QString::fromLatin1(expected[i].name)) << "drawing " << i;
        EXPECT_EQ(t.log[i].region, expected[i].region) << expected[i].name;
    }
    // A slow widget is the last of its turn.
    std::map<QString, int> turnOf;
    for (const WarmDrawing &d : t.log)
        turnOf[d.name] = d.turn;
    EXPECT_EQ(turnOf["tree"], turnOf["a"]);
    EXPECT_GT(turnOf["inA"], turnOf["a"]);
    EXPECT_GT(turnOf["opaqueLeft"], turnOf["half"]);
    EXPECT_EQ(warmUp.turns(), turnOf["glass"]);
}

TEST(PaintWarmUp, PassesOverWidgetsGoneBetweenTurnsAndEndsWhenTheRootGoes)
{
    const int slow = PaintWarmUp::kTurnBudgetMs + 3;
    {
        CoveredTree t;
        NotedWidget *first = t.add(QStringLiteral("first"), t.tree, {0, 0, 100, 100}, slow);
        QPointer<NotedWidget> second = t.add(QStringLiteral("second"), t.tree, {100, 0, 100, 100});
        t.add(QStringLiteral("third"), t.tree, {200, 0, 100, 100});
        first->onPaint = [second] {
            if (second)
                second->deleteLater();
        };
        t.show();
        PaintWarmUp warmUp(t.tree);
        t.warm(warmUp);
        QStringList names;
        for (const WarmDrawing &d : t.log)
            names << d.name;
        EXPECT_EQ(names, (QStringList {"tree", "first", "third"}));
        EXPECT_TRUE(second.isNull());
    }
    {
        CoveredTree t;
        NotedWidget *first = t.add(QStringLiteral("first"), t.tree, {0, 0, 100, 100}, slow);
        t.add(QStringLiteral("second"), t.tree, {100, 0, 100, 100});
        QWidget *tree = t.tree;
        first->onPaint = [tree] { tree->deleteLater(); };
        t.show();
        PaintWarmUp warmUp(t.tree);
        t.warm(warmUp);
        EXPECT_TRUE(warmUp.isDone());
        ASSERT_EQ(t.log.size(), 2u);
        EXPECT_EQ(t.log.back().name, QStringLiteral("first"));
    }
    {
        // A tree not shown has nothing to draw.
        QWidget alone;
        alone.resize(100, 100);
        PaintWarmUp warmUp(&alone);
        QSignalSpy done(&warmUp, &PaintWarmUp::done);
        warmUp.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() == 1; }));
        EXPECT_EQ(warmUp.turns(), 0);
    }
}
