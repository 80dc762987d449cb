// The image picker: a photo from the camera or a picture from the user's files, optionally scaled
// down and re-encoded as JPEG.
#pragma once

#include "platform/plugins/plugin.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {

enum class ImageSource { Camera, Gallery };

struct PickImageOptions
{
    ImageSource source = ImageSource::Gallery;
    // Largest width and height in pixels; a larger picture is scaled down keeping its proportions.
    std::optional<int> maxWidth;
    std::optional<int> maxHeight;
    // JPEG quality 0..100; with a size limit or a quality the picture is re-encoded as JPEG.
    std::optional<int> imageQuality;

    bool operator==(const PickImageOptions &) const = default;
};

class ImagePicker : public Plugin
{
public:
    static constexpr const char *kName = "image_picker";

    // The picture's path (a re-encoded copy in the temporary folder when it was scaled), or
    // nothing when the user cancels. A source this device lacks (no camera) throws
    // channels::PlatformException with the code "camera_unavailable".
    virtual QCoro::Task<std::optional<QString>> pickImage(PickImageOptions options) = 0;
};

} // namespace plugins
