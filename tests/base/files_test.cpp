// The files module: whole writes, the lock with retries, whole files in
// place and beside their path, the XDG folders and a system error's words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/files.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using files::Put;

// The helpers here judge results by going back to the file system, not through the files module,
// so a wrong answer from the module cannot confirm itself. path() and dir_ come from the scratch
// folder.
class Folder : public scratch::Folder {
protected:
    Folder() : scratch::Folder("base") {}

    // The chmod is what fixes the mode: a file made by ofstream gets its mode less the umask, and
    // one that exists already keeps the mode it had. Tests can thus count on exactly 0644 or 0600
    // as the starting point.
    static void write(const std::string& file, const std::string& text, mode_t mode = 0644) {
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
    }
    // Gives the permission bits with the file type masked off, or 0 when stat fails, so a missing
    // file fails a comparison with a real mode. stat follows links: asked about a link, it gives
    // the mode of the target.
    static mode_t mode_of(const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Counts the names directly in the scratch folder, without "." and "..". A temporary file left
    // behind by a write shows up as one entry too many.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
};

TEST(SystemReason, DropsTheCapitalOfAWordButNotOfAnAbbreviation) {
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "no space left on device"},
        {EIO, "input/output error"},
        {EDOTDOT, "RFS specific error"},  // an abbreviation keeps its capitals
    };
    for (const Case& c : cases) EXPECT_EQ(files::system_reason(c.error), c.text) << c.error;
}

TEST_F(Folder, WriteAllWritesEveryByteOrSaysWhyNot) {
    const std::string file = path("all");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string big(1 << 20, 'x');  // past one write to a pipe, and past a page
    EXPECT_TRUE(files::write_all(fd, big));
    EXPECT_TRUE(files::write_all(fd, ""));
    // This form takes a pointer and a length. All three writes go through one descriptor, so each
    // continues where the last ended, and the comparison below also shows that the empty one added
    // nothing.
    EXPECT_TRUE(files::write_all(fd, "end", 3));
    ::close(fd);
    EXPECT_EQ(scratch::read_text(file), big + "end");

    // On Linux /dev/full opens normally and then fails each write with ENOSPC, which gives a full
    // disk without filling one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Cleared first, so that the value checked below can only have been set by this call and not
    // left by an earlier one.
    errno = 0;
    EXPECT_FALSE(files::write_all(full, "x"));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
    errno = 0;
    EXPECT_FALSE(files::write_all(-1, "x"));
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Folder, TheLockIsTakenWhenFreeAndRefusedAfterItsTriesWhileHeld) {
    const std::string file = path("lock");
    write(file, "");
    const int holder = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_GE(fd, 0);
    // flock ties a lock to the open file, not to the process or the path. Opening the file twice
    // therefore gives two rivals within one test; a dup of holder would share its lock and never
    // be refused.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // A second open file of the same file contends as another process would.
    for (const int tries : {0, 1, 3}) {
        errno = 0;
        EXPECT_FALSE(files::lock(fd, tries)) << tries;
        EXPECT_EQ(errno, EWOULDBLOCK) << tries;
    }
    ASSERT_EQ(::flock(holder, LOCK_UN), 0);
    EXPECT_TRUE(files::lock(fd, 0)) << "a lock no one holds is taken at the first try, with no tries to spare";
    // LOCK_NB makes the refusal come back at once. Without it, flock would block here for good,
    // since fd's lock is let go only further down in this same thread.
    EXPECT_NE(::flock(holder, LOCK_EX | LOCK_NB), 0) << "and it is exclusive";
    ::close(holder);
    ::close(fd);
    errno = 0;
    EXPECT_FALSE(files::lock(-1, 5));
    EXPECT_EQ(errno, EBADF) << "a fault that waiting cannot mend is not waited on";
}

