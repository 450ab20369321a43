/*
 * Builds disk images by running shell commands in a folder and reads them back with the same
 * tools. The steps share the name d.img: make creates it from one of the kinds, the format
 * functions replace it in place, copy_out and fsck look into it. Most report failure as text, with
 * "" for success. Holder and QemuHolder start a child process that keeps an image open or locked
 * while a test goes on, and their destructors end and reap it.
 */
#include "tests/support/disk_images.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <iterator>

#include "tests/support/processes.h"
#include "tests/support/sample_tarn.h"
#include "tests/support/scratch.h"

namespace diskimages {

// A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {

// mtools takes the byte offset of a file system after @@, so the disk with one partition becomes
// d.img@@1048576.
std::string mtools_image(const Kind& kind) {
    return kind.fs_offset == 0 ? std::string("d.img") : "d.img@@" + std::to_string(kind.fs_offset);
}

}  // namespace

// set -e stops at the first command that fails; of a pipeline, the last command's status counts.
// The command must not end in a semicolon, as one is added before the brace. A failure is never
// "", even from a silent tool, because the command's own text leads the result.
std::string sh(const std::string& dir, const std::string& command) {
    const processes::Ran ran = processes::run_shell("cd " + quoted(dir) + " && { set -e; " + command + "; }");
    return ran.status == 0 ? "" : command + ":\n" + ran.output;
}

