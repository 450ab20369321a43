#include "images/image_reader.h"
#include "images/emulator_image.h"

#include <unistd.h>

#include <cerrno>

#include "base/files.h"

namespace colorblock::image {

void refuse(const std::string& reason) { throw Refused{reason}; }
void damaged(const std::string& what) { refuse("the image is damaged: " + what); }

bool read_whole(int fd, std::uint64_t at, void* to, std::size_t n) {
    auto* into = static_cast<std::uint8_t*>(to);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool Reader::fetch(std::uint64_t at, void* to, std::size_t n) const {
    return through_qemu ? read_qemu_disk(at, to, n) : read_whole(fd, at, to, n);
}

void Reader::read(std::uint64_t at, void* to, std::size_t n) {
    if (at > disk_bytes || n > disk_bytes - at) damaged("it ends before the data it points to (truncated?)");
    if (limit != 0 && bytes_read + n > limit)
        refuse("too many folders to search for TARN.EXE; name it as IMAGE::PATH");
    if (!fetch(at, to, n)) {
        const int error = errno ? errno : EIO;
        const std::string qemu = through_qemu ? pop_qemu_failure() : "";  // qemu-nbd's words, where it is why
        refuse("it could not be read: " + (qemu.empty() ? files::system_reason(error) : qemu));
    }
    bytes_read += n;
    if (keeping) {
        const auto* from = static_cast<const std::uint8_t*>(to);
        kept.push_back(Kept{at, std::vector<std::uint8_t>(from, from + n)});
    }
}

std::vector<std::uint8_t> Reader::read(std::uint64_t at, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    read(at, bytes.data(), n);
    return bytes;
}

}  // namespace colorblock::image
