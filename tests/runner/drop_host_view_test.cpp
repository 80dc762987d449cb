/*
 * Follows a drag from the Qt events to what the app hears. Drag sends the events to a widget,
 * DropHostView takes them, and ExternalInputRouter passes them on as onDropHover and onDrop
 * messages. Most tests read those messages through a RouterRig, while the window test launches the
 * host and reads the events that reach a Receiver. Drops that carry data instead of paths are
 * first written to a temporary folder, so these tests wait for dataFilesReceived and run on a
 * ManualClock. The router is shared by the whole process, so each rig takes its channel off again.
 */
#include "app_delegate.h"
#include "drop_host_view.h"
#include "engine_view_controller.h"
#include "external_input_router.h"
#include "main_window.h"

#include "core/logic/host/external_input_native.h"
#include "core/logic/host/host_messenger.h"

#include "platform/async/clock.h"
#include "platform/channels/method_channel.h"
#include "platform/paths/standard_paths.h"

#include "core/qt_print.h"
#include "support/test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QLatin1Char('/') + name;
    // The name may hold sub-folders, as drop/a.txt does, so the parent is made first; mkpath also
    // succeeds when it is already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Closed, and so flushed, when the function returns, so the content is on disk before a test
    // drags the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

std::unique_ptr<QMimeData> fileDrag(const QStringList &paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    return mime;
}

