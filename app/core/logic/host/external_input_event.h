// The records in which files from outside the window arrive: hover notices and dropped files from
// the host's drop target, and an image taken from the clipboard.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

enum class ExternalInputEventKind {
    dropHover, // a drag entered or left the window, or a drop ended the hover
    dropFiles, // files were dropped and read
    paste, // files were pasted; receivers handle them like a paste into the current target
};

// One dropped or pasted file held in memory. size is the file's length in bytes; a file above the
// outside-file limit (kExternalFileMaxBytes) is never read, so it arrives with its size and no bytes.
// So does every file of a drop past what one drop may bring in (kExternalDropMaxBytes), marked as
// left out: receivers count it with the files beyond those they take.
struct ExternalDroppedFile
{
    QString name; // the file name with its extension, without a folder
    QByteArray bytes;
    qint64 size = 0;
    bool leftOut = false;

    static ExternalDroppedFile ofBytes(QString name, QByteArray bytes)
    {
        const qint64 size = bytes.size();
        return {std::move(name), std::move(bytes), size};
    }
    bool operator==(const ExternalDroppedFile &) const = default;
};

struct ExternalInputEvent
{
    ExternalInputEventKind kind = ExternalInputEventKind::dropHover;
    bool hovering = false; // for dropHover: a drag is over the window now
    QList<ExternalDroppedFile> files; // empty for dropHover

    bool operator==(const ExternalInputEvent &) const = default;
};

// An image from the system clipboard: PNG bytes, never empty, and whether the clipboard also holds text.
struct ExternalClipboardImage
{
    QByteArray bytes;
    bool hasText = false;

    bool operator==(const ExternalClipboardImage &) const = default;
};
