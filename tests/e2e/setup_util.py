"""Helpers of the bundlesetup tests: bundle archives built here (hostile ones included), the
accounts the installer needs (in private copies of /etc/passwd and /etc/group), and a
private /app and /tmp in a mount namespace of their own, so that the machine's accounts and
folders are never touched."""

import io
import os
import re
import subprocess
import tarfile
import time

from conftest import program
from desktop import (WAIT, accessibility_bus, find_x_window, key_into, private_root, until,
                     wait_window, x_windows)

ADMIN = "bundleadm"
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
GROUP = "apps"
NOBODY = 65534
# The installer's private folder of a run: this followed by six random characters.
PRIVATE_FOLDER = "/app/.bundlesetup-"
# The ids that the namespace's own account files give "bundleadm" and "apps".
ADMIN_UID = 64010
APPS_GID = 64010

# Runs its arguments as root with tmpfs on /app (where the installer makes its private
# folder) and on /tmp. The test's scratch folder and the accessibility bus's socket live in the
# machine's /tmp; they are carried into the private one through a passing bind of the old /tmp.
# $1: paths under /tmp to carry over; $2: shell commands run before the program (planting);
# $3: the PATH that the program gets (the wrapper's own commands come from the system's);
# $4, $5: the private passwd and group files; $6: when not empty, a file that receives the pid
# of a process that holds the namespace after the program has ended, so that a test can look
# at what the program left behind.
_NAMESPACE = r'''
set -e
mount --bind "$4" /etc/passwd
mount --bind "$5" /etc/group
mount -t tmpfs -o mode=0755 tmpfs /app
mkdir /app/.host-tmp
mount --bind /tmp /app/.host-tmp
mount -t tmpfs -o mode=1777 tmpfs /tmp
for keep in $1; do
  rel=${keep#/tmp/}
  if [ -d "/app/.host-tmp/$rel" ]; then
    mkdir -p "$keep"
  else
    mkdir -p "$(dirname "$keep")"
    : > "$keep"
  fi
  mount --bind "/app/.host-tmp/$rel" "$keep"
done
umount /app/.host-tmp
rmdir /app/.host-tmp
sh -ec "$2"
if [ -n "$6" ]; then
  sleep 600 </dev/null >/dev/null 2>&1 &
  echo $! > "$6"
fi
export PATH="$3"
shift 6
exec "$@"
'''


def ensure_accounts():
    """The account "bundleadm" and the group "apps" as the private account files of every
    namespace give them: (uid, gid of apps). Nothing is created on the machine."""
    return ADMIN_UID, APPS_GID


def write_account_files(tree):
    """Copies of the machine's /etc/passwd and /etc/group with "bundleadm" and "apps" (and
    nothing else of those names) added, for binding over the originals inside a namespace;
    returns their paths."""
    paths = []
    for name, own, line in (
            ("passwd", ADMIN + ":", f"{ADMIN}:x:{ADMIN_UID}:{APPS_GID}::/nonexistent:"
                                    "/usr/sbin/nologin\n"),
            ("group", GROUP + ":", f"{GROUP}:x:{APPS_GID}:\n")):
        with open("/etc/" + name) as f:
            kept = [ln for ln in f.read().splitlines(True) if not ln.startswith(own)]
        if kept and not kept[-1].endswith("\n"):
            kept[-1] += "\n"
        path = tree.path("etc-" + name)
        with open(path, "w") as f:
            f.write("".join(kept) + line)
        os.chmod(path, 0o644)
        paths.append(path)
    return paths


_a11y_socket = None


def a11y_socket():
    """The path of the accessibility bus's socket, when it is a file under /tmp."""
    global _a11y_socket
    if _a11y_socket is None:
        found = re.search(r"unix:path=([^,]+)", accessibility_bus())
        _a11y_socket = found.group(1) if found else ""
    return _a11y_socket


# ---- archives ----------------------------------------------------------------------------

INFO_XML = ('<?xml version="1.0" encoding="UTF-8"?>\n<bundle>\n'
            "  <name><en>Hello</en><de>Hallo</de></name>\n"
            "  <description><en>Greets you.</en><de>Grüßt Sie.</de></description>\n"
            "  <author>Ann Example</author>\n  <email>ann@example.org</email>\n"
            "  <website>https://example.org/hello</website>\n  <build>7</build>\n"
            "  <version>1.0</version>\n  <date>2026-12-17</date>\n"
            "  <category>Utility</category>\n</bundle>\n")


def regular(data, mode=0o644):
    return ("file", data.encode() if isinstance(data, str) else data, mode)


def folder(mode=0o755):
    return ("dir", None, mode)