// The drag gestures as the window system delivers them to the view.
struct Drag
{
    static bool enter(QWidget *view, const QMimeData *mime)
    {
        // Copy and move are both offered, so the check below also tells which of the two the view
        // settled on. sendEvent returns after delivery, so the event can live on the stack.
        QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
    static bool move(QWidget *view, const QMimeData *mime)
    {
        QDragMoveEvent e(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
    static void leave(QWidget *view)
    {
        QDragLeaveEvent e;
        QApplication::sendEvent(view, &e);
    }
    // A drop always comes at the end of a drag that entered the view.
    static bool drop(QWidget *view, const QMimeData *mime)
    {
        // The enter is part of every drop, so a drop is heard as hover:true first, and false can
        // come from a refused enter as well as from a refused drop.
        if (!enter(view, mime))
            return false;
        QDropEvent e(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
};

// The host's router on a channel of the test, and what the app side hears on it.
struct RouterRig
{
    RouterRig()
        : host(QStringLiteral("veldo/external_input"), &messenger, channels::Side::Host)
    {
        // The app side listens on the same messenger the host side sends on, so messages go round
        // inside the test. The handler has to outlive this temporary channel object.
        channels::MethodChannel(QStringLiteral("veldo/external_input"), &messenger)
            .setMethodCallHandler([this](channels::MethodCall call) { calls.append(call); });
        ExternalInputRouter::shared().setChannel(&host);
    }
    // The router holds a pointer to host, so it is taken away here, before the members are
    // destroyed.
    ~RouterRig() { ExternalInputRouter::shared().setChannel(nullptr); }

    QStringList heard()
    {
        // Messages may come through the event loop, so it is turned a few times before the record
        // is read.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QStringList out;
        for (const auto &c : calls) {
            const QVariantMap m = c.arguments.toMap();
            if (c.method == QLatin1String("onDropHover"))
                out.append(QStringLiteral("hover:") + (m.value("enter").toBool() ? "true" : "false"));
            else
                out.append(c.method + QLatin1Char(':') + m.value("paths").toStringList().join(QLatin1Char('|')));
        }
        // Emptying the record makes each call return just what came since the one before.
        calls.clear();
        return out;
    }

    // Declared before host, which is built with its address and must be destroyed first.
    channels::BinaryMessenger messenger;
    channels::MethodChannel host;
    QList<channels::MethodCall> calls;
    DropHostView view {nullptr};
};

struct ResetActiveController
{
    // Keeps the global controller from reaching the next test; tests declare this object before
    // the window, so it runs after the window's end.
    ~ResetActiveController() { activeController = nullptr; }
};

// A screen that takes drops, as the task detail and the edit sheet do.
struct Receiver : QObject
{
    explicit Receiver(QString name)
        : name(std::move(name))
    {
    }
    void activate()
    {
        // The object itself is the owner that deactivate names later, so activating and
        // deactivating have to come from the same Receiver.
        externalInputActivate(this, [this](const ExternalInputEvent &e) { events.append(e); });
    }
    void deactivate() { externalInputDeactivate(this); }
    // "hover:true", "hover:false", "files:a.txt|b.pdf"
    QStringList seen()
    {
        QStringList out;
        for (const auto &e : events) {
            if (e.kind == ExternalInputEventKind::dropHover) {
                out.append(QStringLiteral("hover:") + (e.hovering ? "true" : "false"));
            } else {
                // Just the names are kept, so expectations do not depend on the test's folder.
                QStringList names;
                for (const auto &f : e.files)
                    names.append(f.name);
                out.append(QStringLiteral("files:") + names.join(QLatin1Char('|')));
            }
        }
        // Starts the next round empty, so a second drop is compared on its own.
        events.clear();
        return out;
    }
    QString name;
    QList<ExternalInputEvent> events;
};

} // namespace

TEST(DropHostView, TellsTheAppAboutHoveringAndSendsDroppedPathsInTheirOrder)
{
    RouterRig rig;
    const QString b = writeFile(QStringLiteral("b.pdf"), "%PDF");
    const QString a = writeFile(QStringLiteral("a.txt"), "a");
    // The order b, link, a is not alphabetical, so the result shows that dropped paths keep the
    // order of the drag and are not sorted.
    auto mime = fileDrag({b, QStringLiteral("https://example.com/x.png"), a});

    EXPECT_TRUE(Drag::enter(&rig.view, mime.get())) << "a drag is always offered the copy operation";
    EXPECT_TRUE(Drag::move(&rig.view, mime.get()));
    Drag::leave(&rig.view);
    // The move in between adds no second hover:true; a hover is told once when it begins and once
    // when it ends.
    EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false"}));

    EXPECT_TRUE(Drag::drop(&rig.view, mime.get()));
    EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false", "onDrop:" + b + "|" + a}))
        << "links that name no local file are left out";

    // A folder is sent like any file; the app skips it.
    const QString folder = testsupport::testDir() + QStringLiteral("/folder");
    QDir().mkpath(folder);
    auto folderDrag = fileDrag({folder});
    Drag::drop(&rig.view, folderDrag.get());
    EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false", "onDrop:" + folder}));
}

TEST(DropHostView, ADropWithoutReadableFilesOnlyEndsTheHoverAndIsStillAccepted)
{
    RouterRig rig;
    auto remote = fileDrag({QStringLiteral("https://example.com/a.pdf")});
    EXPECT_TRUE(Drag::drop(&rig.view, remote.get()));
    // No onDrop with an empty list follows: with no local file left, the end of the hover is all
    // the app learns.
    EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false"}));

    // Without a channel nothing reaches the app, and drops are still taken.
    ExternalInputRouter::shared().setChannel(nullptr);
    auto files = fileDrag({writeFile(QStringLiteral("c.txt"), "c")});
    EXPECT_TRUE(Drag::drop(&rig.view, files.get()));
    // The rig's handler is still in place, so an empty record means that the router sent nothing.
    EXPECT_TRUE(rig.heard().isEmpty());
}

TEST(DropHostView, TakesFileDragsOverTheAppsOwnWidgetsAndLeavesTextDragsToThem)
{
    RouterRig rig;
    auto *engine = new ui::EngineView; // the drop view takes it as its child
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *field = new QLineEdit;
    auto *label = new QLabel(QStringLiteral("附件"));
    layout->addWidget(field);
    layout->addWidget(label);
    engine->setRootWidget(page);
    // The events below go to field and label, not to the view, so they show that the view also
    // takes file drags meant for widgets inside it.
    DropHostView view(engine);

    const QString a = writeFile(QStringLiteral("a.txt"), "a");
    auto mime = fileDrag({a});
    // The path travels as text too, which a QLineEdit would accept and insert if the drop got
    // through to it.
    mime->setText(a);
    // Entering over the text field, moving on to the label, dropping there: one hover, one drop,
    // and the field never sees the path.
    EXPECT_TRUE(Drag::enter(field, mime.get()));
    // Qt reports leaving one widget before entering the next. Telling the app at once would give
    // hover:false and a second hover:true here, and the expected list has neither.
    Drag::leave(field);
    EXPECT_TRUE(Drag::enter(label, mime.get()));
    EXPECT_TRUE(Drag::move(label, mime.get()));
    // Sent by hand because Drag::drop would enter the label once more, and the drag is already
    // over it.
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false", "onDrop:" + a}));
    EXPECT_TRUE(field->text().isEmpty());

    // Leaving the window ends the hover.
    EXPECT_TRUE(Drag::enter(field, mime.get()));
    Drag::leave(field);
    // This time no enter follows the leave, so the hover does end. heard() turns the event loop,
    // so it has to run before isHovering is checked.
    EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false"}));
    EXPECT_FALSE(view.isHovering());

    // Text alone is no file: the view does not take it and the app hears nothing.
    QMimeData text;
    text.setText(QStringLiteral("只有文字"));
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &textEnter);
    EXPECT_TRUE(rig.heard().isEmpty());
    EXPECT_FALSE(view.isHovering());
}

TEST(DropHostView, DataOnlyDropsAreWrittenToADropFolderThatGoesTwoMinutesLater)
{
    async::ManualClock clock;
    // In place before any drop, so the folder's removal is scheduled on this clock and waits for
    // advance.
    async::ScopedClock scoped(&clock);
    RouterRig rig;
    QSignalSpy received(&ExternalInputRouter::shared(), &ExternalInputRouter::dataFilesReceived);

    struct Case
    {
        const char *what;
        QString format;
        QByteArray bytes;
        QString expectedName;
    };
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "JPG");
    // The expected name shows the rule: the PDF keeps its bytes and type, while the JPEG is turned
    // into a PNG and named accordingly.
    const Case cases[] = {
        {"a document", QStringLiteral("application/pdf"), QByteArray("%PDF-1.4 data"), QStringLiteral("拖入文件.pdf")},
        {"an image that is no PNG", QStringLiteral("image/jpeg"), jpeg, QStringLiteral("拖入图片.png")},
    };
    for (const auto &c : cases) {
        QMimeData mime;
        mime.setData(c.format, c.bytes);
        // Text beside the data must not make the view treat the drop as a text drag.
        mime.setText(QStringLiteral("说明文字"));
        ASSERT_TRUE(Drag::drop(&rig.view, &mime)) << c.what;
        // The files are written after the drop has returned, so their paths are known once the
        // signal arrives.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !received.isEmpty(); })) << c.what;
        const QStringList paths = received.takeFirst().at(0).toStringList();
        ASSERT_EQ(paths.size(), 1) << c.what;
        const QFileInfo file(paths.front());
        EXPECT_EQ(file.fileName(), c.expectedName) << c.what;
        EXPECT_TRUE(file.absolutePath().startsWith(paths::temporaryDirectory() + QStringLiteral("/tolvane-drop-")));
        // In Qt's permission flags the mask 0x0077 covers read, write and execute for group and
        // others; zero means that only the owner has rights.
        EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & 0x0077, 0) << "no one but this user reads a drop";
        EXPECT_EQ(file.permissions() & 0x0077, 0);
        EXPECT_EQ(rig.heard(), (QStringList {"hover:true", "hover:false", "onDrop:" + paths.front()})) << c.what;
        QFile f(paths.front());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        if (c.expectedName.endsWith(QLatin1String(".png"))) {
            EXPECT_TRUE(written.startsWith("\x89PNG")) << c.what;
            EXPECT_EQ(QImage::fromData(written).size(), image.size());
        } else {
            EXPECT_EQ(written, c.bytes) << c.what;
        }

        // Stops one millisecond short of the lifetime, so the next step of 1 lands exactly on it
        // and both sides of the limit are checked.
        clock.advance(ExternalInputRouter::kDropFolderLifetimeMs - 1);
        EXPECT_TRUE(QFileInfo::exists(file.absolutePath())) << c.what;
        clock.advance(1);
        // The removal may finish a little after its timer fires, so it is waited for.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(file.absolutePath()); })) << c.what;
    }
}

TEST(DataDropFiles, SeveralAreSentSortedByFileName)
{
    async::ManualClock clock;
    async::ScopedClock scoped(&clock);
    RouterRig rig;
    QSignalSpy received(&ExternalInputRouter::shared(), &ExternalInputRouter::dataFilesReceived);
    // Goes past the view straight to the router, with the names in reverse order, so the sorting
    // shows.
    ExternalInputRouter::shared().receiveDataFiles({{QStringLiteral("b.jpg"), "b"}, {QStringLiteral("a.jpg"), "a"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.isEmpty(); }));
    const QStringList paths = received.takeFirst().at(0).toStringList();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths[0].endsWith(QLatin1String("/a.jpg")));
    EXPECT_TRUE(paths[1].endsWith(QLatin1String("/b.jpg")));
    EXPECT_EQ(QFileInfo(paths[0]).absolutePath(), QFileInfo(paths[1]).absolutePath()) << "one folder per drop";
}

