// The folder downloaded update packages live in: "tolvane-update-cache" in the temporary
// directory, created for this user alone (0700). A shared temporary directory would let another
// account on the machine replace a package between its check and its installation.
#pragma once

#include <QString>

// The folder's path, created when missing. Throws AppError when it cannot be created or when what
// lies there is not a private folder of ours (a link, another owner, wider permissions that
// cannot be narrowed).
QString updatePackageDirectory();