// The order must follow KindIndex, whose values are places in this list. A grep -q at the end of a
// recipe makes it fail when the tools laid the image out differently than meant. Offsets and
// lengths repeat the recipe's numbers: the logical partition starts at sector 120832, which is
// byte 61865984, and its 37888 KiB are 75776 sectors. The fixed VHD's 2880 sectors leave out the
// footer behind the floppy's data.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"FAT12 1.44 MB floppy, nested folders",
         "mkfs.fat -C d.img 1440; mmd -i d.img ::/TARN ::/TARN/BIN; mcopy -i d.img t.exe ::/TARN/BIN/TARN.EXE",
         "::/TARN/BIN/TARN.EXE", 0, 0},
        {"FAT12 160 KB floppy, root folder", "mkfs.fat -C d.img 160; mcopy -i d.img t.exe ::/TARN.EXE",
         "::/TARN.EXE", 0, 0},
        // Clusters 335 on: the FAT12 entry of cluster 341 spans two sectors of the FAT.
        {"FAT12 1.44 MB floppy, after a filler",
         "mkfs.fat -C d.img 1440; head -c 170000 /dev/zero > z; mcopy -i d.img z ::/FILLER.BIN;"
         " mcopy -i d.img t.exe ::/TARN.EXE; mshowfat -i d.img ::/TARN.EXE | grep -q '<335-'",
         "::/TARN.EXE", 0, 0},
        {"FAT16 superfloppy, fragmented, in a folder with a long name",
         "mkfs.fat -C -F 16 d.img 32768; mmd -i d.img '::/Tarn Editor Files'; head -c 3000 t.exe > a;"
         " mcopy -i d.img a ::/A.BIN; mcopy -i d.img a ::/B.BIN; mdel -i d.img ::/A.BIN;"
         " mcopy -i d.img t.exe '::/Tarn Editor Files/tarn.exe';"
         " mshowfat -i d.img '::/Tarn Editor Files/tarn.exe' | grep -q '> <'",  // in two runs of clusters
         "::/Tarn Editor Files/tarn.exe", 0, 0},
        {"FAT32 superfloppy, nested folders",
         "mkfs.fat -C -F 32 -s 1 d.img 40960; mmd -i d.img ::/A ::/A/B; mcopy -i d.img t.exe ::/A/B/TARN.EXE",
         "::/A/B/TARN.EXE", 0, 0},
        {"MBR disk, logical partition 6",
         "truncate -s 96M d.img; printf 'label: dos\\n,16M,6\\n,,5\\n,40M,b\\n,,e\\n' | sfdisk -q d.img;"
         " mkfs.fat --offset 2048 -F 16 d.img 16384; mkfs.fat --offset 36864 -F 32 -s 1 d.img 40960;"
         " mkfs.fat --offset 120832 -F 16 d.img 37888; mmd -i d.img@@61865984 ::/DOS;"
         " mcopy -i d.img@@61865984 t.exe ::/DOS/TARN.EXE",
         "::6:/DOS/TARN.EXE", 120832ull * 512, 75776},
        {"superfloppy of 4096-byte sectors, the largest there are",
         "mkfs.fat -C -S 4096 d.img 8192; mcopy -i d.img t.exe ::/TARN.EXE", "::/TARN.EXE", 0, 0},
        {"fixed VHD of a floppy",
         "mkfs.fat -C f.img 1440; mcopy -i f.img t.exe ::/TARN.EXE;"
         " qemu-img convert -f raw -O vpc -o subformat=fixed f.img d.img; rm f.img",
         "::/TARN.EXE", 0, 2880},
        {"MBR disk, one FAT16 partition", "truncate -s 20M d.img; printf 'label: dos\\n,,6\\n' | sfdisk -q d.img;"
         " mkfs.fat --offset 2048 -F 16 d.img 19456; mcopy -i d.img@@1048576 t.exe ::/TARN.EXE",
         "::/TARN.EXE", 2048 * 512, 38912},
        // The FAT type goes by the count of clusters alone: FAT12 below 4085,
        // FAT16 below 65525. Each kind checks that fsck.fat counts as meant.
        {"FAT12 of 4084 clusters, the most it has",
         "mkfs.fat -a -C -F 12 -s 1 -R 1 -f 1 -r 16 d.img 2049; mcopy -i d.img t.exe ::/TARN.EXE;"
         " fsck.fat -n d.img | grep -q '/4084 clusters$'",
         "::/TARN.EXE", 0, 0},
        // mkfs.fat makes no FAT16 under 4087 clusters: two sectors fewer in
        // the boot sector's count (4106 to 4104) and in the image make 4085.
        {"FAT16 of 4085 clusters, the fewest it has",
         "mkfs.fat -a -C -F 16 -s 1 -R 2 -f 1 -r 16 d.img 2053; mcopy -i d.img t.exe ::/TARN.EXE;"
         " printf '\\010\\020' | dd of=d.img bs=1 seek=19 conv=notrunc status=none; truncate -s 2101248 d.img;"
         " fsck.fat -n d.img | grep -q '/4085 clusters$'",
         "::/TARN.EXE", 0, 0},
        {"FAT16 of 65524 clusters, the most it has",
         "mkfs.fat -a -C -F 16 -s 1 -R 1 -f 1 -r 16 d.img 32891; mcopy -i d.img t.exe ::/TARN.EXE;"
         " fsck.fat -n d.img | grep -q '/65524 clusters$'",
         "::/TARN.EXE", 0, 0},
        {"FAT32 of 65525 clusters, the fewest it has",
         "mkfs.fat -a -C -F 32 -s 1 -R 33 -f 1 d.img 33035; mcopy -i d.img t.exe ::/TARN.EXE;"
         " fsck.fat -n d.img | grep -q '/65525 clusters$'",
         "::/TARN.EXE", 0, 0},
        // Every free cluster filled but TARN.EXE's, which then ends in the highest one.
        {"FAT12 floppy filled to its last cluster",
         "mkfs.fat -C -s 1 d.img 160; free=$(mdir -i d.img ::/ | sed -n 's/ bytes free//p' | tr -d ' ');"
         " size=$(stat -c %s t.exe); head -c $((free - (size + 511) / 512 * 512)) /dev/zero > z;"
         " mcopy -i d.img z ::/FILLER.BIN; mcopy -i d.img t.exe ::/TARN.EXE;"
         " last=$(fsck.fat -n d.img | sed -n 's|.*/\\([0-9]*\\) clusters$|\\1|p');"
         " mshowfat -i d.img ::/TARN.EXE | grep -q -- \"-$((last + 1))>\"",
         "::/TARN.EXE", 0, 0},
        // Entries marked deleted ahead of TARN.EXE: a folder's, whose cluster
        // is free again, and a file's with its long name.
        {"FAT12 floppy with a removed folder and a deleted file",
         "mkfs.fat -C d.img 1440; mmd -i d.img ::/OLD; mcopy -i d.img t.exe ::/Old-Notes.txt;"
         " mcopy -i d.img t.exe ::/TARN.EXE; mrd -i d.img ::/OLD; mdel -i d.img ::/Old-Notes.txt",
         "::/TARN.EXE", 0, 0},
    };
    return all;
}

// The old d.img is removed first, since a recipe that starts with truncate would otherwise keep
// its bytes.
std::string make(const std::string& dir, const Kind& kind, int build) {
    if (!sampletarn::write_file(dir + "/t.exe", sampletarn::make(sampletarn::Options{build})))
        return "cannot write the sample";
    return sh(dir, "rm -f d.img; " + std::string(kind.make));
}