TEST(ExternalInputRouter, DataFilesOfOneDropWithTheSameNameAllArrive)
{
    async::ManualClock clock;
    async::ScopedClock scoped(&clock);
    RouterRig rig;
    QSignalSpy received(&ExternalInputRouter::shared(), &ExternalInputRouter::dataFilesReceived);
    // Files named like the sub-folders a clash needs do not get in the way either.
    ExternalInputRouter::shared().receiveDataFiles(
        {{QStringLiteral("2"), "two"}, {QStringLiteral("会议.png"), "first"}, {QStringLiteral("会议.png"), "second"},
            {QStringLiteral("dir/会议.png"), "third"}, {QStringLiteral("3"), "three"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.isEmpty(); }));
    const QStringList paths = received.takeFirst().at(0).toStringList();
    ASSERT_EQ(paths.size(), 5);
    QStringList names;
    QList<QByteArray> contents;
    for (const QString &path : paths) {
        names << QFileInfo(path).fileName();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        contents << f.readAll();
    }
    // Sorted by name, the digits come before the three equal names, and dir/会议.png has lost its
    // folder part.
    EXPECT_EQ(names, (QStringList {"2", "3", "会议.png", "会议.png", "会议.png"}))
        << "each keeps the name the user sees";
    EXPECT_EQ(contents, (QList<QByteArray> {"two", "three", "first", "second", "third"}))
        << "equal names in the order they came, none replaced";
    // The file named 2 has no namesake, so its folder serves as the drop folder. Three files of
    // one name cannot share a folder, so some lie deeper and just the beginning of each path is
    // compared.
    const QString folder = QFileInfo(paths[0]).absolutePath();
    for (const QString &path : paths)
        EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << "all inside the one drop folder";
}

