// A seam of the program's allocator (out_of_memory.cpp), for the tests that
// end a run for want of memory at a moment of their choosing.
#pragma once

namespace program {

// The one line a run that ran out of memory ends with, on standard error.
inline constexpr char kOutOfMemoryLine[] = "huemark: out of memory\n";

// The next allocation of the process fails, as one does when memory has run
// out, and the run ends as it then must. Only in a program linked with the
// allocator.
void fail_next_allocation();

}  // namespace program
