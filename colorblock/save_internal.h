// What the save shares with the rest of the file layer.
#pragma once

namespace colorblock {

// Says "WHAT: " and why the call failed (qemu-nbd's words through QEMU,
// errno's text otherwise), and marks the save failed: a failed close after
// a save is reported this way too.
void report_error(const char* what);

}  // namespace colorblock
