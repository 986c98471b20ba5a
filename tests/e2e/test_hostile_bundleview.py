"""bundleview under hostile input, beside its own tests: bundle folders whose names hold
blanks, line ends, quotes, backslashes, shell words, "%", a leading "-", stray bytes or run
long; website and e-mail values of the same kinds and of great length. Each row says what the
window shows and what xdg-open receives: one argument, unchanged, in the bundle folder."""

import os
from xml.sax.saxutils import escape

import pytest

from desktop import Window, top_windows, until, wait_for, wait_window
from text_files import LINE_BOUND, MEMORY_BOUND, peak_memory, sparse_file
from view_util import TITLE, header, request_close, tab_texts

FOLDERS = [
    ("blanks", "my bundle  two.apx"),
    ("tab and line ends", "a\tb\nc\rd.apx"),
    ("quotes", "say \"hi\" it's.apx"),
    ("backslashes", "back\\slash\\.apx"),
    ("shell words", "$HOME `id` $(id) ;|&*?.apx"),
    ("percent", "100%F %s %n.cap"),
    ("leading dash", "-e --help.cap"),
    ("stray bytes", "caf\udce9 \udcff.apx"),
    ("long", "L" * 240 + ".apx"),
]

VALUES = [
    # field, value in info.xml, button, the argument xdg-open receives
    # Only a web address is handed on at all (a leading "-" or a path never is); what it
    # holds after the scheme reaches xdg-open as it stands.
    ("website", "https://x/$HOME `id` $(touch pwned)", "Visit Website",
     "https://x/$HOME `id` $(touch pwned)"),
    ("website", "https://x/%s%n%F%u", "Visit Website", "https://x/%s%n%F%u"),
    ("website", "HTTP://x/'single' \\back\\slash\t", "Visit Website",
     "HTTP://x/'single' \\back\\slash\t"),
    ("website", "https://x/" + "W" * 100000, "Visit Website", "https://x/" + "W" * 100000),
    ("email", "-x@y; rm -rf ~", "Send E-mail", "mailto:-x@y; rm -rf ~"),
    ("email", "e" * 100000 + "@x", "Send E-mail", "mailto:" + "e" * 100000 + "@x"),
]


def install_recorder(tree):
    """An xdg-open on the test PATH that records its arguments and its folder as bytes.
    Returns a function giving [(args, folder)] of the runs so far."""
    records = tree.path("xdg-open-runs")
    os.makedirs(records)
    tree.write("bin/xdg-open", f"""#!/bin/sh
r='{records}'/$$
pwd > "$r.cwd"
printf '%s\\0' "$@" > "$r.tmp" && mv "$r.tmp" "$r.args"
""", mode=0o755)

    def runs():
        found = []
        for entry in sorted(os.listdir(records)):
            if entry.endswith(".args"):
                base = os.path.join(records, entry[:-len(".args")])
                with open(base + ".args", "rb") as f:
                    args = f.read().split(b"\0")[:-1]
                with open(base + ".cwd", "rb") as f:
                    found.append((args, f.read()[:-1]))
        return found
    return runs


def make_bundle(tree, folder, info):
    path = os.path.join(tree.root, "bundles", folder)
    os.makedirs(path)
    for name, content in (("info.xml", info), ("README", "read me\n")):
        with open(os.path.join(path, name), "w") as f:
            f.write(content)
    return path


def info_xml(**fields):
    inner = "".join(f"<{k}>{escape(v)}</{k}>" for k, v in fields.items())
    return f"<bundle><name><en>Odd</en></name>{inner}</bundle>"


def show_and_press(run, tree, folder, info, button):
    """Opens the window, checks what it shows, presses the button; returns xdg-open's run."""
    runs = install_recorder(tree)
    path = make_bundle(tree, folder, info)
    proc = run.start("bundleview", path)
    window = wait_window(proc, TITLE)
    assert header(window).startswith("Odd")
    assert tab_texts(window) == [(" Readme ", "read me\r\n")]
    window.press(button)
    assert until(lambda: len(runs()) == 1)
    request_close(window, proc)
    assert run.finish(proc) == (0, b"")
    return path, runs()[0]


