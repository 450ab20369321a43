// A qcow2 image through the command line: the notice line names the
// format; held by QEMU, it is told as a raw image is (the holder named on
// the notice line and in the refusals, --print reading with a warning); a qemu-nbd that stops answering ends the
// run; an image read from standard input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "colorblock/colorblock.h"
#include "flow/flow.h"
#include "preview/notice.h"
#include "nbd/nbd_disk.h"
#include "tests/support/cli_run.h"
#include "tests/support/disk_images.h"
#include "tests/support/whole_run.h"

namespace {

using namespace whole_run;
using cli_run::CliRun;

// These keys set Blocked text's foreground to Blue, leave the list, then exit and answer yes to
// the save. Where the save is allowed, the byte at color_offset(1, 0) ends as 0x51.
const std::vector<KeyEvent> kBlueAndSave = concat({{kEnter, kEnter, kDown, kEnter, kEsc}, kExitYes});

class QemuImageRuns : public WholeRun {
protected:
    void TearDown() override {
        // The holder goes first, so the process locking the image does not outlive the state the
        // base class tears down.
        holder_.reset();
        // An empty path_ means put_in_path was not called, and PATH is left alone.
        if (!path_.empty()) ::setenv("PATH", path_.c_str(), 1);
        WholeRun::TearDown();
    }
    // qemu-nbd found first in PATH is `script`, for the rest of the test.
    void put_in_path(const std::string& script) {
        // Call this once per test: a second call would record the already extended PATH as the one
        // to restore.
        const std::string bin = path("bin");
        std::filesystem::create_directory(bin);
        std::ofstream(bin + "/qemu-nbd") << script;
        // A file written through ofstream has no execute permission, and a PATH search would pass
        // over it.
        std::filesystem::permissions(bin + "/qemu-nbd", std::filesystem::perms::owner_all);
        // The old PATH is kept for TearDown and also stays behind the new folder, so the script
        // still finds sh, cat, sleep and strace.
        path_ = std::getenv("PATH");
        ::setenv("PATH", (bin + ":" + path_).c_str(), 1);
    }
    std::string path_;
    std::string image() const { return path("d.img"); }
    // canonical() resolves symbolic links and throws when the file does not exist, so the image
    // must be made before this is called.
    std::string shown() const { return std::filesystem::canonical(image()).string() + "::/TARN/BIN/TARN.EXE"; }
    // Several runs share one test process, so the program's state is reset before each. answer_ms_
    // is read here, at the call, so a test that wants a short wait sets it beforehand.
    CliRun cli(const std::vector<std::string>& args, const std::vector<KeyEvent>& keys = {}) {
        flow::reset_all();
        cli_run::Streams streams;
        streams.folder = dir_;
        streams.answer_ms = answer_ms_;
        return cli_run::run_cli(args, keys, streams);
    }
    // An ASSERT in a helper returns from the helper only. Callers wrap this in
    // ASSERT_NO_FATAL_FAILURE, or they would go on without an image.
    void make_qcow2() {
        ASSERT_EQ(diskimages::make(dir_, diskimages::kinds()[diskimages::kFloppy], 1), "");
        ASSERT_EQ(diskimages::to_format(dir_, "qcow2"), "");
    }
    void hold() {
        holder_ = std::make_unique<diskimages::QemuHolder>(image(), "qcow2");
        ASSERT_TRUE(holder_->held()) << "qemu-io did not lock the image";
    }
    void held_alike_on_every_format(bool vm);
    std::unique_ptr<diskimages::QemuHolder> holder_;
};

TEST_F(QemuImageRuns, TheNoticeLineNamesTheFormatAndTheSaveGoesThrough) {
    ASSERT_NO_FATAL_FAILURE(make_qcow2());
    const CliRun run = cli({image()}, kBlueAndSave);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The next checks index reads[0], so a run that read no key has to stop the test here.
    ASSERT_FALSE(run.reads.empty());
    const std::string notice = preview::notice_line(shown() + " (qcow2 image)");
    EXPECT_EQ(text_at(run.reads[0], 24, 2, static_cast<int>(notice.size())), notice);
    // The expected line comes from notice_line itself, so the comparison above would still pass if
    // that function dropped the format. This check would not.
    EXPECT_NE(notice.find("(qcow2 image)"), std::string::npos);
    // The image is turned back to raw first, because copy_out is told the disk kind but not the
    // format.
    EXPECT_EQ(diskimages::checked_back_to_raw(dir_, "qcow2"), "");
    auto expected = sampletarn::make(sampletarn::Options{1});
    // The low digit 1 is the Blue foreground and the high digit 5 the Magenta background.
    // Comparing the whole file then shows that no other byte of TARN.EXE changed.
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(dir_, diskimages::kinds()[diskimages::kFloppy], "/TARN/BIN/TARN.EXE"), expected);
}

