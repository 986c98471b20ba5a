"""bundleshortcut as a user meets it: the entry it prints and saves in the Desktop folder of
the user who runs it, read back by the rules of the desktop entry format, checked by
desktop-file-validate and started through a real desktop library; the error line and status
when it cannot be saved; the early ends of target resolution. Every run sees a private /home
and /app, never the machine's own."""

import os

import pytest

from desktop import wait_file, wait_window
from shortcut_util import (NOBODY, Machine, info_xml, lines, printed_entry, report,
                           split_exec, unescape_value, validate)

HELLO = info_xml("Hello", "Greets you.", "Utility;")


@pytest.fixture
def machine(tree):
    return Machine(tree)


def exec_args(entry_lines):
    exec_line = entry_lines[5]
    assert exec_line.startswith("Exec=")
    return split_exec(unescape_value(exec_line[len("Exec="):]))


def expected_entry(name, comment, path, categories):
    return ("[Desktop Entry]\nType=Application\nVersion=1.0\n"
            f"Name={name}\nComment={comment}\nExec=bundlerun \"{path}\" %F\n"
            f"Icon={path}/icon.png\nTerminal=false\nCategories={categories}\n").encode()


@pytest.mark.parametrize("target", [
    "hello.apx", " hello.apx ", "hello.apx///", "hello.apx/ ", "/app/hello.apx",
    "  /app/hello.apx//  ",
])
def test_every_target_form_gives_the_absolute_bundle_folder(run, machine, target):
    machine.bundle("hello.apx", HELLO)
    machine.desktop()
    entry = expected_entry("Hello", "Greets you.", "/app/hello.apx", "Utility;")
    code, out = machine.run(run, target)
    path = machine.entry_path("hello.apx")
    assert (code, out) == (0, report("Hello", entry, "/home/root/Desktop/hello.apx.desktop"))
    with open(path, "rb") as f:
        assert f.read() == entry
    assert os.stat(path).st_mode & 0o111 == 0
    assert validate(path)[0], validate(path)[1]


@pytest.mark.parametrize("lang,name,comment", [
    (None, "Hello", "Greets you."),
    ("de_DE.UTF-8", "Hallo", "Grüßt dich."),
    ("fr_FR.UTF-8", "Hello", "Te salue."),  # no French name: the English one
])
def test_name_and_comment_in_the_users_language(run, machine, lang, name, comment):
    machine.bundle("hello.cap", info_xml(raw=(
        "<bundle><name><en>Hello</en><de>Hallo</de></name>"
        "<description><en>Greets you.</en><de>Grüßt dich.</de><fr>Te salue.</fr></description>"
        "<category>Game;</category></bundle>")))
    machine.desktop()
    code, out = machine.run(run, "hello.cap", lang=lang)
    assert code == 0
    # The report's own texts stay English; the bundle's texts follow the language.
    assert out.startswith(f"Creating Desktop shortcut for {name}:\n\n".encode())
    entry = printed_entry(out)
    assert lines(entry)[3:5] == [f"Name={name}", f"Comment={comment}"]
    assert lines(entry)[5] == 'Exec=bundlerun "/app/hello.cap" %F'


# A bundle whose folder name and texts hold every character that could break a line of the
# file or the quoting of the Exec argument.
HOSTILE_FOLDER = 'my "odd" \\app $HOME `id` 100%F\tx\nline2 it\'s;a|b&c.apx'
HOSTILE_NAME = 'Name "q" \\b $x `y` 50%\ttab'
HOSTILE_COMMENT = "first line\nsecond\r\nthird \\n stays text \t $PATH `id` \"%u\""
HOSTILE_CATEGORY = "Utility;X-Odd \\ \"$`%;"


def test_hostile_names_stay_on_their_lines_and_exec_gives_them_back(run, machine, tree):
    bundles = tree.path("bundles with blanks")
    os.makedirs(bundles)
    folder = machine.bundle(HOSTILE_FOLDER, info_xml(HOSTILE_NAME, HOSTILE_COMMENT,
                                                     HOSTILE_CATEGORY), under=bundles)
    machine.desktop()
    code, out = machine.run(run, folder + "/")
    path = machine.entry_path(HOSTILE_FOLDER)
    assert code == 0, out
    with open(path, "rb") as f:
        saved = f.read()
    assert out == report(HOSTILE_NAME, saved, "/home/root/Desktop/" + HOSTILE_FOLDER + ".desktop")
    entry = lines(saved)
    assert len(entry) == 9
    assert [line.split("=", 1)[0] for line in entry] == [
        "[Desktop Entry]", "Type", "Version", "Name", "Comment", "Exec", "Icon", "Terminal",
        "Categories"]
    assert not any("\r" in line or "\t" in line for line in entry)
    assert exec_args(entry) == ["bundlerun", folder, "%F"]
    assert unescape_value(entry[3][len("Name="):]) == HOSTILE_NAME
    assert unescape_value(entry[4][len("Comment="):]) == HOSTILE_COMMENT
    assert unescape_value(entry[6][len("Icon="):]) == folder + "/icon.png"
    assert unescape_value(entry[8][len("Categories="):]) == HOSTILE_CATEGORY
    passed, output = validate(path)
    assert passed, output


