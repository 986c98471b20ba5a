"""bundlesetup under hostile input, beside its own tests: bundle names and member names with
tabs, line ends, quotes, backslashes, shell words, "%", a leading "-", stray bytes and great
lengths; names that the listing cannot name; website and e-mail values of the same kinds.
Each row says what lands under /app (and that nothing lands anywhere else) or which box
refuses the archive, and what xdg-open receives. Every run is root's, in a private mount
namespace with tmpfs on /app and /tmp."""

import os
import subprocess

import pytest

from desktop import until, wait_window
from setup_util import (ADMIN, GROUP, Installer, archive, close, ensure_accounts, regular)

TITLE = "Application Bundle Installer"
SUCCESS = "The application has been installed successfully."
ARCH = "This program does not support your current system architecture.\nIt cannot be installed."


@pytest.fixture(scope="module", autouse=True)
def accounts():
    return ensure_accounts()


@pytest.fixture
def setup(tree, run):
    return Installer(tree, run)


def installer_window(proc):
    """The installer window once the analysis has filled it."""
    window = wait_window(proc, TITLE)
    assert until(lambda: "Infotext" not in window.labels() and window.nodes("progress bar")
                 and "Install..." in window.buttons()), window.buttons()
    return window


def files(proc, top):
    """{path: "owner group mode kind"} of everything under top inside the program's
    namespace, names as bytes (they may hold line ends and stray bytes)."""
    out = subprocess.run(["nsenter", "--target", str(proc.pid), "--mount", "--", "find", top,
                          "-mindepth", "1", "-printf", r"%u %g %m %y %p\0"],
                         capture_output=True, check=True).stdout
    found = {}
    for record in out.split(b"\0")[:-1]:
        owner, group, mode, kind, path = record.split(b" ", 4)
        found[path] = b" ".join((owner, group, mode, kind)).decode()
    return found


def install(setup, run, tree, name, extra=()):
    """Installs the archive of bundle name (with the extra members) and answers the success
    box; returns the process, still showing its window."""
    proc = setup.start(archive(tree, name=name, extra=list(extra)))
    installer_window(proc).press("Install...")
    box = wait_window(proc, "Success!")
    assert box.labels() == [SUCCESS]
    box.press("OK")
    return proc


def finish(run, proc):
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0


def nothing_ran_shell_words(proc, tree):
    """No "pwned" file anywhere that the installer's commands work in."""
    for top in ("/app", "/tmp"):
        assert not [p for p in files(proc, top) if p.endswith(b"/pwned")], top
    assert not os.path.exists(os.path.join(tree.root, "pwned"))


NAMES = [
    ("tab", "a\tb.apx"),
    ("backslashes", "back\\slash\\.apx"),
    ("shell words", "$HOME `id` $(touch pwned) ;|&.apx"),
    ("percent", "100%F %s %n.cap"),
    ("single quotes", "it's 'q'.apx"),
    ("double dash", "--help.apx"),
    ("long", "L" * 240 + ".apx"),
]


@pytest.mark.parametrize("what,name", NAMES, ids=[n[0] for n in NAMES])
def test_a_hostile_bundle_name_installs_as_itself_and_nowhere_else(setup, run, tree, what, name):
    proc = install(setup, run, tree, name)
    top = os.fsencode("/app/" + name)
    found = files(proc, "/app")
    assert found[top] == f"{ADMIN} {GROUP} 751 d"
    assert found[top + b"/launch.sh"] == f"{ADMIN} {GROUP} 751 f"
    assert all(path == top or path.startswith(top + b"/") for path in found)
    nothing_ran_shell_words(proc, tree)
    finish(run, proc)


# Member names inside the bundle folder, each unpacked under its own name.
MEMBERS = ["$x `id` $(touch pwned)", "-rf", "--help", " lead", "trail ", "back\\slash",
           "a\tb", "caf\udce9", "%s%n", "'q' \"q\"", "M" * 250]


