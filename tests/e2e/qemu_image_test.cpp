// The real program on a qcow2 image: its qemu-nbd in a process group of its
// own while the screen is up, stopped and continued with it by Ctrl-Z and
// fg, and ended and reaped on every way the screen ends; the screen open
// on it keeping no VM from taking it for writing; the install hint when
// qemu-nbd or libnbd is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/disk_images.h"
#include "tests/support/processes.h"
#include "tests/support/screens.h"

namespace e2e {
namespace {

using Job = RunOptions::Job;

// The defaults stand for "no server": start_on_qcow2 hands back a Process with pid -1 when it
// finds none, and its callers check for pid > 0 before they go on.
struct Process {
    pid_t pid = -1;
    pid_t parent = -1;
    pid_t group = -1;
    char state = '\0';
};

// The qemu-nbd processes whose parent is `parent`.
std::vector<Process> qemu_nbd_of(pid_t parent) {
    std::vector<Process> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries with no readable stat file, such as /proc/meminfo or a process that has just
        // ended, are skipped here. This also keeps names that are not numbers away from std::stol
        // below, which would throw on them.
        if (!std::getline(stat, line) || line.find("(qemu-nbd)") == std::string::npos) continue;
        Process p;
        // The name stands in parentheses, so reading starts two characters past the last one:
        // "1234 (qemu-nbd) S 1200 1234 ..." gives state S, parent 1200 and group 1234.
        std::sscanf(line.c_str() + line.rfind(')') + 2, "%c %d %d", &p.state, &p.parent, &p.group);
        p.pid = static_cast<pid_t>(std::stol(entry.path().filename()));
        if (p.parent == parent) found.push_back(p);
    }
    return found;
}

// A process that has ended but was not waited for keeps its /proc entry, so this is true only once
// it has been reaped as well.
bool gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// A qcow2 image of the floppy kind in the run's folder, and the screen up on it.
Process start_on_qcow2(PtyRun& run) {
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    EXPECT_EQ(diskimages::make(run.dir(), floppy, 1), "");
    EXPECT_EQ(diskimages::to_format(run.dir(), "qcow2"), "");
    run.start();
    EXPECT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_NE(run.row_text(23).find("/BIN/TARN.EXE (qcow2 image)  "), std::string::npos) << run.screen_text();
    const std::vector<Process> servers = qemu_nbd_of(run.pid());
    EXPECT_EQ(servers.size(), 1u);
    if (servers.empty()) return {};
    EXPECT_EQ(servers[0].group, servers[0].pid) << "a process group of its own";
    return servers[0];
}

TEST(QemuImage, QemuNbdIsEndedAndReapedOnEveryWayTheScreenEnds) {
    // 0: N at the save prompt; then each signal the screen ends on.
    for (const int sig : {0, SIGINT, SIGTERM, SIGHUP}) {
        RunOptions options;
        options.write_tarn = false;
        options.args = {"d.img"};
        PtyRun run(options);
        const Process server = start_on_qcow2(run);
        ASSERT_GT(server.pid, 0) << sig;
        std::optional<Exit> exit;
        if (sig == 0) {
            run.press(Key::End);
            ASSERT_TRUE(run.wait_until([&] { return bar_on(run, kExitRow); }));
            exit = answer_save_prompt(run, "n");
        } else {
            run.send_signal(sig);
            exit = run.wait_exit();
        }
        ASSERT_TRUE(exit.has_value()) << sig;
        // A run ended by a signal reports 128 plus its number: 130 for SIGINT, 143 for SIGTERM,
        // 129 for SIGHUP.
        EXPECT_EQ(exit->code, sig == 0 ? 0 : 128 + sig) << sig;
        // Looked at once, with no waiting: the server must already be reaped when the program
        // exits.
        EXPECT_TRUE(gone(server.pid)) << sig << ": qemu-nbd left behind";
    }
}

TEST(QemuImage, CtrlZStopsQemuNbdWithTheProgramAndFgContinuesBoth) {
    RunOptions options;
    options.write_tarn = false;
    options.args = {"d.img"};
    options.job = Job::Foreground;
    PtyRun run(options);
    const Process server = start_on_qcow2(run);
    ASSERT_GT(server.pid, 0);
    run.send("\x1a");
    ASSERT_TRUE(run.wait_stopped()) << run.screen_text();
    // Polled, since the server may stop a moment apart from the program. State T in /proc means
    // stopped.
    EXPECT_TRUE(run.wait_until([&] {
        const auto now = qemu_nbd_of(run.pid());
        return now.size() == 1 && now[0].state == 'T';
    })) << "qemu-nbd runs on while the program is stopped";
    run.bring_to_foreground();
    ASSERT_TRUE(wait_main_screen(run)) << run.screen_text();
    EXPECT_TRUE(run.wait_until([&] {
        const auto now = qemu_nbd_of(run.pid());
        // Either sleeping or running will do, so the test is only that the state is no longer T.
        return now.size() == 1 && now[0].state != 'T';
    }));
    // Blocked text foreground to Blue, saved through a qemu-nbd of the save's own.
    ASSERT_TRUE(blue_blocked_text(run)) << run.screen_text();
    const auto exit = answer_save_prompt(run, "y");
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_EQ(exit->code, 0);
    EXPECT_TRUE(gone(server.pid));
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::checked_back_to_raw(run.dir(), "qcow2"), "");
    auto expected = sampletarn::make(sampletarn::Options{1});
    // The high digit is the background and the low one the foreground: magenta 5 stays and the
    // foreground becomes blue 1. Comparing the whole file below also catches any other byte that
    // changed.
    expected[sampletarn::color_offset(1, 0)] = 0x51;
    EXPECT_EQ(diskimages::copy_out(run.dir(), floppy, "/TARN/BIN/TARN.EXE"), expected);
    EXPECT_EQ(diskimages::fsck(run.dir(), floppy), "");
}

