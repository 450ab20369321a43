// How an image is reached: where the look for another program that holds it
// goes, and how long QEMU's server is waited for. The program's own are the
// defaults; tests and fuzzers give theirs.
#pragma once

namespace images {

struct Options {
    // A folder laid out as /proc is, whose processes the look goes through
    // (the record-lock probe besides); nullptr makes no look, finding no one.
    // Only the real /proc's look at start-up is made on a thread of its own.
    const char* proc = "/proc";
    // How long qemu-nbd may take to greet us, or to answer any call, in milliseconds.
    int answer_ms = 10000;
};

}  // namespace images
