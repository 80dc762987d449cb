// The outdoor-photo section of the edit sheet: shown for categories of work done outside.
#pragma once

#include <QString>

struct OutdoorPhotoEntry
{
    QString source; // the picker source
    QString label;
    QString icon; // Material icon name
    bool showGalleryButton = false;

    bool operator==(const OutdoorPhotoEntry &) const = default;
};

// True when the trimmed category contains "外出".
bool isOutdoorCategory(const QString &category);
// The section's main button: "gallery", "添加现场照片", add_a_photo, no separate gallery button.
OutdoorPhotoEntry outdoorPhotoPrimaryEntry();