// out.exe is removed first, so that a copy left by an earlier call cannot pass for this one. The
// result is empty when mcopy fails.
std::vector<std::uint8_t> copy_out(const std::string& dir, const Kind& kind, const std::string& path) {
    if (!sh(dir, "rm -f out.exe; mcopy -n -i " + mtools_image(kind) + " " + quoted("::" + path) + " out.exe").empty())
        return {};
    return scratch::read_file(dir + "/out.exe");
}

// A file system that does not fill the image is cut out with dd, which counts in sectors: for the
// disk with one partition it skips 1048576 / 512 = 2048 and copies 38912.
std::string fsck(const std::string& dir, const Kind& kind) {
    if (kind.fs_sectors == 0) return sh(dir, "fsck.fat -n d.img");
    return sh(dir, "dd if=d.img of=fs.img bs=512 skip=" + std::to_string(kind.fs_offset / 512) +
                       " count=" + std::to_string(kind.fs_sectors) + " status=none; fsck.fat -n fs.img; rm fs.img");
}

const std::vector<const char*>& qemu_formats() {
    static const std::vector<const char*> all = {"qcow2", "vpc", "vmdk", "vdi", "vhdx", "qed", "parallels"};
    return all;
}

// Writes to q.img and renames it last, so a failed conversion leaves the raw d.img as it was.
std::string to_format(const std::string& dir, const char* format) {
    return sh(dir, std::string("qemu-img convert -f raw -O ") + format + " d.img q.img; mv q.img d.img");
}

std::string checked_back_to_raw(const std::string& dir, const char* format) {
    // A dynamic VHD is the one format here that qemu-img cannot check.
    const std::string check = std::strcmp(format, "vpc") == 0 ? "" : std::string("qemu-img check -q -f ") + format + " d.img; ";
    return sh(dir, check + "qemu-img convert -f " + format + " -O raw d.img r.img; mv r.img d.img");
}

// Reads the stat line of each numeric name in /proc, such as 4711 (qemu-nbd) S 4200, where the
// state and the parent's pid follow the name. A child that has ended but is not reaped is still
// found.
std::vector<pid_t> qemu_nbd_children() {
    std::vector<pid_t> found;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process can end between the listing and this read; it is then passed over.
        if (!std::getline(stat, line)) continue;
        // The name may itself hold spaces and parentheses, so the fields are taken from behind the
        // last closing one.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(qemu-nbd)") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Lets mkfs.fat lay out an empty volume, then writes the folders straight into its bytes: one
// cluster each, numbered from 2 up.
std::string make_deep_folders(const std::string& dir, unsigned levels) {
    if (std::string why = sh(dir, "rm -f d.img; mkfs.fat -C -F 16 -s 1 d.img 32768"); !why.empty()) return why;
    std::vector<std::uint8_t> b = scratch::read_file(dir + "/d.img");
    if (b.size() < 512) return "no image";
    // Little-endian boot sector fields give the layout: reserved sectors, the FATs, the root
    // folder of 32-byte entries, then the data, which begins with cluster 2.
    const std::size_t sector = b[11] | b[12] << 8, fat = sector * (b[14] | b[15] << 8), fats = b[16];
    const std::size_t fat_bytes = sector * (b[22] | b[23] << 8), root = fat + fats * fat_bytes;
    const std::size_t data = root + 32 * static_cast<std::size_t>(b[17] | b[18] << 8), cluster = sector * b[13];
    // Fills a directory entry: a blank-padded name of 11 bytes, the folder attribute 0x10 and the
    // first cluster's number, low byte first.
    const auto folder_entry = [&](std::size_t at, unsigned first) {
        std::memcpy(&b[at], "D          ", 11);
        b[at + 11] = 0x10;
        b[at + 26] = static_cast<std::uint8_t>(first), b[at + 27] = static_cast<std::uint8_t>(first >> 8);
    };
    // Three levels use clusters 2 to 4: three clusters of data and, with the two reserved entries
    // at two bytes each, 10 bytes of each FAT.
    if (data + levels * cluster > b.size() || (levels + 2) * 2 > fat_bytes) return "too many levels for the image";
    folder_entry(root, 2);
    for (unsigned c = 2; c < 2 + levels; ++c) {
        // 0xFFFF ends the chain after one cluster; it goes into each copy of the FAT so that they
        // agree.
        for (std::size_t f = 0; f < fats; ++f) b[fat + f * fat_bytes + 2 * c] = b[fat + f * fat_bytes + 2 * c + 1] = 0xFF;
        // Cluster c lies c - 2 clusters into the data. The deepest folder gets no entry and stays
        // empty.
        if (c + 1 < 2 + levels) folder_entry(data + (c - 2) * cluster, c + 1);
    }
    return sampletarn::write_file(dir + "/d.img", b) ? "" : "cannot write the image";
}

// The first and last differing bytes are enough, as any others lie between them. Bytes 512 and
// 1023 share block 1 and pass; 511 and 512 do not.
std::string one_block_changed(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    if (before.size() != after.size())
        return "the image's length went from " + std::to_string(before.size()) + " to " + std::to_string(after.size());
    std::size_t first = before.size(), last = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            if (first == before.size()) first = i;
            last = i;
        }
    if (first == before.size() || first / 512 == last / 512) return "";
    return "bytes " + std::to_string(first) + " and " + std::to_string(last) + " changed, in different blocks";
}