// A holder of the image (qemu-io, or a VM) as QEMU holds it, with its locks:
// on a raw image and on a qcow2 alike the screen names it on the notice
// line, its save and --apply's are refused naming it, and --print reads and
// says what it read may be stale.
void QemuImageRuns::held_alike_on_every_format(bool vm) {
    const std::string program = vm ? "qemu-system-i386" : "qemu-io";
    for (const char* format : {"raw", "qcow2"}) {
        SCOPED_TRACE(format);
        const bool raw = std::string(format) == "raw";
        // Each round builds d.img anew, so the qcow2 round converts a fresh raw image and not the
        // one left by the raw round.
        ASSERT_EQ(diskimages::make(dir_, diskimages::kinds()[diskimages::kFloppy], 1), "");
        if (!raw) {
            ASSERT_EQ(diskimages::to_format(dir_, format), "");
        }
        holder_ = std::make_unique<diskimages::QemuHolder>(image(), format, false, vm);
        ASSERT_TRUE(holder_->held()) << program << " did not lock the image";
        // The pid ties the messages to this very holder; another process of the same name would
        // not match.
        const std::string named = program + " (pid " + std::to_string(holder_->pid()) + ")";
        // Read once the holder has the image, so that nothing its opening might change is blamed
        // on the runs below.
        const auto before = scratch::read_file(image());

        // The same keys save successfully in the test above, so the refusal here comes from the
        // holder.
        const CliRun screen = cli({image()}, kBlueAndSave);
        EXPECT_EQ(screen.status, 1);
        EXPECT_EQ(fixtures::mask_kept(screen.out),
                  "TARN.EXE not saved: the image is in use by " + named + "\n" + fixtures::kept_line(shown()));
        ASSERT_FALSE(screen.reads.empty());
        const std::string notice = preview::notice_line(shown() + (raw ? "" : " (qcow2 image)"), named);
        // As above, notice_line made the expected text, so the holder's part is looked for
        // separately.
        EXPECT_NE(notice.find(" - IN USE by " + named), std::string::npos) << notice;
        EXPECT_EQ(text_at(screen.reads[0], 24, 2, static_cast<int>(notice.size())), notice);

        std::ofstream(path("t.theme")) << "Blocked text = Blue on Magenta\n";
        const CliRun apply = cli({"--apply", path("t.theme"), image()});
        EXPECT_EQ(apply.status, 1);
        EXPECT_NE((apply.out + apply.err).find("TARN.EXE not saved: the image is in use by " + named + "\n"),
                  std::string::npos)
            << apply.out << apply.err;

        const CliRun print = cli({"--print", image()});
        EXPECT_EQ(print.status, 0);
        // The warning goes to the error stream alone, and the theme on standard output still
        // starts with its own first line.
        EXPECT_EQ(print.err, "huemark: " + shown() + ": the image is in use by " + named + "; what was read may be stale\n");
        EXPECT_EQ(print.out.substr(0, print.out.find('\n')), "# Huemark theme of " + shown());
        // The lock is given up before the image is compared and before the next round replaces it.
        holder_.reset();
        EXPECT_EQ(scratch::read_file(image()), before);
    }
}

