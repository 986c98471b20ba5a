"""bundlesetup's private folder in /app is the one it made itself, never a folder that was
there before: an empty folder of root's with mode 0700 (the lost+found of every ext4 file
system) swapped in under its name between the making and the opening is refused and left as
it is. Where the file system keeps no birth time, which alone tells such a folder from a new
one, nothing is made in an /app whose entries someone else may rename. /app is a tmpfs or a
small ext4 image mounted in the test's own mount namespace; the machine's is never touched."""

import os
import shutil
import subprocess

import pytest

from desktop import until, wait_window
from setup_util import SYSTEM_PATH, archive, close
from test_bundlesetup import TITLE, answer, dismiss, installer_window
from test_hostile_bundlesetup import preloaded, swapping_library

pytestmark = pytest.mark.skipif(os.geteuid() != 0,
                                reason="runs as root in a private mount namespace")

NO_PRIVATE_FOLDER = "bundlesetup: No private folder could be made in /app: "


def ext4_image(tree, birth_times):
    """A file holding a fresh ext4 file system: with inodes of 256 bytes it keeps birth
    times, with inodes of 128 bytes it has no room for them. Its lost+found is an empty
    folder of root's with mode 0700."""
    mkfs = shutil.which("mkfs.ext4", path=SYSTEM_PATH)
    assert mkfs, "mkfs.ext4 (e2fsprogs) is needed"
    path = tree.path("app-%d.ext4" % birth_times)
    with open(path, "wb") as f:
        f.truncate(16 << 20)
    subprocess.run([mkfs, "-q", "-F", "-I", "256" if birth_times else "128", path], check=True)
    return path


def on_ext4(image):
    """Shell commands that put the image on /app in place of the namespace's tmpfs (a loop
    device that goes again with the mount)."""
    return f"umount /app && mount -o loop {image} /app && chmod 755 /app"


# Waits until what the file system makes in /app is born later than /app/victim: the victim
# is then older than anything the installer makes, whatever the clock's granularity. Notes
# the victim's inode number in $1.
WAIT_UNTIL_OLDER = r"""
born=$(stat -c %w /app/victim) && stat -c %i /app/victim > "$1" && tries=0
while :; do
  rm -f /app/.probe && : > /app/.probe
  [ "$(expr "$(stat -c %w /app/.probe)" \> "$born")" = 1 ] && break
  tries=$((tries + 1))
  [ $tries -lt 100000 ] || { echo "the clock of /app stood still" >&2; exit 1; }
done
rm -f /app/.probe
"""

# Where /app lies and how the empty folder of root's with mode 0700 is made /app/victim, the
# folder that the preloaded library swaps in for the installer's own at its first open.
OLDER_FOLDERS = [
    ("a folder made earlier, on a tmpfs", lambda tree: "mkdir -m 700 /app/victim"),
    ("lost+found, on ext4", lambda tree: on_ext4(ext4_image(tree, True)) +
     " && mv /app/lost+found /app/victim"),
]


@pytest.mark.parametrize("what,place", OLDER_FOLDERS, ids=[c[0] for c in OLDER_FOLDERS])
def test_an_older_empty_folder_of_roots_swapped_in_is_never_used(setup, run, tree, accounts,
                                                                 what, place):
    uid, _ = accounts
    inode = tree.path("victim.inode")
    prepare = (place(tree) + f" && chown {uid} /app && sh -ec '{WAIT_UNTIL_OLDER}' sh {inode}")
    wrap, env = preloaded(swapping_library(tree))
    proc = setup.start(archive(tree), prepare=prepare, wrap=wrap, env=env, hold=True)
    answer(wait_window(proc, "Error"), "Error", NO_PRIVATE_FOLDER + "Operation not permitted")
    assert run.finish(proc) == (0, b"")
    found = setup.listing(proc, "/app", private=True)
    # The older folder took the private folder's name and is still there under it, as it
    # was: root's, 0700, the same folder, and empty. The folder made lies aside, left alone.
    taken = [p for p in found if p.startswith(b"/app/.bundlesetup-")]
    assert len(taken) == 1 and set(found) == {taken[0], b"/app/made-aside"}, found
    assert found[taken[0]] == "root root 700 d"
    with open(inode) as f:
        assert setup.inside(proc, "stat", "-c", "%i", taken[0].decode()) == f.read()
    assert found[b"/app/made-aside"] == "root root 700 d"


def test_without_birth_times_root_makes_nothing_where_another_may_rename(setup, run, tree,
                                                                           accounts):
    uid, _ = accounts
    prepare = on_ext4(ext4_image(tree, False)) + f" && chown {uid} /app"
    proc = setup.start(archive(tree), prepare=prepare, hold=True)
    answer(wait_window(proc, "Error"), "Error", NO_PRIVATE_FOLDER + "Operation not supported")
    assert run.finish(proc) == (0, b"")
    assert setup.listing(proc, "/app", private=True) == {b"/app/lost+found": "root root 700 d"}


def test_without_birth_times_root_installs_into_an_app_of_its_own(setup, run, tree):
    proc = setup.start(archive(tree), prepare=on_ext4(ext4_image(tree, False)), hold=True)
    installer_window(proc).press("Install...")
    dismiss(proc, "Success!")
    assert setup.files(proc)["/app/hello.apx/launch.sh"][3] == "f"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []
