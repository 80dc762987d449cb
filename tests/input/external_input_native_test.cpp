#include "host_double.h"

#include "core/logic/attachments/external_file_filter.h"
#include "core/logic/host/external_input_native.h"

#include "core/qt_print.h"
#include "platform/channels/channel_errors.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kChannel = QStringLiteral("veldo/external_input");

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A file of the given length whose bytes are never written (sparse), so a large one costs nothing.
QString writeSized(const QString &name, qint64 size)
{
    const QString path = writeFile(name, {});
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.resize(size);
    return path;
}

struct Receiver : QObject
{
    void activate()
    {
        externalInputActivate(this, [this](const ExternalInputEvent &e) { events.append(e); });
    }
    void deactivate() { externalInputDeactivate(this); }
    QList<ExternalInputEvent> events;
};

ExternalInputEvent hover(bool on)
{
    return {ExternalInputEventKind::dropHover, on, {}};
}

QVariantMap dropOf(const QStringList &paths)
{
    return {{QStringLiteral("paths"), paths}};
}

} // namespace

TEST(ExternalInput, OnlyTheTopmostReceiverHearsAndEachRemovesOnlyItself)
{
    HostDouble host;
    Receiver detail, sheet;
    detail.activate();
    sheet.activate();

    testsupport::await(host.callApp(kChannel, "onDropHover", QVariantMap {{"enter", true}}));
    EXPECT_EQ(sheet.events, QList<ExternalInputEvent> {hover(true)});
    EXPECT_TRUE(detail.events.isEmpty());

    // The detail leaves while the sheet is open: the sheet stays on top.
    detail.deactivate();
    EXPECT_EQ(externalInputTopmostOwner(), &sheet);
    detail.activate();
    EXPECT_EQ(externalInputTopmostOwner(), &detail);
    sheet.deactivate();
    testsupport::await(host.callApp(kChannel, "onDropHover", QVariantMap {{"enter", false}}));
    EXPECT_EQ(detail.events, QList<ExternalInputEvent> {hover(false)});

    // A receiver that is not registered removes nothing; one whose screen is gone is dropped.
    Receiver stranger;
    stranger.deactivate();
    EXPECT_EQ(externalInputTopmostOwner(), &detail);
    {
        Receiver gone;
        gone.activate();
        EXPECT_EQ(externalInputTopmostOwner(), &gone);
    }
    EXPECT_EQ(externalInputTopmostOwner(), &detail);
    detail.deactivate();
    EXPECT_EQ(externalInputTopmostOwner(), nullptr);
    detail.deactivate();
}

TEST(ExternalInput, DropArgumentsAreReadStrictly)
{
    EXPECT_EQ(
        parseDropPaths(QVariantMap {{"paths", QVariantList {"/a", qint64(3), "/b"}}}), (QStringList {"/a", "/b"}));
    EXPECT_TRUE(parseDropPaths(QVariant()).isEmpty());
    EXPECT_TRUE(parseDropPaths(QVariantMap {{"paths", "/a"}}).isEmpty());
    EXPECT_TRUE(parseDropPaths(QVariantList {"/a"}).isEmpty());

    EXPECT_TRUE(parseDropHover(QVariantMap {{"enter", true}}));
    EXPECT_FALSE(parseDropHover(QVariantMap {{"enter", "true"}}));
    EXPECT_FALSE(parseDropHover(QVariantMap {{"enter", qint64(1)}}));
    EXPECT_FALSE(parseDropHover(QVariant()));
}

TEST(ExternalInput, DroppedFilesAreReadSkippingFoldersHiddenAndMissingFiles)
{
    HostDouble host;
    Receiver sheet;
    sheet.activate();
    const QString report = writeFile(QStringLiteral("in/报告.pdf"), "%PDF report");
    const QString hidden = writeFile(QStringLiteral("in/.DS_Store"), "x");
    const QString folder = testsupport::testDir() + QStringLiteral("/in/sub");
    QDir().mkpath(folder);
    const QString missing = testsupport::testDir() + QStringLiteral("/in/none.txt");
    const QString note = writeFile(QStringLiteral("in/note.txt"), "n");

    testsupport::await(host.callApp(kChannel, "onDrop", dropOf({folder, report, hidden, missing, note})));
    ASSERT_EQ(sheet.events.size(), 2);
    EXPECT_EQ(sheet.events[0], hover(false)) << "the drop ends the hover";
    EXPECT_EQ(sheet.events[1].kind, ExternalInputEventKind::dropFiles);
    EXPECT_EQ(sheet.events[1].files,
        (QList<ExternalDroppedFile> {
            ExternalDroppedFile::ofBytes("报告.pdf", "%PDF report"), ExternalDroppedFile::ofBytes("note.txt", "n")}));

    // Nothing readable, or no arguments at all: only the end of the hover.
    sheet.events.clear();
    testsupport::await(host.callApp(kChannel, "onDrop", dropOf({hidden})));
    testsupport::await(host.callApp(kChannel, "onDrop"));
    EXPECT_EQ(sheet.events, (QList<ExternalInputEvent> {hover(false), hover(false)}));
    sheet.deactivate();
}

