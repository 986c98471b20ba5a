"""bundlelibs as root meets it in a scratch folder: the classes of the names, the output, the
link chains on disk, existing paths left alone, hostile names, other users and bad folders."""

import os
import subprocess

import pytest

from bundlelibs_util import (chain_line, install_recorder, links_in, recorded, run_libs,
                             sections, split_lines, start_as_nobody)

HEADER = {n: f"TYPE {n}" + "-" * 21 for n in (1, 2, 3)}


def make_files(folder, names, content=b"\x7fELF"):
    for name in names:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


@pytest.fixture
def libdir(tree):
    folder = tree.path("x")
    os.mkdir(folder)
    return folder


# --- classification -------------------------------------------------------------------

CLASSES = [
    # path below the folder, class (0: a DERP line)
    ("libz.so.1.2.11", 1),
    ("libGL.so.1", 1),
    ("libfoo-bar.so.1", 1),
    ("libfoo.so.1.debug", 1),
    ("libfoo-1.2.so", 2),
    ("libfoo-bar-1.2.so", 2),
    ("libfoo-1.2.so.3", 3),
    ("libfoo.so", 0),
    ("libfoo_1.so", 0),
    ("libstdc++.so.6", 0),
    ("sub/libfoo.so.1", 0),
    ("README", 0),
    ("libfoo.so.1/notes.txt", 1),
]


@pytest.mark.parametrize("name,klass", CLASSES)
def test_each_name_falls_into_its_class(run, libdir, name, klass):
    make_files(libdir, [name])
    code, lines = run_libs(run, libdir)
    assert code == 0
    derp, by_class = sections(lines)
    path = f"{libdir}/{name}"
    if klass == 0:
        assert derp == [path]
        assert by_class == {1: [], 2: [], 3: []}
    else:
        assert derp == []
        assert by_class[klass][0] == path
        assert all(not v for k, v in by_class.items() if k != klass)


def test_whole_run(run, libdir):
    make_files(libdir, ["README", "libz.so.1.2.11", "libfoo-1.2.so", "libbar-2.0.so.5"])
    code, lines = run_libs(run, libdir)
    x = libdir
    assert code == 0
    assert [line.decode() for line in lines] == [
        f"DERP {x}/README",
        HEADER[1],
        f"{x}/libz.so.1.2.11",
        f"{x}/libz.so.1.2 (-> {x}/libz.so.1.2.11)",
        f"{x}/libz.so.1 (-> {x}/libz.so.1.2.11)",
        f"{x}/libz.so (-> {x}/libz.so.1.2.11)",
        HEADER[2],
        f"{x}/libfoo-1.2.so",
        f"{x}/libfoo-1.so (-> {x}/libfoo-1.2.so)",
        f"{x}/libfoo.so (-> {x}/libfoo-1.2.so)",
        HEADER[3],
        f"{x}/libbar-2.0.so.5",
        f"{x}/libbar-2.0.so (-> {x}/libbar-2.0.so.5)",
    ]
    assert links_in(x) == {
        "libz.so.1.2": f"{x}/libz.so.1.2.11",
        "libz.so.1": f"{x}/libz.so.1.2.11",
        "libz.so": f"{x}/libz.so.1.2.11",
        "libfoo-1.so": f"{x}/libfoo-1.2.so",
        "libfoo.so": f"{x}/libfoo-1.2.so",
        "libbar-2.0.so": f"{x}/libbar-2.0.so.5",
    }


def test_many_names_keep_the_order_of_find_within_each_class(run, libdir):
    names = [f"liba{i}.so.{i}" for i in range(40)] + [f"libb{i}.txt" for i in range(40)]
    make_files(libdir, names)
    code, lines = run_libs(run, libdir)
    derp, by_class = sections(lines)
    # find's own order, NUL-separated, is the order of the DERP lines and of class 1.
    listed = subprocess.check_output(["find", libdir + "/", "-type", "f", "-print0"])
    order = [p.decode() for p in listed.split(b"\0")[:-1]]
    assert derp == [p for p in order if p.endswith(".txt")]
    assert [line for line in by_class[1] if " (-> " not in line] == \
        [p for p in order if not p.endswith(".txt")]


