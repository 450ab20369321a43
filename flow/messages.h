// The messages of the command line and of the runs around the screen, as
// their table (base/messages.h): the code prints them from here alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/messages.h"

namespace flow {

enum class Msg {
    StaleRead,
    PictureOverTarn,
    PictureOverImage,
    PictureOverBacking,
    PictureOverExtent,
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    // After "huemark: IMAGE::PATH: ", when an image QEMU serves is held by another program as it is read.
    {Msg::StaleRead, "the image is in use by another program; what was read may be stale"},
    // What --picture says after "huemark: FILE: " when FILE is TARN.EXE itself,
    // the disk image that holds it, or a file that image reads besides itself.
    {Msg::PictureOverTarn, "is the TARN.EXE being read; a picture goes to a file of its own"},
    {Msg::PictureOverImage, "is the disk image being read; a picture goes to a file of its own"},
    {Msg::PictureOverBacking, "is a backing file of the disk image being read; a picture goes to a file of its own"},
    {Msg::PictureOverExtent, "is an extent of the disk image being read; a picture goes to a file of its own"},
};
static_assert(messages::in_order(kMessages));

constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }

}  // namespace flow
