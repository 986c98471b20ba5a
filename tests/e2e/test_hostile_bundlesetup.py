"""bundlesetup under hostile input, beside its own tests: bundle names and member names with
tabs, line ends, quotes, backslashes, shell words, "%", a leading "-", stray bytes and great
lengths; names that the listing cannot name; website and e-mail values of the same kinds;
archives swapped while they are read, links an installed bundle already holds, texts that
are links or devices, damaged and huge archives. Each row says what lands under /app (and
that nothing lands anywhere else) or which box refuses the archive, and what xdg-open
receives. Every run is root's, in a private mount namespace with tmpfs on /app and /tmp."""

import gzip
import os
import subprocess

import pytest

from desktop import until, wait_window
from setup_util import (ADMIN, GROUP, archive, bundle_entries, close,
                        fifo, hard_link, regular, symlink, wait_x_title, window_titled,
                        write_archive, x_key, x_titles)

TITLE = "Application Bundle Installer"
SUCCESS = "The application has been installed successfully."
REFUSED = "The archive cannot be installed:\n"
ARCH = "This program does not support your current system architecture.\nIt cannot be installed."


def installer_window(proc):
    """The installer window once the analysis has filled it."""
    window = window_titled(proc, TITLE)
    assert until(lambda: "Infotext" not in window.labels() and window.nodes("progress bar")
                 and "Install..." in window.buttons()), window.buttons()
    return window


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


def nothing_ran_shell_words(setup, proc, tree):
    """No "pwned" file anywhere that the installer's commands work in."""
    for top in ("/app", "/tmp"):
        assert not [p for p in setup.listing(proc, top) if p.endswith(b"/pwned")], top
    assert not os.path.exists(os.path.join(tree.root, "pwned"))


NAMES = [
    ("tab", "a\tb.apx"),
    ("backslashes", "back\\slash\\.apx"),
    ("shell words", "$HOME `id` $(touch pwned) ;|&.apx"),
    ("percent", "100%F %s %n.cap"),
    ("single quotes", "it's 'q'.apx"),
    ("double dash", "--help.apx"),
    ("long", "L" * 240 + ".apx"),
    ("line end", "line\nend.apx"),
]


@pytest.mark.parametrize("what,name", NAMES, ids=[n[0] for n in NAMES])
def test_a_hostile_bundle_name_installs_as_itself_and_nowhere_else(setup, run, tree, what, name):
    proc = install(setup, run, tree, name)
    top = os.fsencode("/app/" + name)
    found = setup.listing(proc, "/app")
    assert found[top] == f"{ADMIN} {GROUP} 751 d"
    assert found[top + b"/launch.sh"] == f"{ADMIN} {GROUP} 751 f"
    assert all(path == top or path.startswith(top + b"/") for path in found)
    nothing_ran_shell_words(setup, proc, tree)
    finish(run, proc)


# Member names inside the bundle folder, each unpacked under its own name.
MEMBERS = ["$x `id` $(touch pwned)", "-rf", "--help", " lead", "trail ", "back\\slash",
           "a\tb", "caf\udce9", "%s%n", "'q' \"q\"", "M" * 250, "a\nb", "c\n/etc/passwd",
           "x\\n\\\"y\"\r"]


def test_hostile_member_names_are_unpacked_as_themselves(setup, run, tree):
    extra = [(f"hello.apx/{m}", regular(m.encode("utf-8", "surrogateescape"))) for m in MEMBERS]
    proc = install(setup, run, tree, "hello.apx", extra)
    found = setup.listing(proc, "/app")
    for member in MEMBERS:
        assert found[os.fsencode("/app/hello.apx/" + member)] == f"{ADMIN} {GROUP} 751 f", member
    assert all(path.startswith(b"/app/hello.apx") for path in found)
    nothing_ran_shell_words(setup, proc, tree)
    finish(run, proc)


