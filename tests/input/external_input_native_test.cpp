/*
 * Plays the host's side of the external input channel and checks what reaches the app. Calls made
 * through HostDouble::callApp end up as events in a Receiver's list, where they are compared in
 * order; the file reader and the argument parsers are also called directly. Registered receivers
 * form one process-wide stack, so the tests take theirs off again to leave it empty for the next.
 * The handler for host calls is put on the current messenger when a receiver is activated, so a
 * HostDouble has to exist before the first activation.
 */
#include "host_double.h"

#include "core/logic/attachments/external_attachment_import.h"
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

// Serves both directions: the host calls onDropHover and onDrop on it, and the app calls
// readClipboardImage on it.
const QString kChannel = QStringLiteral("veldo/external_input");

// The name may hold subfolders, which are created first. The file closes when f goes out of scope,
// so the bytes are on disk before a caller uses the returned path.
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

// Records what it hears, in order of arrival. Its address is its identity in the stack, and being
// a QObject lets the stack notice its destruction.
struct Receiver : QObject
{
    void activate()
    {
        externalInputActivate(this, [this](const ExternalInputEvent &e) { events.append(e); });
    }
    void deactivate() { externalInputDeactivate(this); }
    QList<ExternalInputEvent> events;
};

// The file list stays empty, so comparing with this value also checks that a hover event carries
// no files.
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

    // Awaiting the reply runs the app's handler to its end, so the events can be checked straight
    // after.
    testsupport::await(host.callApp(kChannel, "onDropHover", QVariantMap {{"enter", true}}));
    EXPECT_EQ(sheet.events, QList<ExternalInputEvent> {hover(true)});
    EXPECT_TRUE(detail.events.isEmpty());

    // The detail leaves while the sheet is open: the sheet stays on top.
    detail.deactivate();
    EXPECT_EQ(externalInputTopmostOwner(), &sheet);
    // Activating a receiver again puts it on top: the stack goes from sheet alone to sheet below
    // detail. Taking the sheet away next therefore happens underneath the top and must not disturb
    // the detail.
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
        // This receiver is destroyed at the end of the block without deactivating. Its callback
        // holds a bare this, so an entry left behind would call into a dead object.
        Receiver gone;
        gone.activate();
        EXPECT_EQ(externalInputTopmostOwner(), &gone);
    }
    EXPECT_EQ(externalInputTopmostOwner(), &detail);
    detail.deactivate();
    EXPECT_EQ(externalInputTopmostOwner(), nullptr);
    // Deactivating with an empty stack has nothing to compare; the step only has to return.
    detail.deactivate();
}

// A wrong entry costs only itself, while a wrong outer shape gives an empty list. From "/a", 3,
// "/b" the two texts remain in order, and the 3 is not turned into the text "3". A lone text under
// "paths" is not taken as a list of one.
TEST(ExternalInput, DropArgumentsAreReadStrictly)
{
    EXPECT_EQ(
        parseDropPaths(QVariantMap {{"paths", QVariantList {"/a", qint64(3), "/b"}}}), (QStringList {"/a", "/b"}));
    EXPECT_TRUE(parseDropPaths(QVariant()).isEmpty());
    EXPECT_TRUE(parseDropPaths(QVariantMap {{"paths", "/a"}}).isEmpty());
    EXPECT_TRUE(parseDropPaths(QVariantList {"/a"}).isEmpty());

    EXPECT_TRUE(parseDropHover(QVariantMap {{"enter", true}}));
    // QVariant::toBool would turn both the text "true" and the number 1 into true, so these two
    // cases require a check of the value's type before its content.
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

    // The folder comes first and the hidden and missing files stand between the readable ones, so
    // a reader that stopped at the first path it cannot use would lose note.txt.
    testsupport::await(host.callApp(kChannel, "onDrop", dropOf({folder, report, hidden, missing, note})));
    ASSERT_EQ(sheet.events.size(), 2);
    EXPECT_EQ(sheet.events[0], hover(false)) << "the drop ends the hover";
    EXPECT_EQ(sheet.events[1].kind, ExternalInputEventKind::dropFiles);
    // Files keep the order of the drop and carry only the last part of their path: "in/报告.pdf"
    // arrives as "报告.pdf".
    EXPECT_EQ(sheet.events[1].files,
        (QList<ExternalDroppedFile> {
            ExternalDroppedFile::ofBytes("报告.pdf", "%PDF report"), ExternalDroppedFile::ofBytes("note.txt", "n")}));

    // Nothing readable, or no arguments at all: only the end of the hover.
    sheet.events.clear();
    // With no file left to deliver, no dropFiles event is sent, so a receiver need not expect one
    // with an empty list. The hover still ends each time, otherwise a drop highlight would stay
    // on.
    testsupport::await(host.callApp(kChannel, "onDrop", dropOf({hidden})));
    testsupport::await(host.callApp(kChannel, "onDrop"));
    EXPECT_EQ(sheet.events, (QList<ExternalInputEvent> {hover(false), hover(false)}));
    sheet.deactivate();
}