def test_empty_folder_gives_the_three_headers(run, libdir):
    assert run_libs(run, libdir) == (0, [HEADER[n].encode() for n in (1, 2, 3)])


# --- chains ---------------------------------------------------------------------------

CHAINS = [
    # target, class, the names of its chain lines (in order), links made (name: target)
    ("libz.so.1.2.11", 1, ["libz.so.1.2", "libz.so.1", "libz.so"], None),
    ("libfoo-bar.so.1", 1, ["libfoo-bar.so"], None),
    ("libfoo.so.1.debug", 1, ["libfoo.so.1", "libfoo.so"], None),
    ("libfoo.so.1~", 1, [], None),
    ("libfoo.socket", 1, ["libfoo"], None),
    ("libfoo.so.so", 1, [], None),
    ("libbar-2.0.so.5", 3, ["libbar-2.0.so"], None),
    ("libfoo-1.2.3.so.4.5", 3, ["libfoo-1.2.3.so.4", "libfoo-1.2.3.so"], None),
    ("libfoo-1.2.3.so", 2, ["libfoo-1.2.so", "libfoo-1.so", "libfoo.so"], None),
    ("libfoo-bar-1.2.so", 2, ["libfoo-bar-1.so", "libfoo-bar.so"], None),
    ("libx-1.so", 2, ["libx.so"], None),
    # The line names the target itself; nothing is linked.
    ("libfoo-1-.so", 2, ["libfoo-1-.so"], []),
    # The second line finds the link that the first made.
    ("libfoo-1.2-.3.so", 2, ["libfoo-1.2-.so", "libfoo-1.2-.so"], ["libfoo-1.2-.so"]),
]


@pytest.mark.parametrize("target,klass,names,linked", CHAINS)
def test_chain_lines_and_links(run, libdir, target, klass, names, linked):
    make_files(libdir, [target])
    code, lines = run_libs(run, libdir)
    full = f"{libdir}/{target}"
    assert code == 0
    _, by_class = sections(lines)
    assert by_class[klass] == [full] + [chain_line(f"{libdir}/{n}", full) for n in names]
    made = names if linked is None else linked
    # Every link holds the full path of the versioned file, never an intermediate name.
    assert links_in(libdir) == {n: full for n in made}


def test_no_name_below_so_for_a_version_on_both_sides(run, libdir):
    make_files(libdir, ["libbar-2.0.so.5"])
    run_libs(run, libdir)
    assert not os.path.lexists(f"{libdir}/libbar.so")


EXISTING = [
    # what stands at libz.so.1 before the run
    "non-empty file",
    "empty file",
    "folder",
    "dangling link",
    "link to a folder elsewhere",
]


def make_existing(kind, path, elsewhere):
    if kind == "non-empty file":
        make_files(os.path.dirname(path), [os.path.basename(path)], b"a copy")
    elif kind == "empty file":
        make_files(os.path.dirname(path), [os.path.basename(path)], b"")
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "dangling link":
        os.symlink("/nonexistent/target", path)
    else:
        os.symlink(elsewhere, path)


def describe(path):
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isdir(path):
        return ("folder", sorted(os.listdir(path)))
    with open(path, "rb") as f:
        return ("file", f.read())


def chain_of(lines, element):
    """The chain lines that follow the element line."""
    rest = lines[lines.index(element) + 1:]
    return rest[:next((i for i, line in enumerate(rest) if " (-> " not in line), len(rest))]


@pytest.mark.parametrize("kind", EXISTING)
def test_existing_link_path_is_left_alone_and_the_chain_goes_on(run, tree, libdir, kind):
    elsewhere = tree.path("elsewhere")
    os.mkdir(elsewhere)
    make_files(libdir, ["libz.so.1.2.11"])
    taken = f"{libdir}/libz.so.1"
    make_existing(kind, taken, elsewhere)
    before = describe(taken)
    code, lines = run_libs(run, libdir)
    full = f"{libdir}/libz.so.1.2.11"
    assert code == 0
    _, by_class = sections(lines)
    # Its line is printed all the same, and the chain goes on past it.
    assert chain_of(by_class[1], full) == [chain_line(f"{libdir}/{n}", full)
                                           for n in ("libz.so.1.2", "libz.so.1", "libz.so")]
    assert describe(taken) == before
    assert os.listdir(elsewhere) == []
    assert os.readlink(f"{libdir}/libz.so.1.2") == full
    # A file at libz.so.1 is a library name itself, whose own chain may come first.
    assert os.readlink(f"{libdir}/libz.so") in (full, taken)