def symlink(target):
    return ("link", target, 0o777)


def hard_link(target):
    return ("hard", target, 0o644)


def fifo():
    return ("fifo", None, 0o644)


def device(block=False, major=1, minor=3):
    """A device node (by default the character device of /dev/null)."""
    return ("blk" if block else "chr", (major, minor), 0o666)


# The owner that test archives store for their members: another user's, so that an owner
# taken over from the archive shows.
FOREIGN = 4321


def write_archive(path, entries, compress=True):
    """Writes a tar archive (gzip-compressed unless told otherwise) whose members are given
    in order as (name, (kind, data, mode)), each owned by FOREIGN; names are stored exactly as
    given. kind "hard" makes a hard link whose target is data."""
    with tarfile.open(path, "w:gz" if compress else "w", format=tarfile.GNU_FORMAT,
                      encoding="utf-8", errors="surrogateescape") as tar:
        for name, (kind, data, mode) in entries:
            info = tarfile.TarInfo(name)
            info.mode = mode
            info.mtime = 1700000000
            info.uid = info.gid = FOREIGN
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            elif kind in ("chr", "blk"):
                info.type = tarfile.CHRTYPE if kind == "chr" else tarfile.BLKTYPE
                info.devmajor, info.devminor = data
                tar.addfile(info)
            elif kind in ("link", "hard"):
                info.type = tarfile.SYMTYPE if kind == "link" else tarfile.LNKTYPE
                info.linkname = data
                tar.addfile(info)
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return path


def bundle_entries(name, texts=None, info=INFO_XML, launch="launch.sh", extra=()):
    """The members of a bundle folder name: the folder, info.xml (unless None), the texts
    {file name: content}, a start script named launch (unless None) and extra members."""
    entries = [(name + "/", folder())]
    if info is not None:
        entries.append((name + "/info.xml", regular(info)))
    for file_name, content in (texts or {}).items():
        entries.append((f"{name}/{file_name}", regular(content)))
    if launch is not None:
        entries.append((f"{name}/{launch}", regular("#!/bin/sh\necho hello\n", 0o755)))
    entries.extend(extra)
    return entries


def archive(tree, name="hello.apx", file_name=None, **kw):
    """A bundle archive in the scratch tree, named file_name (default name + ".tar.gz")."""
    path = tree.path("archives", file_name or name + ".tar.gz")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return write_archive(path, bundle_entries(name, **kw))


def sanitizer_paths(env):
    """What a sanitizer build's options name: the folder of its reports (log_path) and its
    suppression files. A sanitizer that cannot write the one or read the other ends the
    program with a failure, so they are carried into the namespace."""
    paths = set()
    for variable in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
        for option in re.split(r"[: ]", env.get(variable, "")):
            name, _, value = option.partition("=")
            if name == "log_path" and value:
                paths.add(os.path.dirname(value))
            elif name == "suppressions" and value:
                paths.add(value)
    return sorted(paths)


# ---- runs --------------------------------------------------------------------------------

