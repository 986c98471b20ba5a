"""bundlelibs under hostile input, beside its own tests: folders whose names hold line ends,
tabs, quotes, backslashes, shell words, "%", pattern escapes, stray bytes or a leading "-",
and folders deep and long; library names with such characters after their version; folders
below the scanned one swapped for links while bundlelibs runs. Each row says the whole output
and the links made, read from the disk."""

import os

import pytest

from bundlelibs_util import (chain_line, install_swapping_find, links_in,
                             run_libs_in_private_app, run_libs_on_terminal,
                             run_libs_with_private_app)

HEADER = {n: f"TYPE {n}" + "-" * 21 for n in (1, 2, 3)}

FOLDERS = [
    ("line end", "a\nb"),
    ("carriage return and tab", "a\rb\tc"),
    ("double and single quotes", "say \"hi\" it's"),
    ("backslashes", "a\\b\\\\c\\"),
    ("pattern escapes", "\\Q.*\\E+\\d"),
    ("shell words", "$HOME `id` $(id) ;|&"),
    ("percent", "100%F %s"),
    ("leading dash", "-rf --help"),
    ("stray bytes", "caf\udce9\udcff"),
    ("deep and long", "/".join(["D" * 240] * 12)),
]


def make_files(folder, names):
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"\x7fELF")


def fs(text):
    return os.fsencode(text)


@pytest.mark.parametrize("what,name", FOLDERS, ids=[f[0] for f in FOLDERS])
def test_a_hostile_folder_classifies_and_links_like_any_other(run, tree, what, name):
    folder = tree.path("libs", name)
    os.makedirs(folder)
    make_files(folder, ["README", "libz.so.1.2", "libfoo-1.2.so", "libbar-2.0.so.5"])
    code, out = run.finish(run.start("bundlelibs", folder))
    assert code == 0
    x = folder
    expected = [
        f"DERP {x}/README", HEADER[1],
        f"{x}/libz.so.1.2", chain_line(f"{x}/libz.so.1", f"{x}/libz.so.1.2"),
        chain_line(f"{x}/libz.so", f"{x}/libz.so.1.2"), HEADER[2],
        f"{x}/libfoo-1.2.so", chain_line(f"{x}/libfoo-1.so", f"{x}/libfoo-1.2.so"),
        chain_line(f"{x}/libfoo.so", f"{x}/libfoo-1.2.so"), HEADER[3],
        f"{x}/libbar-2.0.so.5", chain_line(f"{x}/libbar-2.0.so", f"{x}/libbar-2.0.so.5")]
    assert out == b"".join(fs(line) + b"\n" for line in expected)
    assert links_in(folder) == {
        "libz.so.1": f"{x}/libz.so.1.2", "libz.so": f"{x}/libz.so.1.2",
        "libfoo-1.so": f"{x}/libfoo-1.2.so", "libfoo.so": f"{x}/libfoo-1.2.so",
        "libbar-2.0.so": f"{x}/libbar-2.0.so.5"}


# What follows "libq.so.1" in a class 1 name: its link drops only the last ".3".
AFTER_VERSION = [
    ("shell words", "$x `id` $(id)"),
    ("percent", "%s%n"),
    ("quotes", "'\""),
    ("backslash", "\\"),
    ("tab and carriage return", "\t\r"),
    ("option", " -rf --force"),
    ("stray byte", "\udcfe"),
]


@pytest.mark.parametrize("what,tail", AFTER_VERSION, ids=[a[0] for a in AFTER_VERSION])
def test_a_hostile_library_name_gets_its_link_whole(run, tree, what, tail):
    folder = tree.path("x")
    os.makedirs(folder)
    full = f"libq.so.1{tail}.3"
    make_files(folder, [full])
    code, out = run.finish(run.start("bundlelibs", folder))
    assert code == 0
    x = folder
    expected = [HEADER[1], f"{x}/{full}", chain_line(f"{x}/libq.so.1{tail}", f"{x}/{full}"),
                HEADER[2], HEADER[3]]
    assert out == b"".join(fs(line) + b"\n" for line in expected)
    assert links_in(folder) == {f"libq.so.1{tail}": f"{x}/{full}"}


