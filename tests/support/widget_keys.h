// Finding a screen's widgets by their keys (objectNames) the way a user sees them.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

namespace testsupport {

// The visible widget of the key below root, else the first of that key (a hidden one), else none:
// a screen may keep a hidden copy of a row or a page beside the one in view.
template<typename W = QWidget> W *findShownFirst(const QObject *root, const QString &key)
{
    const auto all = root->findChildren<W *>(key);
    for (W *w : all)
        if (w->isVisible())
            return w;
    return all.isEmpty() ? nullptr : all.first();
}

} // namespace testsupport