def test_a_desktop_starts_bundlerun_with_the_bundle_folder(run, machine, tree, monkeypatch):
    # GLib's desktop entry reader, as a desktop uses it, with a recorder standing in for
    # bundlerun on PATH.
    gi = pytest.importorskip("gi")
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio

    folder = machine.bundle(HOSTILE_FOLDER, HELLO, under=tree.path())
    machine.desktop()
    assert machine.run(run, folder)[0] == 0
    record = tree.path("argv")
    # Written aside and renamed into place, so that the record is whole once it is there.
    tree.write("bin/bundlerun", f"#!/bin/sh\nprintf '%s\\0' \"$@\" > '{record}.part' && "
               f"mv '{record}.part' '{record}'\n", 0o755)
    monkeypatch.setenv("PATH", tree.bin + ":/usr/bin:/bin")
    app = Gio.DesktopAppInfo.new_from_filename(machine.entry_path(HOSTILE_FOLDER))
    assert app is not None, "the desktop refuses the entry"
    assert app.launch([], None)
    assert wait_file(record).split(b"\0")[:-1] == [folder.encode()]


def test_an_existing_entry_is_overwritten(run, machine):
    machine.bundle("hello.apx", HELLO)
    machine.desktop()
    path = machine.entry_path("hello.apx")
    with open(path, "w") as f:
        f.write("[Desktop Entry]\nExec=something else entirely\n" + "x" * 20000 + "\n")
    code, out = machine.run(run, "hello.apx")
    assert code == 0
    with open(path, "rb") as f:
        assert f.read() == printed_entry(out)


@pytest.mark.parametrize("info", [
    None,
    "",
    "<bundle><name><en>Cut</en></name><author>A</author><category>Utility",
    '<?xml version="1.0" encoding="KOI8-R"?><bundle><name><en>X</en></name></bundle>',
    "<bundle><name><fr>Seulement</fr></name><description/><category></category></bundle>",
    "not xml at all",
])
def test_missing_or_broken_info_gives_empty_values_in_nine_lines(run, machine, info):
    machine.bundle("plain.cap", info)
    machine.desktop()
    code, out = machine.run(run, "plain.cap")
    entry = expected_entry("", "", "/app/plain.cap", "")
    assert (code, out) == (0, report("", entry, "/home/root/Desktop/plain.cap.desktop"))
    passed, output = validate(machine.entry_path("plain.cap"))
    assert passed, output


def test_info_xml_that_is_a_folder_gives_empty_values(run, machine):
    os.makedirs(os.path.join(machine.bundle("plain.apx"), "info.xml"))
    machine.desktop()
    code, out = machine.run(run, "plain.apx")
    assert code == 0
    assert printed_entry(out) == expected_entry("", "", "/app/plain.apx", "")


# A user id that has no entry in the account list, neither the machine's nor a test's.
UNKNOWN_UID = 54321


def _cannot_save(machine, case):
    """Prepares the Desktop folder for one way of failing; returns (the user id to run as,
    the login name that the path holds)."""
    if case == "no Desktop folder":
        os.makedirs(os.path.join(machine.home, "root"))
    elif case == "Desktop is a file":
        os.makedirs(os.path.join(machine.home, "root"))
        open(os.path.join(machine.home, "root", "Desktop"), "w").close()
    elif case == "entry is a folder":
        os.makedirs(machine.entry_path("hello.apx"))
    elif case == "Desktop not writable":
        machine.desktop("nobody")
        return NOBODY, "nobody"
    elif case == "user without an account entry":
        # The folder that "/home/" + "" + "/Desktop/" names, open to that user: shared by
        # every user without an entry, it must not receive one of their shortcuts.
        machine.desktop("", owner=UNKNOWN_UID)
        return UNKNOWN_UID, ""
    return None, "root"


@pytest.mark.parametrize("case", [
    "no Desktop folder", "Desktop is a file", "entry is a folder", "Desktop not writable",
    "user without an account entry",
])
def test_an_entry_that_cannot_be_saved_gives_the_error_line_and_status_1(run, machine, case):
    machine.bundle("hello.apx", HELLO)
    uid, user = _cannot_save(machine, case)
    before = machine.files_under_home()
    code, out = machine.run(run, "hello.apx", uid=uid)
    entry = expected_entry("Hello", "Greets you.", "/app/hello.apx", "Utility;")
    assert (code, out) == (1, report("Hello", entry, f"/home/{user}/Desktop/hello.apx.desktop",
                                     saved=False))
    assert machine.files_under_home() == before


