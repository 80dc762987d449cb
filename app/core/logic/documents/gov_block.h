// One block of a weekly report: the unit the weekly page edits, the polish request sends and the
// Word writer lays out.
#pragma once

#include <QString>

enum class GovBlockKind { title, dateLine, h1, body };

inline QString govBlockKindName(GovBlockKind kind)
{
    switch (kind) {
    case GovBlockKind::title:
        return QStringLiteral("title");
    case GovBlockKind::dateLine:
        return QStringLiteral("dateLine");
    case GovBlockKind::h1:
        return QStringLiteral("h1");
    case GovBlockKind::body:
        return QStringLiteral("body");
    }
    return QStringLiteral("body");
}

struct GovBlock
{
    GovBlockKind kind = GovBlockKind::body;
    QString text;

    bool operator==(const GovBlock &) const = default;
};