def test_a_long_library_name_gets_its_chain(run, tree):
    folder = tree.path("x")
    os.makedirs(folder)
    stem = "lib" + "a" * 240
    make_files(folder, [f"{stem}.so.1.2"])
    code, out = run.finish(run.start("bundlelibs", folder))
    assert code == 0
    assert links_in(folder) == {f"{stem}.so.1": f"{folder}/{stem}.so.1.2",
                                f"{stem}.so": f"{folder}/{stem}.so.1.2"}


# The folder below the scanned one that holds a library, and the one that its owner swaps
# for a link to /app (root's own folder here) after find has listed it: a link made through
# that path would land in /app, with a text the owner could repoint later. "{x}" stands for
# the scanned folder's path, as in a name holding a line end.
SWAPS = [
    ("a class 1 folder", "libfoo.so.1/notes.txt", "libfoo.so.1", ["libfoo.so.1/notes"]),
    ("a folder deep in a name with a line end", "a\n{x}/libpwn.so.1.2", "a\n{x}",
     ["a\n{x}/libpwn.so.1", "a\n{x}/libpwn.so"]),
]


@pytest.mark.parametrize("what,library,swapped,chain", SWAPS, ids=[s[0] for s in SWAPS])
def test_a_folder_swapped_for_a_link_after_find_gets_no_link(run, tree, what, library,
                                                             swapped, chain):
    x = tree.path("x")
    library, swapped = library.format(x=x), swapped.format(x=x)
    os.makedirs(os.path.dirname(os.path.join(x, library)))
    make_files(x, [library])
    env = install_swapping_find(tree, x, swapped, "/app")
    code, lines, below_app = run_libs_with_private_app(run, x, env=env)
    place = os.path.join(x, swapped)
    assert os.path.islink(place) and os.path.isdir(place + ".old"), "the swap took place"
    assert code == 0
    # The lines stay those of the names find listed; no link is made anywhere.
    full = f"{x}/{library}"
    expected = [HEADER[1], full] + [chain_line(f"{x}/{name.format(x=x)}", full)
                                    for name in chain] + [HEADER[2], HEADER[3]]
    assert lines == b"\n".join(fs(line) for line in expected).split(b"\n")
    assert below_app == []
    moved = os.path.dirname(os.path.join(x, library)).replace(place, place + ".old", 1)
    assert links_in(moved) == {}


# File names that would drive a terminal, and how a terminal shows them: every control
# character but the line feed, every byte that is no UTF-8 and every invisible format
# character (a right-to-left override would show "r\u202egpj.so" as "ros.jpg") as "?";
# other characters as they are.
ON_A_TERMINAL = [
    (b"evil\x1b]0;owned\x07\x1b[2J", b"evil?]0;owned??[2J"),
    (b"a\rb", b"a?b"),
    ("c\u009b31m".encode(), b"c?31m"),
    (b"d\x7f\te", b"d??e"),
    (b"s\x9b31m\xff", b"s?31m?"),
    ("caf\u00e9 \u20ac".encode(), "caf\u00e9 \u20ac".encode()),
    ("r\u202egpj.so".encode(), b"r?gpj.so"),
    ("z\u200b\u2066w\ufeff\U000e0041".encode(), b"z??w??"),
]
# A library whose version holds an escape sequence: its element line and its chain line.
ESCAPED_LIBRARY = (b"libq.so.1\x1b[31m.3", b"libq.so.1?[31m.3")


def terminal_folder(tree):
    folder = tree.path("x")
    os.makedirs(folder)
    for raw, _ in ON_A_TERMINAL + [ESCAPED_LIBRARY]:
        with open(os.path.join(folder.encode(), raw), "wb") as f:
            f.write(b"\x7fELF")
    return folder.encode()


def expected_lines(x, shown):
    """The DERP lines (sorted: find's order) and the class lines, as bytes."""
    derp = sorted(b"DERP " + x + b"/" + name for name in shown[:-1])
    library = x + b"/" + shown[-1]
    link = library[:-len(b".3")]
    return derp, [HEADER[1].encode(), library, link + b" (-> " + library + b")",
                  HEADER[2].encode(), HEADER[3].encode()]