def test_second_run_prints_the_same_and_starts_no_ln(run, tree, libdir):
    log = install_recorder(tree, "ln")
    make_files(libdir, ["README", "libz.so.1.2.11", "libfoo-1.2.so", "libbar-2.0.so.5"])
    first = run_libs(run, libdir)
    starts = recorded(log)
    assert len(starts) == 6
    for args in starts:
        # Never an option that overwrites; every name after "--".
        assert args[:3] == [b"-s", b"-T", b"--"] and len(args) == 5
    links = links_in(libdir)
    second = run_libs(run, libdir)
    assert second == first
    assert recorded(log) == starts
    assert links_in(libdir) == links


# --- the folder parameter ------------------------------------------------------------

@pytest.mark.parametrize("name", ["v1.2", "gtk+2", "a(b)", "a[b]", "my libs", " lead", "$x^|{1}"])
def test_folder_names_with_pattern_characters(run, tree, name):
    folder = tree.path(name)
    os.mkdir(folder)
    make_files(folder, ["libz.so.1.2", "libfoo-1.2.so", "README"])
    code, lines = run_libs(run, folder)
    assert code == 0
    derp, by_class = sections(lines)
    assert derp == [f"{folder}/README"]
    assert by_class[1] == [f"{folder}/libz.so.1.2", chain_line(f"{folder}/libz.so.1",
                                                               f"{folder}/libz.so.1.2"),
                           chain_line(f"{folder}/libz.so", f"{folder}/libz.so.1.2")]
    assert by_class[2][0] == f"{folder}/libfoo-1.2.so"
    assert links_in(folder) == {"libz.so.1": f"{folder}/libz.so.1.2",
                                "libz.so": f"{folder}/libz.so.1.2",
                                "libfoo-1.so": f"{folder}/libfoo-1.2.so",
                                "libfoo.so": f"{folder}/libfoo-1.2.so"}


@pytest.mark.parametrize("spelling", ["{x}", "{x}/", "{x}///", "  {x}  ", " {x}/// "])
def test_spellings_of_one_folder_give_the_same_run(run, libdir, spelling):
    make_files(libdir, ["libz.so.1", "README"])
    code, lines = run_libs(run, spelling.format(x=libdir))
    assert code == 0
    assert [line.decode() for line in lines] == [
        f"DERP {libdir}/README", HEADER[1], f"{libdir}/libz.so.1",
        chain_line(f"{libdir}/libz.so", f"{libdir}/libz.so.1"), HEADER[2], HEADER[3]]


@pytest.mark.parametrize("relative", ["x", "./x", "x/", "../x"])
def test_relative_folder_is_taken_from_the_current_folder(run, tree, libdir, relative):
    make_files(libdir, ["libz.so.1"])
    cwd = tree.path("sub") if relative.startswith("..") else tree.root
    os.makedirs(cwd, exist_ok=True)
    code, lines = run_libs(run, relative, cwd=cwd)
    assert code == 0
    # The lines and the link text are absolute, so the link works from any folder.
    folder = os.path.join(cwd, relative.rstrip("/"))
    _, by_class = sections(lines)
    assert by_class[1] == [f"{folder}/libz.so.1", chain_line(f"{folder}/libz.so",
                                                             f"{folder}/libz.so.1")]
    link = os.readlink(f"{libdir}/libz.so")
    assert os.path.isabs(link) and os.path.samefile(link, f"{libdir}/libz.so.1")


def test_relative_folder_beginning_with_a_dash(run, tree):
    folder = tree.path("-x")
    os.mkdir(folder)
    make_files(folder, ["libz.so.1"])
    code, lines = run_libs(run, "-x", cwd=tree.root)
    assert code == 0
    assert os.readlink(f"{folder}/libz.so") == f"{folder}/libz.so.1"


