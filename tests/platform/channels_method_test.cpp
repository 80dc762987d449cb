/*
 * Drives method channels over a BinaryMessenger: one side installs a handler, the other invokes a
 * method, and the reply or exception comes back through the task. Calls are queued, so a test has
 * to run the event loop, through awaitTask or waitUntil, before a handler can be seen to run. The
 * PlainValue tests pin down which values may cross, in what form they arrive and where others are
 * refused. The MethodChannel tests cover missing handlers, how failures are translated, the order
 * of calls, posted calls without a reply, and a messenger that goes away first.
 */
#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_errors.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/plain_value.h"

#include "channels_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUrl>

#include <limits>

using namespace channels;
using channelstest::awaitTask;

namespace {

const QString kChannel = QStringLiteral("veldo/test");

// The handler returns its arguments unchanged, so the value crosses the channel twice, once as
// arguments and once as the reply. Any change in the result therefore comes from the channel and
// not from the handler.
QVariant echoOf(BinaryMessenger &messenger, const QVariant &value)
{
    MethodChannel host(kChannel, &messenger, Side::Host);
    host.setMethodCallHandler([](MethodCall call) { return call.arguments; });
    return awaitTask(MethodChannel(kChannel, &messenger).invokeMethod(QStringLiteral("echo"), value));
}

} // namespace

TEST(MethodChannel, CallWithoutAHandlerRaisesMissingPluginException)
{
    BinaryMessenger messenger;
    MethodChannel app(QStringLiteral("veldo/record"), &messenger);
    try {
        (void)awaitTask(app.invokeMethod(QStringLiteral("start")));
        FAIL() << "expected MissingPluginException";
    } catch (const MissingPluginException &e) {
        // The exception names the channel and the method that found no handler, so a caller can
        // tell which call failed.
        EXPECT_EQ(e.channel(), QStringLiteral("veldo/record"));
        EXPECT_EQ(e.method(), QStringLiteral("start"));
        EXPECT_FALSE(e.message().isEmpty());
    }
}

TEST(MethodChannel, AHandlerOnTheCallersOwnSideDoesNotAnswer)
{
    BinaryMessenger messenger;
    MethodChannel app(kChannel, &messenger);
    app.setMethodCallHandler([](MethodCall) { return QStringLiteral("mine"); });
    // A call looks for its handler on the opposite side, so the app's own handler is passed over.
    // The same handler does answer once the call comes from the host, as checked below.
    EXPECT_THROW((void)awaitTask(app.invokeMethod(QStringLiteral("x"))), MissingPluginException);

    MethodChannel host(kChannel, &messenger, Side::Host);
    EXPECT_EQ(awaitTask(host.invokeMethod(QStringLiteral("x"))).toString(), QStringLiteral("mine"));
}

TEST(MethodChannel, ARemovedHandlerNoLongerAnswers)
{
    BinaryMessenger messenger;
    MethodChannel host(kChannel, &messenger, Side::Host);
    host.setMethodCallHandler([](MethodCall) { return true; });
    host.clearMethodCallHandler();
    // Checks the messenger's registry as well as the failing call, since clearing must remove the
    // entry itself.
    EXPECT_FALSE(messenger.hasMethodHandler(Side::Host, kChannel));
    EXPECT_THROW(
        (void)awaitTask(MethodChannel(kChannel, &messenger).invokeMethod(QStringLiteral("x"))), MissingPluginException);
}