TEST(QemuImage, WithTheScreenOpenQemuStillTakesTheImageForWritingAndTheSaveNamesIt) {
    // Looking keeps no VM from starting, as on a raw image; the save, with
    // a VM on the image by then, is refused naming it, and nothing is written.
    RunOptions options;
    options.write_tarn = false;
    options.args = {"d.img"};
    PtyRun run(options);
    const Process server = start_on_qcow2(run);
    ASSERT_GT(server.pid, 0);
    EXPECT_EQ(run.row_text(23).find("IN USE"), std::string::npos) << run.screen_text();
    EXPECT_EQ(diskimages::sh(run.dir(), "qemu-io -f qcow2 -c info d.img >/dev/null"), "");
    const auto before = scratch::read_file(run.path("d.img"));
    diskimages::QemuHolder vm(run.path("d.img"), "qcow2");
    ASSERT_TRUE(vm.held()) << "qemu-io did not lock the image";
    ASSERT_TRUE(blue_blocked_text(run)) << run.screen_text();
    const auto exit = answer_save_prompt(run, "y");
    ASSERT_TRUE(exit.has_value()) << run.screen_text();
    EXPECT_EQ(exit->code, 1);
    EXPECT_TRUE(shows(run, "TARN.EXE not saved: the image is in use by qemu-io (pid " + std::to_string(vm.pid()) + ")"))
        << run.screen_text();
    vm.end();
    EXPECT_EQ(scratch::read_file(run.path("d.img")), before);
}

TEST(QemuImage, WithoutQemuNbdTheHintIsPrintedAndAStubForLibnbdIsNamedAndNothingWritten) {
    const std::string dir = scratch::make_folder("qemu");
    ASSERT_FALSE(dir.empty());
    const diskimages::Kind& floppy = diskimages::kinds()[diskimages::kFloppy];
    ASSERT_EQ(diskimages::make(dir, floppy, 2), "");
    ASSERT_EQ(diskimages::to_format(dir, "qcow2"), "");
    // A library of that name that is not libnbd, found first.
    ASSERT_EQ(diskimages::sh(dir, "mkdir stub; cp \"$(ldconfig -p | sed -n 's/.*libm\\.so\\.6 (libc6,x86-64) => //p' | head -n1)\" stub/libnbd.so.0"), "");
    const auto before = std::filesystem::file_size(dir + "/d.img");
    const std::string digest_before = diskimages::sh(dir, "md5sum d.img > before.md5");
    for (const std::string& env : {std::string("PATH="), "LD_LIBRARY_PATH=" + dir + "/stub"}) {
        for (const char* mode : {"--print", "--apply factory"}) {
            const processes::Ran ran = processes::run_shell("cd " + dir + " && env " + env + " " + huemark_path() + " " +
                                                            std::string(mode) + " d.img 2>&1 >/dev/null");
            const std::string err_line = ran.output.substr(0, ran.output.find('\n'));
            EXPECT_EQ(ran.status, 1) << env << " " << mode;
            // Without qemu-nbd, the hint; with a library in libnbd's place that is not libnbd, the loader's words.
            EXPECT_EQ(err_line, env == "PATH=" ? "huemark: d.img: a qcow2 image; install qemu-utils and libnbd0 to reach inside it"
                                               : "huemark: d.img: libnbd cannot be loaded: " + dir +
                                                     "/stub/libnbd.so.0: undefined symbol: nbd_create")
                << env << " " << mode;
            EXPECT_EQ(diskimages::sh(dir, "md5sum -c --quiet before.md5"), "") << env << " " << mode;
        }
    }
    EXPECT_EQ(std::filesystem::file_size(dir + "/d.img"), before);
    EXPECT_EQ(digest_before, "");
    scratch::remove_folder(dir);
}

}  // namespace
}  // namespace e2e
