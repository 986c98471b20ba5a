"""Helpers for the bundleview tests: bundle folders, the xdg-open recorder, and reading
the information window (tabs, editors, header, widget places) through the accessibility
tree."""

import os
import subprocess
from xml.sax.saxutils import escape

import desktop

TITLE = "Application Info"


def make_bundle(tree, name="demo.apx", info=None, files=None):
    """A bundle folder under the scratch tree; info is the text of info.xml (None: none),
    files maps names to str or bytes contents. Returns its absolute path."""
    folder = tree.path("bundles", name)
    os.makedirs(folder, exist_ok=True)
    if info is not None:
        tree.write(os.path.join("bundles", name, "info.xml"), info)
    for fname, content in (files or {}).items():
        tree.write(os.path.join("bundles", name, fname), content)
    return folder


def info_xml(**fields):
    """An info.xml: name and description as {language: text} maps, the rest plain."""
    parts = []
    for key, value in fields.items():
        if isinstance(value, dict):
            inner = "".join(f"<{lang}>{escape(text)}</{lang}>" for lang, text in value.items())
            parts.append(f"<{key}>{inner}</{key}>")
        else:
            parts.append(f"<{key}>{escape(value)}</{key}>")
    return '<?xml version="1.0" encoding="UTF-8"?>\n<bundle>' + "".join(parts) + "</bundle>\n"


def install_recorder(tree):
    """Puts an xdg-open on the test PATH that records each run: its arguments NUL-separated
    and its working folder. Returns a function giving [(args, folder), ...] so far."""
    records = tree.path("xdg-open-runs")
    os.makedirs(records, exist_ok=True)
    tree.write("bin/xdg-open",
               "#!/bin/sh\n"
               f"r='{records}'/$$\n"
               "pwd > \"$r.cwd\"\n"
               "printf '%s\\0' \"$@\" > \"$r.tmp\" && mv \"$r.tmp\" \"$r.args\"\n",
               mode=0o755)

    def runs():
        found = []
        for entry in sorted(os.listdir(records)):
            if not entry.endswith(".args"):
                continue
            base = os.path.join(records, entry[:-5])
            with open(base + ".args", "rb") as f:
                args = f.read().split(b"\0")[:-1]
            with open(base + ".cwd") as f:
                cwd = f.read().rstrip("\n")
            found.append(([a.decode() for a in args], cwd))
        return found
    return runs


def extents(acc):
    """(x, y, width, height) of a widget inside its window's content area."""
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return e.x, e.y, e.width, e.height


def text_of(acc):
    return acc.queryText().getText(0, -1)


def tabs(window):
    """[(caption, editor accessible)] in tab order."""
    found = []
    for tab in window.nodes("page tab"):
        editors = [a for a in desktop._walk(tab) if a.getRoleName() == "text"]
        found.append((tab.name, editors[0] if editors else None))
    return found


def tab_texts(window):
    return [(caption, text_of(editor)) for caption, editor in tabs(window)]


def header(window):
    labels = window.nodes("label")
    return labels[0].name if labels else None


def layout(window):
    """The places of the panel, of each editor's frame relative to its page, of the two
    buttons and of the header label."""
    places = {"panel": extents(window.node("page tab list"))}
    frames = []
    for tab in window.nodes("page tab"):
        page = tab.getChildAtIndex(0)
        frame = [a for a in desktop._walk(page) if a.getRoleName() == "scroll pane"][0]
        px, py, _, _ = extents(page)
        fx, fy, fw, fh = extents(frame)
        # A hidden page has no position on the screen; only its size counts then.
        frames.append((fx - px, fy - py, fw, fh) if fx > -10000 else (None, None, fw, fh))
    places["editors"] = frames
    buttons = window.nodes("push button")
    places["website"] = extents(buttons[0])
    places["email"] = extents(buttons[1])
    places["header"] = extents(window.node("label"))
    return places


def resize(window, proc, width, height):
    """Resizes the window's content area as the user would, and waits until the tab panel
    has followed (both of its computed sizes must be above 0). The program places all its
    widgets in one go and answers no question meanwhile, so the others have followed too."""
    subprocess.run(["xdotool", "windowsize", x_window(proc), str(width), str(height)],
                   check=True)
    panel = window.node("page tab list")
    want = (10, 90, width - 20, height - 100)
    desktop.wait_for(lambda: window.geometry()[2:] == (width, height) and extents(panel) == want,
                     lambda: f"the panel at {want} in a {width}x{height} window; it is at "
                             f"{extents(panel)} in {window.geometry()}")


def x_window(proc):
    """The X window id of the program's shown window, found by its process id (titles in
    other scripts do not survive xdotool's pattern matching)."""
    return desktop.find_x_window(proc.pid)


def request_close(window, proc):
    """The window manager's close command (Alt+F4 under openbox), as a user gives it."""
    wid = x_window(proc)
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], capture_output=True)