TEST(PlainValue, PlainValuesRoundTripIntact)
{
    BinaryMessenger messenger;
    // Puts null, bytes, an empty map and non-ASCII text below the top level, to show that nested
    // values survive too. The byte array is given its length of 2 because it starts with a zero
    // byte, where a plain C string would end.
    const QVariantMap nested {
        {QStringLiteral("paths"), QVariantList {QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/中文.docx")}},
        {QStringLiteral("inner"),
            QVariantMap {{QStringLiteral("n"), QVariant(qint64(-7))},
                {QStringLiteral("list"), QVariantList {QVariant(), true, 2.5, QByteArray("\x00\x01", 2)}},
                {QStringLiteral("empty"), QVariantMap()}}},
        {QStringLiteral("none"), QVariant()},
    };
    // Integers are written as qint64 because narrower ones come back widened and would fail the
    // type check below. The value 9007199254740993 is 2^53 + 1, which a double would round to
    // 9007199254740992.
    const QVariant values[] = {
        QVariant(),
        QVariant(true),
        QVariant(false),
        QVariant(std::numeric_limits<qint64>::max()),
        QVariant(std::numeric_limits<qint64>::min()),
        QVariant(qint64(9007199254740993LL)), // not representable as a double
        QVariant(0.1),
        QVariant(-1.5e300),
        QVariant(QStringLiteral("周报 · weekly")),
        QVariant(QString()),
        QVariant(QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10)),
        QVariant(QByteArray()),
        QVariant(QVariantList()),
        QVariant(QVariantMap()),
        QVariant(nested),
    };
    for (const QVariant &value : values) {
        const QVariant reply = echoOf(messenger, value);
        // The type is compared separately because QVariant equality compares numbers by value: an
        // int 42 equals a qint64 42, so the next check alone would miss a changed type.
        EXPECT_EQ(reply.metaType(), value.metaType()) << value.metaType().name();
        EXPECT_EQ(reply, value) << value.metaType().name();
    }
}

TEST(PlainValue, IntegersOfEveryWidthArriveAsSixtyFourBit)
{
    struct Case
    {
        QVariant in;
        qint64 expected;
    };
    // 4000000000 is above the 32-bit signed maximum of 2147483647 and would turn into -294967296
    // if it were narrowed to int. The last case is the largest unsigned value that still fits into
    // qint64.
    const Case cases[] = {
        {QVariant(int(42)), 42},
        {QVariant(int(-1)), -1},
        {QVariant(uint(4000000000u)), 4000000000LL},
        {QVariant::fromValue(short(-3)), -3},
        {QVariant(qulonglong(std::numeric_limits<qint64>::max())), std::numeric_limits<qint64>::max()},
    };
    BinaryMessenger messenger;
    for (const Case &c : cases) {
        // The number travels inside a map, which shows that the widening also applies to nested
        // values.
        const QVariant reply = echoOf(messenger, QVariantMap {{QStringLiteral("v"), c.in}});
        const QVariant v = reply.toMap().value(QStringLiteral("v"));
        EXPECT_EQ(v.metaType().id(), QMetaType::LongLong) << c.in.metaType().name();
        EXPECT_EQ(v.toLongLong(), c.expected);
    }
    // A list of texts and a hash with text keys are plain too, in their canonical forms.
    EXPECT_EQ(toPlainValue(QStringList {QStringLiteral("a")}), QVariant(QVariantList {QStringLiteral("a")}));
    EXPECT_EQ(toPlainValue(QVariantHash {{QStringLiteral("k"), 1}}),
        QVariant(QVariantMap {{QStringLiteral("k"), qint64(1)}}));
    // A null pointer value is plain as well, and its canonical form is an invalid QVariant.
    EXPECT_FALSE(toPlainValue(QVariant::fromValue(nullptr)).isValid());
}

TEST(PlainValue, NonPlainValuesAreRefusedAtTheCallBeforeAnythingIsSent)
{
    QObject object;
    struct Case
    {
        const char *label;
        QVariant value;
        // Path to the offending value as the exception should report it: the root is "arguments",
        // a map key is added after a dot and a list position in brackets. In the list {1, {o:
        // object}} the object is under key o of element 1, hence "arguments[1].o".
        QString where;
    };
    // The unsigned case holds 18446744073709551615, beyond the qint64 maximum of
    // 9223372036854775807, so it has no 64-bit signed form and is refused rather than wrapped.
    const Case cases[] = {
        {"date-time", QVariant(QDateTime::currentDateTime()), QStringLiteral("arguments")},
        {"object pointer", QVariant::fromValue(&object), QStringLiteral("arguments")},
        {"map with integer keys", QVariant::fromValue(QMap<int, QVariant> {{1, QStringLiteral("x")}}),
            QStringLiteral("arguments")},
        {"url", QVariant(QUrl(QStringLiteral("https://example.com"))), QStringLiteral("arguments")},
        {"character", QVariant(QChar(u'x')), QStringLiteral("arguments")},
        {"unsigned beyond 64-bit signed", QVariant(std::numeric_limits<qulonglong>::max()),
            QStringLiteral("arguments")},
        {"date inside a map", QVariant(QVariantMap {{QStringLiteral("when"), QDate(2025, 1, 2)}}),
            QStringLiteral("arguments.when")},
        {"object deep in a list",
            QVariant(QVariantList {1, QVariantMap {{QStringLiteral("o"), QVariant::fromValue(&object)}}}),
            QStringLiteral("arguments[1].o")},
    };
    BinaryMessenger messenger;
    int handled = 0;
    MethodChannel(kChannel, &messenger, Side::Host).setMethodCallHandler([&](MethodCall) { ++handled; });
    MethodChannel app(kChannel, &messenger);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(isPlainValue(c.value));
        try {
            // Thrown by the call itself, not later at co_await.
            auto task = app.invokeMethod(QStringLiteral("x"), c.value);
            // Reached only if invokeMethod() returned normally. ADD_FAILURE does not leave the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "the call was accepted";
        } catch (const NonPlainValueError &e) {
            EXPECT_EQ(e.where(), c.where);
        }
        // A posted call is not awaited, so the refusal has to reach the caller right here.
        EXPECT_THROW(app.post(QStringLiteral("x"), c.value), NonPlainValueError);
    }
    // Without running the event loop, handled would be 0 even if a refused call had been queued.
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_EQ(handled, 0);
}

