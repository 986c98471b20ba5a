"""Helpers for the bundlelibs tests: running it, reading its output by sections, an "ln"
recorder, and running it as another user."""

import os
import pty
import select
import subprocess
import tty

from conftest import program
from desktop import private_root

HEADERS = {f"TYPE {n}" + "-" * 21: n for n in (1, 2, 3)}


def run_libs(run, *args, **kw):
    """Runs bundlelibs to its end; returns (exit status, output lines as bytes)."""
    code, out = run.finish(run.start("bundlelibs", *args, **kw))
    return code, split_lines(out)


def split_lines(out):
    assert out == b"" or out.endswith(b"\n"), out
    return out.split(b"\n")[:-1] if out else []


def sections(lines):
    """(DERP paths, {class: element and chain lines}); the headers must come in order."""
    derp, by_class, current = [], {1: [], 2: [], 3: []}, None
    for line in lines:
        text = line.decode("utf-8", "surrogateescape")
        if text in HEADERS:
            assert HEADERS[text] == (current or 0) + 1, lines
            current = HEADERS[text]
        elif current is None:
            assert text.startswith("DERP "), lines
            derp.append(text[5:])
        else:
            by_class[current].append(text)
    assert current == 3, lines
    return derp, by_class


def run_libs_on_terminal(run, *args):
    """Runs bundlelibs to its end with its standard output on a pseudo-terminal in raw mode
    (no line-end translation, so the bytes read are the bytes written); returns (exit
    status, output lines as bytes)."""
    master, slave = pty.openpty()
    try:
        tty.setraw(slave)
        proc = subprocess.Popen([program("bundlelibs"), *args], env=run.env(), cwd=run.tree.root,
                                stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE)
        run.procs.append(proc)
        os.close(slave)
        slave = None
        out = b""
        while True:
            ready, _, _ = select.select([master], [], [], 15)
            assert ready, f"bundlelibs wrote nothing more on its terminal for 15 s after {out!r}"
            try:
                piece = os.read(master, 65536)
            except OSError:  # EIO: every end of the terminal's other side is closed
                break
            if not piece:
                break
            out += piece
        code, _ = run.finish(proc)
        return code, split_lines(out)
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)


def chain_line(link, target):
    return f"{link} (-> {target})"


def install_recorder(tree, name):
    """Puts name on the test PATH as a script that logs its arguments (each start as
    "START" and a NUL, then each argument and a NUL) and then runs the real program.
    Returns the log's path."""
    log = tree.path(f"{name}.log")
    open(log, "wb").close()
    os.chmod(log, 0o666)
    real = subprocess.check_output(["sh", "-c", f"command -v {name}"], text=True).strip()
    tree.write(f"bin/{name}", f"""#!/bin/sh
printf 'START\\0' >> '{log}'
printf '%s\\0' "$@" >> '{log}'
exec '{real}' "$@"
""", mode=0o755)
    return log


def recorded(log):
    """The argument vectors that the recorder logged, one list per start."""
    with open(log, "rb") as f:
        data = f.read()
    return [start.split(b"\0")[:-1] for start in data.split(b"START\0")[1:]]


def start_as_nobody(run, *args, env=None):
    """Starts bundlelibs as the user nobody, with the test's display and bus."""
    full_env = run.env(extra=env)
    cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
           program("bundlelibs"), *args]
    proc = subprocess.Popen(cmd, env=full_env, cwd="/", stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.procs.append(proc)
    return proc


def links_in(folder):
    """{name: link text} of every symbolic link directly in folder."""
    found = {}
    for entry in os.scandir(folder):
        if entry.is_symlink():
            found[entry.name] = os.readlink(entry.path)
    return found


_PRIVATE_APP = """
listing=$1 setup=$2 cwd=$3
shift 3
mount -t tmpfs bundle-e2e /app || exit 99
sh -e -c "$setup" || exit 97
cd "$cwd" || exit 96
"$@"
status=$?
/usr/bin/find /app -mindepth 1 -printf '%P\\0%l\\0' > "$listing"
exit $status
"""


def run_libs_in_private_app(run, setup, *args, cwd="/", env=None):
    """Runs bundlelibs to its end as root in a private mount namespace whose /app is a tmpfs
    of its own, the machine's own /app never touched: first the shell script setup there,
    then bundlelibs with args in the folder cwd. Returns (exit status, output lines as bytes,
    standard error as bytes, {path below /app: its link text, b"" for anything else})."""
    listing = run.tree.path("app-listing")
    proc = subprocess.Popen(
        private_root(run.tree) + ["sh", "-c", _PRIVATE_APP, "sh", listing, setup, cwd,
                                  program("bundlelibs"), *args],
        env=run.env(extra=env), cwd=run.tree.root, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.procs.append(proc)
    out, err = proc.communicate(timeout=15)
    assert proc.returncode not in (96, 97, 99), f"no private /app as set up: {err!r}"
    with open(listing, "rb") as f:
        fields = f.read().split(b"\0")[:-1]
    return proc.returncode, split_lines(out), err, dict(zip(fields[::2], fields[1::2]))


def run_libs_with_private_app(run, *args, env=None):
    """Runs bundlelibs as run_libs_in_private_app does, with an empty /app. Returns (exit
    status, output lines as bytes, the paths below /app after the run)."""
    code, lines, _, below_app = run_libs_in_private_app(run, "", *args, env=env)
    return code, lines, list(below_app)


def install_swapping_find(tree, folder, swapped, to):
    """Puts "find" on the test PATH as a script that runs the real one and, once it has
    listed everything, moves folder/swapped aside (to swapped + ".old") and puts a link to
    the folder to in its place: what the folder's owner can do while bundlelibs reads.
    Returns the environment that the script needs."""
    real = subprocess.check_output(["sh", "-c", "command -v find"], text=True).strip()
    place = os.path.join(folder, swapped)
    tree.write("bin/find", f"""#!/bin/sh
'{real}' "$@"
status=$?
mv -- "$SWAPPED" "$SWAPPED.old" && ln -s -- '{to}' "$SWAPPED" || exit 98
exit $status
""", mode=0o755)
    return {"SWAPPED": place}