TEST_F(Folder, ALockAChildHoldsIsTakenOnceTheChildLetsItGo) {
    const std::string file = path("lock");
    write(file, "");
    // ready carries the child's word that it holds the lock, and release the parent's word that it
    // may end. These two hand-offs fix the order of events without any sleeping.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the file for itself after the fork. A descriptor inherited from the
        // parent would be the same open file, and the two would share a lock instead of contending
        // for it.
        const int held = ::open(file.c_str(), O_RDWR);
        const bool locked = held >= 0 && ::flock(held, LOCK_EX) == 0;
        char byte = locked ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);  // until the parent has tried
        ::_exit(0);                           // the lock goes with the process
    }
    char byte = 0;
    // Blocks until the child has tried to lock, so the refusal expected below does not depend on
    // which process runs first. A byte of 'n' means that the child never got the lock, and the
    // test stops.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(files::lock(fd, 2));
    EXPECT_EQ(errno, EWOULDBLOCK);

    // Taken while retrying: the child is let go once the tries have begun.
    std::atomic<bool> started{false};
    // A plain bool is enough: the locker alone writes it, and it is read only after join, which
    // orders the two. started is atomic because both threads use it while they run.
    bool taken = false;
    std::thread locker([&] {
        // Set just before the call, so the child may be let go a moment before the first try. The
        // outcome is the same: the lock is then simply free sooner.
        started = true;
        taken = files::lock(fd, 100'000);  // far more tries than the child needs to end
    });
    while (!started) std::this_thread::yield();
    // The byte ends the child's read, the child exits, and the kernel closes its descriptor, which
    // frees the lock. The locker's next try can then succeed.
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    locker.join();
    EXPECT_TRUE(taken);
    for (int end : {ready[0], ready[1], release[0], release[1], fd}) ::close(end);
}

TEST_F(Folder, AWholeFileReplacesOrKeepsWhatIsThereAndGetsItsMode) {
    struct Case {
        const char* what;
        const char* before;  // nullptr: no file there
        Put how;
        mode_t mode;
        // exists sets a refusal by Put::Keep apart from a fault: it is true only in the row where
        // a file was there to be kept.
        bool written, exists;
        const char* after;
        mode_t mode_after;
    } cases[] = {
        {"replace, nothing there", nullptr, Put::Replace, 0600, true, false, "new\n", 0600},
        {"replace a file", "old\n", Put::Replace, 0600, true, false, "new\n", 0600},
        {"replace, another mode", "old\n", Put::Replace, 0640, true, false, "new\n", 0640},
        {"keep, nothing there", nullptr, Put::Keep, 0600, true, false, "new\n", 0600},
        {"keep a file", "old\n", Put::Keep, 0600, false, true, "old\n", 0644},
        {"in place, over a file: its mode stays", "old and longer\n", Put::InPlace, 0666, true, false, "new\n", 0644},
    };
    for (const Case& c : cases) {
        const std::string file = path("t");
        // Each row starts from its own state, not from what the row before left. Removing a file
        // that is not there is no error.
        fs::remove(file);
        if (c.before != nullptr) write(file, c.before, 0644);
        const files::WriteResult r = files::write_whole_file(file, "new\n", c.how, c.mode);
        EXPECT_EQ(r.written(), c.written) << c.what << ": " << r.why();
        EXPECT_EQ(r.exists, c.exists) << c.what;
        // why() is empty after a successful write, and otherwise the path, a colon and the reason,
        // so the message above can print it in either case.
        EXPECT_EQ(r.why(), c.written ? "" : file + ": file exists") << c.what;
        EXPECT_EQ(scratch::read_text(file), c.after) << c.what;
        EXPECT_EQ(mode_of(file), c.mode_after) << c.what;
        EXPECT_EQ(entries(), 1u) << c.what << ": no temporary file is left";
    }
}

