"""Drives huemark's screen on a pseudo-terminal of 80x25, as a user would.

screen.py PROGRAM FOLDER: runs PROGRAM in FOLDER, waits for the main menu,
types End, Enter (the save prompt must show) and N, and checks that it
ends with status 0, leaves the alternate screen and hands the terminal's
modes back as they were.
"""
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

program, folder = sys.argv[1], sys.argv[2]
master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
modes_before = termios.tcgetattr(slave)

env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
child = subprocess.Popen([program], cwd=folder, env=env, stdin=slave, stdout=slave, stderr=slave,
                         start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
output = b""


def die(message):
    """Fails the test, not leaving the program behind."""
    if child.poll() is None:
        child.kill()
    sys.exit("FAIL: " + message)


def text(data):
    """What the terminal was sent, without control sequences or spaces."""
    data = re.sub(rb"\x1b\[[0-9;?>=:]*[ -/]*[@-~]|\x1b[()*+][0-9A-Za-z]|\x1b[=>78DEHMc]", b"", data)
    return re.sub(rb"[\x00-\x20\x7f]", b"", data).decode("utf-8", "replace")


def read_until(wanted, seconds=20):
    """Reads until `wanted` (spaces left out) shows in what is new; fails after `seconds`."""
    global output
    start = len(output)
    deadline = time.monotonic() + seconds
    while wanted not in text(output[start:]):
        left = deadline - time.monotonic()
        if left <= 0 or child.poll() is not None and not select.select([master], [], [], 0)[0]:
            die(f"waited for {wanted!r}; the screen showed {text(output[start:])[-400:]!r}")
        if select.select([master], [], [], min(left, 0.5))[0]:
            try:
                output += os.read(master, 65536)
            except OSError:
                pass


read_until("Exit/savechanges")
os.write(master, b"\x1bOF")  # End, as xterm's keypad sends it
os.write(master, b"\r")
read_until("Savechanges(Y/N)?")
os.write(master, b"N")
try:
    status = child.wait(timeout=20)
except subprocess.TimeoutExpired:
    die("huemark did not end after N")
while select.select([master], [], [], 0.2)[0]:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    output += chunk

if status != 0:
    die(f"huemark ended with status {status}")
if output.rfind(b"\x1b[?1049l") < output.rfind(b"\x1b[?1049h") or b"\x1b[?1049h" not in output:
    die("huemark did not leave the alternate screen it opened")
if termios.tcgetattr(slave) != modes_before:
    die("the terminal's modes are not those it had before")
print("screen.py: main menu, save prompt, N; status 0, terminal handed back")