TEST_F(QemuImageRuns, AnImageQemuIoHoldsIsTheSameStoryOnEveryFormat) { held_alike_on_every_format(false); }

TEST_F(QemuImageRuns, AnImageAVmHoldsIsTheSameStoryOnEveryFormat) {
    // GTEST_SKIP returns from the test, so a machine without the VM program reports a skip and not
    // a failure.
    if (!diskimages::QemuHolder::vm_available()) GTEST_SKIP() << "no qemu-system-i386 here (apt install qemu-system-x86)";
    held_alike_on_every_format(true);
}

TEST_F(QemuImageRuns, AQemuNbdStoppedAfterItsGreetingEndsPrintAndApplyWithOneLineAndNothingWritten) {
    ASSERT_NO_FATAL_FAILURE(make_qcow2());
    const auto before = scratch::read_file(image());
    // The stopped qemu-nbd will not answer, so each case waits out this limit; 300 ms keeps the
    // test short.
    answer_ms_ = 300;
    std::string real;
    // The real program is looked up before put_in_path changes PATH. Afterwards the search would
    // find the script, which would then exec itself.
    std::stringstream dirs(std::getenv("PATH"));
    for (std::string dir; real.empty() && std::getline(dirs, dir, ':');)
        if (::access((dir + "/qemu-nbd").c_str(), X_OK) == 0) real = dir + "/qemu-nbd";
    ASSERT_FALSE(real.empty());
    // From the qemu-nbd started after `skipped` others on, each stops at its
    // first read of the socket, once it has greeted.
    const std::string count = path("started");
    // The script counts its starts. With skipped 1, the first start sees 0 < 1 and runs the real
    // program; the second sees 1 < 1 fail and runs it under strace, which sends SIGSTOP at the
    // first recvmsg. Socket activation requires LISTEN_PID to equal the server's own pid, but
    // strace starts its command as a new process. The inner sh therefore sets LISTEN_PID to its
    // own $$, and exec keeps that pid.
    ASSERT_NO_FATAL_FAILURE(put_in_path(
        "#!/bin/sh\nn=$(cat " + count + ")\necho $((n + 1)) > " + count + "\n[ $n -lt $(cat " + count +
        ".skipped) ] && exec " + real + " \"$@\"\n"
        "exec strace -qq -f -o /dev/null -e trace=recvmsg -e inject=recvmsg:signal=SIGSTOP:when=1 "
        "sh -c 'LISTEN_PID=$$ exec " + real + " \"$@\"' sh \"$@\"\n"));
    std::ofstream(path("t.theme")) << "Blocked text = Blue on Magenta\n";
    const struct {
        std::vector<std::string> args;
        int skipped;  // the reading qemu-nbd serves --apply; the save's stops
        std::string said;
    } cases[] = {
        {{"--print", image()}, 0, "huemark: " + image() + ": qemu-nbd stopped answering"},
        {{"--apply", path("t.theme"), image()}, 1, "TARN.EXE not saved: qemu-nbd stopped answering"},
    };
    for (const auto& c : cases) {
        // The count must start again for each case: left at 1 by --print, it would make the
        // reading qemu-nbd of --apply stop instead of the saving one.
        std::ofstream(count) << "0\n";
        std::ofstream(count + ".skipped") << c.skipped << "\n";
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0];
        // Only the first line is compared, since a refused save may print more after its reason.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.said) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
        // A stopped process does not act on SIGTERM until it is continued, so a child left behind
        // here would linger.
        EXPECT_TRUE(diskimages::qemu_nbd_children().empty()) << c.args[0];
        EXPECT_TRUE(scratch::read_file(image()) == before) << c.args[0] << ": the image was written";
    }
}

