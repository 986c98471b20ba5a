"""Bundle folders for the bundlerun tests: start scripts that record what they received, the
processes that bundlerun starts, and runs inside a private /app."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import zlib

from conftest import program
from desktop import private_root
from xvfb import start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
ARCH = subprocess.run(["uname", "-m"], capture_output=True, text=True).stdout.strip()
ICON = open(os.path.join(EXAMPLES, "hello.apx", "icon.png"), "rb").read()

# A start script that writes its argument vector (NUL-separated, argument zero first), its
# working folder, LD_LIBRARY_PATH and whether it runs on a terminal into a record folder,
# optionally waits until the test lets it go, and then ends as the test asks.
RECORDER = """#!/bin/sh
rec='{record}'
printf '%s\\0' "$0" "$@" > "$rec/argv"
pwd -P > "$rec/cwd"
if [ "${{LD_LIBRARY_PATH+set}}" = set ]; then
  printf 'set:%s' "$LD_LIBRARY_PATH" > "$rec/ld"
else
  printf 'unset' > "$rec/ld"
fi
if [ -t 0 ]; then printf 'terminal %s' "$TERM" > "$rec/stdin"; else printf 'none' > "$rec/stdin"; fi
{gate}
{hold}
{end}
"""
# stterm 0.9 now and then ends with 1 when its program ends, because it reads the closed
# terminal before it handles the end signal. A helper that keeps the terminal open a little
# longer (ignoring the hang-up) lets st see the end first, so that its status is the script's.
HOLD_TERMINAL = '(trap "" HUP; exec sleep 2) &'
GATE = 'while [ ! -e "$rec/go" ]; do sleep 0.05; done'
SIGNAL = "kill -TERM $$"


def info_xml(names, email=None):
    """An info.xml with the name per language (and the same description), and an e-mail
    address when given."""
    langs = "".join(f"<{lang}>{text}</{lang}>" for lang, text in names.items())
    mail = f"  <email>{email}</email>\n" if email else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<bundle>\n'
            f"  <name>{langs}</name>\n  <description>{langs}</description>\n"
            f"  <author>Tester</author>\n{mail}  <version>1.0</version>\n</bundle>\n")


class Bundle:
    """A bundle folder in the test's scratch tree with a recorder for its start scripts."""

    def __init__(self, tree, folder="demo.apx", names=None, email=None, icon=ICON, info=None):
        self.path = tree.path(folder)
        self.record = tree.path("record-" + folder.replace("/", "_"))
        os.makedirs(self.path)
        os.makedirs(self.record)
        if info is None:
            info = info_xml(names or {"en": "Demo"}, email)
        if info is not False:
            self.file("info.xml", info)
        if icon is not None:
            self.file("icon.png", icon)

    def file(self, rel, content, mode=0o644):
        full = os.path.join(self.path, rel)
        with open(full, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
        os.chmod(full, mode)
        return full

    def folder(self, rel):
        full = os.path.join(self.path, rel)
        os.makedirs(full)
        return full

    def place(self, items, arch):
        """Puts each item in: "empty:NAME" an empty executable file, "dir:NAME" a folder,
        "NAME" a recording start script; ARCH in a name stands for arch."""
        for item in items:
            kind, _, name = item.replace("ARCH", arch).rpartition(":")
            if kind == "empty":
                self.file(name, "", 0o755)
            elif kind == "dir":
                self.folder(name)
            else:
                self.script(name)

    def script(self, rel="launch.sh", code=0, mode=0o755, gate=False):
        """A recording start script ending with code (an int, or "signal" for SIGTERM)."""
        end = SIGNAL if code == "signal" else f"exit {code}"
        hold = HOLD_TERMINAL if self.path.endswith("cap") else ""
        text = RECORDER.format(record=self.record, gate=GATE if gate else "", hold=hold, end=end)
        return self.file(rel, text, mode)

    def started(self):
        return os.path.exists(os.path.join(self.record, "argv"))

    def let_go(self):
        open(os.path.join(self.record, "go"), "w").close()

    def argv(self):
        """The recorded argument vector as bytes, argument zero first."""
        data = self._read("argv")
        return data.split(b"\0")[:-1]

    def cwd(self):
        return self._read("cwd").decode().strip()

    def library_path(self):
        """The recorded LD_LIBRARY_PATH, None when it was not set."""
        value = self._read("ld").decode()
        return None if value == "unset" else value[len("set:"):]

    def stdin(self):
        return self._read("stdin").decode()

    def _read(self, name):
        with open(os.path.join(self.record, name), "rb") as f:
            return f.read()


def _icon_cardinals(png):
    """The _NET_WM_ICON form (width, height, then ARGB per pixel) of an 8-bit RGBA PNG whose
    rows are stored unfiltered, as examples/make_icons.py writes them."""
    width, height = struct.unpack(">II", png[16:24])
    data, pos = b"", 8
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            data += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(data)
    stride = 1 + 4 * width
    values = [width, height]
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        assert row[0] == 0, "rows stored unfiltered"
        for x in range(width):
            r, g, b, a = row[1 + 4 * x:5 + 4 * x]
            values.append(a << 24 | r << 16 | g << 8 | b)
    return values


ICON_CARDINALS = _icon_cardinals(ICON)


def shows_bundle_icon(window):
    """True when the window's _NET_WM_ICON is the bundle's icon (the window manager gives
    windows without an icon one of its own, so the property alone says nothing)."""
    out = subprocess.run(["xprop", "-id", window.x_window(), "-notype", "-f", "_NET_WM_ICON",
                          "32c", "=$0+", "_NET_WM_ICON"], capture_output=True, text=True).stdout
    _, _, numbers = out.partition("=")
    try:
        values = [int(v) for v in numbers.split(",")]
    except ValueError:
        return False
    return values == ICON_CARDINALS


class Process:
    """A process that the test did not start itself, as wait_window needs it."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        return None if os.path.exists(f"/proc/{self.pid}") and _state(self.pid) != "Z" else 0

    def cmdline(self):
        with open(f"/proc/{self.pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[:-1]

    def cwd(self):
        return os.readlink(f"/proc/{self.pid}/cwd")


def _state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "Z"


def child_named(parent_pid, name):
    """The running child process of parent_pid whose command name is name, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        if comm == name and int(fields[1]) == parent_pid and fields[0] != "Z":
            return Process(int(entry))
    return None


def shown_x_windows(title):
    """The ids of the X windows with exactly that title that are on the test desktop's screen
    (mapped)."""
    return shown_on_display(os.environ["DISPLAY"], title)


def start_in_private_app(run, bundle_folders, *args, **env_kw):
    """Starts bundlerun with args as root in a private mount namespace whose /app is an empty
    tmpfs holding copies of bundle_folders; the machine's own /app is never touched."""
    copies = " ".join(f"'{folder}'" for folder in bundle_folders)
    script = (f"mount -t tmpfs bundle-e2e /app && cp -a {copies} /app/ && "
              f"exec '{program('bundlerun')}' \"$@\"")
    proc = subprocess.Popen(
        private_root(run.tree) + ["sh", "-c", script, "sh", *args],
        env=run.env(**env_kw), cwd=run.tree.root, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.procs.append(proc)
    return proc


# ---------------------------------------------------------------------------------------
# Programs on a terminal of their own, as a user's shell starts them

class Terminal:
    """A pseudo-terminal, starting with echo and line editing on."""

    def __init__(self):
        self.master, self.slave = pty.openpty()

    def flags(self):
        """The echo and line-editing flags now set (termios.ECHO | termios.ICANON at most)."""
        return termios.tcgetattr(self.slave)[3] & (termios.ECHO | termios.ICANON)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def _take_terminal():
    # Runs in the child after setsid: standard input becomes the controlling terminal, and
    # the child's group its foreground, as for a program started in the foreground.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def start_on_terminal(run, terminal, argv, env=None):
    """Starts argv (a program path first) as the leader of a new session whose controlling
    terminal is terminal, on its standard input, in the foreground."""
    proc = subprocess.Popen(argv, env=env or run.env(), cwd=run.tree.root, stdin=terminal.slave,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True, preexec_fn=_take_terminal)
    run.procs.append(proc)
    return proc


def run_as_background_job(run, terminal, argv, env=None):
    """Starts argv as a background job of a shell with job control on terminal; returns
    (the shell, the job's process id). The shell ends when the job ends or stops, and prints
    "status N" (150 for a job stopped by SIGTTOU, which a user would see as "Stopped")."""
    shell = start_on_terminal(run, terminal, ["bash", "-c", BACKGROUND_JOB, "bash", *argv],
                              env=env)
    return shell, int(shell.stdout.readline())


def start_under_script(run, terminal, argv, env=None):
    """Starts argv from a stand-in for a script that a user runs on terminal: the script leads
    the terminal's session, runs argv in its own process group, which is the terminal's
    foreground (no job control), catches SIGINT, prints "status N" once argv has ended and
    keeps the terminal until the test calls its release(). Returns the script's process;
    child_named finds argv's."""
    hold, release = os.pipe()
    proc = subprocess.Popen(["bash", "-c", UNDER_SCRIPT.format(fd=hold), "bash", *argv],
                            env=env or run.env(), cwd=run.tree.root, stdin=terminal.slave,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True, preexec_fn=_take_terminal, pass_fds=(hold,))
    os.close(hold)
    released = []

    def release_once():
        if not released:
            released.append(True)
            os.close(release)
    proc.release = release_once
    run.procs.append(proc)
    return proc


def read_line(proc, timeout=15):
    """The next line of proc's standard output (bytes, with its line feed), read byte by byte
    so that nothing after it is taken; fails when none comes within timeout seconds."""
    fd, line = proc.stdout.fileno(), b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], timeout)
        assert ready, f"a line on the standard output of process {proc.pid}; got {line!r}"
        byte = os.read(fd, 1)
        assert byte, f"a line on the standard output of process {proc.pid}; it ended: {line!r}"
        line += byte
    return line


# The script ends when the test closes the other end of the pipe on descriptor fd.
UNDER_SCRIPT = 'trap : INT; "$@"; echo "status $?"; read _ <&{fd} || true'


# A stand-in for an interactive shell with job control: it starts its arguments as a
# background job (a process group of its own, not the terminal's foreground), prints the
# job's process id, waits for it and prints its status.
BACKGROUND_JOB = 'set -m; "$@" & echo "$!"; wait "$!"; echo "status $?"'


def start_private_display():
    """An Xvfb of its own for a test that ends it: (process, display name)."""
    return start_xvfb("640x480x24")


def shown_on_display(display, title):
    """The ids of the mapped X windows with exactly that title on display."""
    quoted = "".join("\\" + c if not c.isalnum() else c for c in title)
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{quoted}$"],
                          env={**os.environ, "DISPLAY": display}, capture_output=True,
                          text=True, timeout=15).stdout.split()