// The child reports through ready and then waits on release, where no byte is sent: closing the
// writing end is the signal to go. hold runs in the child, so descriptors and locks it takes
// belong there, and variables it changes keep their values in the test.
Holder::Holder(const std::function<bool()>& hold) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // Nothing of ours is held open by it: TARN.EXE's descriptor, the
        // image's, goes with the rest.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1] && fd != release[0]) ::close(fd);
        // Called after the loop above, which would otherwise close the descriptors that hold
        // opens.
        const char ok = hold() ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        char c;
        while (::read(release[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    // If the fork failed or the child died early, no writer is left, the read returns 0 and held_
    // is false.
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
}

std::string Holder::named() const {
    return std::string(program_invocation_short_name) + " (pid " + std::to_string(pid_) + ")";
}

// The pipe is closed before the wait; the other way round the child would stay in its read and
// waitpid would hang.
Holder::~Holder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

bool QemuHolder::vm_available() { return processes::run_shell("command -v qemu-system-i386").status == 0; }

// Waits in two steps: for the first output of qemu-io, then for a lock on the image that another
// descriptor can see. If either fails, held() stays false and a child still there is left to
// end().
QemuHolder::QemuHolder(const std::string& image, const char* format, bool read_only, bool vm) {
    int said[2];
    if (::pipe(said) != 0) return;
    const std::string drive = "file=" + image + ",format=" + format + ",if=ide" + (read_only ? ",read-only=on" : "");
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(said[1], 1);
        ::close(said[0]);
        if (vm) {
            // Says nothing once it has the disk: its lock tells.
            ::dup2(null, 1);
            ::dup2(null, 2);
            const char* args[] = {"qemu-system-i386", "-nodefaults", "-display", "none", "-monitor", "none",
                                  "-S", "-m", "16", "-drive", drive.c_str(), nullptr};
            ::execvp(args[0], const_cast<char* const*>(args));
            ::_exit(127);
        }
        // It says what the image is once it has it open; unbuffered, so that
        // this reaches the pipe at once (stdbuf runs it in its own process).
        std::vector<const char*> args = {"stdbuf", "-o0", "qemu-io", "-f", format, "-c", "info", "-c", "sleep 600000",
                                         image.c_str()};
        // The option is for qemu-io, so it goes right behind that name, and before the closing
        // null is added.
        if (read_only) args.insert(args.begin() + 3, "-r");
        args.push_back(nullptr);
        ::execvp("stdbuf", const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    ::close(said[1]);
    char first = 0;
    pollfd out{said[0], POLLIN, 0};
    // A child that dies closes the pipe, which wakes poll but gives read nothing, so that does not
    // count as output. The VM is silent and skips this wait.
    const bool spoke = pid_ > 0 && (vm || (::poll(&out, 1, 30000) == 1 && ::read(said[0], &first, 1) == 1));
    ::close(said[0]);
    if (!spoke) return;
    // With 5 ms between tries this allows about 30 s for a VM, whose start falls into this loop,
    // and 10 s for qemu-io.
    for (int i = 0; i < (vm ? 6000 : 2000) && !held_; ++i) {
        // This call has reaped the child, so its pid is dropped and end() cannot signal a later
        // process with the same number.
        if (vm && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // it ended: no VM here
            return;
        }
        const int fd = ::open(image.c_str(), O_RDONLY);
        // A write lock conflicts with shared and exclusive locks alike, so asking for one finds
        // either, and the query takes none. The zeroed fields mean the whole file, and l_pid has
        // to be 0 for the OFD form.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        held_ = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::close(fd);
        if (!held_) ::usleep(5000);
    }
}

// Once the wait is over the process has closed the image and its locks are gone. A second call
// does nothing, as pid_ is -1 by then.
void QemuHolder::end() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    held_ = false;
}

QemuHolder::~QemuHolder() { end(); }

}  // namespace diskimages
