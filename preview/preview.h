// The samples that show each color item in its colors: the editor screen in
// the preview window, the pop-up menu and error message, the window's frame.
// Where each lies is in preview/places.h.
#pragma once

#include <cstdint>

extern std::uint8_t temp_attr;  // attribute of the element Draw_User_Crt is drawing

// Paints the editor screen into the preview window, which must be current.
void Draw_User_Crt();
// Draws the pop-up menu sample in the Popup windows and menu item colors.
void Draw_Pop_Up();
// Draws the error message sample, framed in the Popup windows colors.
void Draw_Error();
// Redraws the preview window's frame in the working pair's colors.
void New_Box_Borders();

namespace preview {
void reset();
// The preview window's frame in the given attribute.
void draw_frame(std::uint8_t attr);
// The whole preview window as it opens: the frame in the Box borders item,
// the inside cleared in the Text area item, the editor screen on it.
void draw_window();
}
