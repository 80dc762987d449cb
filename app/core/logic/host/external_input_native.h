// The app program's end of "veldo/external_input". Screens that accept files dragged onto the window
// (the task detail's attachment area, an open edit sheet) register as receivers on a stack; only the
// topmost one hears the hover notices and gets the dropped files, read into memory here. With no
// receiver a drop changes nothing. The app also asks the host for an image on the clipboard.
//
//   externalInputActivate(this, [this](const ExternalInputEvent &e) { onExternalInput(e); });
//   ...
//   externalInputDeactivate(this);        // in the destructor, or when the sheet closes
#pragma once

#include "core/logic/host/external_input_event.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

using ExternalInputReceiver = std::function<void(const ExternalInputEvent &)>;

// Puts the receiver on top of the stack and returns true. owner is the receiver's identity: it is
// what deactivation names, and a receiver whose owner has been destroyed is dropped. The first
// registration installs the channel handler on the host messenger.
bool externalInputActivate(const QObject *owner, ExternalInputReceiver receiver);
// Removes the first registration of owner; the others stay. A receiver only ever removes itself.
void externalInputDeactivate(const QObject *owner);
// The owner of the topmost receiver, or null (tests and diagnostics).
const QObject *externalInputTopmostOwner();

// The texts of the "paths" list of an "onDrop" call, in order; anything else gives none.
QStringList parseDropPaths(const QVariant &arguments);
// True exactly when "enter" of an "onDropHover" call is the boolean true.
bool parseDropHover(const QVariant &arguments);

// The files at the paths, in order, each on its own: folders, missing files, names that are empty or
// begin with "." and files that fail to read are skipped. A file above kExternalFileMaxBytes is not
// read: it comes back with its size and no bytes, so the receiver can count it as too large. The
// first file that would take the bytes read past kExternalDropMaxBytes, and every one after it, come
// back left out: with their sizes and no bytes.
QCoro::Task<QList<ExternalDroppedFile>> readDroppedFiles(QStringList paths);

// The clipboard's image from the host, or nothing: no image, empty bytes, a host that does not serve
// the channel and any other failure all give nothing.
QCoro::Task<std::optional<ExternalClipboardImage>> readClipboardImage();
