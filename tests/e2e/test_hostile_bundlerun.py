"""bundlerun under hostile input, beside its own tests: bundle folders whose names hold
blanks, tabs, line ends, quotes, backslashes, "$", "`", "%", a leading "-", stray bytes or run
very long, for graphical and console bundles; names in info.xml that hold them; parameters
with "%" and of great length. Each row says what the start script receives (its path as
argument zero, its folder, LD_LIBRARY_PATH, its parameters) and what bundlerun prints."""

import os

import pytest

from bundlerun_util import HOLD_TERMINAL, RECORDER

# Folder names (str; "\udcXX" is the stray byte XX on disk). Each ends in the kind's
# three letters, as bundlerun requires.
FOLDERS = [
    ("blanks", "my bundle  two.{k}"),
    ("tab and line ends", "a\tb\nc\rd.{k}"),
    ("double quotes", 'say "hi".{k}'),
    ("single quotes", "it's 'quoted'.{k}"),
    ("backslashes", "back\\slash\\.{k}"),
    ("shell words", "$HOME `id` $(id) ;|&*?.{k}"),
    ("percent", "100%F %s %n.{k}"),
    ("leading dash", "-e --help.{k}"),
    ("stray bytes", "caf\udce9 \udcff\udcfe.{k}"),
    ("colon", "a:b.{k}"),
    ("long", "L" * 240 + ".{k}"),
]

# Names from info.xml as they are printed in the result line.
NAMES = [
    ("shell words", "$HOME `id` 100% \"q\" 'q' \\"),
    ("tab", "a\tb"),
    ("long", "N" * 100000),
]


@pytest.fixture
def st(tree):
    tree.link_command("st", "stterm")


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def make_bundle(tree, folder, name="Demo"):
    """A bundle folder with a "lib" folder and a start script that records what it gets in a
    record folder of plain name. Returns (bundle path, record folder)."""
    path = os.path.join(tree.root, "bundles", folder)
    record = tree.path("record")
    os.makedirs(os.path.join(path, "lib"))
    os.makedirs(record)
    with open(os.path.join(path, "info.xml"), "w") as f:
        f.write(f"<bundle><name><en>{xml_text(name)}</en></name></bundle>")
    hold = HOLD_TERMINAL if folder.endswith("cap") else ""
    script = os.path.join(path, "launch.sh")
    with open(script, "w") as f:
        f.write(RECORDER.format(record=record, gate="", hold=hold, end="exit 0"))
    os.chmod(script, 0o755)
    return path, record


def read(record, name):
    with open(os.path.join(record, name), "rb") as f:
        return f.read()


def fs(text):
    return os.fsencode(text)


@pytest.mark.parametrize("kind", ["apx", "cap"])
@pytest.mark.parametrize("what,folder", FOLDERS, ids=[f[0] for f in FOLDERS])
def test_a_hostile_bundle_folder_starts_its_script_as_one_path(run, tree, st, kind, what, folder):
    path, record = make_bundle(tree, folder.format(k=kind))
    proc = run.start("bundlerun", path, "p 1", "-p2")
    assert run.finish(proc, timeout=30) == (0, b"Demo: 0\n")
    # Argument zero is the script's path, whole; then the parameters, unchanged.
    assert read(record, "argv").split(b"\0")[:-1] == [fs(path) + b"/launch.sh", b"p 1", b"-p2"]
    assert read(record, "cwd") == fs(path) + b"\n"
    assert read(record, "ld") == b"set:" + fs(path) + b"/lib"
    # A console bundle's script really ran on st's terminal.
    assert read(record, "stdin").startswith(b"terminal") == (kind == "cap")


@pytest.mark.parametrize("what,name", NAMES, ids=[n[0] for n in NAMES])
def test_a_hostile_name_is_printed_as_it_stands(run, tree, what, name):
    path, record = make_bundle(tree, "demo.apx", name=name)
    proc = run.start("bundlerun", path)
    assert run.finish(proc) == (0, name.encode() + b": 0\n")
    assert os.path.exists(os.path.join(record, "argv"))


PARAMETERS = [
    ("field codes and formats", ["%F", "%u", "100%", "%s%n%x", "%%"]),
    ("one very long", ["P" * 100000]),
    ("many blanks only", ["   ", "\t", " \n "]),
]


@pytest.mark.parametrize("kind", ["apx", "cap"])
@pytest.mark.parametrize("what,params", PARAMETERS, ids=[p[0] for p in PARAMETERS])
def test_hostile_parameters_reach_the_script_unchanged(run, tree, st, kind, what, params):
    path, record = make_bundle(tree, "demo." + kind)
    proc = run.start("bundlerun", path, *params)
    assert run.finish(proc, timeout=30) == (0, b"Demo: 0\n")
    assert read(record, "argv").split(b"\0")[:-1] == [fs(path) + b"/launch.sh"] + [
        p.encode() for p in params]