TEST(PlainValue, ANonPlainReplyIsRefused)
{
    BinaryMessenger messenger;
    // The handler itself succeeds; it is the date under "at" in its reply that is refused, and the
    // caller gets the error when awaiting the task.
    MethodChannel(kChannel, &messenger, Side::Host).setMethodCallHandler([](MethodCall) {
        return QVariant(QVariantMap {{QStringLiteral("at"), QDateTime::currentDateTime()}});
    });
    EXPECT_THROW(
        (void)awaitTask(MethodChannel(kChannel, &messenger).invokeMethod(QStringLiteral("x"))), NonPlainValueError);
}

TEST(MethodChannel, AHandlersPlatformExceptionReachesTheCallerWithCodeAndMessage)
{
    BinaryMessenger messenger;
    MethodChannel host(QStringLiteral("veldo/updater"), &messenger, Side::Host);
    MethodChannel helper(QStringLiteral("veldo/helper"), &messenger, Side::Host);
    helper.setMethodCallHandler([](MethodCall) { return qint64(1); });
    // Has to be on the app side, because the helper's handler is registered on the host and calls
    // go to the opposite side.
    MethodChannel helperFromApp(QStringLiteral("veldo/helper"), &messenger, Side::App);

    // A synchronous handler and a coroutine that fails after waiting on another call.
    host.setMethodCallHandler([helperFromApp](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("sync"))
            throw PlatformException(QStringLiteral("BAD_ARGS"), QStringLiteral("缺少参数 path"));
        // Waiting for the helper's reply means the exception below is thrown on resumption, after
        // the handler has already handed back its task. The "sync" branch above fails before any
        // such wait.
        co_await helperFromApp.invokeMethod(QStringLiteral("ping"));
        throw PlatformException(QStringLiteral("UPDATE_FAILED"), QStringLiteral("安装失败"),
            QVariantMap {{QStringLiteral("step"), QStringLiteral("unzip")}});
    });
    MethodChannel app(QStringLiteral("veldo/updater"), &messenger);
    try {
        (void)awaitTask(app.invokeMethod(QStringLiteral("sync")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("BAD_ARGS"));
        EXPECT_EQ(e.message(), QStringLiteral("缺少参数 path"));
    }
    try {
        (void)awaitTask(app.invokeMethod(QStringLiteral("applyUpdate")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("UPDATE_FAILED"));
        EXPECT_EQ(e.message(), QStringLiteral("安装失败"));
        // The details map travels with the exception, so the caller can read the failed step and
        // not just the code and message.
        EXPECT_EQ(e.details().toMap().value(QStringLiteral("step")).toString(), QStringLiteral("unzip"));
    }
}

TEST(MethodChannel, AnyOtherHandlerFailureArrivesAsAPlatformException)
{
    BinaryMessenger messenger;
    // An exception type the channel has no special treatment for becomes a PlatformException with
    // the fixed code "error" and the text of what() as its message.
    MethodChannel(kChannel, &messenger, Side::Host).setMethodCallHandler([](MethodCall) -> QVariant {
        throw std::runtime_error("disk on fire");
    });
    try {
        (void)awaitTask(MethodChannel(kChannel, &messenger).invokeMethod(QStringLiteral("x")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("error"));
        EXPECT_EQ(e.message(), QStringLiteral("disk on fire"));
    }
}

TEST(MethodChannel, AHandlerThatDoesNotServeAMethodReadsAsMissing)
{
    BinaryMessenger messenger;
    MethodChannel(kChannel, &messenger, Side::Host).setMethodCallHandler([](MethodCall call) -> QVariant {
        // A handler can decline a method by throwing this itself. It reaches the caller as
        // MissingPluginException and is not turned into the generic "error", so an unserved method
        // looks the same as an absent handler.
        if (call.method != QLatin1String("known"))
            throw MissingPluginException(kChannel, call.method);
        return 1;
    });
    EXPECT_THROW((void)awaitTask(MethodChannel(kChannel, &messenger).invokeMethod(QStringLiteral("getBundlePath"))),
        MissingPluginException);
}

TEST(MethodChannel, CallsAreDeliveredOnALaterTurnInOrder)
{
    BinaryMessenger messenger;
    bool inCaller = false;
    QStringList seen;
    // Holds the value of inCaller at each handler run. The flag is true only while the two calls
    // are being made, so a handler run directly from invokeMethod() would record true here.
    QList<bool> ranInsideCaller;
    MethodChannel(kChannel, &messenger, Side::Host).setMethodCallHandler([&](MethodCall call) {
        ranInsideCaller.append(inCaller);
        seen.append(call.method);
        return call.method;
    });
    MethodChannel app(kChannel, &messenger);

    inCaller = true;
    auto first = app.invokeMethod(QStringLiteral("one"));
    auto second = app.invokeMethod(QStringLiteral("two"));
    EXPECT_TRUE(seen.isEmpty()) << "a handler ran inside invokeMethod";
    inCaller = false;

    // Each reply is the name of the method called, so replies handed to the wrong task would show
    // up as swapped texts.
    EXPECT_EQ(awaitTask(std::move(first)).toString(), QStringLiteral("one"));
    EXPECT_EQ(awaitTask(std::move(second)).toString(), QStringLiteral("two"));
    EXPECT_EQ(seen, (QStringList {QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(ranInsideCaller, (QList<bool> {false, false}));
}

TEST(MethodChannel, HostToAppCallsArePostedAndNotAwaited)
{
    BinaryMessenger messenger;
    MethodChannel host(QStringLiteral("veldo/external_input"), &messenger, Side::Host);

    // Before the app installs its handler, a posted call is dropped quietly.
    host.post(QStringLiteral("onDrop"), QVariantMap {{QStringLiteral("paths"), QVariantList {}}});
    // Lets the first call run out while no handler exists. If it were still queued when the
    // handler is installed below, it could be delivered after all and upset the expected two
    // entries.
    testsupport::waitUntil([] { return false; }, 20);

    QVariantList received;
    MethodChannel app(QStringLiteral("veldo/external_input"), &messenger);
    app.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<void> {
        received.append(
            QVariantMap {{QStringLiteral("method"), call.method}, {QStringLiteral("args"), call.arguments}});
        co_return;
    });
    host.post(QStringLiteral("onDropHover"), QVariantMap {{QStringLiteral("enter"), true}});
    host.post(QStringLiteral("onDrop"), QVariantMap {{QStringLiteral("paths"), QVariantList {QStringLiteral("/a")}}});
    // post() only queues, so nothing can have been received until the event loop runs.
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.at(0).toMap().value(QStringLiteral("method")).toString(), QStringLiteral("onDropHover"));
    EXPECT_EQ(received.at(1).toMap().value(QStringLiteral("args")).toMap().value(QStringLiteral("paths")),
        QVariant(QVariantList {QStringLiteral("/a")}));
}

TEST(MethodChannel, HandlersMayReturnNothingOrAnyPlainValue)
{
    BinaryMessenger messenger;
    MethodChannel host(kChannel, &messenger, Side::Host);
    host.setMethodCallHandler([](MethodCall) {});
    MethodChannel app(kChannel, &messenger);
    // A handler that returns void still completes the call, and the caller gets an invalid
    // QVariant.
    EXPECT_FALSE(awaitTask(app.invokeMethod(QStringLiteral("x"))).isValid());

    // Replaces the void handler on the same channel. Its int result is widened like an argument,
    // so 1500 arrives as a qint64.
    host.setMethodCallHandler([](MethodCall) { return 1500; });
    const QVariant reply = awaitTask(app.invokeMethod(QStringLiteral("play")));
    EXPECT_EQ(reply.metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reply.toLongLong(), 1500);
}

TEST(MethodChannel, ACallOutlivingItsMessengerFailsAsMissing)
{
    // Held by pointer so that the messenger can be destroyed in the middle of the test, while the
    // call is pending.
    auto messenger = std::make_unique<BinaryMessenger>();
    MethodChannel(kChannel, messenger.get(), Side::Host).setMethodCallHandler([](MethodCall) { return 1; });
    // The call is queued but the event loop has not run, so the handler has not answered when the
    // messenger is destroyed. The task must then fail instead of staying pending, or awaitTask
    // would give up after 5000 ms with a runtime_error.
    auto task = MethodChannel(kChannel, messenger.get()).invokeMethod(QStringLiteral("x"));
    messenger.reset();
    EXPECT_THROW((void)awaitTask(std::move(task)), MissingPluginException);
}
