/*
 * Runs the app's start, stop and cancel calls for recording against a scripted host and checks how
 * loosely typed replies become typed results. Start falls back to unavailable and stop to no
 * result when the reply is of no use, so callers see values rather than channel errors. Each case
 * makes its own HostDouble, which keeps the recorded calls apart.
 */
#include "host_double.h"

#include "core/logic/host/recorder_channel_native.h"

#include "core/qt_print.h"
#include "platform/channels/channel_errors.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const QString kRecord = QStringLiteral("veldo/record");
} // namespace

TEST(RecorderChannel, AHostWithoutTheChannelCannotRecord)
{
    HostDouble host;
    EXPECT_EQ(testsupport::await(startRecording()), RecordingStart::unavailable);
    EXPECT_EQ(testsupport::await(stopRecording()), std::nullopt);
    // Cancelling gives no result, so this passes as long as the absent channel raises no error.
    testsupport::await(cancelRecording());
}

TEST(RecorderChannel, StartReadsTheHostsAnswer)
{
    struct Case
    {
        QVariant reply;
        RecordingStart expected;
    };
    // Just two words have a meaning of their own. Another text, a boolean true and null all count
    // as unavailable, so true is not read as success.
    const Case cases[] = {
        {QStringLiteral("started"), RecordingStart::started},
        {QStringLiteral("permission"), RecordingStart::permissionDenied},
        {QStringLiteral("busy"), RecordingStart::unavailable},
        {true, RecordingStart::unavailable},
        {QVariant(), RecordingStart::unavailable},
    };
    for (const auto &c : cases) {
        HostDouble host;
        host.serve(kRecord, [&](const channels::MethodCall &) { return c.reply; });
        EXPECT_EQ(testsupport::await(startRecording()), c.expected) << c.reply.toString().toStdString();
        EXPECT_EQ(host.calls.at(0).method, QStringLiteral("start"));
    }
    HostDouble failing;
    failing.serve(kRecord,
        [](const channels::MethodCall &) -> QVariant { throw channels::PlatformException("MIC", "no microphone"); });
    EXPECT_EQ(testsupport::await(startRecording()), RecordingStart::unavailable);
    testsupport::await(cancelRecording());
    // HostDouble records a call before it answers, so the failed start is entry 0 and the cancel
    // entry 1, although both threw.
    EXPECT_EQ(failing.calls.at(1).method, QStringLiteral("cancel"));
}

TEST(RecorderChannel, StopGivesTheRecordedFileOnlyForAUsablePath)
{
    struct Case
    {
        const char *what;
        QVariant reply;
        std::optional<RecordingStopResult> expected;
    };
    // A bad length becomes 0 and keeps the file; only a bad path loses the recording. Fractions
    // are cut, 7.9 to 7. The range test has to include -2^63 and exclude 2^63: the largest qint64
    // is 2^63 - 1, which rounds up to 2^63 as a double, and converting a double outside the range
    // is undefined in C++.
    const Case cases[] = {
        {"path and seconds", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", qint64(42)}},
            RecordingStopResult {"/tmp/rec.m4a", 42}},
        {"fractional seconds", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", 7.9}},
            RecordingStopResult {"/tmp/rec.m4a", 7}},
        {"seconds not a number", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", "42"}},
            RecordingStopResult {"/tmp/rec.m4a", 0}},
        {"seconds beyond 64 bits", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", 1e300}},
            RecordingStopResult {"/tmp/rec.m4a", 0}},
        {"seconds at -2^63", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", -9223372036854775808.0}},
            RecordingStopResult {"/tmp/rec.m4a", std::numeric_limits<qint64>::min()}},
        {"seconds at 2^63", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", 9223372036854775808.0}},
            RecordingStopResult {"/tmp/rec.m4a", 0}},
        {"seconds not finite", QVariantMap {{"path", "/tmp/rec.m4a"}, {"seconds", std::nan("")}},
            RecordingStopResult {"/tmp/rec.m4a", 0}},
        {"empty path", QVariantMap {{"path", ""}, {"seconds", qint64(3)}}, std::nullopt},
        {"path not a text", QVariantMap {{"path", qint64(1)}}, std::nullopt},
        {"not a map", QStringLiteral("/tmp/rec.m4a"), std::nullopt},
    };
    for (const auto &c : cases) {
        HostDouble host;
        host.serve(kRecord, [&](const channels::MethodCall &) { return c.reply; });
        EXPECT_EQ(testsupport::await(stopRecording()), c.expected) << c.what;
    }
}