def test_the_desktop_folder_reaches_the_disc_after_the_rename(run, machine):
    """A power loss after "Shortcut created." must not take the new entry away: the folder
    that holds its name is flushed once the name is in place. Seen from outside through the
    system calls that strace records."""
    machine.bundle("hello.apx", HELLO)
    machine.desktop()
    trace = machine.tree.path("trace")
    # A sanitizer build's leak check cannot run under a tracer; the other runs do it.
    asan = os.environ.get("ASAN_OPTIONS")
    env = {"ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"}
    code, out = machine.run(run, "hello.apx", env=env, wrap=[
        "strace", "-qq", "-s", "4096", "-o", trace,
        "-e", "trace=openat,rename,renameat,renameat2,fsync"])
    assert code == 0, out
    with open(trace) as f:
        # strace pads the results into a column.
        calls = [" ".join(line.split()) for line in f]
    entry = '"/home/root/Desktop/hello.apx.desktop")'
    renamed = [i for i, call in enumerate(calls) if call.startswith("rename") and entry in call]
    assert renamed and calls[renamed[0]].endswith("= 0"), calls
    later = calls[renamed[0] + 1:]
    opened = [call.rsplit("= ", 1)[1] for call in later
              if call.startswith('openat(AT_FDCWD, "/home/root/Desktop/"') and "O_DIRECTORY" in call]
    assert opened, later
    assert f"fsync({opened[0]}) = 0" in later, later


@pytest.mark.parametrize("earlier", [b"[Desktop Entry]\nName=Earlier\nExec=earlier\n", None])
def test_a_full_disc_leaves_the_earlier_entry_or_none(run, machine, earlier):
    """A real full file system: a small tmpfs over the Desktop folder inside the run's own
    mount namespace, filled up before the run; what it holds afterwards is copied out."""
    machine.bundle("hello.apx", HELLO)
    machine.desktop()
    seen = machine.tree.path("seen")
    os.makedirs(seen)
    if earlier is not None:
        with open(os.path.join(seen, "earlier"), "wb") as f:
            f.write(earlier)
    desktop = "/home/root/Desktop"
    inside = (f"mount -t tmpfs -o size=64k tmpfs {desktop} && "
              f"if [ -f {seen}/earlier ]; then cp {seen}/earlier {desktop}/hello.apx.desktop; fi"
              f" && {{ cat /dev/zero > {desktop}/.filler 2>/dev/null; true; }}")
    after = f"ls -A {desktop} > {seen}/names; cp {desktop}/hello.apx.desktop {seen}/entry"
    code, out = machine.run(run, "hello.apx", inside=inside, after=after)
    entry = expected_entry("Hello", "Greets you.", "/app/hello.apx", "Utility;")
    assert (code, out) == (1, report("Hello", entry, f"{desktop}/hello.apx.desktop",
                                     saved=False))
    with open(os.path.join(seen, "names")) as f:
        names = f.read().split()
    if earlier is None:
        assert names == [".filler"]
        assert not os.path.exists(os.path.join(seen, "entry"))
    else:
        assert names == [".filler", "hello.apx.desktop"]
        with open(os.path.join(seen, "entry"), "rb") as f:
            assert f.read() == earlier


@pytest.mark.parametrize("user,uid", [("nobody", NOBODY), ("jürgen", 4242)])
def test_the_desktop_folder_is_the_real_users_not_homes(run, machine, user, uid):
    machine.bundle("hello.apx", HELLO)
    if user != "nobody":
        machine.add_user(user, uid)
    machine.desktop(user, owner=uid)
    os.makedirs(os.path.join(machine.home, "elsewhere", "Desktop"))
    code, out = machine.run(run, "hello.apx", uid=uid, env={"HOME": "/home/elsewhere"})
    assert code == 0, out
    assert out.endswith(f"Saving: /home/{user}/Desktop/hello.apx.desktop\n"
                        "Shortcut created.\n".encode())
    assert machine.files_under_home() == [machine.entry_path("hello.apx", user)]
    assert os.stat(machine.entry_path("hello.apx", user)).st_uid == uid


@pytest.mark.parametrize("args,folder,title,text", [
    ((), None, "Error", "Not enough parameters specified."),
    (("missing.apx ",), None, "Error", "missing.apx : The application bundle has not been found."),
    (("hello.APX",), "hello.APX", "Error",
     "Bundles with this extension cannot be opened by bundlerun."),
])
def test_early_ends_show_their_box_write_nothing_and_end_with_status_0(
        run, machine, args, folder, title, text):
    if folder:
        machine.bundle(folder, HELLO)
    machine.desktop()
    proc = machine.start(run, *args)
    box = wait_window(proc, title)
    assert box.labels() == [text]
    box.press("OK")
    code, out = run.finish(proc)
    assert code == 0
    assert out == (b"" if args else
                   b"USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]\n"
                   b"Target cap/apx must be in /app/ or supplied with an absolute path.\n")
    assert machine.files_under_home() == []