def test_hostile_member_names_are_unpacked_as_themselves(setup, run, tree):
    extra = [(f"hello.apx/{m}", regular(m.encode("utf-8", "surrogateescape"))) for m in MEMBERS]
    proc = install(setup, run, tree, "hello.apx", extra)
    found = files(proc, "/app")
    for member in MEMBERS:
        assert found[os.fsencode("/app/hello.apx/" + member)] == f"{ADMIN} {GROUP} 751 f", member
    assert all(path.startswith(b"/app/hello.apx") for path in found)
    nothing_ran_shell_words(proc, tree)
    finish(run, proc)


# Names that the listing, read line by line and without the blanks around each line, cannot
# give back: the start script is not found there, so the archive is refused before anything
# is unpacked.
UNLISTABLE = [
    ("leading blank", " lead.apx"),
    ("line end", "line\nend.apx"),
]


@pytest.mark.parametrize("what,name", UNLISTABLE, ids=[u[0] for u in UNLISTABLE])
def test_a_name_the_listing_cannot_give_back_is_refused_without_writing(setup, run, tree, what,
                                                                      name):
    proc = setup.start(archive(tree, name=name))
    box = wait_window(proc, "Error")
    assert box.labels() == [ARCH]
    box.press("OK")
    window = installer_window(proc)
    assert not window.is_sensitive("Install...")
    assert files(proc, "/app") == {}
    close(window)
    assert run.finish(proc)[0] == 0


LINKS = [
    # field, value in info.xml, button, the one argument xdg-open receives
    ("website", "$HOME `id` $(touch pwned)", "Visit Website", "$HOME `id` $(touch pwned)"),
    ("website", "--help", "Visit Website", "--help"),
    ("website", "https://x/%s%n %F\t'q'", "Visit Website", "https://x/%s%n %F\t'q'"),
    ("website", "https://x/" + "W" * 100000, "Visit Website", "https://x/" + "W" * 100000),
    ("email", "-x@y; rm -rf ~", "Send E-mail", "mailto:-x@y; rm -rf ~"),
]


def info_with(field, value):
    from xml.sax.saxutils import escape
    return (f"<bundle><name><en>Odd</en></name><{field}>{escape(value)}</{field}></bundle>")


@pytest.mark.parametrize("field,value,button,argument", LINKS,
                         ids=[f"{v[0]}: {v[1][:20]}" for v in LINKS])
def test_a_hostile_link_reaches_xdg_open_as_one_argument(setup, run, tree, field, value, button,
                                                         argument):
    record = tree.path("xdg-open.args")
    tree.write("bin/xdg-open", f"#!/bin/sh\nprintf '%s\\0' \"$@\" > '{record}.tmp' && "
                               f"mv '{record}.tmp' '{record}'\n", mode=0o755)
    proc = setup.start(archive(tree, info=info_with(field, value)))
    window = installer_window(proc)
    window.press(button)
    assert until(lambda: os.path.exists(record))
    with open(record, "rb") as f:
        assert f.read().split(b"\0")[:-1] == [argument.encode()]
    nothing_ran_shell_words(proc, tree)
    close(window)
    assert run.finish(proc)[0] == 0


def test_a_member_whose_name_holds_a_line_end_is_refused_at_install(setup, run, tree):
    # The listing, read by lines, shows "b" and "/etc/passwd" as entries of their own,
    # outside the bundle folder: such an archive is not unpacked at all.
    extra = [("hello.apx/a\nb", regular("x")), ("hello.apx/c\n/etc/passwd", regular("y"))]
    proc = setup.start(archive(tree, extra=extra))
    window = installer_window(proc)
    window.press("Install...")
    box = wait_window(proc, "Error")
    assert box.labels() == ["Installation error: Permission denied."]
    box.press("OK")
    assert files(proc, "/app") == {}
    close(window)
    assert run.finish(proc)[0] == 0
