"""A private X desktop for end-to-end tests: Xvfb on a free display, a window manager,
a D-Bus session with the accessibility bus, and helpers that read and press what a user
sees through the accessibility tree."""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from private_root import private_root_argv
from xvfb import start_xvfb

_procs = []
_wm = None  # the window manager's process

# How long a test waits for something it expects before it fails saying what it waited
# for. Generous: on a loaded machine a window can take seconds to come, and a bound that is
# met costs nothing.
WAIT = 30.0


def _start_display():
    xvfb, display = start_xvfb()
    _procs.append(xvfb)
    return display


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
    global _wm
    _wm = wm
    # Windows shown before the manager runs would keep no frame and no focus.
    wait_for(lambda: wm.poll() is not None or _x().window_manager_running(),
             "the window manager to take the screen")
    if wm.poll() is not None:
        raise RuntimeError(f"openbox ended with {wm.returncode}")


def accessibility_bus():
    """The address of the desktop's accessibility bus (its launcher starts on this call)."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                         capture_output=True, text=True, timeout=WAIT).stdout
    found = re.search(r'string "([^"]+)"', out)
    assert found, f"the accessibility bus's address; the session bus answered {out!r}"
    return found.group(1)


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


def until(predicate, timeout=WAIT, step=0.05):
    """Polls predicate until it returns something true; returns it, or None on time-out."""
    from gi.repository import GLib
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except GLib.GError:
            # An accessible object went while we read it: the program replaced it or is
            # still building its window; the next look sees the new one.
            value = None
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(step)


def wait_for(predicate, what, timeout=WAIT, step=0.05):
    """Polls predicate until it returns something true and returns it; fails saying what it
    waited for when that does not come within the bound. what may be a function that
    describes what it saw instead, called only then."""
    value = until(predicate, timeout, step)
    if not value:
        text = what() if callable(what) else what
        raise AssertionError(f"waited {timeout:g} s for {text}")
    return value


def wait_file(path, complete=lambda data: len(data) > 0, timeout=WAIT):
    """The bytes of a file that a program writes, once it exists and complete(its bytes)
    holds (by default: once it is not empty)."""
    def read():
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        return (data,) if complete(data) else None
    return wait_for(read, f"{path} to be written", timeout)[0]


class XConnection:
    """A connection of our own to a test display (the desktop's unless another is named), for
    finding windows without starting a program for each question. Errors about windows that
    went while we looked at them are expected and ignored (Xlib's default handler would end
    the test process)."""

    _ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    class _Attributes(ctypes.Structure):
        # XWindowAttributes, up to map_state, padded generously for the rest.
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                    ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                    ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                    ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                    ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                    ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("rest", ctypes.c_char * 128)]

    _IS_VIEWABLE = 2
    _ignore = None

    def __init__(self, display=None):
        lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(self._Attributes)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XSetErrorHandler.argtypes = [self._ERROR_HANDLER]
        lib.XSetErrorHandler.restype = ctypes.c_void_p
        lib.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
        self._lib = lib
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        # The handler is the process's, not the connection's: one kept for the whole run,
        # since a connection that goes (a small screen's) would otherwise free the handler
        # that every other connection's next error calls.
        if XConnection._ignore is None:
            XConnection._ignore = self._ERROR_HANDLER(lambda display, event: 0)
        lib.XSetErrorHandler(XConnection._ignore)
        self.name = display or os.environ["DISPLAY"]
        self._display = lib.XOpenDisplay(self.name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the display {self.name}")
        self._root = lib.XDefaultRootWindow(self._display)
        self._atoms = {}

    def _atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._lib.XInternAtom(self._display, name.encode(), 0)
        return self._atoms[name]

    def _property(self, window, name, kind):
        """The property's items: bytes for 8-bit data, a list of numbers for 32-bit data;
        None when the window has no such property (or has gone)."""
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self._lib.XGetWindowProperty(
            self._display, window, self._atom(name), 0, 1 << 20, 0, self._atom(kind),
            ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
            ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if actual.value != self._atom(kind):
                return None
            if fmt.value == 8:
                return ctypes.string_at(data.value, count.value)
            if fmt.value == 32:
                return list((ctypes.c_ulong * count.value).from_address(data.value))
            return None
        finally:
            self._lib.XFree(data)

    def _viewable(self, window):
        attributes = self._Attributes()
        if not self._lib.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == self._IS_VIEWABLE

    def release_keys(self):
        """Releases every key the server holds down. xdotool presses a key, and ends without
        releasing it when the window it typed into goes at the press (a box that closes at
        Return); the key would then stay down for whatever is typed next."""
        keys = (ctypes.c_char * 32)()
        self._lib.XQueryKeymap(self._display, keys)
        down = [i * 8 + j for i in range(32) for j in range(8) if keys.raw[i] >> j & 1]
        for code in down:
            self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._lib.XSync(self._display, 0)
        return down

    def window_manager_running(self):
        self._lib.XSync(self._display, 0)
        return bool(self._property(self._root, "_NET_SUPPORTING_WM_CHECK", "WINDOW"))

    def shown(self):
        """(X window id, title, pid) of each shown top-level window the window manager
        manages, in the order it manages them; a title or pid a window lacks is None."""
        self._lib.XSync(self._display, 0)
        found = []
        for window in self._property(self._root, "_NET_CLIENT_LIST", "WINDOW") or []:
            if not self._viewable(window):
                continue
            name = self._property(window, "_NET_WM_NAME", "UTF8_STRING")
            title = name.decode("utf-8", "surrogateescape") if name is not None else None
            if title is None:
                name = self._property(window, "WM_NAME", "STRING")
                title = name.decode("latin-1") if name is not None else None
            pid = self._property(window, "_NET_WM_PID", "CARDINAL")
            found.append((str(window), title, pid[0] if pid else None))
        return found


_x_connection = None


def _x():
    global _x_connection
    if _x_connection is None:
        _x_connection = XConnection()
    return _x_connection


def release_keys():
    """Releases the keys left down (see XConnection.release_keys); returns their key codes."""
    return _x().release_keys()


def key_into(wid, keysym, x=None):
    """Gives the X window wid the focus and types keysym into it as the user would (on the
    screen of the connection x, the desktop's by default)."""
    x = x or _x()
    env = {**os.environ, "DISPLAY": x.name}
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True,
                   timeout=WAIT, env=env)
    # Through the keyboard, not as an event sent to the window: keys typed before (by
    # "xdotool type") come the same way, and the server would hand a sent event over
    # before keys that are still in its input queue.
    subprocess.run(["xdotool", "key", "--clearmodifiers", keysym], capture_output=True,
                   timeout=WAIT, env=env)
    x.release_keys()


def x_windows(pid=None, x=None):
    """(X window id, title) of each shown top-level window, of the process pid when given
    (on the screen of the connection x, the desktop's by default)."""
    return [(wid, title) for wid, title, owner in (x or _x()).shown()
            if pid is None or owner == pid]


def find_x_window(pid=None, title=None, timeout=WAIT, x=None):
    """The X window id of the shown top-level window of pid (any process when None) with
    exactly that title (any title when None), on the screen of the connection x (the
    desktop's by default). Waits for it within the bound and fails naming what it looked
    for and what was shown instead."""
    x = x or _x()

    def find():
        for wid, name in x_windows(pid, x):
            if title is None or name == title:
                return wid
        return None

    def seen():
        whose = "any process" if pid is None else f"process {pid}"
        what = "a window" if title is None else f"a window titled {title!r}"
        wm = "" if _wm is None or _wm.poll() is None else \
            f" (the window manager ended with {_wm.returncode})"
        ended = "" if pid is None or os.path.exists(f"/proc/{pid}") else " (it has ended)"
        return f"{what} of {whose}{ended} on the screen {x.name}; shown: {x.shown()}{wm}"
    return wait_for(find, seen, timeout)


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

    def __init__(self, acc, pid=None, screen=None):
        self.acc = acc
        # Kept from when the window was found: the toolkit may replace a busy window's
        # accessible object, but keys and X properties go to the window by its title.
        self._title = acc.name
        self._pid = pid
        self._x = screen.x if screen else _x()

    @property
    def title(self):
        return self._title

    def nodes(self, role):
        return [a for a in _walk(self.acc) if _role(a) == role]

    def node(self, role, name=None, timeout=WAIT):
        """The first node with that role (and name, when given), once the window has one."""
        def find():
            for a in self.nodes(role):
                if name is None or a.name == name:
                    return a
            return None
        what = f"a {role}" + ("" if name is None else f" {name!r}")
        return wait_for(find, f"{what} in the window {self.title!r}", timeout)

    def labels(self):
        return [a.name for a in self.nodes("label") if a.name]

    def buttons(self):
        return [a.name for a in self.nodes("push button")]

    def button(self, name, timeout=WAIT):
        """The push button with that name, once the window has it."""
        def find():
            for a in self.nodes("push button"):
                if a.name == name:
                    return a
            return None
        return wait_for(find, lambda: f"a button {name!r} in {self.title!r}; it has "
                                      f"{self.buttons()}", timeout)

    def press(self, name):
        self.button(name).queryAction().doAction(0)

    def is_sensitive(self, name):
        return self.button(name).getState().contains(_atspi().STATE_SENSITIVE)

    def focused_button(self, timeout=WAIT):
        """The name of the button that has the focus, once one has: a window takes the
        focus from the window manager a moment after it shows."""
        def find():
            for a in self.nodes("push button"):
                if a.getState().contains(_atspi().STATE_FOCUSED):
                    return (a.name,)
            return None
        return wait_for(find, lambda: f"a focused button in {self.title!r}; it has "
                                      f"{self.buttons()}", timeout)[0]

    def x_window(self, timeout=WAIT):
        """The X window id of this window (found by its title, among its program's windows
        when the program is known), once the X server shows it."""
        return find_x_window(self._pid, self.title, timeout, self._x)

    def key(self, keysym):
        """Sends a key to this window as the user would type it while it has the focus."""
        key_into(self.x_window(), keysym, self._x)

    def x_property(self, name):
        wid = self.x_window()
        return subprocess.run(["xprop", "-display", self._x.name, "-id", wid, name],
                              capture_output=True, text=True, timeout=WAIT).stdout

    def geometry(self):
        """Position and inner size of the window on the screen (x, y, width, height), as the
        X server has them. (xdotool's getwindowgeometry counts the frame's offset twice for a
        window inside a frame.)"""
        wid = self.x_window()
        return x_geometry(self._x.name, "-id", wid)

    def _parts(self):
        """(what, extents on the screen) of each label's text and each button."""
        pyatspi = _atspi()
        parts = []
        for label in self.nodes("label"):
            if not label.name:
                continue  # nothing to see, nothing to cut
            text = label.queryText()
            parts.append((f"the text {label.name!r}",
                          text.getRangeExtents(0, text.characterCount, pyatspi.DESKTOP_COORDS)))
        for button in self.nodes("push button"):
            e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            parts.append((f"the button {button.name!r}", (e.x, e.y, e.width, e.height)))
        return parts

    def cut_captions(self):
        """The buttons whose caption does not lie wholly inside them, each as (caption, its
        extents, the button's extents); empty when every caption shows whole."""
        pyatspi = _atspi()
        cut = []
        for button in self.nodes("push button"):
            text = button.queryText()
            caption = tuple(text.getRangeExtents(0, text.characterCount, pyatspi.DESKTOP_COORDS))
            e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if not inside(caption, (e.x, e.y, e.width, e.height)):
                cut.append((button.name, caption, (e.x, e.y, e.width, e.height)))
        return cut

    def cut_parts(self):
        """The texts of the window's labels and its buttons that do not lie wholly inside the
        window's area as the X server has it, each as (what, its extents, the window's
        geometry); empty when all of them show in full. Measured on the screen: a label's
        accessible name is its whole text even where the window cuts it."""
        area = self.geometry()
        return [(what, e, area) for what, e in self._parts() if not inside(e, area)]

    def size_hints(self):
        """The least and the greatest size the program allows its window, as its
        WM_NORMAL_HINTS give them ((width, height) each, None where unset)."""
        out = self.x_property("WM_NORMAL_HINTS")

        def size(name):
            for line in out.splitlines():
                if f"program specified {name} size:" in line:
                    w, _, h = line.split(":", 1)[1].split()
                    return int(w), int(h)
            return None
        return size("minimum"), size("maximum")

    def assert_shows_whole(self, least):
        """Waits until every label text and button of this window lies inside it; then
        asserts that it is at least least = (width, height) large, otherwise no larger than
        they need, and cannot be resized."""
        wait_for(lambda: self._parts() and not self.cut_parts(),
                 lambda: f"every text and button of {self.title!r} to show in full; cut: "
                         f"{self.cut_parts()}")
        _, _, w, h = self.geometry()
        assert w >= least[0] and h >= least[1], (w, h)
        # No larger than its least size or than its texts and buttons need with the
        # toolkit's borders (12 pixels and less on this desktop). An empty label has no
        # extents to measure but still takes its line.
        if all(label.name for label in self.nodes("label")):
            extents = [e for _, e in self._parts()]
            need_w = max(x + ew for x, _, ew, _ in extents) - min(x for x, _, _, _ in extents)
            need_h = max(y + eh for _, y, _, eh in extents) - min(y for _, y, _, _ in extents)
            assert w <= max(least[0], need_w + 40) and h <= max(least[1], need_h + 40), \
                f"{w}x{h} for texts and buttons spanning {need_w}x{need_h}"
        assert self.size_hints() == ((w, h), (w, h)), "the box keeps its size"


def x_geometry(display, *which):
    """(x, y, width, height) on the screen of the window that xwininfo's options which name
    ("-root", "-id", wid, ...), as the X server has it."""
    out = subprocess.run(["xwininfo", "-display", display, *which], capture_output=True,
                         text=True, timeout=WAIT).stdout
    g = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    assert set(keys) <= g.keys(), f"no geometry for {which} on {display}: {out!r}"
    return tuple(int(g[k]) for k in keys)


def inside(extents, area):
    """True when the extents (x, y, width, height) are not empty and lie wholly in area."""
    x, y, w, h = extents
    ax, ay, aw, ah = area
    return w > 0 and h > 0 and ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def wait_window(proc, title=None, timeout=WAIT, screen=None):
    """The first shown top-level window of proc (with that title, when given), shown on
    screen (a Screen; the desktop's when None)."""
    def find():
        if proc.poll() is not None:
            raise AssertionError(f"program ended with {proc.returncode} before its window showed")
        for w in top_windows(proc.pid):
            if title is None or w.name == title:
                return Window(w, proc.pid, screen)
        return None
    return wait_for(find, lambda: f"a window {title!r} of process {proc.pid}; shown: "
                                  f"{[w.name for w in top_windows(proc.pid)]}", timeout)


def no_window_left(proc, timeout=WAIT):
    """True once proc shows no window any more (or has ended); fails when its windows stay."""
    return wait_for(lambda: proc.poll() is not None or not top_windows(proc.pid),
                    lambda: f"the windows of process {proc.pid} to go; shown: "
                            f"{[w.name for w in top_windows(proc.pid)]}", timeout)


def private_root(tree):
    """argv prefix for running a command as root in a private root of the tree's own, with
    an empty /app (see private_root.py)."""
    return private_root_argv(tree.path(".root"))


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