@pytest.mark.parametrize("given,shown", [
    ("{t}/file.txt", "{t}/file.txt/"),
    ("{t}/file.txt//", "{t}/file.txt/"),
    ("{t}/missing", "{t}/missing/"),
])
def test_not_a_folder(run, tree, given, shown):
    make_files(tree.root, ["file.txt"])
    code, lines = run_libs(run, given.format(t=tree.root))
    assert (code, lines) == (1, [(shown.format(t=tree.root) + ": not a folder").encode()])


def test_without_parameter_nothing_at_all(run):
    assert run.finish(run.start("bundlelibs")) == (0, b"")


def test_only_the_first_parameter_counts(run, tree, libdir):
    other = tree.path("other")
    os.mkdir(other)
    make_files(other, ["libz.so.1"])
    code, lines = run_libs(run, libdir, other)
    assert (code, lines) == (0, [HEADER[n].encode() for n in (1, 2, 3)])
    assert links_in(other) == {}


def test_find_missing_from_path(run, tree, libdir):
    make_files(libdir, ["libz.so.1"])
    tree.link_command("ln", "ln")
    code, lines = run_libs(run, libdir, path=tree.bin)
    assert (code, lines) == (1, [b"find: not found"])
    assert links_in(libdir) == {}


# --- other users ---------------------------------------------------------------------

@pytest.mark.parametrize("lang,line", [
    (None, b"Error: ROOT permission required"),
    ("de_DE.UTF-8", b"Fehler: ROOT permission required"),
])
def test_not_root_prints_one_line_and_starts_nothing(run, tree, libdir, lang, line):
    os.chmod(tree.root, 0o755)
    find_log = install_recorder(tree, "find")
    ln_log = install_recorder(tree, "ln")
    make_files(libdir, ["libz.so.1"])
    proc = start_as_nobody(run, libdir, env={"LANG": lang} if lang else None)
    code, out = run.finish(proc)
    assert (code, split_lines(out)) == (0, [line])
    assert recorded(find_log) == [] and recorded(ln_log) == []
    assert links_in(libdir) == {}


# --- hostile names -------------------------------------------------------------------

def test_names_with_blanks_quotes_and_stray_bytes_reach_ln_whole(run, libdir):
    names = [b'libq.so.1 "b".3', b"libr.so.1\xff.2", b"lib s.so.1.2"]
    for name in names:
        with open(os.path.join(libdir.encode(), name), "wb") as f:
            f.write(b"x")
    code, out = run.finish(run.start("bundlelibs", libdir))
    assert code == 0
    x = libdir.encode()
    # A blank is no name character: that file is no library.
    assert b"DERP " + x + b"/lib s.so.1.2\n" in out
    links = {os.fsencode(k): os.fsencode(v) for k, v in links_in(libdir).items()}
    assert links == {b'libq.so.1 "b"': x + b'/libq.so.1 "b".3',
                     b"libr.so.1\xff": x + b"/libr.so.1\xff.2"}


def test_a_name_with_a_line_end_is_one_name(run, libdir):
    # Read line by line, this path would give a second line naming a library directly in
    # the folder that does not exist there, and links would be made for it.
    nested = f"{libdir}/a\n{libdir}"
    make_files(nested, ["libpwn.so.1.2"])
    full = f"{nested}/libpwn.so.1.2"
    code, out = run.finish(run.start("bundlelibs", libdir))
    assert code == 0
    assert out.decode().startswith(HEADER[1] + "\n" + full + "\n")
    assert links_in(libdir) == {}
    assert links_in(os.path.dirname(full)) == {"libpwn.so.1": full, "libpwn.so": full}


def test_a_name_beginning_with_a_dash(run, libdir):
    make_files(libdir, ["-rf", "--help", "-libz.so.1"])
    sub = os.path.join(libdir, "-sub")
    make_files(sub, ["libz.so.1"])
    code, out = run.finish(run.start("bundlelibs", libdir))
    assert code == 0
    derp, by_class = sections(split_lines(out))
    assert sorted(derp) == sorted(f"{libdir}/{n}" for n in ("-rf", "--help", "-libz.so.1",
                                                             "-sub/libz.so.1"))
    assert links_in(libdir) == {} and links_in(sub) == {}
