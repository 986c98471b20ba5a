"""bundlesetup's update changes, replaces and removes only what an installation leaves
(bundleadm's entries), at every level below the bundle folder; what it could not put back
is kept in its private folder, which then stays in /app. Every run is root's inside a private
mount namespace with tmpfs on /app and /tmp; bundleadm owns /app there and acts beside the
installer as setpriv makes it."""

import os
import re

import pytest

from desktop import until, wait_window
from setup_util import (ADMIN, ADMIN_UID, APPS_GID, GROUP, PRIVATE_FOLDER, archive, close,
                        folder, regular, start_slowed, window_titled)

pytestmark = pytest.mark.skipif(os.geteuid() != 0,
                                reason="runs as root in a private mount namespace")

TITLE = "Application Bundle Installer"
# Another local user's id.
USER = 4321
# A shell command run as bundleadm (with its group apps), as a helper of bundleadm's would.
AS_ADMIN = f"setpriv --reuid={ADMIN_UID} --regid={APPS_GID} --clear-groups --"


def _install(proc):
    window = window_titled(proc, TITLE)
    assert until(lambda: "Install..." in window.buttons()), window.buttons()
    window.press("Install...")
    return window


def _box(proc, title):
    """The text of the box with that title, once it is filled; OK pressed."""
    box = wait_window(proc, title)
    assert until(lambda: box.buttons() == ["OK"] and box.labels())
    labels = box.labels()
    box.press("OK")
    return "\n".join(labels)


def _entries(setup, proc, top="/app"):
    """{path: "inode owner group mode kind"} of everything under top but the installer's
    private folder, links not followed."""
    out = setup.inside(proc, "find", top, "-path", PRIVATE_FOLDER + "*", "-prune", "-o",
                       "-printf", r"%p %i %u %g %m %y\n")
    return dict(line.split(" ", 1) for line in out.splitlines())


def _contents(setup, proc, paths):
    return {p: setup.inside(proc, "cat", p) for p in paths}


# ---- another owner's folder below the bundle folder -----------------------------------------

# An installed version of bundleadm's, /app bundleadm's as well.
INSTALLED = (f"chown {ADMIN} /app && mkdir /app/hello.apx && echo v1 > /app/hello.apx/launch.sh"
             f" && chown -R {ADMIN}:{GROUP} /app/hello.apx && chmod -R 751 /app/hello.apx")


def _their_folder(owner, group, mode):
    """A folder /app/theirs of owner's (and group's) with mode, holding that owner's 0700
    private/ with a 0600 secret, and a 0600 notes; then bundleadm moves it into its bundle in
    place of share/."""
    return (INSTALLED + " && mkdir /app/theirs && mkdir -m 700 /app/theirs/private && "
            "echo 'their secret' > /app/theirs/private/secret && "
            "echo 'their notes' > /app/theirs/notes && "
            "chmod 600 /app/theirs/private/secret /app/theirs/notes && "
            f"chown -R {owner}:{group} /app/theirs && chmod {mode} /app/theirs && "
            f"{AS_ADMIN} mv /app/theirs /app/hello.apx/share")


THEIR_FOLDERS = [
    ("another user's 1777 folder", _their_folder(USER, USER, "1777"), "share"),
    ("another user's 2770 folder of group apps", _their_folder(USER, GROUP, "2770"), "share"),
    ("root's 1777 folder", _their_folder(0, 0, "1777"), "share"),
    # An entry the update would replace.
    ("another user's file in place of launch.sh",
     INSTALLED + " && echo 'their notes' > /app/theirs && chmod 600 /app/theirs && "
     f"chown {USER} /app/theirs && {AS_ADMIN} mv -f /app/theirs /app/hello.apx/launch.sh",
     "launch.sh"),
]
# The new version: its share/ holds a file private and a file notes.
NEW_SHARE = [("hello.apx/share/", folder()), ("hello.apx/share/private", regular("new private")),
             ("hello.apx/share/notes", regular("new notes"))]


@pytest.mark.parametrize("what,prepare,entry", THEIR_FOLDERS, ids=[t[0] for t in THEIR_FOLDERS])
def test_an_entry_not_of_bundleadm_below_the_bundle_ends_the_update_untouched(
        setup, run, tree, what, prepare, entry):
    proc = setup.start(archive(tree, extra=NEW_SHARE), prepare=prepare, hold=True)
    before = _entries(setup, proc)
    theirs = sorted(p for p, e in before.items() if e.split()[4] == "f")
    kept = _contents(setup, proc, theirs)
    _install(proc)
    assert _box(proc, "Error") == (
        f"Installation error: /app/hello.apx/{entry}: Operation not permitted. "
        "The installed version has been kept as it was.")
    # Wholly the old version: every entry the same, with its owner, group and mode, and
    # everything of theirs holds what it held.
    assert _entries(setup, proc) == before
    assert _contents(setup, proc, theirs) == kept
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def test_another_users_folder_in_a_replaced_folder_is_kept_not_removed(setup, run, tree):
    # The installed share/ is bundleadm's, and the new version has a file there: the update
    # replaces share/ whole. bundleadm moved another user's folder into it; removing what the
    # update replaced must not reach into that folder.
    prepare = (INSTALLED + f" && mkdir /app/hello.apx/share && chown {ADMIN} /app/hello.apx/share"
               " && mkdir -m 1777 /app/theirs && mkdir -m 700 /app/theirs/private && "
               "echo 'their secret' > /app/theirs/private/secret && "
               f"chmod 600 /app/theirs/private/secret && chown -R {USER}:{USER} /app/theirs && "
               f"{AS_ADMIN} mv /app/theirs /app/hello.apx/share/theirs")
    proc = setup.start(archive(tree, extra=[("hello.apx/share", regular("new share"))]),
                       prepare=prepare, hold=True)
    _install(proc)
    text = _box(proc, "Success!")
    shown = re.fullmatch(
        r"The application has been installed successfully\. What could not be put back or "
        r"removed has been kept in (/app/\.bundlesetup-\w{6})/unpack/hello\.apx\.", text)
    assert shown, text
    assert setup.inside(proc, "cat", "/app/hello.apx/share") == "new share"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    # Their folder is kept, in the private folder that therefore stays, as it was.
    found = setup.inside(proc, "find", shown.group(1) + "/unpack/hello.apx", "-name", "theirs",
                         "-printf", r"%U %G %m %p\n")
    assert found.split(" ", 3)[:3] == [str(USER), str(USER), "1777"], found
    path = found.split(" ", 3)[3].strip()
    assert setup.inside(proc, "stat", "-c", "%u %a", path + "/private",
                        path + "/private/secret") == f"{USER} 700\n{USER} 600\n"
    assert setup.inside(proc, "cat", path + "/private/secret") == "their secret\n"


