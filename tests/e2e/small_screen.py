"""A second, small X screen beside the desktop's, and the check that a window's texts and
buttons lie on it where a user can see them: every button inside the window, every text
inside the window or inside a scrolled part of it that reaches its first and last line, and
the window with its frame inside the screen. All of it measured from outside the program:
accessibility extents against the X server's geometry."""

import os
import subprocess

import desktop
from desktop import WAIT, inside, wait_for, x_geometry
from xvfb import start_xvfb


class Screen:
    """An Xvfb screen of the given size with a window manager of its own. Its root window
    announces the desktop's accessibility bus, as the desktop's own does, so that the
    programs started on it (with env() in their environment) join that bus, also from a
    private namespace that cannot reach the D-Bus session; the tests read their windows
    there as any other."""

    def __init__(self, size="800x600"):
        self.xvfb, self.display = start_xvfb(f"{size}x24")
        self.wm = None
        try:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"],
                                       env={**os.environ, "DISPLAY": self.display},
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.x = desktop.XConnection(self.display)
            # A window shown before the manager runs would keep no frame.
            wait_for(lambda: self.wm.poll() is not None or self.x.window_manager_running(),
                     f"the window manager to take the screen {self.display}")
            if self.wm.poll() is not None:
                raise RuntimeError(f"openbox on {self.display} ended with {self.wm.returncode}")
            subprocess.run(["xprop", "-display", self.display, "-root", "-f", "AT_SPI_BUS", "8s",
                            "-set", "AT_SPI_BUS", desktop.accessibility_bus()], check=True, timeout=WAIT)
        except BaseException:
            self.stop()
            raise

    def env(self):
        return {"DISPLAY": self.display}

    def area(self):
        """(x, y, width, height) of the whole screen."""
        return x_geometry(self.display, "-root")

    def stop(self):
        for proc in (self.wm, self.xvfb):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=WAIT)


def _extents(acc):
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def _text_extents(label):
    import pyatspi
    text = label.queryText()
    return tuple(text.getRangeExtents(0, text.characterCount, pyatspi.DESKTOP_COORDS))


def _char_extents(text, index):
    import pyatspi
    return tuple(text.getCharacterExtents(index, pyatspi.DESKTOP_COORDS))


def _ancestor(acc, role):
    while acc is not None:
        if acc.getRoleName() == role:
            return acc
        acc = acc.parent
    return None


def _vertical_bar(pane):
    import pyatspi
    for i in range(pane.childCount):
        child = pane.getChildAtIndex(i)
        if child.getRoleName() == "scroll bar" and \
                child.getState().contains(pyatspi.STATE_VERTICAL):
            return child
    return None


def frame(window):
    """(x, y, width, height) of the window with the frame its window manager put around it
    (_NET_FRAME_EXTENTS: left, right, top, bottom)."""
    x, y, w, h = window.geometry()
    out = window.x_property("_NET_FRAME_EXTENTS")
    assert "=" in out, f"no frame extents for {window.title!r}: {out!r}"
    left, right, top, bottom = (int(n) for n in out.split("=", 1)[1].split(","))
    return x - left, y - top, w + left + right, h + top + bottom


def misplaced(window, screen):
    """What a user cannot see in full: the window (with its frame) off the screen, a
    button off the window, a text off the window that no scrolled part of it holds. Each as
    (what, its extents, where it should lie); empty when everything shows or scrolls."""
    area = window.geometry()
    found = []
    if not inside(frame(window), screen.area()):
        found.append(("the window with its frame", frame(window), screen.area()))
    for button in window.nodes("push button"):
        if not inside(_extents(button), area):
            found.append((f"the button {button.name!r}", _extents(button), area))
    for label in window.nodes("label"):
        if not label.name:
            continue
        spread = _text_extents(label)
        if inside(spread, area):
            continue
        pane = _ancestor(label, "scroll pane")
        # A scrolled part shows the text in its width and lets it pass through its height.
        x, _, w, _ = spread
        if pane is None or not inside(_extents(pane), area) or \
                not inside((x, _extents(pane)[1], w, 1), _extents(pane)):
            found.append((f"the text {label.name[:60]!r}...", spread, area))
    return found


def scrolled_ends(window):
    """For each label in a scrolled part: [(text, extents of its first character at the
    top of the bar's range, extents of its last at the end, the part's extents)], moving
    the vertical bar as a user's drag would."""
    found = []
    for label in window.nodes("label"):
        pane = _ancestor(label, "scroll pane")
        if pane is None or not label.name:
            continue
        bar = _vertical_bar(pane)
        assert bar is not None, f"a vertical scroll bar beside {label.name[:60]!r}"
        value = bar.queryValue()
        text = label.queryText()
        last = len(label.name.rstrip()) - 1
        ends = []
        for goal, index in ((value.minimumValue, 0), (value.maximumValue, last)):
            value.currentValue = goal
            wait_for(lambda: inside(_char_extents(text, index), _extents(pane)),
                     lambda: f"character {index} of {label.name[:60]!r}... inside the scrolled "
                             f"part {_extents(pane)} with its bar at {goal}; it is at "
                             f"{_char_extents(text, index)}")
            ends.append(_char_extents(text, index))
        found.append((label.name, ends[0], ends[1], _extents(pane)))
    return found


def assert_fits(window, screen):
    """Waits until every text and button of window shows or scrolls inside it and the window
    lies on screen (see misplaced), then scrolls each scrolled text from its first line to
    its last, each within the scrolled part. Returns what scrolled_ends found."""
    wait_for(lambda: window.nodes("push button") and not misplaced(window, screen),
             lambda: f"every text and button of {window.title!r} to lie inside it and the "
                     f"window on the screen {screen.area()}; off: {misplaced(window, screen)}")
    return scrolled_ends(window)