TEST(ExternalInput, AFileAboveTheLimitIsMeasuredNotRead)
{
    // The limit is inclusive: a file of exactly kExternalFileMaxBytes is read whole, and one byte
    // more leaves only its name and size.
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
        // The end of the hover is sent before the files are read, so activating here puts the
        // sheet on top in the middle of the drop. If the receiver were chosen when the drop
        // arrived, the detail would get a second event and the sheet none. The size check limits
        // this to the first event.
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
    // Activating once installs the handler, and deactivating leaves it in place. The calls below
    // are therefore answered with null, for a drop and an unknown method alike, instead of failing
    // as they do when no receiver was ever active on the messenger.
    once.activate();
    once.deactivate();
    const QVariant reply = testsupport::await(host.callApp(kChannel, "onDrop", dropOf({writeFile("a.txt", "a")})));
    EXPECT_FALSE(reply.isValid());
    EXPECT_TRUE(testsupport::await(host.callApp(kChannel, "somethingElse")).isNull());
    EXPECT_TRUE(once.events.isEmpty());
}

TEST(ExternalInput, HostCallsBeforeTheFirstReceiverFindNoHandler)
{
    // A new messenger has no handler until a receiver is activated, so the call fails at the
    // host's end and the error comes out of the await.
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
    // Only the type and the emptiness of the bytes matter here; they are handed back unchanged and
    // need not form a complete image.
    const QByteArray png("\x89PNG\r\n\x1a\n....");
    // The bytes decide whether there is an image, and they must be a non-empty byte array. The
    // hasText flag only adds to it: absent or of another type it counts as false and the image is
    // kept.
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
        // A new host for each case keeps the call list to that case's single call.
        HostDouble host;
        host.serve(kChannel, [&](const channels::MethodCall &) { return c.reply; });
        EXPECT_EQ(testsupport::await(readClipboardImage()), c.expected) << c.what;
        ASSERT_EQ(host.calls.size(), 1);
        EXPECT_EQ(host.calls[0].method, QStringLiteral("readClipboardImage"));
    }

    // An error thrown by the host is turned into no image, so a caller cannot tell it from an
    // empty clipboard.
    HostDouble failing;
    failing.serve(kChannel,
        [](const channels::MethodCall &) -> QVariant { throw channels::PlatformException("ERR", "no pasteboard"); });
    EXPECT_EQ(testsupport::await(readClipboardImage()), std::nullopt);

    HostDouble silent;
    EXPECT_EQ(testsupport::await(readClipboardImage()), std::nullopt) << "a host without the channel";
}

namespace {

// The process's peak resident memory in KiB since the last reset (VmHWM), or none off Linux.
std::optional<long> residentPeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A line such as "VmHWM:   5120 kB" loses its six-character label and the blanks around the
    // rest, and the part before the next blank gives 5120.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return std::nullopt;
}