TEST(DropHostView, DropsOnTheWindowReachOnlyTheTopmostReceiverOfTheApp)
{
    // Declared first so that it is destroyed last, after the window and the delegate.
    ResetActiveController reset;
    AppDelegate delegate;
    MainWindow window;
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(hostMessenger(), window.controller()->messenger())
        << "the app program talks through the host's messenger";
    auto *view = window.dropHostView();

    const QString b = writeFile(QStringLiteral("drop/b.pdf"), "%PDF b");
    const QString a = writeFile(QStringLiteral("drop/a.txt"), "a");
    const QString hidden = writeFile(QStringLiteral("drop/.DS_Store"), "x");
    const QString folder = testsupport::testDir() + QStringLiteral("/drop/sub");
    QDir().mkpath(folder);
    // Mixes what the app keeps with what it skips, and puts b before a to show that the order is
    // that of the drag.
    auto mime = fileDrag({b, folder, hidden, a});

    Receiver detail(QStringLiteral("detail"));
    Receiver sheet(QStringLiteral("sheet"));
    detail.activate();
    // Activated last, so sheet is on top and detail waits below it.
    sheet.activate();

    Drag::drop(view, mime.get());
    // Four events are expected, three hovers and the files; waiting for all of them keeps seen()
    // from reading half a drop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.events.size() >= 4; }));
    // The host ends the hover when the drop starts, and the app once more as it takes the drop.
    EXPECT_EQ(sheet.seen(), (QStringList {"hover:true", "hover:false", "hover:false", "files:b.pdf|a.txt"}))
        << "folders and hidden files are skipped, the order is kept";
    EXPECT_TRUE(detail.seen().isEmpty()) << "a receiver that is not topmost hears nothing";

    // With the top receiver gone, the one below takes over without being activated again.
    sheet.deactivate();
    Drag::drop(view, mime.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail.events.size() >= 4; }));
    EXPECT_EQ(detail.seen(), (QStringList {"hover:true", "hover:false", "hover:false", "files:b.pdf|a.txt"}));
    EXPECT_TRUE(sheet.seen().isEmpty());

    // No receiver: the drop is ignored.
    detail.deactivate();
    EXPECT_EQ(externalInputTopmostOwner(), nullptr);
    // The view still accepts, since whether anyone in the app is listening does not change its
    // answer.
    EXPECT_TRUE(Drag::drop(view, mime.get()));
    // There is no event to wait for, so a fixed number of turns gives a stray one the chance to
    // show up.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(detail.seen().isEmpty());
    EXPECT_TRUE(sheet.seen().isEmpty());
}
