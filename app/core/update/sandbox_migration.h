// Moves the local data once out of the folder a former sandboxed build kept it in
// (~/Library/Containers/<bundle id>/Data/Library/Application Support/<bundle id>) into the
// application-support directory of this build. Where there is no such folder it does nothing.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

inline const QString kBundleIdentifier = QStringLiteral("com.tolvane.app");

// The former container's data folder below home.
QString sandboxedAppSupport(const QString &home);

// Completes in every case; failures are printed and swallowed.
QCoro::Task<> migrateFromSandboxContainer();

namespace sandboxmigration {
// Copies the tree below source into target (created with its parents), overwriting files of the
// same name. Symbolic links are skipped: they could point anywhere outside the data folder.
// Throws AppError on the first failure.
void _copyTree(const QString &source, const QString &target);
} // namespace sandboxmigration