# Names that the listing, read line by line and without the blanks around each line, cannot
# give back: the start script is not found there, so the archive is refused before anything
# is unpacked.
UNLISTABLE = [
    ("leading blank", " lead.apx"),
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
    assert setup.listing(proc, "/app") == {}
    close(window)
    assert run.finish(proc)[0] == 0


LINKS = [
    # field, value in info.xml, button, the one argument xdg-open receives
    ("website", "https://x/$HOME `id` $(touch pwned)", "Visit Website",
     "https://x/$HOME `id` $(touch pwned)"),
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
    nothing_ran_shell_words(setup, proc, tree)
    close(window)
    assert run.finish(proc)[0] == 0


# ---- archives that change, links already there, texts that are no files ------------------

UNTAR = "Could not untar the archive."
README = "the README that was shown\n"


def test_an_archive_swapped_after_it_was_chosen_changes_nothing(setup, run, tree):
    path = archive(tree, texts={"README": README})
    swapped = write_archive(tree.path("swapped.tar.gz"), bundle_entries(
        "hello.apx", texts={"README": "another README\n"},
        extra=[("hello.apx/disk", ("blk", (8, 0), 0o666)),
               ("hello.apx/launch.sh", regular("#!/bin/sh\necho swapped\n", 0o755))]))
    # The archive's owner swaps it when root's listing starts and again when the unpacking
    # starts: root reads its own copy both times.
    tree.write("bin/tar", f"""#!/bin/sh
case "$1" in -ztv|-zxv) cp {swapped} '{path}' ;; esac
exec /usr/bin/tar "$@"
""", 0o755)
    proc = setup.start(path)
    window = installer_window(proc)
    assert [t.queryText().getText(0, -1) for t in window.nodes("text")] == [
        README.replace("\n", "\r\n")]
    window.press("Install...")
    box = wait_window(proc, "Success!")
    assert box.labels() == [SUCCESS]
    box.press("OK")
    found = setup.listing(proc, "/app")
    assert b"/app/hello.apx/disk" not in found
    assert found[b"/app/hello.apx/README"] == f"{ADMIN} {GROUP} 751 f"
    assert setup.inside(proc, "cat", "/app/hello.apx/launch.sh") == "#!/bin/sh\necho hello\n"
    finish(run, proc)


VICTIM = ("mkdir -m 700 /app/victim && echo secret > /app/victim/passwd && "
          "chmod 600 /app/victim/passwd && mkdir -p /app/hello.apx && "
          f"ln -s /app/victim /app/hello.apx/lib && chown -h {ADMIN} /app/hello.apx "
          "/app/hello.apx/lib")
VICTIM_FILES = {b"/app/victim": "root root 700 d", b"/app/victim/passwd": "root root 600 f"}


def test_a_link_in_the_installed_bundle_is_not_written_through(setup, run, tree):
    # The link came with an earlier version or was put there by bundleadm; the new version
    # holds lib/passwd without an entry for lib.
    proc = setup.start(archive(tree, extra=[("hello.apx/lib/passwd", regular("new"))]),
                       prepare=VICTIM)
    installer_window(proc).press("Install...")
    box = wait_window(proc, "Success!")
    box.press("OK")
    found = setup.listing(proc, "/app")
    assert {p: found[p] for p in VICTIM_FILES} == VICTIM_FILES
    assert setup.inside(proc, "cat", "/app/victim/passwd") == "secret\n"
    assert found[b"/app/hello.apx/lib"] == f"{ADMIN} {GROUP} 751 d"
    assert found[b"/app/hello.apx/lib/passwd"] == f"{ADMIN} {GROUP} 751 f"
    finish(run, proc)


def test_a_hard_link_through_a_link_of_the_installed_bundle_gets_nothing(setup, run, tree):
    stolen = [("hello.apx/stolen", hard_link("hello.apx/lib/passwd"))]
    proc = setup.start(archive(tree, extra=stolen), prepare=VICTIM, hold=True)
    before = setup.listing(proc, "/app")
    installer_window(proc).press("Install...")
    box = wait_window(proc, "Error")
    assert box.labels() == ["Installation error: Permission denied."]
    box.press("OK")
    assert setup.listing(proc, "/app") == before
    finish(run, proc)
    assert setup.private_folders(proc) == []


def test_texts_that_are_links_devices_or_fifos_count_as_missing(setup, run, tree):
    extra = [("hello.apx/README", symlink("/dev/zero")),
             ("hello.apx/EULA", symlink("/proc/self/environ")),
             ("hello.apx/LICENSE", fifo()),
             ("hello.apx/CREDITS", symlink("info.xml")),
             ("hello.apx/icon.png", symlink("/dev/zero"))]
    proc = setup.start(archive(tree, extra=extra), env={"ROOT_SECRET": "do-not-show"})
    window = installer_window(proc)
    assert [t.name for t in window.nodes("page tab")] == []
    assert not [t for t in window.nodes("text") if "do-not-show" in t.queryText().getText(0, -1)]
    assert window.labels()[0].startswith("Hello by Ann Example")
    finish(run, proc)


def test_an_info_xml_that_is_a_link_counts_as_missing(setup, run, tree):
    proc = setup.start(archive(tree, info=None, extra=[
        ("hello.apx/info.xml", symlink("/proc/self/environ"))]))
    window = installer_window(proc)
    assert window.labels() == []
    finish(run, proc)


def _damaged(tree, how):
    path = archive(tree, extra=[(f"hello.apx/data{i}", regular(os.urandom(2000)))
                                for i in range(50)])
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if how == "truncated":
        data = data[:len(data) // 2]
    else:
        for i in range(len(data) // 2, len(data) // 2 + 64):
            data[i] ^= 0x5A
    with open(path, "wb") as f:
        f.write(data)
    return path


@pytest.mark.parametrize("how", ["truncated", "corrupt"])
def test_a_damaged_archive_is_unreadable_and_changes_nothing(setup, run, tree, how):
    proc = setup.start(_damaged(tree, how), prepare="mkdir /app/hello.apx", hold=True)
    box = wait_window(proc, "Error")
    assert box.labels() == [UNTAR]
    box.press("OK")
    assert run.finish(proc) == (0, b"")
    assert setup.listing(proc, "/app") == {b"/app/hello.apx": "root root 755 d"}
    assert setup.private_folders(proc) == []


def _huge_archive(path, name, folders, per_folder):
    """A gzip-compressed tar of name/ holding launch.sh and folders x per_folder empty files,
    its headers written directly (tarfile takes minutes for this many members)."""
    def header(member, kind, mode, size=0):
        fields = (member.encode().ljust(100, b"\0") + b"%07o\0" % mode + b"%07o\0" % 4321 * 2 +
                  b"%011o\0" % size + b"%011o\0" % 1700000000 + b" " * 8 + kind +
                  b"\0" * 100 + b"ustar\x0000" + b"\0" * 247)
        check = b"%06o\0 " % sum(fields)
        return fields[:148] + check + fields[156:]
    script = b"#!/bin/sh\n"
    with gzip.open(path, "wb", compresslevel=1) as out:
        out.write(header(name + "/", b"5", 0o755))
        out.write(header(name + "/launch.sh", b"0", 0o755, len(script)))
        out.write(script.ljust(512, b"\0"))
        for d in range(folders):
            out.write(header(f"{name}/d{d}/", b"5", 0o755))
            out.write(b"".join(header(f"{name}/d{d}/f{i}", b"0", 0o644)
                               for i in range(per_folder)))
        out.write(b"\0" * 1024)
    return path


def test_an_archive_of_300000_entries_is_analysed(setup, run, tree):
    from desktop import WAIT, wait_for
    # How fast is bench/install's matter: this waits for each outcome with a bound only a
    # hang would reach, also on a sanitizer build of a loaded machine.
    bound = 20 * WAIT
    path = _huge_archive(tree.path("hello.apx.tar.gz"), "hello.apx", 300, 1000)
    proc = setup.start(path, hold=True)
    window = wait_window(proc, TITLE, timeout=bound)
    wait_for(lambda: "Install..." in window.buttons(), "the Install... button after the analysis",
             timeout=bound)
    assert window.is_sensitive("Install...")
    close(window)
    code, out = run.finish(proc, timeout=bound)
    assert (code, out) == (0, b"Files to install: 300302\n")
    assert setup.listing(proc, "/app") == {}
    assert setup.private_folders(proc) == []


# Member names far beyond the system's path limit (4096 bytes), in parts of two characters:
# none of them could be unpacked. The archive is refused for the first of them, its beginning
# named, before any of their parts is judged.
LONG_NAME = 160000


def _long_name(index):
    name = "hello.apx/%03d/" % index
    name += "ab/" * ((LONG_NAME - len(name)) // 3)
    return name + "c" * (LONG_NAME - len(name))


def test_names_longer_than_a_path_refuse_the_archive_and_nothing_is_unpacked(setup, run, tree):
    from desktop import WAIT
    # How fast is bench/install's matter; the bound is one that only a hang, or a check that
    # takes the square of a name's length, would reach (200 such names took 105 s that way).
    bound = 2 * WAIT
    extra = [(_long_name(i), regular("x")) for i in range(200)]
    assert len(extra[0][0]) == LONG_NAME
    proc = setup.start(archive(tree, extra=extra), hold=True)
    box = wait_window(proc, "Error", timeout=bound)
    assert box.labels() == [REFUSED + f'The name "{extra[0][0][:100]}…" is longer than the '
                                      '4096 bytes a path may have.']
    box.press("OK")
    assert run.finish(proc, timeout=bound) == (0, b"Files to install: 203\n")
    assert setup.listing(proc, "/app") == {}
    assert setup.private_folders(proc) == []


# ---- the private folder ------------------------------------------------------------------

# Whoever may rename entries of /app swaps the installer's private folder between its making
# and its opening: at the first open of the new name the folder made goes aside and the folder
# /app/victim takes its name. Preloaded into bundlesetup, so the swap meets that very moment.
SWAP_AT_OPEN = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>

static void swap(int at, const char *path) {
  static const char prefix[] = ".bundlesetup-";
  struct stat st;
  if (strncmp(path, prefix, sizeof prefix - 1) != 0 || strchr(path, '/') != NULL) return;
  if (fstatat(at, "victim", &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (renameat(at, path, at, "made-aside") == 0) renameat(at, "victim", at, path);
}

int openat(int at, const char *path, int flags, ...) {
  static int (*real)(int, const char *, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if (real == NULL) real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
  swap(at, path);
  return real(at, path, flags, mode);
}
"""


def swapping_library(tree):
    source = tree.write("swap.c", SWAP_AT_OPEN)
    library = tree.path("swap.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
    os.chmod(library, 0o755)
    return library


def preloaded(library):
    """The wrap and environment that preload library into bundlesetup alone (a sanitizer's
    runtime then no longer comes first, which it may be told to accept)."""
    env = {}
    if "ASAN_OPTIONS" in os.environ:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
    return ("/usr/bin/env", f"LD_PRELOAD={library}"), env


NO_PRIVATE_FOLDER = "bundlesetup: No private folder could be made in /app: Operation not permitted"

# Who runs the installer, who owns /app, and the folder swapped in: a lost+found of root's
# holding another user's recovered file, or a folder bundleadm left, holding a file.
SWAPS = [
    ("root, /app of bundleadm's", False,
     "mkdir -m 700 /app/victim && echo recovered > /app/victim/f && chown 4321 /app/victim/f"
     " && chmod 600 /app/victim/f && chown {uid} /app",
     {b"": "root root 700 d", b"/f": "4321 root 600 f"}),
    ("root, /app writable by all", False,
     "mkdir -m 700 /app/victim && echo recovered > /app/victim/f && chown 4321 /app/victim/f"
     " && chmod 600 /app/victim/f && chmod 777 /app",
     {b"": "root root 700 d", b"/f": "4321 root 600 f"}),
    ("bundleadm, /app of its own", True,
     "mkdir -m 700 /app/victim && echo left > /app/victim/f && chmod 600 /app/victim/f"
     " && chown -R {uid}:{gid} /app/victim /app",
     {b"": f"{ADMIN} {GROUP} 700 d", b"/f": f"{ADMIN} {GROUP} 600 f"}),
]


@pytest.mark.parametrize("who,as_admin,prepare,kept", SWAPS, ids=[s[0] for s in SWAPS])
def test_a_folder_swapped_in_for_the_private_folder_is_left_as_it_is(setup, run, tree, accounts,
                                                                     who, as_admin, prepare,
                                                                     kept):
    uid, gid = accounts
    wrap, env = preloaded(swapping_library(tree))
    user = {"uid": uid, "gid": gid} if as_admin else {}
    proc = setup.start(archive(tree), prepare=prepare.format(uid=uid, gid=gid), wrap=wrap,
                       env=env, hold=True, **user)
    if as_admin:
        # Another user cannot reach root's accessibility bus: the box is found through X.
        assert wait_x_title(proc, "Error")
        assert [t for _, t in x_titles(proc.pid) if t != "Openbox"] == ["Error"]
        x_key(proc, "Error", "Return")
    else:
        box = wait_window(proc, "Error")
        assert until(lambda: box.buttons() == ["OK"] and box.labels())
        assert box.labels() == [NO_PRIVATE_FOLDER]
        box.press("OK")
    assert run.finish(proc) == (0, b"")
    found = setup.listing(proc, "/app", private=True)
    # The swap took place, and the folder swapped in keeps its name, owner, mode and content;
    # the folder made lies aside, left alone too.
    taken = [p for p in found if p.startswith(b"/app/.bundlesetup-") and p.count(b"/") == 2]
    assert len(taken) == 1, found
    assert {p[len(taken[0]):]: f for p, f in found.items() if p.startswith(taken[0])} == kept
    assert setup.inside(proc, "cat", taken[0].decode() + "/f") in ("recovered\n", "left\n")
    assert set(found) == {taken[0], taken[0] + b"/f", b"/app/made-aside"}
    assert found[b"/app/made-aside"].endswith(" 700 d")