@pytest.mark.parametrize("where", ["terminal", "pipe"])
def test_control_characters_reach_a_terminal_hidden_and_a_pipe_unchanged(run, tree, where):
    x = terminal_folder(tree)
    if where == "terminal":
        code, lines = run_libs_on_terminal(run, x)
        shown = [name for _, name in ON_A_TERMINAL + [ESCAPED_LIBRARY]]
    else:
        code, out = run.finish(run.start("bundlelibs", x))
        lines = out.split(b"\n")[:-1]
        shown = [raw for raw, _ in ON_A_TERMINAL + [ESCAPED_LIBRARY]]
    assert code == 0
    derp, rest = expected_lines(x, shown)
    assert (sorted(lines[:len(derp)]), lines[len(derp):]) == (derp, rest)
    # The disk holds the real name either way.
    raw = ESCAPED_LIBRARY[0]
    assert os.readlink(os.path.join(x, raw[:-2])) == x + b"/" + raw


# The bundle /app/x.apx of the account that keeps the bundles (uid 1001 here: only numbers
# are needed), with its libraries in lib64, and a folder of root's own beside it. The row's
# commands then lay out lib, as that account could have.
BUNDLE = """
mkdir -p /app/sys /app/x.apx/lib64 /app/x.apx/sub
printf x > /app/sys/libroot.so.1.2
printf x > /app/x.apx/lib64/libz.so.1.2
chown -R 1001:1001 /app/x.apx
"""


def owners_link(text):
    """The command that makes /app/x.apx/lib a link holding text, as the bundle's owner
    would ("-h": the link itself is given to it, not what it points at)."""
    return f"ln -s {text} /app/x.apx/lib && chown -h 1001:1001 /app/x.apx/lib"


# What stands at /app/x.apx/lib, the parameter, the folder to start in, and the step that is
# refused (None: followed).
PATHS = [
    ("the owner's absolute link to its own folder", owners_link("/app/x.apx/lib64"),
     "/app/x.apx/lib", "/", None),
    ("the owner's relative link", owners_link("lib64"), "/app/x.apx/lib", "/", None),
    ("a relative path through the owner's link", owners_link("lib64"), "lib", "/app/x.apx",
     None),
    ("the owner's link with '..' inside its own folders", owners_link("sub/../lib64"),
     "/app/x.apx/lib", "/", None),
    ("a link to root's folder", owners_link("/app/sys"), "/app/x.apx/lib", "/", b'"lib"'),
    ("a relative path through a link to root's folder", owners_link("/app/sys"), "lib",
     "/app/x.apx", b'"lib"'),
    ("a link with a '..' target out of the bundle", owners_link("../sys"), "/app/x.apx/lib",
     "/", b'".."'),
    ("a link that climbs back in with '..'", owners_link("../x.apx/lib64"), "/app/x.apx/lib",
     "/", b'".."'),
    # Root's folder keeps its owner when it is moved.
    ("a root folder moved into the bundle", "mv /app/sys /app/x.apx/lib", "/app/x.apx/lib",
     "/", b'"lib"'),
]


@pytest.mark.parametrize("what,make,given,cwd,refused", PATHS, ids=[p[0] for p in PATHS])
def test_the_scanned_path_is_followed_only_within_its_owners_reach(run, what, make, given,
                                                                   cwd, refused):
    lib = "/app/x.apx/lib"
    code, lines, err, below_app = run_libs_in_private_app(run, BUNDLE + make, given, cwd=cwd)
    if refused is None:
        full = f"{lib}/libz.so.1.2"
        assert (code, err) == (0, b"")
        assert lines == [line.encode() for line in [
            HEADER[1], full, chain_line(f"{lib}/libz.so.1", full),
            chain_line(f"{lib}/libz.so", full), HEADER[2], HEADER[3]]]
        assert below_app[b"x.apx/lib64/libz.so.1"] == full.encode()
        assert below_app[b"x.apx/lib64/libz.so"] == full.encode()
    else:
        # On standard output, as the other failure line (": not a folder").
        assert (code, err, len(lines)) == (1, b"", 1), (code, err, lines)
        assert lines[0].startswith(f"{lib}/: refused: at ".encode() + refused +
                                   b" a folder or link of user 1001 leads to something of user 0"), lines
        # No link made anywhere: the only one is the planted one.
        assert {p for p, text in below_app.items() if text} <= {b"x.apx/lib"}
    # Nothing is ever made in root's folder, wherever it stands now.
    roots = [p for p in below_app if p.endswith(b"libroot.so.1.2")]
    assert len(roots) == 1
    assert [p for p in below_app if p.startswith(roots[0].rsplit(b"/", 1)[0] + b"/")] == roots