TEST_F(Folder, InPlaceANewFileHasTheModeLessTheUmaskAndALinkIsFollowed) {
    // A umask of 027 takes write from the group and everything from others: 0666 would become
    // 0640. It holds for the whole process, so it is put back before anything else makes a file.
    const mode_t umask_was = ::umask(027);
    const files::WriteResult fresh = files::write_whole_file(path("new"), "a", Put::InPlace, files::kCommonMode);
    ::umask(umask_was);
    EXPECT_TRUE(fresh.written()) << fresh.why();
    EXPECT_EQ(mode_of(path("new")), 0640u);

    // In place a link leads to its file; beside the path, the link itself is replaced.
    write(path("target"), "old", 0600);
    fs::create_symlink(path("target"), path("link"));
    EXPECT_TRUE(files::write_whole_file(path("link"), "through", Put::InPlace, files::kCommonMode).written());
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(scratch::read_text(path("target")), "through");
    // The target keeps its own 0600, as the mode passed in counts only for a file that the write
    // creates.
    EXPECT_EQ(mode_of(path("target")), 0600u);
    EXPECT_TRUE(files::write_whole_file(path("link"), "beside", Put::Replace, files::kPrivateMode).written());
    EXPECT_FALSE(fs::is_symlink(path("link")));
    EXPECT_EQ(scratch::read_text(path("link")), "beside");
    EXPECT_EQ(scratch::read_text(path("target")), "through");
}

TEST_F(Folder, AWholeFileThatCannotBeWrittenSaysWhereAndLeavesTheOldFile) {
    // No folder: beside the path no file can be made; in place the open fails.
    const std::string lost = path("no/such/t");
    const files::WriteResult beside = files::write_whole_file(lost, "x", Put::Replace, files::kPrivateMode);
    EXPECT_EQ(beside.error, ENOENT);
    // Beside the path, the reason names the folder, where the new file could not be made; in
    // place, it names the file itself.
    EXPECT_EQ(beside.why(), path("no/such") + ": no such file or directory");
    EXPECT_FALSE(beside.opening);
    const files::WriteResult in_place = files::write_whole_file(lost, "x", Put::InPlace, files::kCommonMode);
    EXPECT_EQ(in_place.error, ENOENT);
    // opening tells a path that could not be opened from a write that failed later; the in-place
    // write under the size limit below has it false.
    EXPECT_TRUE(in_place.opening);
    EXPECT_EQ(in_place.why(), lost + ": no such file or directory");

    // A write cut short by the file-size limit: beside the path the old file
    // stays whole; in place it is left short, and the open went through.
    struct sigaction ignore {}, was {};
    // By default SIGXFSZ ends the process that writes past its limit. Ignored, it leaves write to
    // fail with EFBIG, which is the error wanted here.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &was), 0);
    rlimit limit_was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit_was), 0);
    const std::string file = path("t");
    write(file, "old\n", 0600);
    rlimit small = limit_was;
    // Only the soft limit is lowered. The hard one stays as it was, so an unprivileged process can
    // raise the soft one again afterwards.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // All three writes run before any check, because the limit covers every file this process
    // writes, a redirected test log among them. The in-place write comes last since it spoils the
    // file.
    const files::WriteResult replaced = files::write_whole_file(file, "far more than eight bytes", Put::Replace, 0600);
    const files::WriteResult kept = files::write_whole_file(path("k"), "far more than eight bytes", Put::Keep, 0600);
    const files::WriteResult over = files::write_whole_file(file, "far more than eight bytes", Put::InPlace, 0666);
    ::setrlimit(RLIMIT_FSIZE, &limit_was);
    ::sigaction(SIGXFSZ, &was, nullptr);
    EXPECT_EQ(replaced.error, EFBIG);
    EXPECT_EQ(replaced.why(), file + ": " + files::system_reason(EFBIG));
    EXPECT_FALSE(fs::exists(path("k")));
    EXPECT_EQ(kept.error, EFBIG);
    EXPECT_FALSE(kept.exists);
    EXPECT_EQ(over.error, EFBIG);
    EXPECT_FALSE(over.opening);
    // The old text was cut off at the open, and the limit of 8 then let through the first eight
    // bytes of the new one: "far more".
    EXPECT_EQ(scratch::read_text(file), "far more") << "in place, what the limit let through";
    EXPECT_EQ(entries(), 1u) << "no temporary file is left";
}

