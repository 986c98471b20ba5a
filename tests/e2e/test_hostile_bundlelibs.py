"""bundlelibs under hostile input, beside its own tests: folders whose names hold line ends,
tabs, quotes, backslashes, shell words, "%", pattern escapes, stray bytes or a leading "-",
and folders deep and long; library names with such characters after their version. Each row
says the whole output and the links made, read from the disk."""

import os

import pytest

from bundlelibs_util import chain_line, links_in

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
