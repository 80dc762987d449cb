/*
 * Tells from the category name whether outdoor photos apply, and describes the button that adds
 * them.
 */
#include "core/logic/tasks/outdoor_photo.h"

#include "core/utils/text_util.h"

bool isOutdoorCategory(const QString &category)
{
    return textutil::trimmed(category).contains(QStringLiteral("外出"));
}

OutdoorPhotoEntry outdoorPhotoPrimaryEntry()
{
    return {QStringLiteral("gallery"), QStringLiteral("添加现场照片"), QStringLiteral("add_a_photo"), false};
}
