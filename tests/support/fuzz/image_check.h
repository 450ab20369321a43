// One fuzz input through the disk image reader and the save, with the
// checks that the libFuzzer target and the tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imagecheck {

// An input: one byte, the Blocked text attribute to save, then the image.
// Writes the image into `dir`, searches it for TARN.EXE, saves, and reads it
// again. "" when every check held: a refused image or save left it
// byte-identical, and a save changed one 512-byte run of it, which then
// reads back as the new color. The image's holders are looked for through
// `proc`, as colorblock::OpenOptions' look; nullptr looks nowhere.
std::string check_image(const std::uint8_t* data, std::size_t size, const std::string& dir, const char* proc);

}  // namespace imagecheck
