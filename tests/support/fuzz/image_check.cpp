/*
 * Splits one input into a color byte and an image, opens the image, sets the color, saves, closes,
 * and compares the file with the bytes it was made from. What must hold depends on whether the
 * open and the save succeeded. The attributes and the open program are global state, so load
 * resets it before each open, and blkf_attr and blkb_attr have to be read after a load.
 */
#include "tests/support/fuzz/image_check.h"

#include <vector>

#include "colorblock/colorblock.h"
#include "tests/support/fuzz/scratch.h"
#include "tests/support/scratch.h"

namespace imagecheck {
namespace {

using scratch::read_file;
using fuzzscratch::write_file;

colorblock::Tarn* load(const std::string& image, const char* proc) {
    colorblock::reset();
    colorblock::OpenOptions options;
    options.proc = proc;
    return colorblock::open_tarn({colorblock::Where::File, image, ""}, options).tarn;
}

}  // namespace

std::string check_image(const std::uint8_t* data, std::size_t size, const std::string& dir, const char* proc) {
    if (size < 1) return "";
    const std::uint8_t blocked = data[0];
    const std::vector<std::uint8_t> original(data + 1, data + size);
    const std::string image = dir + "/d.img";
    if (!write_file(image, original.data(), original.size())) return "cannot write " + image;

    std::string why;
    if (colorblock::Tarn* const tarn = load(image, proc)) {
        const bool in_image = !tarn->inner.empty();
        // Taken before set_attr replaces it: a save of the color already there may leave the file
        // unchanged, and the check below allows that.
        const std::uint8_t before = static_cast<std::uint8_t>(blkf_attr | blkb_attr);
        colorblock::set_attr(colorblock::color_items[colorblock::kBlockedText], blocked);
        Save_Colors();
        const bool saved = tarn->written;
        colorblock::close_tarn();
        const std::vector<std::uint8_t> after = read_file(image);
        if (after.size() != original.size()) {
            why = "the image changed length";
        } else if (!saved) {
            if (after != original) why = "a refused save changed the image";
        } else if (in_image) {
            // An empty range is first == after.size(), which no real offset equals.
            std::size_t first = after.size(), last = 0;
            for (std::size_t i = 0; i < after.size(); ++i)
                if (after[i] != original[i]) {
                    if (first == after.size()) first = i;
                    last = i;
                }
            // The blocks are counted from the start of the image: changes at 1000 and 1030 fall in
            // blocks 1 and 2 and fail.
            if (first != after.size() && first / 512 != last / 512) why = "a save changed more than one block";
            else if (first == after.size() && before != blocked) why = "a save of a new color changed nothing";
            else if (load(image, proc) == nullptr) why = "the saved image no longer opens";
            else if ((blkf_attr | blkb_attr) != blocked) why = "the saved color does not read back";
        }
    } else if (read_file(image) != original) {
        why = "a refused image was changed";
    }
    colorblock::reset();
    return why;
}

}  // namespace imagecheck
