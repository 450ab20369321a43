#include "images/image_reader.h"
#include "images/emulator_image.h"
#include "images/messages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/files.h"

namespace images {

void refuse(const std::string& reason) {
    Refused refused;
    refused.reason = reason;
    throw refused;
}
void refuse_for_now(const std::string& reason, Refused::Hint hint, std::vector<std::string> choices) {
    Refused refused;
    refused.reason = reason;
    refused.hint = hint;
    refused.choices = std::move(choices);
    refused.incurable = false;
    throw refused;
}
void damaged(const std::string& what) { refuse(said(Msg::Damaged, {what})); }

bool read_whole(int fd, std::uint64_t at, void* to, std::size_t n) {
    auto* into = static_cast<std::uint8_t*>(to);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = EIO;  // the file ends before the disk it is said to hold
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool Reader::fetch(std::uint64_t at, void* to, std::size_t n) const {
    return qemu != nullptr ? read_qemu_disk(*qemu, at, to, n) : read_whole(fd, at, to, n);
}

// The run that starts at `start`, read now if it is not kept; nullptr when it cannot be read.
const ReadRun* Reader::run_at(std::uint64_t start) {
    for (ReadRun& run : runs) {
        if (run.at != start) continue;
        run.used = reads;
        return &run;
    }
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kRunBytes, disk_bytes - start));
    ReadRun run{start, std::vector<std::uint8_t>(length), reads};
    if (!fetch(start, run.bytes.data(), length)) return nullptr;
    if (runs.size() < kRunsKept) {
        runs.push_back(std::move(run));
        return &runs.back();
    }
    // The one read from longest ago makes room.
    ReadRun& oldest = *std::min_element(runs.begin(), runs.end(), [](const ReadRun& a, const ReadRun& b) { return a.used < b.used; });
    oldest = std::move(run);
    return &oldest;
}

bool Reader::read_in_runs(std::uint64_t at, std::uint8_t* to, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const std::uint64_t here = at + done;
        const std::uint64_t start = here - here % kRunBytes;
        const ReadRun* run = run_at(start);
        if (run == nullptr) return false;
        const std::size_t from = static_cast<std::size_t>(here - start);
        const std::size_t take = std::min(n - done, run->bytes.size() - from);
        std::memcpy(to + done, run->bytes.data() + from, take);
        done += take;
    }
    return true;
}

void Reader::read(std::uint64_t at, void* to, std::size_t n) {
    if (at > disk_bytes || n > disk_bytes - at) damaged(said(Msg::EndsBeforeData));
    if (limit != 0 && bytes_read + n > limit)
        refuse_for_now(said(Msg::TooManyFolders), Refused::Hint::NamePath);
    auto* into = static_cast<std::uint8_t*>(to);
    // A run that cannot be read (the file cut short past what is asked for,
    // QEMU failing on a part of it) leaves the read to itself; through QEMU,
    // its failure is then not the read's.
    bool got = ++reads > kExactReads && n <= kRunBytes && read_in_runs(at, into, n);
    if (!got && reads > kExactReads && qemu != nullptr) pop_qemu_failure(*qemu);
    got = got || fetch(at, to, n);
    if (!got) {
        const int error = errno ? errno : EIO;
        const std::string words = qemu != nullptr ? pop_qemu_failure(*qemu) : "";  // qemu-nbd's words, where it is why
        refuse_for_now(said(Msg::NotReadFor, {words.empty() ? files::system_reason(error) : words}));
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

}  // namespace images
