// The inbox items being filed right now (into the cabinet or onto a task), by id. Filing reads the
// staged copy, stores it and then removes the inbox entry; a second tap while the first is still
// under way would store the file twice, so every screen that files an item claims it here first.
#pragma once

#include "platform/state/state.h"

#include <QSet>
#include <QString>

#include <memory>

class ShareInFiling
{
public:
    // False when the item is already being filed.
    bool claim(const QString &itemId)
    {
        if (_inFlight.contains(itemId))
            return false;
        _inFlight.insert(itemId);
        return true;
    }
    void release(const QString &itemId) { _inFlight.remove(itemId); }
    bool isFiling(const QString &itemId) const { return _inFlight.contains(itemId); }

private:
    QSet<QString> _inFlight;
};

extern const state::Provider<std::shared_ptr<ShareInFiling>> shareInFilingProvider;
