// The app program's end of "veldo/share_in": the files another application shared in wait at the
// host until the app takes them, and the host may announce new ones ("onIncoming"). The macOS
// host does not serve the channel, so there nothing is ever pending. The file half of share-in
// (reading a shared file, storing it in the "share_in" folder, deleting it) is the attachment store
// in platform_fs_native.
#pragma once

#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>

// "takeIncoming": the map elements of a list reply, in order; any other reply, a host without the
// channel and every other failure give the empty list.
QCoro::Task<QVariantList> takeShareInIncoming();

// Installs the channel's handler: "onIncoming" runs the callback, other calls are ignored. The latest
// callback replaces the one before.
void setShareInIncomingCallback(std::function<void()> callback);
