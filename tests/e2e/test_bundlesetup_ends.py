"""How bundlesetup ends when it is not let finish: every signal that may be caught, a lost X
connection, a close while a worker is busy, a limit of open files. Whatever ends it, /app is
left as it was or wholly updated, and the run's private folder in /app is gone; only a crash
or SIGKILL may leave it. Every run is root's inside a private mount namespace with tmpfs on
/app and /tmp."""

import os
import signal
import subprocess

import pytest

from desktop import WAIT, top_windows, until, wait_for, wait_window
from setup_util import (ADMIN, archive, close, inodes, process_gone, read_pid, regular,
                        sanitizer_env, slow_tar, slowed_update, window_titled, wholly_old_or_new)
from xvfb import start_xvfb

pytestmark = pytest.mark.skipif(os.geteuid() != 0,
                                reason="runs as root in a private mount namespace")

TITLE = "Application Bundle Installer"
UNTAR = "Could not untar the archive."

# The installed version that an update replaces; owned by bundleadm, as an installation
# leaves it.
OLD_VERSION = ("mkdir -p /app/hello.apx/data && echo old > /app/hello.apx/old && "
               "echo v1 > /app/hello.apx/launch.sh && chmod 700 /app/hello.apx/data && "
               f"chown -R {ADMIN} /app/hello.apx")


def installer_window(proc):
    """InstallerWindow once the bundle is shown in it and Install... may be pressed."""
    window = window_titled(proc, TITLE)
    wait_for(lambda: "Install..." in window.buttons() and window.is_sensitive("Install..."),
             "the Install... button of the installer window")
    return window


def ended_by(run, proc, timeout=60):
    """The program's exit status once it has ended (a signal's as its negative number)."""
    try:
        return run.finish(proc, timeout=timeout)[0]
    except subprocess.TimeoutExpired:
        raise AssertionError(f"bundlesetup did not end within {timeout} s") from None


# ---- the update and its undo --------------------------------------------------------------

# Signals whose default action ends the process besides the three of a logout and Ctrl-C:
# Ctrl-\ on the terminal, and what a script or a timer sends. (Not SIGPIPE: the
# accessibility bridge's D-Bus library ignores it in every program it is loaded into.)
OTHER_ENDING_SIGNALS = ["SIGQUIT", "SIGUSR1", "SIGALRM", "SIGUSR2", "SIGRTMIN"]


@pytest.mark.parametrize("name", OTHER_ENDING_SIGNALS)
def test_any_ending_signal_during_the_update_waits_for_it(setup, run, tree, name):
    proc, renames = slowed_update(setup, tree)
    before = inodes(setup, proc)
    installer_window(proc).press("Install...")
    assert until(lambda: renames() >= 1, timeout=60), "the first step of the update"
    number = getattr(signal, name)
    proc.send_signal(number)
    assert ended_by(run, proc, timeout=120) == -number
    assert wholly_old_or_new(setup, proc, before) in ("old", "new")
    assert setup.private_folders(proc) == []


@pytest.mark.parametrize("name", ["SIGQUIT", "SIGUSR1"])
def test_an_ending_signal_during_the_undo_waits_for_it(setup, run, tree, name):
    proc, renames = slowed_update(setup, tree)
    before = inodes(setup, proc)
    window = installer_window(proc)
    window.press("Install...")
    # Far enough into the update that its undo takes a while, yet well before its end.
    assert until(lambda: renames() >= 40, timeout=60), "40 steps of the update"
    close(window)
    undone = renames() + 2
    assert until(lambda: renames() >= undone, timeout=60), "two steps of the undo"
    number = getattr(signal, name)
    proc.send_signal(number)
    assert ended_by(run, proc, timeout=120) == -number
    assert wholly_old_or_new(setup, proc, before) == "old"
    assert setup.private_folders(proc) == []


def test_the_first_of_two_signals_during_the_update_ends_the_program(setup, run, tree):
    proc, renames = slowed_update(setup, tree, trace="renameat2,write")

    def log():
        try:
            with open(tree.path("renames")) as f:
                return f.read()
        except FileNotFoundError:
            return ""
    before = inodes(setup, proc)
    installer_window(proc).press("Install...")
    assert until(lambda: renames() >= 1, timeout=60), "the first step of the update"
    proc.send_signal(signal.SIGHUP)
    # Two signals pending at once reach their handlers in the kernel's order, not in the
    # order sent: the second goes once the handler has taken the first (it then wakes the
    # main loop through its pipe, with one byte).
    wait_for(lambda: '"\\1", 1' in log(), "the handler to take SIGHUP")
    proc.send_signal(signal.SIGTERM)
    assert ended_by(run, proc, timeout=120) == -signal.SIGHUP
    assert wholly_old_or_new(setup, proc, before) in ("old", "new")
    assert setup.private_folders(proc) == []


# ---- ends outside the update ---------------------------------------------------------------

def at_the_waiting_window(setup, tree):
    proc = setup.start(archive(tree), prepare=OLD_VERSION, hold=True)
    installer_window(proc)
    return proc, None