# The library folder /app/x.apx/lib of the account that keeps the bundles (uid 1001), with
# folders below it named like libraries, each holding notes.txt (whose chain makes the link
# "notes" beside it): its own, and ones that it renamed there from root (0) and from another
# user (1002), which keep their owners. Only its own get a link.
BELOW = """
mkdir -p /app/x.apx/lib/libown.so.1/deep /app/x.apx/lib/libdeep.so.1/deep /app/sys
chown -R 1001:1001 /app/x.apx
mkdir /app/sys/libroot.so.1 /app/sys/deep /app/sys/libother.so.1
chown 1002:1002 /app/sys/libother.so.1
mv /app/sys/libroot.so.1 /app/sys/libother.so.1 /app/x.apx/lib/
mv /app/sys/deep /app/x.apx/lib/libdeep.so.1/deep/root
for d in libown.so.1 libown.so.1/deep libroot.so.1 libother.so.1 libdeep.so.1/deep/root; do
  printf x > /app/x.apx/lib/$d/notes.txt
done
"""


def test_no_link_is_made_in_a_folder_out_of_its_owners_reach(run):
    lib = "/app/x.apx/lib"
    code, lines, err, below_app = run_libs_in_private_app(run, BELOW, lib)
    assert (code, err) == (0, b"")
    # Every chain line is printed, whether or not its link is made.
    folders = ["libown.so.1", "libown.so.1/deep", "libroot.so.1", "libother.so.1",
               "libdeep.so.1/deep/root"]
    assert sorted(lines) == sorted(
        [HEADER[n].encode() for n in (1, 2, 3)] +
        [fs(f"{lib}/{d}/notes.txt") for d in folders] +
        [fs(chain_line(f"{lib}/{d}/notes", f"{lib}/{d}/notes.txt")) for d in folders])
    assert {p: text for p, text in below_app.items() if text} == {
        f"x.apx/lib/{d}/notes".encode(): f"{lib}/{d}/notes.txt".encode()
        for d in ("libown.so.1", "libown.so.1/deep")}


# Root's folder /app/top, scanned, holding a folder of user 1001 (named like a library, as
# in BELOW) with a folder of its own and a folder of root's that was renamed into it. Each
# step is judged against the folder it leaves, not against the scanned folder: root's folder
# is out of the user's reach even though the scanned folder is root's too.
ROOT_ABOVE_USER = """
mkdir -p /app/top/libuser.so.1/libown.so.1 /app/sys/libroot.so.1
chown 1001:1001 /app/top/libuser.so.1 /app/top/libuser.so.1/libown.so.1
mv /app/sys/libroot.so.1 /app/top/libuser.so.1/
for d in libuser.so.1 libuser.so.1/libown.so.1 libuser.so.1/libroot.so.1; do
  printf x > /app/top/$d/notes.txt
done
"""


def test_a_step_is_judged_by_the_folder_it_leaves_not_by_the_scanned_one(run):
    top = "/app/top"
    code, lines, err, below_app = run_libs_in_private_app(run, ROOT_ABOVE_USER, top)
    assert (code, err) == (0, b"")
    user = "libuser.so.1"
    folders = [user, f"{user}/libown.so.1", f"{user}/libroot.so.1"]
    assert sorted(lines) == sorted(
        [HEADER[n].encode() for n in (1, 2, 3)] +
        [fs(f"{top}/{d}/notes.txt") for d in folders] +
        [fs(chain_line(f"{top}/{d}/notes", f"{top}/{d}/notes.txt")) for d in folders])
    assert {p: text for p, text in below_app.items() if text} == {
        f"top/{d}/notes".encode(): f"{top}/{d}/notes.txt".encode() for d in folders[:2]}