// Starts the peak anew from what is resident now.
bool resetResidentPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// A drop of a hundred files of the largest size takes no more memory than the files a receiver
// takes of one drop: the rest are left out unread, and counted beyond those taken.
TEST(ExternalInput, ADropBringsInAtMostItsBoundAndLeavesTheRestOut)
{
    QStringList paths;
    // The number is padded to three digits, as in f007.bin, so each path is distinct. The files
    // are sparse and take hardly any disk space.
    for (int i = 0; i < 100; ++i)
        paths << writeSized(QStringLiteral("many/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), kExternalFileMaxBytes);
    // Reset and first reading come after the files are made and just before the drop is read, so
    // the difference covers the reading alone.
    const bool measured = resetResidentPeak();
    const std::optional<long> before = residentPeakKb();

    const QList<ExternalDroppedFile> files = testsupport::await(readDroppedFiles(paths));
    const std::optional<long> after = residentPeakKb();
    ASSERT_EQ(files.size(), 100);
    qint64 held = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The bound divided by the largest file size gives how many files of that size are read.
        // The later ones are still measured, so they keep their name and size but hold no bytes.
        const bool read = i < kExternalDropMaxBytes / kExternalFileMaxBytes;
        EXPECT_EQ(files[i].leftOut, !read) << i;
        EXPECT_EQ(files[i].size, kExternalFileMaxBytes) << i;
        EXPECT_EQ(files[i].bytes.size(), read ? kExternalFileMaxBytes : 0) << i;
        held += files[i].bytes.size();
    }
    EXPECT_EQ(held, kExternalDropMaxBytes);
    if (measured && before && after) {
        // Both readings are in KiB, hence 1024 to reach MiB, while the bound is in bytes. The
        // extra 64 MiB leaves room for memory other than the file contents.
        const long grownMiB = (*after - *before) / 1024;
        EXPECT_LT(grownMiB, kExternalDropMaxBytes / 1048576 + 64) << "the peak rose by " << grownMiB << " MiB";
    }

    // The receivers take the first ten and name how many were left.
    const ExternalBatchTriage triage = triageExternalFiles(files);
    EXPECT_EQ(triage.accepted.size(), kExternalBatchLimit);
    // 100 files less the ten accepted. Files left out unread count as over the limit here.
    EXPECT_EQ(triage.overLimit, 90);
    EXPECT_EQ(firstExternalFiles(files).second, 90);

    // Past the bound the rest are left out, even a small file that would fit what is left.
    const QString small = writeFile(QStringLiteral("many/small.txt"), "s");
    const QString tooLarge = writeSized(QStringLiteral("many/large.bin"), kExternalFileMaxBytes + 1);
    // The bound equals ten of the largest files. Nine take nine shares, the too large one none and
    // the half one brings it to 9.5. The next full file would make 10.5, so it is left out, and
    // from then on so is everything after it, even the single byte of small.txt.
    QStringList mixed = paths.mid(0, 9);
    mixed << tooLarge << writeSized(QStringLiteral("many/half.bin"), kExternalFileMaxBytes / 2) << paths[9] << small;
    const auto got = testsupport::await(readDroppedFiles(mixed));
    ASSERT_EQ(got.size(), 13);
    // Too large and left out both mean empty bytes, so leftOut is what tells them apart.
    EXPECT_FALSE(got[9].leftOut) << "a file too large is measured, and takes nothing of the bound";
    EXPECT_TRUE(got[9].bytes.isEmpty());
    EXPECT_EQ(got[10].bytes.size(), kExternalFileMaxBytes / 2);
    EXPECT_TRUE(got[11].leftOut);
    EXPECT_TRUE(got[12].leftOut);
    EXPECT_TRUE(got[12].bytes.isEmpty());
}