def during_the_analysis(setup, tree):
    pid_file = slow_tar(tree, "-ztv")
    proc = setup.start(archive(tree), prepare=OLD_VERSION, hold=True)
    wait_window(proc, "Please Wait...")
    listing = read_pid(pid_file)
    assert listing, "the listing's tar"
    return proc, listing


def during_the_unpack(setup, tree):
    pid_file = slow_tar(tree, "-zxv")
    proc = setup.start(archive(tree), prepare=OLD_VERSION, hold=True)
    installer_window(proc).press("Install...")
    unpacking = read_pid(pid_file)
    assert unpacking, "the unpacking tar"
    # The unpack folder exists before tar starts: the private folder holds the archive's
    # copy, the texts and it.
    return proc, unpacking


def with_a_box_open(setup, tree):
    proc = setup.start(archive(tree, info="<bundle><name><en>Hello</en></name>"),
                       prepare=OLD_VERSION, hold=True)
    box = wait_window(proc, "Error")
    wait_for(lambda: box.labels() == [UNTAR], "the untar box's text")
    return proc, None


MOMENTS = [
    ("SIGHUP", at_the_waiting_window),
    ("SIGTERM", at_the_waiting_window),
    ("SIGQUIT", at_the_waiting_window),
    ("SIGTERM", during_the_analysis),
    ("SIGINT", during_the_analysis),
    ("SIGTERM", during_the_unpack),
    ("SIGHUP", during_the_unpack),
    ("SIGTERM", with_a_box_open),
]


@pytest.mark.parametrize("name,moment", MOMENTS,
                         ids=[f"{n} {m.__name__.replace('_', ' ')}" for n, m in MOMENTS])
def test_a_signal_outside_the_update_removes_the_private_folder(setup, run, tree, name, moment):
    proc, tar = moment(setup, tree)
    before = setup.files(proc)
    assert len(setup.private_folders(proc)) == 1
    number = getattr(signal, name)
    proc.send_signal(number)
    assert ended_by(run, proc) == -number
    if tar is not None:
        assert process_gone(tar), "tar ends with the program"
    assert setup.private_folders(proc) == []
    assert setup.files(proc) == before


# ---- a lost X connection -------------------------------------------------------------------

def on_own_display(start):
    """Runs start(env) with bundlesetup on an X display of the test's own, which the test then
    ends (the accessibility bus does not reach that display: the window is found through X).
    Returns the display's Xvfb, its environment and what start returned."""
    xvfb, display = start_xvfb()
    try:
        return xvfb, dict(os.environ, DISPLAY=display), start({"DISPLAY": display})
    except BaseException:
        xvfb.kill()
        xvfb.wait()
        raise


def x_window_shown(x_env, title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           env=x_env, capture_output=True, text=True).stdout.split()
    return found


def click_install(x_env):
    for wid in x_window_shown(x_env, TITLE):
        subprocess.run(["xdotool", "mousemove", "--window", wid, "825", "120", "click", "1"],
                       env=x_env, capture_output=True)


def test_a_lost_display_at_the_waiting_window_removes_the_private_folder(setup, run, tree):
    xvfb, x_env, proc = on_own_display(
        lambda env: setup.start(archive(tree), prepare=OLD_VERSION, hold=True, env=env))
    try:
        wait_for(lambda: x_window_shown(x_env, TITLE), "the installer window", timeout=WAIT)
        before = setup.files(proc)
        assert len(setup.private_folders(proc)) == 1
        xvfb.kill()
        assert ended_by(run, proc) == 1
    finally:
        xvfb.kill()
        xvfb.wait()
    assert setup.private_folders(proc) == []
    assert setup.files(proc) == before


def test_a_lost_display_during_the_update_undoes_it_and_removes_the_private_folder(setup, run,
                                                                                  tree):
    xvfb, x_env, (proc, renames) = on_own_display(
        lambda env: slowed_update(setup, tree, env=env))
    try:
        before = inodes(setup, proc)

        def installing():
            click_install(x_env)
            return renames() >= 1
        assert until(installing, timeout=60), "the first step of the update"
        # Far enough in that the undo outlasts the end's bound of a few seconds.
        assert until(lambda: renames() >= 40, timeout=60), "40 steps of the update"
        xvfb.kill()
        assert ended_by(run, proc, timeout=120) == 1
    finally:
        xvfb.kill()
        xvfb.wait()
    assert wholly_old_or_new(setup, proc, before) in ("old", "new")
    assert setup.private_folders(proc) == []


# ---- the workers and the bound of the end ---------------------------------------------------

