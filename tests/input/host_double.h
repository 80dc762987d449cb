// A host for the app's channel wrappers: a messenger of the test's own, set as the app's host
// messenger, on which the test installs the host's side of just the channels it needs.
#pragma once

#include "core/logic/host/host_messenger.h"

#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"

#include <QCoreApplication>
#include <QList>

struct HostDouble
{
    // Answers every call on channel with reply(call) and records the calls.
    template<typename F> void serve(const QString &channel, F reply)
    {
        channels::MethodChannel(channel, &messenger, channels::Side::Host)
            .setMethodCallHandler([this, reply](channels::MethodCall call) -> QVariant {
                calls.append(call);
                return reply(call);
            });
    }
    // Calls the app's handler of channel, as the host does.
    QCoro::Task<QVariant> callApp(QString channel, QString method, QVariant args = {})
    {
        return channels::MethodChannel(std::move(channel), &messenger, channels::Side::Host)
            .invokeMethod(std::move(method), std::move(args));
    }
    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    channels::BinaryMessenger messenger;
    ScopedHostMessenger scoped {&messenger};
    QList<channels::MethodCall> calls;
};