TEST(XdgFolders, ComeFromTheirVariablesWhenAbsoluteElseFromHome) {
    struct Case {
        const char* what;
        const char* home;  // nullptr: unset
        const char* data;
        const char* state;
        std::string data_home, state_home;
    } cases[] = {
        {"both set", "/h", "/d", "/s", "/d", "/s"},
        {"neither: under HOME", "/h", nullptr, nullptr, "/h/.local/share", "/h/.local/state"},
        {"empty: under HOME", "/h", "", "", "/h/.local/share", "/h/.local/state"},
        {"relative: under HOME", "/h", "d", "s", "/h/.local/share", "/h/.local/state"},
        {"no HOME, variables set", nullptr, "/d", "/s", "/d", "/s"},
        {"no HOME, and none", nullptr, nullptr, nullptr, "", ""},
        {"an empty HOME, and none", "", nullptr, nullptr, "", ""},
    };
    // Keeps unset and empty apart, since the table has rows for both: a null value removes the
    // variable, while "" sets it to nothing.
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr) ::unsetenv(name);
        else ::setenv(name, value, 1);
    };
    const char* const home_was = std::getenv("HOME");
    // Copied because a later setenv or unsetenv of HOME may change or free the text that getenv
    // pointed to.
    const std::string kept_home = home_was != nullptr ? home_was : "";
    for (const Case& c : cases) {
        set("HOME", c.home);
        set("XDG_DATA_HOME", c.data);
        set("XDG_STATE_HOME", c.state);
        EXPECT_EQ(files::data_home(), c.data_home) << c.what;
        EXPECT_EQ(files::state_home(), c.state_home) << c.what;
    }
    set("HOME", home_was != nullptr ? kept_home.c_str() : nullptr);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
}

// The descriptors open in this process.
std::size_t open_descriptors() {
    // The folder being listed is itself open during the count, so the number is one too high. That
    // happens in each count alike and does not matter when two are compared.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(Folder, OpenRegularKeepsARegularFileAloneAndNeverWaitsOnAFifo) {
    write(path("file"), "text");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);  // no writer: a blocking open would wait for ever
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("file", path("link").c_str()), 0);
    struct Case {
        const char* what;
        std::string name;
        int flags;
        // There are three outcomes: opened; refused as not_regular, with error 0 because no call
        // failed; or a failed open, with its errno and not_regular false.
        bool opened, not_regular;
        int error;
    };
    const Case cases[] = {
        {"a file, read", path("file"), O_RDONLY, true, false, 0},
        {"a file, for update", path("file"), O_RDWR, true, false, 0},
        {"a link followed", path("link"), O_RDONLY, true, false, 0},
        {"a link not followed", path("link"), O_RDONLY | O_NOFOLLOW, false, false, ELOOP},
        {"a FIFO, read", path("fifo"), O_RDONLY, false, true, 0},
        {"a FIFO, for update", path("fifo"), O_RDWR, false, true, 0},
        {"a folder", path("folder"), O_RDONLY, false, true, 0},
        {"a device", "/dev/null", O_RDWR, false, true, 0},
        {"nothing there", path("none"), O_RDONLY, false, false, ENOENT},
        {"a file made", path("made"), O_RDWR | O_CREAT | O_EXCL, true, false, 0},
    };
    const std::size_t before = open_descriptors();
    for (const Case& c : cases) {
        const files::RegularFile file = files::open_regular(AT_FDCWD, c.name.c_str(), c.flags, 0600);
        EXPECT_EQ(file.fd >= 0, c.opened) << c.what;
        EXPECT_EQ(file.not_regular, c.not_regular) << c.what;
        EXPECT_EQ(file.error, c.error) << c.what << ": " << std::strerror(file.error);
        if (file.fd < 0) continue;
        const int status = ::fcntl(file.fd, F_GETFL);
        // A caller that reads from the descriptor expects it to block as usual, so no O_NONBLOCK
        // may remain on it, although opening a FIFO must not wait.
        EXPECT_EQ(status & O_NONBLOCK, 0) << c.what << ": left non-blocking";
        EXPECT_EQ(status & O_ACCMODE, c.flags & O_ACCMODE) << c.what;
        // None of the rows asks for O_CLOEXEC, so the flag must come from open_regular itself.
        EXPECT_NE(::fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0) << c.what;
        EXPECT_TRUE(S_ISREG(file.info.st_mode)) << c.what;
        ::close(file.fd);
    }
    EXPECT_EQ(open_descriptors(), before) << "a descriptor of a refused file was kept";
    // The umask can be read only by setting it, so the lambda sets 0 and at once puts the old
    // value back. With a usual umask of 022, the expected mode stays 0600.
    EXPECT_EQ(mode_of(path("made")), 0600u & ~[] { const mode_t m = ::umask(0); ::umask(m); return m; }());
    // In a folder open for openat.
    const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const files::RegularFile in_folder = files::open_regular(folder, "file", O_RDONLY);
    EXPECT_GE(in_folder.fd, 0);
    EXPECT_EQ(in_folder.info.st_size, 4);
    if (in_folder.fd >= 0) ::close(in_folder.fd);
    EXPECT_TRUE(files::open_regular(folder, "fifo", O_RDONLY).not_regular);
    ::close(folder);
}