TEST(ExternalInput, AFileAboveTheLimitIsMeasuredNotRead)
{
    const QString exact = writeSized(QStringLiteral("exact.bin"), kExternalFileMaxBytes);
    const QString large = writeSized(QStringLiteral("large.bin"), kExternalFileMaxBytes + 1);
    const auto files = testsupport::await(readDroppedFiles({exact, large}));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].bytes.size(), kExternalFileMaxBytes);
    EXPECT_EQ(files[0].size, kExternalFileMaxBytes);
    EXPECT_TRUE(files[1].bytes.isEmpty()) << "a file too large to take is never held in memory";
    EXPECT_EQ(files[1].size, kExternalFileMaxBytes + 1);
    EXPECT_EQ(files[1].name, QStringLiteral("large.bin"));
}

TEST(ExternalInput, TheFilesGoToTheReceiverThatIsTopmostOnceTheyAreRead)
{
    HostDouble host;
    Receiver detail, sheet;
    // The sheet opens while the files of the drop are still being read.
    externalInputActivate(&detail, [&](const ExternalInputEvent &e) {
        detail.events.append(e);
        if (e.kind == ExternalInputEventKind::dropHover && !e.hovering && detail.events.size() == 1)
            sheet.activate();
    });
    testsupport::await(host.callApp(kChannel, "onDrop", dropOf({writeFile("a.txt", "a")})));
    EXPECT_EQ(detail.events, QList<ExternalInputEvent> {hover(false)});
    ASSERT_EQ(sheet.events.size(), 1);
    EXPECT_EQ(sheet.events[0].kind, ExternalInputEventKind::dropFiles);
    sheet.deactivate();
    detail.deactivate();
}

TEST(ExternalInput, WithNoReceiverADropChangesNothing)
{
    HostDouble host;
    Receiver once;
    once.activate();
    once.deactivate();
    const QVariant reply = testsupport::await(host.callApp(kChannel, "onDrop", dropOf({writeFile("a.txt", "a")})));
    EXPECT_FALSE(reply.isValid());
    EXPECT_TRUE(testsupport::await(host.callApp(kChannel, "somethingElse")).isNull());
    EXPECT_TRUE(once.events.isEmpty());
}

TEST(ExternalInput, HostCallsBeforeTheFirstReceiverFindNoHandler)
{
    HostDouble host;
    EXPECT_THROW(testsupport::await(host.callApp(kChannel, "onDropHover", QVariantMap {{"enter", true}})),
        channels::MissingPluginException);
}

TEST(ClipboardImageRead, AMapWithBytesIsAnImageAndEverythingElseNothing)
{
    struct Case
    {
        const char *what;
        QVariant reply;
        std::optional<ExternalClipboardImage> expected;
    };
    const QByteArray png("\x89PNG\r\n\x1a\n....");
    const Case cases[] = {
        {"image and text", QVariantMap {{"bytes", png}, {"hasText", true}}, ExternalClipboardImage {png, true}},
        {"no hasText", QVariantMap {{"bytes", png}}, ExternalClipboardImage {png, false}},
        {"hasText not a boolean", QVariantMap {{"bytes", png}, {"hasText", "yes"}},
            ExternalClipboardImage {png, false}},
        {"empty bytes", QVariantMap {{"bytes", QByteArray()}, {"hasText", true}}, std::nullopt},
        {"bytes as text", QVariantMap {{"bytes", QStringLiteral("png")}}, std::nullopt},
        {"null", QVariant(), std::nullopt},
        {"a list", QVariantList {png}, std::nullopt},
    };
    for (const auto &c : cases) {
        HostDouble host;
        host.serve(kChannel, [&](const channels::MethodCall &) { return c.reply; });
        EXPECT_EQ(testsupport::await(readClipboardImage()), c.expected) << c.what;
        ASSERT_EQ(host.calls.size(), 1);
        EXPECT_EQ(host.calls[0].method, QStringLiteral("readClipboardImage"));
    }

    HostDouble failing;
    failing.serve(kChannel,
        [](const channels::MethodCall &) -> QVariant { throw channels::PlatformException("ERR", "no pasteboard"); });
    EXPECT_EQ(testsupport::await(readClipboardImage()), std::nullopt);

    HostDouble silent;
    EXPECT_EQ(testsupport::await(readClipboardImage()), std::nullopt) << "a host without the channel";
}