class Installer:
    """Runs bundlesetup in the private namespace and looks into it while it runs."""

    def __init__(self, tree, run):
        self.tree = tree
        self.run = run
        self.holders = {}  # program pid: pid of the process that keeps its namespace
        os.chmod(tree.root, 0o755)  # so that a run as another user reaches its archives

    def start(self, *args, uid=None, gid=None, prepare="", lang=None, env=None, path=None,
              hold=False, wrap=()):
        """Starts bundlesetup with args, as root or as uid (with gid), after the shell
        commands prepare ran as root inside the namespace. Its pid is the program's own.
        hold: the namespace outlives the program, for after(). wrap: an argv prefix that
        ends in an exec of its arguments (a shell that closes a descriptor first)."""
        if uid is not None:
            # A HOME that the user can read: the file dialog opens there without a box.
            env = dict({"HOME": self.tree.root}, **(env or {}))
        program_env = self.run.env(lang, env, path)
        # The programs too may have been built under /tmp.
        needed = (self.tree.root, a11y_socket(), os.path.dirname(program("bundlesetup")),
                  *sanitizer_paths(program_env))
        keep = " ".join(sorted({p for p in needed if p.startswith("/tmp/")}))
        drop = [] if uid is None else [
            "/usr/bin/setpriv", f"--reuid={uid}", f"--regid={gid if gid is not None else uid}",
            "--clear-groups", "--"]
        passwd, group = write_account_files(self.tree)
        holder = ""
        if hold:
            holder = self.tree.path(f"holder-{len(self.holders)}.pid")
        proc = subprocess.Popen(
            private_root(self.tree) + ["sh", "-c", _NAMESPACE, "sh", keep, prepare, program_env["PATH"], passwd, group, holder, *drop,
             *wrap, program("bundlesetup"), *args],
            env=dict(program_env, PATH=SYSTEM_PATH), cwd=self.tree.root, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.run.procs.append(proc)
        if hold:
            self.holders[proc.pid] = read_pid(holder)
            assert self.holders[proc.pid], "the namespace has no holder"
        return proc

    def cleanup(self):
        for pid in self.holders.values():
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass

    def _target(self, proc):
        # After the program's end its namespace is reached through its holder.
        if proc.poll() is not None and proc.pid in self.holders:
            return self.holders[proc.pid]
        return proc.pid

    def inside(self, proc, *cmd):
        """Runs cmd in the program's mount namespace (also after the program's end, for a
        program started with hold); returns its standard output (text)."""
        return subprocess.run(["nsenter", "--target", str(self._target(proc)), "--mount",
                               "--root", "--",
                               *cmd], capture_output=True, text=True, check=True).stdout

    def listing(self, proc, *tops, private=False):
        """{path: "owner group mode kind"} of everything under the tops inside the namespace,
        links not followed, names as bytes (they may hold line ends and stray bytes); the
        installer's private folder in /app and what it holds only with private."""
        out = subprocess.run(["nsenter", "--target", str(self._target(proc)), "--mount",
                              "--root", "--",
                              "find", *tops, "-mindepth", "1", "-printf", r"%u %g %m %y %p\0"],
                             capture_output=True, check=True).stdout
        found = {}
        for record in out.split(b"\0")[:-1]:
            owner, group, mode, kind, path = record.split(b" ", 4)
            if private or not path.startswith(PRIVATE_FOLDER.encode()):
                found[path] = b" ".join((owner, group, mode, kind)).decode()
        return found

    def private_folders(self, proc):
        """The private folders of bundlesetup that exist in the namespace (in /app, and
        under /tmp where earlier versions made them)."""
        out = self.inside(proc, "sh", "-c", f"ls -d /tmp/bundlesetup-* {PRIVATE_FOLDER}* "
                                            "2>/dev/null; true")
        return out.split()

    def files(self, proc, top="/app", private=False):
        """{path: (owner, group, octal mode, kind)} of everything under top, links not
        followed, as the namespace sees it; the installer's private folder in /app and what
        it holds only with private."""
        out = self.inside(proc, "find", top, "-mindepth", "1", "-printf", r"%u %g %m %y %p\n")
        found = {}
        for line in out.splitlines():
            owner, group, mode, kind, path = line.split(" ", 4)
            if private or not path.startswith(PRIVATE_FOLDER):
                found[path] = (owner, group, mode, kind)
        return found


def window_titled(proc, title, timeout=15.0):
    """wait_window(proc, title), asked again when a window that vanished while it was looked
    at (the wait window, as the installer window replaces it) made the accessibility bus
    answer with an error."""
    from gi.repository import GLib
    deadline = time.monotonic() + timeout
    while True:
        try:
            return wait_window(proc, title, timeout=max(0.1, deadline - time.monotonic()))
        except GLib.GError:
            if time.monotonic() >= deadline:
                raise


def close(window):
    """A close request through the window manager, as the user's close box gives it."""
    key_into(window.x_window(), "alt+F4")


def x_titles(pid):
    """(X window id, title) of the shown windows of a process (for runs whose accessibility
    tree the test cannot read, as another user)."""
    return x_windows(pid)


def wait_x_title(proc, title):
    """The X window id of proc's shown window with that title; fails when none comes."""
    return find_x_window(proc.pid, title)


def x_key(proc, title, key):
    """Waits for proc's window with that title (found through X) and types key into it until
    the window goes (a key that comes while the focus is still elsewhere is typed again)."""
    wid = wait_x_title(proc, title)

    def gone():
        return proc.poll() is not None or wid not in [w for w, _ in x_windows(proc.pid)]
    for _ in range(5):
        key_into(wid, key)
        if until(gone, timeout=2):
            return
    raise AssertionError(f"window {title!r} did not take {key}; shown: {x_windows(proc.pid)}")


def slow_tar(tree, when, seconds=60):
    """Puts a "tar" on the test PATH that waits before it runs the real one when its first
    argument is when ("-ztv" for the listing, "-zxv" for the installation), writing its pid
    (which stays the same when it goes on as tar) to tree/tar.pid first. It keeps no descriptor
of the test's (its standard error goes nowhere), so a run that leaves it behind still ends
for the test."""
    pid_file = tree.path("tar.pid")
    tree.write("bin/tar", f"""#!/bin/sh
if [ "$1" = "{when}" ]; then
  echo $$ > {pid_file}
  exec /usr/bin/python3 -c 'import os, sys, time; time.sleep({seconds}); os.execv("/usr/bin/tar", ["tar"] + sys.argv[1:])' "$@" 2>/dev/null
fi
exec /usr/bin/tar "$@"
""", 0o755)
    return pid_file


def process_gone(pid, timeout=5.0):
    def gone():
        try:
            with open(f"/proc/{pid}/stat") as f:
                return f.read().split(") ")[1].startswith("Z")
        except FileNotFoundError:
            return True
    return until(gone, timeout)


def read_pid(path, timeout=10.0):
    def read():
        try:
            with open(path) as f:
                text = f.read().strip()
            return int(text) if text else None
        except FileNotFoundError:
            return None
    return until(read, timeout)


def ends_without_a_box(run, proc, window):
    """Closes window and waits for bundlesetup's end with status 0. A box shown after the
    window opened would hold the close request until it is answered, so the end proves that
    no box came."""
    close(window)
    try:
        status, _ = run.finish(proc, timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise AssertionError("bundlesetup did not end at the close request (a box holds it?); "
                             f"shown: {x_windows(proc.pid)}") from None
    assert status == 0


def sanitizer_env(**options):
    """The environment that adds options to a sanitizer build's own ones."""
    asan = os.environ.get("ASAN_OPTIONS")
    if asan is None:
        return {}
    return {"ASAN_OPTIONS": ":".join([asan] + [f"{k}={v}" for k, v in options.items()])}


def inodes(setup, proc, top="/app/hello.apx"):
    """{path: "inode owner group mode kind"} of everything under top, links not followed."""
    out = setup.inside(proc, "find", top, "-printf", r"%p %i %u %g %m %y\n")
    return dict(line.split(" ", 1) for line in out.splitlines())


# ---- an update slowed from outside, as slow network storage would slow it --------------------

# strace delays the end of every renameat2 of bundlesetup (each step of an update and of its
# undo), and its log tells how many steps went through.
SLOW_RENAME_US = 100_000
SLOW_FILES = 120
SLOW_OLD = (f"mkdir /app/hello.apx && for i in $(seq 10 {9 + SLOW_FILES}); do "
            f"echo old > /app/hello.apx/f$i; done && chown -R {ADMIN} /app/hello.apx")


def start_slowed(setup, tree, archive_path, prepare, env=None, trace="renameat2"):
    """Starts bundlesetup on archive_path after prepare, under strace, which slows every
    renameat2 and logs the calls trace into tree/renames; returns the process and a function
    that counts the renames done so far."""
    log = tree.path("renames")
    # A sanitizer build's leak check cannot run under a tracer.
    env = dict(env or {}, **sanitizer_env(detect_leaks=0))
    proc = setup.start(archive_path, prepare=prepare, hold=True, env=env, wrap=(
        "strace", "-D", "-f", "--seccomp-bpf", "-qq", "-e", "signal=none", "-o", log,
        "-e", "trace=" + trace, "-e", f"inject=renameat2:delay_exit={SLOW_RENAME_US}"))

    def renames():
        try:
            with open(log) as f:
                return f.read().count(" = 0")
        except FileNotFoundError:  # strace has not begun yet
            return 0
    return proc, renames


def slowed_update(setup, tree, env=None, trace="renameat2"):
    """start_slowed on the update of SLOW_OLD by an archive of SLOW_FILES new files."""
    extra = [(f"hello.apx/f{i}", regular("new\n")) for i in range(10, 10 + SLOW_FILES)]
    return start_slowed(setup, tree, archive(tree, extra=extra), SLOW_OLD, env, trace)


def wholly_old_or_new(setup, proc, before):
    """"old" when /app/hello.apx is exactly as before the slowed update (the same inodes),
    "new" when it holds exactly the archive's entries, each new and given to bundleadm;
    otherwise what it holds."""
    after = inodes(setup, proc)
    if after == before:
        return "old"
    contents = setup.inside(proc, "sh", "-c", "cd /app/hello.apx && head -q -n 1 f*")
    names = {f"/app/hello.apx/f{i}" for i in range(10, 10 + SLOW_FILES)} | {
        "/app/hello.apx", "/app/hello.apx/info.xml", "/app/hello.apx/launch.sh"}
    if set(after) == names and contents == "new\n" * SLOW_FILES and all(
            entry.split()[1:4] == [ADMIN, GROUP, "751"] for entry in after.values()):
        return "new"
    return {p: e for p, e in sorted(after.items())}