TEST_F(Folder, ReadUpToReadsToTheEndOrTheLimitAndNoFurther) {
    const std::string big(150 * 1024 + 7, 'b');  // past two chunks
    write(path("big"), big);
    struct Case {
        std::size_t limit;
        std::size_t read;
    };
    // The limits sit on both sides of the size, 153607 bytes: one less cuts off the last byte, the
    // size itself and one more both give the whole file. A limit of 0 succeeds with an empty text.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{big.size() - 1, big.size() - 1}, Case{big.size(), big.size()},
                          Case{big.size() + 1, big.size()}, Case{1 << 20, big.size()}}) {
        const int fd = ::open(path("big").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Filled beforehand to show that the text is replaced and not added to, even when nothing
        // is read.
        std::string text = "left from before";
        EXPECT_TRUE(files::read_up_to(fd, c.limit, text)) << c.limit;
        EXPECT_EQ(text, big.substr(0, c.read)) << c.limit;
        ::close(fd);
    }
    // From where the descriptor stands.
    const int fd = ::open(path("big").c_str(), O_RDONLY | O_CLOEXEC);
    // Three bytes are left from here, so a limit of 100 is ended by the end of the file, and the
    // result is "bbb".
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(big.size() - 3), SEEK_SET), static_cast<off_t>(big.size() - 3));
    std::string tail;
    EXPECT_TRUE(files::read_up_to(fd, 100, tail));
    EXPECT_EQ(tail, "bbb");
    ::close(fd);
    // A folder cannot be read: the error is the read's.
    const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string none;
    errno = 0;
    EXPECT_FALSE(files::read_up_to(folder, 10, none));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(none, "");
    ::close(folder);
}

TEST(ReadUpTo, WaitsForTheWriterOfADescriptorLeftNonBlocking) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    std::thread writer([&] {
        // The pause makes it likely that the reader finds the pipe empty first. With the writer
        // still open, a non-blocking read then fails with EAGAIN, which must be waited out and not
        // taken for the end or for an error.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Four bytes do not reach the limit of 100, so the reader goes on until the close that
        // follows gives it the end of the file.
        EXPECT_EQ(::write(ends[1], "late", 4), 4);
        ::close(ends[1]);
    });
    std::string text;
    EXPECT_TRUE(files::read_up_to(ends[0], 100, text));
    writer.join();
    EXPECT_EQ(text, "late");
    ::close(ends[0]);
}

}  // namespace