@pytest.mark.parametrize("what,folder", FOLDERS, ids=[f[0] for f in FOLDERS])
def test_a_hostile_bundle_folder_is_shown_and_xdg_open_runs_in_it(run, tree, what, folder):
    path, (args, cwd) = show_and_press(run, tree, folder, info_xml(website="https://x"),
                                       "Visit Website")
    assert (args, cwd) == ([b"https://x"], os.fsencode(path))


@pytest.mark.parametrize("field,value,button,argument", VALUES,
                         ids=[f"{v[0]}: {v[1][:20]}" for v in VALUES])
def test_a_hostile_link_reaches_xdg_open_as_one_argument(run, tree, field, value, button,
                                                         argument):
    path, (args, cwd) = show_and_press(run, tree, "demo.apx", info_xml(**{field: value}), button)
    assert (args, cwd) == ([argument.encode()], os.fsencode(path))
    assert not os.path.exists(os.path.join(path, "pwned"))


# A text that is no regular file counts as missing; a sparse giant shows its first lines up
# to the reader's bound (2^20; each zero byte ends an empty line). Each hostile text takes
# another of the four names: all four go through the same reader.
HOSTILE_TEXTS = [
    # what, name, how it is made in the bundle folder, the tab texts shown
    ("named pipe", "README", lambda p: os.mkfifo(p),
     [(" EULA ", "e\r\n"), (" Licenses ", "l\r\n"), (" Credits ", "c\r\n")]),
    ("link to /dev/zero", "EULA", lambda p: os.symlink("/dev/zero", p),
     [(" Readme ", "r\r\n"), (" Licenses ", "l\r\n"), (" Credits ", "c\r\n")]),
    ("link to /dev/urandom", "LICENSE", lambda p: os.symlink("/dev/urandom", p),
     [(" Readme ", "r\r\n"), (" EULA ", "e\r\n"), (" Credits ", "c\r\n")]),
    ("sparse 100 GB", "CREDITS", lambda p: sparse_file(p, b"first\n", 100 << 30),
     [(" Readme ", "r\r\n"), (" EULA ", "e\r\n"), (" Licenses ", "l\r\n"),
      (" Credits ", "first\r\n" + "\r\n" * (LINE_BOUND - 1))]),
]


def wait_window_in_bounded_memory(proc):
    """The program's window, once shown; fails at once (ending the program) when its memory
    passes MEMORY_BOUND first, so that an unbounded read cannot take the machine's."""
    def shown():
        peak = peak_memory(proc.pid)
        if peak > MEMORY_BOUND:
            proc.kill()
            raise AssertionError(f"memory grew to {peak >> 20} MiB before the window showed")
        if proc.poll() is not None:
            raise AssertionError(f"ended with {proc.returncode} before its window showed")
        found = [w for w in top_windows(proc.pid) if w.name == TITLE]
        return Window(found[0], proc.pid) if found else None
    return wait_for(shown, f"the window {TITLE!r} of process {proc.pid}")


@pytest.mark.parametrize("what,name,make,shown", HOSTILE_TEXTS,
                         ids=[t[0] for t in HOSTILE_TEXTS])
def test_a_text_that_is_no_plain_file_or_a_giant_is_shown_within_bounds(run, tree, what, name,
                                                                          make, shown):
    path = os.path.join(tree.root, "bundles", "texts.apx")
    os.makedirs(path)
    for text in ("README", "EULA", "LICENSE", "CREDITS"):
        if text == name:
            make(os.path.join(path, text))
        else:
            with open(os.path.join(path, text), "w") as f:
                f.write(text[0].lower())
    proc = run.start("bundleview", path)
    window = wait_window_in_bounded_memory(proc)
    expected = sum(len(t) for _, t in shown)
    # A large text reaches the view's accessible text only once the view has taken it all.
    assert until(lambda: sum(len(t) for _, t in tab_texts(window)) == expected), \
        f"all {expected} characters of the tabs {[c for c, _ in shown]}"
    assert tab_texts(window) == shown
    assert peak_memory(proc.pid) < MEMORY_BOUND
    request_close(window, proc)
    assert run.finish(proc) == (0, b"")
