// Opening a file of our own in the system's viewer. Only a regular file inside one of the
// application's own folders whose name ends in one of the four types the server stores (jpg, png,
// webp, pdf) is handed over, so nothing that arrived from outside can start a program.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

bool isOpenableOwnedFile(const QString &path);

class OwnedFileOpener
{
public:
    virtual ~OwnedFileOpener() = default;
    // True when the file was handed to the system; false for a file refused by the rule above or a
    // failed hand-over.
    virtual QCoro::Task<bool> open(QString path) = 0;
};

// The desktop's own viewer (QDesktopServices).
class SystemFileOpener final : public OwnedFileOpener
{
public:
    QCoro::Task<bool> open(QString path) override;
};