# Holds the thread that makes the archive's private copy inside the creation of that copy,
# long beyond the end's bound, after it has said so in the file named by $HELD_MARK: a worker
# that outlives the bound, still working in the private folder.
HOLD_THE_COPY = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int openat(int at, const char *path, int flags, ...) {
  static int (*real)(int, const char *, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if (real == NULL) real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
  int fd = real(at, path, flags, mode);
  const char *mark = getenv("HELD_MARK");
  if (fd >= 0 && (flags & O_CREAT) && strcmp(path, "archive") == 0 && mark != NULL) {
    int out = real(AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) close(out);
    struct timespec rest = {20, 0};
    while (nanosleep(&rest, &rest) != 0) {
    }
  }
  return fd;
}
"""


def test_a_worker_that_outlives_the_bound_keeps_the_private_folder(setup, run, tree):
    source = tree.write("hold.c", HOLD_THE_COPY)
    library = tree.path("hold.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
    os.chmod(library, 0o755)
    mark = tree.path("held")
    env = dict(sanitizer_env(verify_asan_link_order=0), HELD_MARK=mark)
    proc = setup.start(archive(tree), hold=True, env=env,
                       wrap=("/usr/bin/env", f"LD_PRELOAD={library}"))
    wait_for(lambda: os.path.exists(mark), "the copy held in its creation")
    close(wait_window(proc, "Please Wait..."))
    # The main thread gives the worker its bound, then ends without it: the folder the worker
    # still writes into is left whole, not emptied under its hands.
    assert ended_by(run, proc) == 0
    kept = setup.private_folders(proc)
    assert len(kept) == 1
    assert setup.inside(proc, "ls", "-A", kept[0]).split() == ["archive", "texts"]


# ---- the limit of open files ----------------------------------------------------------------

# An update with folders to walk in (the installed version's "data" among them).
DEEP_UPDATE = [("hello.apx/data/", ("dir", None, 0o755)),
               ("hello.apx/data/a/", ("dir", None, 0o755)),
               ("hello.apx/data/a/b/", ("dir", None, 0o755)),
               ("hello.apx/data/a/b/f", regular("new\n")),
               ("hello.apx/old", regular("new\n"))]


@pytest.mark.parametrize("limit", range(16, 27))
def test_at_a_low_limit_of_open_files_no_private_folder_stays(setup, run, tree, limit):
    proc = setup.start(archive(tree, extra=DEEP_UPDATE), prepare=OLD_VERSION, hold=True,
                       wrap=("prlimit", f"--nofile={limit}", "--"))
    old = setup.files(proc)

    def shown(*titles):
        names = [w.name for w in top_windows(proc.pid)]
        return next((title for title in titles if title in names), None)

    def answer_ok(title):
        box = wait_window(proc, title)
        wait_for(lambda: box.buttons() == ["OK"], "the box's OK button")
        box.press("OK")

    # At the lowest limits the analysis itself may find no descriptor for a run of tar: it
    # then ends the program with its box, and nothing was installed.
    title = wait_for(lambda: shown(TITLE, "Error"), "the installer window or the analysis's box",
                     timeout=60)
    if title == "Error":
        answer_ok(title)
    else:
        window = installer_window(proc)
        window.press("Install...")
        # Whatever the limit allows, the installation ends with a box: success or a failure.
        title = wait_for(lambda: shown("Success!", "Error"), "the box at the installation's end",
                         timeout=60)
        answer_ok(title)
        close(window)
    assert ended_by(run, proc) == 0
    assert setup.private_folders(proc) == []
    now = setup.files(proc)
    if title == "Error":
        assert now == old
    else:
        assert setup.inside(proc, "cat", "/app/hello.apx/data/a/b/f") == "new\n"


# ---- a close during a long analysis ---------------------------------------------------------

# Members whose names are far beyond any path limit, in parts of two characters: an archive
# of a few hundred KB whose listing keeps the checks of its names busy for seconds. (Judged
# entry by entry; in a sanitizer's build one such name alone takes longer than the end's
# bound.)
LONG_NAMES = [(f"hello.apx/{i:02d}/" + "ab/" * 53_000 + "f", regular("x")) for i in range(80)]


@pytest.mark.skipif("ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ,
                    reason="a single name's checks outlast the bound in a sanitizer's build")
def test_a_close_during_a_long_analysis_removes_the_private_folder(setup, run, tree):
    pid_file = slow_tar(tree, "-ztv", seconds=0)
    proc = setup.start(archive(tree, extra=LONG_NAMES), hold=True)
    wait = wait_window(proc, "Please Wait...")
    listing = read_pid(pid_file)
    assert listing and process_gone(listing, timeout=WAIT), "the listing's end"
    # The names are being judged now (or have been refused already, with a box). A close
    # request that comes before the window manager has given the window its focus is lost:
    # it is asked again while the window stands.
    def closed():
        if proc.poll() is None and "Please Wait..." in [w.name for w in top_windows(proc.pid)]:
            close(wait)
            return False
        return True
    wait_for(closed, "the wait window to go at a close request", step=0.5)

    def ended_or_box():
        if proc.poll() is not None:
            return "ended"
        return "box" if "Error" in [w.name for w in top_windows(proc.pid)] else None
    if wait_for(ended_or_box, "the end, or the box of the refusal") == "box":
        box = wait_window(proc, "Error")
        wait_for(lambda: box.buttons() == ["OK"], "the box's OK button")
        box.press("OK")
    assert ended_by(run, proc) == 0
    assert setup.private_folders(proc) == []
