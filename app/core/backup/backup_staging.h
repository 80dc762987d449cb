// Where an import puts the files it restores until its rows are committed: a staging folder of its
// own under "<attachments>/.import-staging", held by a lock file while the import runs. The rows are
// written with the files' final paths; only after the commit are the files moved there (a rename on
// the same disk). An import that fails, or is killed, leaves no file in the attachments folder: at
// most its staging folder, which the next start takes away.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QLockFile;

namespace backupstaging {

inline constexpr auto kStagingFolder = ".import-staging";

class ImportStaging
{
public:
    // A new staging folder for restoring into folder, or nothing when it cannot be made.
    static std::unique_ptr<ImportStaging> create(const QString &folder);
    // Whatever is still staged goes with the staging folder.
    ~ImportStaging();
    ImportStaging(const ImportStaging &) = delete;
    ImportStaging &operator=(const ImportStaging &) = delete;

    const QString &folder() const { return _folder; }
    const QString &stagingDir() const { return _dir; }

    // A new empty staged file, created exclusively, under a stored name ("a", the stamp, "-i" and a
    // number, the extension) that neither folder holds yet: {staged path, final path}. Throws
    // AppError when the staging folder cannot be written.
    std::pair<QString, QString> newFile(const QString &stamp, const QString &ext);
    // A staged file that is not to be kept after all (a failed write).
    void drop(const QString &finalPath);
    // After the commit: the staged files whose final path is in keep are moved into place, the others
    // removed with the staging folder. The final paths now in place.
    QSet<QString> commit(const QSet<QString> &keep);
    // Removes every staged file and the staging folder.
    void discard();

private:
    ImportStaging(QString folder, QString dir, std::unique_ptr<QLockFile> lock);

    QString _folder;
    QString _dir;
    std::unique_ptr<QLockFile> _lock;
    QHash<QString, QString> _staged; // final path to staged path
    int _next = 0;
    bool _closed = false;
};

// The staging folders under folder that no running import holds (a killed or crashed import left
// them): a staged file whose final path a committed row refers to (referenced) and that is not there
// yet is moved into place, as the import would have done; every other staged file is removed, then
// the folders. Files outside the staging folders are never touched. Returns how many were moved.
int recoverLeftOverStaging(const QString &folder, const std::function<bool(const QString &finalPath)> &referenced);

// Whether folder holds a staging folder at all (cheap; no lock taken).
bool hasStaging(const QString &folder);

} // namespace backupstaging
