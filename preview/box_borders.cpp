// The preview window's frame, redrawn in the working pair or in an item's colors.
#include "colorblock/colorblock.h"
#include "preview/preview.h"
#include "screenkit/screenkit.h"

void New_Box_Borders() { preview::draw_frame(static_cast<std::uint8_t>(zfattr + zbattr)); }

void preview::draw_frame(std::uint8_t attr) {
    qwrite(2, 33, attr, "\xD5");
    qwrite(2, 76, attr, "\xB8");
    qfill(2, 34, 1, 42, attr, '\xCD');
    for (std::uint8_t row = 3; row <= 20; ++row) {
        qwrite(row, 33, attr, "\xB3");
        qwrite(row, 76, attr, "\xB3");
    }
    qwrite(21, 33, attr, "\xD4");
    qwrite(21, 76, attr, "\xBE");
    qfill(21, 34, 1, 42, attr, '\xCD');
}