TEST_F(QemuImageRuns, TheAnswerTimeARunIsGivenIsQemuNbdsForPrintAndLs) {
    ASSERT_NO_FATAL_FAILURE(make_qcow2());
    // The sleep far outlasts the 300 ms limit, so only the run's own timeout can end the wait.
    // With exec the sleep takes the script's place, leaving no shell with a child of its own.
    ASSERT_NO_FATAL_FAILURE(put_in_path("#!/bin/sh\nexec sleep 600\n"));  // takes the socket, never greets
    answer_ms_ = 300;
    for (const char* option : {"--print", "--ls"}) {
        const CliRun run = cli({option, image()});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.err, "huemark: " + image() + ": qemu-nbd did not answer within 0.30 s\n") << option;
        EXPECT_EQ(run.out, "") << option;
        EXPECT_TRUE(diskimages::qemu_nbd_children().empty()) << option;
    }
}

TEST_F(QemuImageRuns, APictureIsNeverWrittenOverAFileTheImageReads) {
    // A backing file and a VMDK's extent, by a symbolic or a hard link.
    ASSERT_EQ(diskimages::make(dir_, diskimages::kinds()[diskimages::kFloppy], 1), "");
    // top.qcow2 reads base.img as its backing file, and flat.vmdk keeps its data in
    // flat-flat.vmdk. pic.svg is a symbolic link to the backing file; base.html, hard.html and
    // top.svg are hard links, which resolving a path cannot reveal, so only the file's identity
    // gives them away.
    ASSERT_EQ(diskimages::sh(dir_, "mv d.img base.img && qemu-img create -q -f qcow2 -b base.img -F raw top.qcow2 && "
                                   "ln -s base.img pic.svg && qemu-img convert -O vmdk -o subformat=monolithicFlat "
                                   "base.img flat.vmdk && ln flat-flat.vmdk hard.html && ln base.img base.html && ln top.qcow2 top.svg"),
              "");
    const struct {
        std::string picture, image;
        const char* said;
    } cases[] = {
        {path("pic.svg"), path("top.qcow2"), flow::kPictureOverBacking},
        {path("base.html"), path("top.qcow2"), flow::kPictureOverBacking},
        {path("hard.html"), path("flat.vmdk"), flow::kPictureOverExtent},
        {path("top.svg"), path("top.qcow2"), flow::kPictureOverImage},
    };
    for (const auto& c : cases) {
        // Read afresh for each case, so damage done in one is not reported again in the next.
        const auto base = scratch::read_file(path("base.img")), extent = scratch::read_file(path("flat-flat.vmdk"));
        const CliRun r = cli({"--picture", c.picture, c.image});
        EXPECT_EQ(r.status, 1) << c.picture;
        EXPECT_EQ(r.err, "huemark: " + c.picture + ": " + c.said + "\n") << c.picture;
        EXPECT_TRUE(scratch::read_file(path("base.img")) == base) << c.picture << ": the backing file was written";
        EXPECT_TRUE(scratch::read_file(path("flat-flat.vmdk")) == extent) << c.picture << ": the extent was written";
    }
    // A picture name linked to none of these files is written, which shows that the refusals above
    // are not given to every picture of this image.
    const CliRun other = cli({"--picture", path("shot.svg"), path("top.qcow2")});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(scratch::read_file(path("shot.svg")).at(0), '<');
}

TEST_F(QemuImageRuns, AQcow2OnStandardInputIsReadThroughTheDescriptor) {
    ASSERT_NO_FATAL_FAILURE(make_qcow2());
    // The descriptor is opened for reading only, so the run has to manage without write access
    // through it.
    const int fd = ::open(image().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    cli_run::Streams streams;
    streams.stdin_fd = fd;
    streams.folder = dir_;
    // cli() does not set stdin_fd, so this test calls run_cli directly and must do the reset
    // itself.
    flow::reset_all();
    const CliRun print = cli_run::run_cli({"--print", "/dev/stdin"}, {}, streams);
    ::close(fd);
    EXPECT_EQ(print.status, 0) << print.err;
    EXPECT_EQ(print.err, "");
    EXPECT_NE(print.out.find("Blocked text = "), std::string::npos) << print.out;
}

}  // namespace
