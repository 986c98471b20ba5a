"""A private X desktop for end-to-end tests: Xvfb on a free display, a window manager,
a D-Bus session with the accessibility bus, and helpers that read and press what a user
sees through the accessibility tree."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

_procs = []


def _start_display():
    r, w = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
    _procs.append(xvfb)
    return ":" + number.decode().strip()


def _start_bus():
    out = subprocess.check_output(
        ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"], text=True)
    address, pid = out.split("\n")[:2]
    _procs.append(int(pid))
    return address.strip()


def start():
    """Starts the desktop and exports its settings into os.environ (before pyatspi loads)."""
    display = _start_display()
    os.environ["DISPLAY"] = display
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = _start_bus()
    os.environ["GTK_MODULES"] = "gail:atk-bridge"
    os.environ.pop("NO_AT_BRIDGE", None)
    os.environ.pop("LANG", None)
    os.environ.pop("LANGUAGE", None)
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    _procs.append(wm)
    time.sleep(0.3)


def stop():
    for p in reversed(_procs):
        try:
            if isinstance(p, int):
                os.kill(p, signal.SIGTERM)
            else:
                p.terminate()
                p.wait(timeout=5)
        except Exception:
            pass
    _procs.clear()


def _atspi():
    import pyatspi  # loaded only after start() has set the bus address
    return pyatspi


def until(predicate, timeout=10.0, step=0.05):
    """Polls predicate until it returns something true; returns it, or None on time-out."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(step)


def _walk(acc):
    """acc and everything under it. A window that the program is still filling may drop a
    node while we walk; such a node and what was under it count as gone."""
    from gi.repository import GLib
    yield acc
    try:
        count = acc.childCount
    except GLib.GError:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except GLib.GError:
            continue
        if child is not None:
            yield from _walk(child)


def _role(acc):
    """The role's name, None for a node that has gone meanwhile."""
    from gi.repository import GLib
    try:
        return acc.getRoleName()
    except GLib.GError:
        return None


def top_windows(pid):
    """The top-level windows (frames, dialogs, alerts) of the process with that pid."""
    pyatspi = _atspi()
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            for j in range(app.childCount):
                w = app.getChildAtIndex(j)
                if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
                    found.append(w)
        except Exception:
            continue
    return found


class Window:
    """A shown window of a program, read through its accessibility tree."""

    def __init__(self, acc):
        self.acc = acc
        # Kept from when the window was found: the toolkit may replace a busy window's
        # accessible object, but keys and X properties go to the window by its title.
        self._title = acc.name

    @property
    def title(self):
        return self._title

    def nodes(self, role):
        return [a for a in _walk(self.acc) if _role(a) == role]

    def labels(self):
        return [a.name for a in self.nodes("label") if a.name]

    def buttons(self):
        return [a.name for a in self.nodes("push button")]

    def button(self, name):
        for a in self.nodes("push button"):
            if a.name == name:
                return a
        raise KeyError(f"no button {name!r} in {self.buttons()}")

    def press(self, name):
        self.button(name).queryAction().doAction(0)

    def is_sensitive(self, name):
        return self.button(name).getState().contains(_atspi().STATE_SENSITIVE)

    def focused_button(self):
        for a in self.nodes("push button"):
            if a.getState().contains(_atspi().STATE_FOCUSED):
                return a.name
        return None

    def x_window(self):
        """The X window id of this window, found by its title."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                              "^" + _regex_quote(self.title) + "$"],
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def key(self, keysym):
        """Sends a key to this window as the user would type it while it has the focus."""
        wid = self.x_window()
        subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
        subprocess.run(["xdotool", "key", "--window", wid, "--clearmodifiers", keysym],
                       capture_output=True)

    def x_property(self, name):
        wid = self.x_window()
        return subprocess.run(["xprop", "-id", wid, name], capture_output=True,
                              text=True).stdout

    def geometry(self):
        """Position and inner size of the window on the screen (x, y, width, height)."""
        wid = self.x_window()
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                             capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def _regex_quote(text):
    return "".join("\\" + c if not c.isalnum() else c for c in text)


def wait_window(proc, title=None, timeout=15.0):
    """The first shown top-level window of proc (with that title, when given)."""
    def find():
        if proc.poll() is not None:
            raise AssertionError(f"program ended with {proc.returncode} before its window showed")
        for w in top_windows(proc.pid):
            if title is None or w.name == title:
                return Window(w)
        return None
    w = until(find, timeout)
    if w is None:
        names = [w.name for w in top_windows(proc.pid)]
        raise AssertionError(f"no window {title!r}; shown: {names}")
    return w


def no_window_left(proc, timeout=5.0):
    return until(lambda: not top_windows(proc.pid) or proc.poll() is not None, timeout)


class Tree:
    """A scratch folder with PATH helpers for the programs under test."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="bundle-e2e-")
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, rel, content, mode=None):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        data = content.encode() if isinstance(content, str) else content
        with open(full, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(full, mode)
        return full

    def link_command(self, name, target):
        """Puts name on the test PATH, pointing at target (a program path or a name on PATH)."""
        real = target if os.path.isabs(target) else shutil.which(target)
        os.symlink(real, os.path.join(self.bin, name))

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)
