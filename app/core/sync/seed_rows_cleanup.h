// Removes the demo rows an earlier release seeded into a new database before the synchronisation
// first watches the tables for a signed-in account, so that demo content never reaches the server —
// but only while the user has added nothing of their own. Either way the marker row goes, so the
// decision is made once.
#pragma once

#include <qcoro/qcorotask.h>

class AppDatabase;

// True when demo rows were deleted. The deletions are plain row deletions: they leave no deletion
// record. A malformed marker is dropped without deleting any row; a database error is raised and
// leaves the marker for the next start.
QCoro::Task<bool> purgeSeedRowsIfUntouched(AppDatabase *db);