# ---- nothing of the old version lost ----------------------------------------------------------

# 160 old files in two folders d1 and d2, each holding its own path, all bundleadm's.
FOLDERS = ("d1", "d2")
OLD_FILES = [f"{d}/f{i}" for d in FOLDERS for i in range(10, 90)]
OLD_TREE = (f"chown {ADMIN} /app && mkdir -p /app/hello.apx/d1 /app/hello.apx/d2 && "
            "for f in " + " ".join(OLD_FILES) + "; do echo \"old $f\" > /app/hello.apx/$f; done"
            f" && chown -R {ADMIN}:{GROUP} /app/hello.apx")
NEW_TREE = [(f"hello.apx/{d}/", folder()) for d in FOLDERS] + [
    (f"hello.apx/{f}", regular(f"new {f}\n")) for f in OLD_FILES]


def _old_contents_in_app(setup, proc):
    """Which old files' contents are found in some file under /app, the private folder
    included."""
    text = setup.inside(proc, "sh", "-c", "find /app -type f -exec cat {} + 2>/dev/null; true")
    return {f for f in OLD_FILES if f"old {f}\n" in text}


def test_a_folder_renamed_during_an_update_then_closed_keeps_every_old_file(setup, run, tree):
    proc, renames = start_slowed(setup, tree, archive(tree, extra=NEW_TREE), OLD_TREE)
    window = _install(proc)
    # The merge has passed d1 (80 files) and works in d2: bundleadm renames d1.
    assert until(lambda: renames() >= 90, timeout=60), "90 steps of the update"
    setup.inside(proc, *AS_ADMIN.split(), "mv", "/app/hello.apx/d1", "/app/hello.apx/d1x")
    close(window)
    code, _ = run.finish(proc, timeout=120)
    assert code == 0
    assert _old_contents_in_app(setup, proc) == set(OLD_FILES)
    # The undo could not reach d1: its old files are kept in the private folder, which stays.
    kept = setup.inside(proc, "sh", "-c", f"ls -d {PRIVATE_FOLDER}*; true").split()
    assert len(kept) == 1, kept
    assert setup.inside(proc, "cat", kept[0] + "/unpack/hello.apx/d1/f10") == "old d1/f10\n"
    # What went back is the old version again.
    assert setup.inside(proc, "cat", "/app/hello.apx/d2/f10") == "old d2/f10\n"


def test_an_undo_that_cannot_put_everything_back_says_so_and_where_it_kept_it(setup, run, tree):
    # The third rename (the update of "c") and the fourth (the undo of "b") fail as on a file
    # system gone read-only: "a" goes back, "b" cannot.
    names = ("a", "b", "c")
    prepare = (f"chown {ADMIN} /app && mkdir /app/hello.apx && "
               + " && ".join(f"echo 'old {n}' > /app/hello.apx/{n}" for n in names)
               + f" && chown -R {ADMIN}:{GROUP} /app/hello.apx")
    extra = [(f"hello.apx/{n}", regular(f"new {n}\n")) for n in names]
    asan = os.environ.get("ASAN_OPTIONS")
    env = {"ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"}
    proc = setup.start(archive(tree, extra=extra), prepare=prepare, hold=True, env=env, wrap=(
        "strace", "-D", "-f", "--seccomp-bpf", "-qq", "-e", "signal=none", "-o", "/dev/null",
        "-e", "trace=renameat2", "-e", "inject=renameat2:error=EROFS:when=3..4"))
    _install(proc)
    text = _box(proc, "Error")
    shown = re.fullmatch(
        r"Installation error: /app/hello\.apx/c: Read-only file system\. Not everything could "
        r"be put back, first of all /app/hello\.apx/b: Read-only file system\. What could not "
        r"be put back or removed has been kept in (/app/\.bundlesetup-\w{6})/unpack/hello\.apx\.",
        text)
    assert shown, text
    assert setup.inside(proc, "cat", "/app/hello.apx/a") == "old a\n"
    assert setup.inside(proc, "cat", "/app/hello.apx/c") == "old c\n"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    # The private folder stays, with the old "b" where the box says.
    assert setup.inside(proc, "cat", shown.group(1) + "/unpack/hello.apx/b") == "old b\n"
