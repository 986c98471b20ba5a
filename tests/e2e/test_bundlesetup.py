"""bundlesetup as an administrator meets it: the archive chosen or given, the permission
check, the analysis behind the wait window, the installer window, the installation under
/app, and the installer's refusals of planted folders and archives that reach beyond their
own bundle folder. Every run is root's (unless a test drops to another user) inside a
private mount namespace with tmpfs on /app and /tmp."""

import os
import shlex
import signal
import subprocess
import threading

import pyatspi
import pytest

from desktop import WAIT, top_windows, until, wait_for, wait_window
from xvfb import start_xvfb
from setup_util import (ADMIN, ADMIN_UID, GROUP, INFO_XML, NOBODY, archive, bundle_entries, close,
                        device, ends_without_a_box, folder, hard_link, inodes, process_gone, read_pid,
                        regular, slow_tar, slowed_update, symlink, wait_x_title, window_titled,
                        wholly_old_or_new, write_archive, x_key, x_titles)
from small_screen import assert_fits

REFUSED_ARCHIVE = "The archive cannot be installed:\n"

TITLE = "Application Bundle Installer"
DIALOG = "Please select a .tar.gz file you would like to install..."
NOT_FOUND = ": The application bundle has not been found."
UNTAR = "Could not untar the archive."
ARCH = "This program does not support your current system architecture.\nIt cannot be installed."
GERMAN_INSTALL = "Installieren..."
pytestmark = pytest.mark.skipif(os.geteuid() != 0,
                                reason="runs as root in a private mount namespace")
MACHINE = subprocess.check_output(["uname", "-m"], text=True).strip()


def installer_window(proc, title=TITLE, install="Install..."):
    """InstallerWindow once the bundle is shown in it (the window shows before its widgets
    are filled)."""
    window = window_titled(proc, title)
    assert until(lambda: "Infotext" not in window.labels() and window.nodes("progress bar")
                 and (install in window.buttons())), window.buttons()
    return window


def refused(proc, title, text, installer=TITLE):
    """Answers the box that refuses the archive, checking its title and text, and that it
    came instead of the installer window, in front of the wait window."""
    box = wait_window(proc, title)
    shown = [w.name for w in top_windows(proc.pid)]
    assert installer not in shown, f"the installer window opened for a refused archive: {shown}"
    answer(box, title, text)


def tabs(window):
    return [t.name for t in window.nodes("page tab")]


def progress(window):
    value = window.node("progress bar").queryValue()
    return value.currentValue, value.maximumValue


def extents(window, role, name=None):
    for node in window.nodes(role):
        if name is None or node.name == name:
            return tuple(node.queryComponent().getExtents(pyatspi.WINDOW_COORDS))
    raise KeyError(role)


def answer(box, title, text):
    """Checks an OK box's title and text, then presses OK."""
    until(lambda: box.buttons() == ["OK"] and box.labels())  # filled just after it shows
    assert (box.title, box.labels(), box.buttons()) == (title, [text], ["OK"])
    box.press("OK")


def dismiss(proc, title):
    """Presses OK in the box with that title."""
    box = wait_window(proc, title)
    until(lambda: box.buttons() == ["OK"])
    box.press("OK")


def lines(out):
    return out.decode("utf-8", "surrogateescape").split("\n")


# ---- choosing the archive ------------------------------------------------------------------

def test_file_dialog_opens_in_home_and_takes_a_typed_path(setup, run, tree):
    path = archive(tree)
    proc = setup.start(env={"HOME": os.path.dirname(path)})
    dialog = wait_window(proc, DIALOG)
    combo = dialog.node("combo box")
    assert combo.name == "Console Application/GUI Application"
    assert [m.name for m in dialog.nodes("menu item")] == [
        "Console Application/GUI Application", "Console Application", "GUI Application"]
    assert until(lambda: "hello.apx.tar.gz" in [c.name for c in dialog.nodes("table cell")])
    dialog.key("ctrl+l")
    subprocess.run(["xdotool", "type", "--delay", "5", path], check=True)
    dialog.key("Return")
    window = wait_window(proc, TITLE)
    close(window)
    code, out = run.finish(proc)
    assert (code, lines(out)[0]) == (0, "Files to install: 3")


def test_file_dialog_cancelled_prints_not_found_and_ends(setup, run):
    proc = setup.start()
    wait_window(proc, DIALOG).press("Cancel")
    assert run.finish(proc) == (0, (NOT_FOUND + "\n").encode())


def test_file_dialog_comes_before_the_permission_check(setup, run):
    proc = setup.start(uid=NOBODY)
    # Another user cannot reach root's accessibility bus: the dialog is found through X.
    x_key(proc, DIALOG, "Escape")
    assert run.finish(proc) == (0, (NOT_FOUND + "\n").encode())


# ---- who may install -----------------------------------------------------------------------

@pytest.mark.parametrize("exists", [True, False], ids=["archive", "missing archive"])
def test_another_user_gets_the_permission_box_before_the_archive_is_looked_at(setup, run,
                                                                               tree, exists):
    pid_file = slow_tar(tree, "-ztv", seconds=0)
    path = archive(tree) if exists else tree.path("missing.apx.tar.gz")
    proc = setup.start(path, uid=NOBODY)
    # Another user cannot reach root's accessibility bus: the box is read from X.
    assert wait_x_title(proc, "Error")
    assert [t for _, t in x_titles(proc.pid) if t != "Openbox"] == ["Error"]
    x_key(proc, "Error", "Return")
    assert run.finish(proc) == (0, b"")
    # Without the check the archive would be listed (and a missing one named in the box of
    # the same title): no tar ran, and nothing was printed.
    assert not os.path.exists(pid_file), "no tar was started"


def test_the_uid_of_bundleadm_may_install(setup, run, tree, accounts):
    uid, gid = accounts
    proc = setup.start(archive(tree), uid=uid, gid=gid, prepare=f"chown {uid} /app")
    x_key(proc, TITLE, "alt+F4")  # the analysis ran and showed the bundle
    code, out = run.finish(proc)
    assert (code, lines(out)[0]) == (0, "Files to install: 3")


def test_id_missing_from_path_refuses_all_but_root(setup, run, tree, accounts):
    uid, gid = accounts
    for command in ("tar", "mkdir", "rm"):
        tree.link_command(command, command)
    proc = setup.start(archive(tree), uid=uid, gid=gid, path=tree.bin)
    x_key(proc, "Error", "Return")
    assert run.finish(proc) == (0, b"")


# ---- archives refused before any window ------------------------------------------------------

def _make(tree, kind, name):
    path = tree.path(name)
    if kind == "empty":
        open(path, "wb").close()
    elif kind == "folder":
        os.makedirs(path)
    elif kind == "file":
        archive(tree, "x.apx", file_name=name)
        path = tree.path("archives", name)
    return path


REFUSED = [
    # what the parameter names, file name, bundle name shown in the box
    ("missing", "bar.cap.tar.gz", "bar.cap"),
    ("empty", "empty.apx.tar.gz", "empty.apx"),
    ("folder", "dir.apx.tar.gz", "dir.apx"),
    ("file", "foo.tgz", ""),
    ("file", "..tar.gz", "."),
    ("file", "...tar.gz", ".."),
]


@pytest.mark.parametrize("kind,name,bundle", REFUSED)
def test_archive_that_names_no_bundle_is_refused(setup, run, tree, kind, name, bundle):
    proc = setup.start(_make(tree, kind, name))
    answer(wait_window(proc, "Error"), "Error", bundle + NOT_FOUND)
    assert run.finish(proc) == (0, b"")


def test_trailing_slash_and_blanks_are_dropped_from_the_parameter(setup, run, tree):
    path = archive(tree)
    proc = setup.start(path + "/ ")
    close(wait_window(proc, TITLE))
    assert lines(run.finish(proc)[1])[0] == "Files to install: 3"


def test_relative_parameter_is_taken_from_the_current_folder(setup, run, tree):
    archive(tree)
    proc = setup.start("archives/hello.apx.tar.gz")  # started in the scratch folder
    close(wait_window(proc, TITLE))
    assert lines(run.finish(proc)[1])[0] == "Files to install: 3"


# ---- the analysis --------------------------------------------------------------------------

UNREADABLE = [
    # archive content, standard output
    (b"this is no archive", b""),
    (None, b""),  # the empty parameter: nothing to list
]


@pytest.mark.parametrize("content,printed", UNREADABLE, ids=["garbage", "empty parameter"])
def test_unreadable_archive_gives_the_untar_box(setup, run, tree, content, printed):
    arg = ""
    if content is not None:
        arg = tree.write("junk.apx.tar.gz", content)
    proc = setup.start(arg)
    answer(wait_window(proc, "Error"), "Error", UNTAR)
    assert run.finish(proc) == (0, printed)


def test_uncompressed_tar_is_unreadable_too(setup, run, tree):
    path = write_archive(tree.path("plain.apx.tar.gz"), bundle_entries("plain.apx"),
                         compress=False)
    proc = setup.start(path)
    answer(wait_window(proc, "Error"), "Error", UNTAR)
    assert run.finish(proc) == (0, b"")


def test_info_xml_that_does_not_parse_gives_the_untar_box(setup, run, tree):
    proc = setup.start(archive(tree, info="<bundle><name><en>Hello</en></name>"))
    answer(wait_window(proc, "Error"), "Error", UNTAR)
    code, out = run.finish(proc)
    assert (code, out) == (0, b"Files to install: 3\n")


@pytest.mark.parametrize("how", ["abort button", "close box"])
def test_leaving_during_the_analysis_kills_the_listing(setup, run, tree, how):
    pid_file = slow_tar(tree, "-ztv")
    proc = setup.start(archive(tree), hold=True)
    wait = wait_window(proc, "Please Wait...")
    assert wait.labels() == [
        "The installation pack is currently being analyzed. Please stand by."]
    listing = read_pid(pid_file)
    assert listing
    if how == "abort button":
        wait.press("Abort")
        answer(wait_window(proc, "Abort"), "Abort", "The application has not been installed.")
    else:
        close(wait)
    assert run.finish(proc) == (0, b"")
    assert process_gone(listing)
    assert setup.private_folders(proc) == []


# ---- the installer window ------------------------------------------------------------------

def test_installer_window_shows_the_bundle(setup, run, tree):
    texts = {"README": "read me\r\nsecond", "EULA": "", "LICENSE": "GPL\n", "CREDITS": "Ann\n"}
    proc = setup.start(archive(tree, texts=texts))
    window = installer_window(proc)
    assert window.labels() == [
        "Hello by Ann Example Version 1.0 Build 7 (2026-12-17)\n\nGreets you."]
    assert tabs(window) == [" Readme ", " Licenses ", " Credits "]  # the empty EULA has none
    texts_shown = [t.queryText().getText(0, -1) for t in window.nodes("text")]
    assert texts_shown == ["read me\r\nsecond\r\n", "GPL\r\n", "Ann\r\n"]
    assert window.buttons() == ["Visit Website", "Send E-mail", "Install..."]
    assert all(window.is_sensitive(b) for b in window.buttons())
    assert progress(window)[0] == 0
    close(window)
    assert run.finish(proc)[0] == 0


def test_installer_hands_xdg_open_no_path_and_no_mail_header(setup, run, tree):
    info = INFO_XML.replace("https://example.org/hello", "launch.sh").replace(
        "ann@example.org", "ann@example.org?attach=/etc/shadow")
    proc = setup.start(archive(tree, info=info))
    window = installer_window(proc)
    assert not window.is_sensitive("Visit Website")
    assert not window.is_sensitive("Send E-mail")
    assert window.is_sensitive("Install...")
    close(window)
    assert run.finish(proc)[0] == 0


def test_language_variant_of_a_text_wins(setup, run, tree):
    texts = {"README": "English\n", "README_DE": "Deutsch\n", "CREDITS": "Ann\n"}
    proc = setup.start(archive(tree, texts=texts), lang="de_DE.UTF-8")
    window = installer_window(proc, "Installationsprogramm für Programmpakete", GERMAN_INSTALL)
    assert window.labels()[0].startswith("Hallo von Ann Example")
    assert [t.queryText().getText(0, -1) for t in window.nodes("text")] == [
        "Deutsch\r\n", "Ann\r\n"]
    close(window)
    assert run.finish(proc)[0] == 0


def test_installer_window_layout_follows_its_size(setup, run, tree):
    proc = setup.start(archive(tree, texts={"README": "r\n"}))
    window = installer_window(proc)
    x, y, width, height = window.geometry()
    assert (width, height) == (900, 1024 - 300)
    assert abs(x + width / 2 - 640) <= 2 and abs(y + height / 2 - 512) <= 45  # frame aside

    def placed(w, h):
        return (extents(window, "page tab list") == (10, 160, w - 20, h - 170) and
                extents(window, "push button", "Visit Website") == (w - 140, 15, 130, 30) and
                extents(window, "push button", "Send E-mail") == (w - 140, 55, 130, 30) and
                extents(window, "push button", "Install...") == (w - 140, 105, 130, 30) and
                extents(window, "label") == (10, 15, w - 180, 70) and
                extents(window, "progress bar") == (10, 110, w - 180, 25))
    assert placed(900, 724)
    subprocess.run(["xdotool", "windowsize", window.x_window(), "600", "400"], check=True)
    assert until(lambda: placed(600, 400)), "re-placed after the size change"
    # The editor's frame: 10 pixels into its page, 20 narrower and 21 lower than the page.
    page = [p for p in window.nodes("panel") if p.getRole() == pyatspi.ROLE_PANEL
            and p.parent.getRoleName() == "page tab"][0]
    px, py, pw, ph = page.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    assert extents(window, "scroll pane") == (px + 10, py + 10, pw - 20, ph - 21)
    close(window)
    assert run.finish(proc)[0] == 0


INSTALLER_LANGUAGES = [
    # LANG, the window's title, the three captions
    ("de_DE.UTF-8", "Installationsprogramm für Programmpakete",
     ["Webseite besuchen", "E-Mail senden", "Installieren..."]),
    ("es_ES.UTF-8", "Instalador de paquetes de aplicaciones",
     ["Visitar sitio web", "Enviar correo electrónico", "Instalar..."]),
    ("fi_FI.UTF-8", "Sovelluspakettien asennusohjelma",
     ["Vieraile verkkosivulla", "Lähetä sähköpostia", "Asenna..."]),
    ("ru_RU.UTF-8", "Установщик пакетов приложений",
     ["Посетить сайт", "Написать письмо", "Установить..."]),
    ("fr_FR.UTF-8", "Installateur de paquets d’applications",
     ["Visiter le site web", "Envoyer un e-mail", "Installer…"]),
]


@pytest.mark.parametrize("lang,title,captions", INSTALLER_LANGUAGES,
                         ids=[i[0][:2] for i in INSTALLER_LANGUAGES])
def test_installer_buttons_show_their_whole_caption(setup, run, tree, lang, title, captions):
    proc = setup.start(archive(tree, texts={"README": "r\n"}), lang=lang)
    window = installer_window(proc, title, captions[2])
    assert window.buttons() == captions
    wait_for(lambda: not window.cut_captions(),
             lambda: f"each caption inside its button; cut: {window.cut_captions()}")
    # One column of buttons, 10 pixels from the right edge, at least 130 wide; the header and
    # the progress bar end 30 pixels before it.
    _, _, w, _ = window.geometry()
    columns = {extents(window, "push button", c)[::2] for c in captions}
    assert len(columns) == 1, columns
    ((x, width),) = columns
    assert x + width == w - 10 and width >= 130
    assert extents(window, "label")[::2] == (10, x - 40)
    assert extents(window, "progress bar")[::2] == (10, x - 40)
    close(window)
    assert run.finish(proc)[0] == 0


START_SCRIPTS = [
    ("launch.sh", True),
    (f"launch-{MACHINE}.sh", True),
    ("launch-sparc64.sh", False),
    ("bin/launch.sh", False),
    (None, False),
]


@pytest.mark.parametrize("script,accepted", START_SCRIPTS)
def test_start_script_for_this_machine(setup, run, tree, script, accepted):
    extra = [("hello.apx/bin/", folder())] if script and "/" in script else []
    entries = bundle_entries("hello.apx", launch=None, extra=extra)
    if script:
        entries.append(("hello.apx/" + script, regular("#!/bin/sh\n", 0o755)))
    proc = setup.start(write_archive(tree.path("hello.apx.tar.gz"), entries))
    window = installer_window(proc)
    if accepted:
        assert window.is_sensitive("Install...")
        ends_without_a_box(run, proc, window)
    else:
        answer(wait_window(proc, "Error"), "Error", ARCH)
        assert not window.is_sensitive("Install...")
        assert window.is_sensitive("Visit Website")
        close(window)
        assert run.finish(proc)[0] == 0


def test_entries_stored_with_a_leading_dot_slash_are_refused(setup, run, tree):
    entries = [("./" + name, kind) for name, kind in
               bundle_entries("hello.apx", texts={"README": "r\n"})]
    proc = setup.start(write_archive(tree.path("hello.apx.tar.gz"), entries))
    refused(proc, "Error",
            REFUSED_ARCHIVE + 'The name "./hello.apx/" has an empty, "." or ".." part.')
    assert run.finish(proc) == (0, b"Files to install: 4\n")


def test_without_uname_a_script_named_for_no_architecture_counts(setup, run, tree):
    for command in ("tar", "mkdir", "rm", "id", "chown", "chmod", "gzip"):
        tree.link_command(command, command)
    entries = bundle_entries("hello.apx", launch="launch-.sh")
    proc = setup.start(write_archive(tree.path("hello.apx.tar.gz"), entries), path=tree.bin)
    window = installer_window(proc)
    assert window.is_sensitive("Install...")
    ends_without_a_box(run, proc, window)


ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                    "hello.apx", "icon.png")


def _window_icon(setup, tree, run, extra):
    proc = setup.start(archive(tree, extra=extra))
    window = installer_window(proc)
    icon = window.x_property("_NET_WM_ICON")
    close(window)
    assert run.finish(proc)[0] == 0
    return icon


@pytest.mark.parametrize("icon,shown", [("png", True), ("garbage", False), ("empty", False)])
def test_archive_icon_becomes_the_window_icon(setup, run, tree, icon, shown):
    without = _window_icon(setup, tree, run, [])
    with open(ICON, "rb") as f:
        data = {"png": f.read(), "garbage": b"not an image at all", "empty": b""}[icon]
    found = _window_icon(setup, tree, run, [("hello.apx/icon.png", regular(data))])
    assert (found != without) == shown


def _windows(proc):
    from desktop import top_windows
    return top_windows(proc.pid)


# ---- the installation ----------------------------------------------------------------------

def _install(setup, proc):
    window = installer_window(proc)
    window.press("Install...")
    return window


def _recording_chown(tree):
    """A "chown" on the test PATH that records owner, mode and name of everything in the
    tree it is given (its last argument) before it runs the real one."""
    record = tree.path("before-chown")
    tree.write("bin/chown", f"""#!/bin/sh
for last; do :; done
find "$last" -printf '%U %G %m %p\\n' > {record}
exec /usr/bin/chown "$@"
""", 0o755)
    return record


def test_successful_installation(setup, run, tree):
    # Members of another user, set-id and sticky modes: none of it may reach /app.
    extra = [("hello.apx/lib/", folder(0o2775)),
             ("hello.apx/lib/libx.so.1", regular("elf", 0o600)),
             ("hello.apx/lib/libx.so", symlink("libx.so.1")),
             ("hello.apx/tool", regular("#!/bin/sh\n", 0o6755)),
             ("hello.apx/share/", folder(0o1777))]
    path = archive(tree, texts={"README": "r\n"}, extra=extra)
    record = _recording_chown(tree)
    proc = setup.start(path, hold=True)
    window = _install(setup, proc)
    box = wait_window(proc, "Success!")
    assert (window.buttons()[-1], window.is_sensitive("Success!")) == ("Success!", False)
    assert until(lambda: progress(window)[0] == progress(window)[1] > 0)
    files = setup.files(proc)
    expected = {"/app/hello.apx", "/app/hello.apx/info.xml", "/app/hello.apx/README",
                "/app/hello.apx/launch.sh", "/app/hello.apx/lib", "/app/hello.apx/lib/libx.so.1",
                "/app/hello.apx/lib/libx.so", "/app/hello.apx/tool", "/app/hello.apx/share"}
    assert set(files) == expected
    for name, (owner, group, mode, kind) in files.items():
        assert (owner, group) == (ADMIN, GROUP), name
        if kind != "l":
            assert mode == "751", name
    answer(box, "Success!", "The application has been installed successfully.")
    assert window.acc.name == TITLE  # the window stays
    close(window)
    code, out = run.finish(proc)
    printed = [line for line in lines(out) if line]
    members = ["hello.apx/", "hello.apx/info.xml", "hello.apx/README", "hello.apx/launch.sh",
               "hello.apx/lib/", "hello.apx/lib/libx.so.1", "hello.apx/lib/libx.so",
               "hello.apx/tool", "hello.apx/share/"]
    assert (code, printed) == (0, ["Files to install: 9"] + members + ["Success!"])
    # Until chown ran, nothing in the unpacked tree belonged to the archive's owner or had
    # a set-id or sticky bit.
    with open(record) as f:
        before = [line.split(" ", 3) for line in f.read().splitlines()]
    assert len(before) == 9
    for uid, gid, mode, name in before:
        assert (uid, gid) == ("0", "0") and int(mode, 8) & 0o7000 == 0, (uid, gid, mode, name)
    assert setup.private_folders(proc) == []


# An installed version: its folder and the entry that the update replaces are bundleadm's, as
# every installation leaves them; the entries that the archive lacks are root's, so that what
# the update replaces and what it keeps shows.
OLD_VERSION = ("mkdir -p /app/hello.apx/data && echo old > /app/hello.apx/old && "
               "chmod 600 /app/hello.apx/old && echo v1 > /app/hello.apx/launch.sh && "
               f"chown {ADMIN} /app/hello.apx/launch.sh && chmod 700 /app/hello.apx/data && "
               f"ln -s old /app/hello.apx/link && chown {ADMIN} /app/hello.apx")


def test_installing_over_an_installed_bundle_keeps_what_the_archive_does_not_hold(setup, run,
                                                                                 tree):
    proc = setup.start(archive(tree), prepare=OLD_VERSION)
    _install(setup, proc)
    dismiss(proc, "Success!")
    files = setup.files(proc)
    # The archive's entries are new and given to bundleadm; the old ones stay as they were.
    assert files["/app/hello.apx/launch.sh"] == (ADMIN, GROUP, "751", "f")
    assert files["/app/hello.apx/old"] == ("root", "root", "600", "f")
    assert files["/app/hello.apx/data"] == ("root", "root", "700", "d")
    assert files["/app/hello.apx/link"][3] == "l"
    assert setup.inside(proc, "cat", "/app/hello.apx/launch.sh") == "#!/bin/sh\necho hello\n"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0


# Two programs of the installed version work in its folder and in its sub-folder "sub".
RUNNING = (OLD_VERSION + f" && mkdir /app/hello.apx/sub && chown {ADMIN} /app/hello.apx/sub\n"
           + "".join(f"sh -c 'echo $$ > /tmp/{name}.pid && cd {folder_path} && exec sleep 600' "
                     "</dev/null >/dev/null 2>&1 &\n"
                     for name, folder_path in (("top", "/app/hello.apx"),
                                               ("sub", "/app/hello.apx/sub"))))


def test_an_update_keeps_the_folders_that_running_programs_work_in(setup, run, tree):
    extra = [("hello.apx/sub/", folder()), ("hello.apx/sub/new", regular("new"))]
    proc = setup.start(archive(tree, extra=extra), prepare=RUNNING, hold=True)
    pids = [until(lambda: setup.inside(proc, "sh", "-c", f"cat /tmp/{p}.pid 2>/dev/null; true")
                  .strip()) for p in ("top", "sub")]
    try:
        before = inodes(setup, proc)
        _install(setup, proc)
        dismiss(proc, "Success!")
        after = inodes(setup, proc)
        for folder_path in ("/app/hello.apx", "/app/hello.apx/sub"):
            assert after[folder_path].split()[0] == before[folder_path].split()[0], folder_path
            assert after[folder_path].split()[1:] == [ADMIN, GROUP, "751", "d"]
        # Each program still works in its folder, and sees the new version there.
        assert [setup.inside(proc, "readlink", f"/proc/{pid}/cwd").strip() for pid in pids] == [
            "/app/hello.apx", "/app/hello.apx/sub"]
        assert setup.inside(proc, "cat", f"/proc/{pids[1]}/cwd/new") == "new"
        assert setup.inside(proc, "cat", f"/proc/{pids[0]}/cwd/launch.sh") == \
            "#!/bin/sh\necho hello\n"
        # The entries the archive lacks are as they were, inodes included.
        assert {p: after[p] for p in ("/app/hello.apx/old", "/app/hello.apx/data",
                                      "/app/hello.apx/link")} == \
            {p: before[p] for p in ("/app/hello.apx/old", "/app/hello.apx/data",
                                    "/app/hello.apx/link")}
    finally:
        setup.inside(proc, "kill", *pids)
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def test_an_update_failing_half_way_puts_every_entry_back(setup, run, tree):
    # The installed "zzz" is a folder of bundleadm's on which a file system is mounted: it
    # cannot be moved aside, so the update fails there, after info.xml and launch.sh (before
    # it in byte order) went in.
    prepare = (OLD_VERSION + " && mkdir /app/hello.apx/zzz && "
               f"mount -t tmpfs -o uid={ADMIN_UID} tmpfs /app/hello.apx/zzz")
    proc = setup.start(archive(tree, extra=[("hello.apx/zzz", regular("z"))]), prepare=prepare,
                       hold=True)
    before = inodes(setup, proc)
    _install(setup, proc)
    answer(wait_window(proc, "Error"), "Error",
           "Installation error: /app/hello.apx/zzz: Device or resource busy. "
           "The installed version has been kept as it was.")
    assert inodes(setup, proc) == before
    assert setup.inside(proc, "cat", "/app/hello.apx/launch.sh") == "v1\n"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def _drained(proc):
    """Reads proc's standard output while it runs (a long one would fill the pipe and hold
    the installer up at its next line); returns finish(timeout), which waits for the end
    and gives (exit status, standard output as bytes)."""
    chunks = []
    reader = threading.Thread(
        target=lambda: chunks.extend(iter(lambda: proc.stdout.read(65536), b"")), daemon=True)
    reader.start()

    def finish(timeout):
        code = proc.wait(timeout=timeout)
        reader.join(timeout)
        assert not reader.is_alive(), "standard output did not end with the program"
        return code, b"".join(chunks)
    return finish


def _install_large(proc):
    """Presses Install... once the analysis of a large archive has shown it, waiting with a
    bound that only a hang reaches, also on a sanitizer build of a loaded machine."""
    window = window_titled(proc, TITLE, timeout=LARGE_WAIT)
    wait_for(lambda: "Install..." in window.buttons(), "the Install... button after the analysis",
             timeout=LARGE_WAIT)
    window.press("Install...")
    return window


def _chain(top, depth, leaf=None):
    """Shell commands that make a chain of depth folders "d" (mode 755) below top, and the
    file "leaf" holding leaf in the deepest one; walked by relative steps, as its paths may
    pass PATH_MAX."""
    script = ("import os, sys\nos.makedirs(sys.argv[1], exist_ok=True)\nos.chdir(sys.argv[1])\n"
              "for _ in range(int(sys.argv[2])):\n    os.mkdir('d', 0o755)\n    os.chdir('d')\n"
              "if len(sys.argv) > 3:\n    open('leaf', 'w').write(sys.argv[3])\n")
    return f"python3 -c {shlex.quote(script)} {shlex.quote(top)} {depth}" + (
        f" {shlex.quote(leaf)}" if leaf is not None else "")


LARGE_WAIT = 20 * WAIT

# As deep as tar takes a member's name (PATH_MAX): far beyond what a recursion per level
# fits in the installer's 1 MiB worker stack.
DEEP = 2000


def test_an_update_of_a_deep_tree_goes_in_whole(setup, run, tree):
    chain = "hello.apx/" + "d/" * DEEP
    extra = [("hello.apx/" + "d/" * level, folder()) for level in range(1, DEEP + 1)]
    proc = setup.start(archive(tree, extra=extra + [(chain + "leaf", regular("new"))]),
                       prepare=OLD_VERSION + " && " + _chain("/app/hello.apx", DEEP, "old") +
                       f" && chown -R {ADMIN} /app/hello.apx/d",
                       hold=True)
    finish = _drained(proc)
    _install_large(proc)
    answer(wait_window(proc, "Success!", timeout=LARGE_WAIT), "Success!",
           "The application has been installed successfully.")
    assert setup.inside(proc, "cat", "/app/" + chain + "leaf") == "new"
    # Every level of the installed chain is the archive's now.
    assert setup.inside(proc, "find", "/app/hello.apx/d", "-type", "d", "-printf", r"%m %u\n") \
        .splitlines() == ["751 " + ADMIN] * DEEP
    close(wait_window(proc, TITLE))
    assert finish(LARGE_WAIT)[0] == 0
    assert setup.private_folders(proc) == []


def test_a_deep_chain_put_in_place_of_a_file_is_removed_after_the_update(setup, run, tree):
    # The administrator made info.xml a chain of folders 30,000 deep; the update sets it
    # aside whole and removes it from the private folder.
    chain = _chain("/app/hello.apx/info.xml", 30_000) + f" && chown -R {ADMIN} /app/hello.apx"
    proc = setup.start(archive(tree), prepare=OLD_VERSION + " && " + chain, hold=True)
    _install(setup, proc)
    answer(wait_window(proc, "Success!", timeout=LARGE_WAIT), "Success!",
           "The application has been installed successfully.")
    assert setup.files(proc)["/app/hello.apx/info.xml"] == (ADMIN, GROUP, "751", "f")
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def test_an_update_of_very_many_folders_needs_few_descriptors(setup, run, tree):
    # 100,100 folders that both versions have, under a soft limit of 1,024 descriptors and a
    # hard one of 4,096.
    folders = []
    for a in range(100):
        folders.append((f"hello.apx/d{a}/", folder()))
        folders.extend((f"hello.apx/d{a}/{b}/", folder()) for b in range(1000))
    path = write_archive(tree.path("hello.apx.tar.gz"),
                         bundle_entries("hello.apx", extra=folders))
    installed = "python3 -c " + shlex.quote(
        "import os\nfor a in range(100):\n    for b in range(1000):\n"
        "        os.makedirs(f'/app/hello.apx/d{a}/{b}', 0o755)\n")
    installed += f" && chown -R {ADMIN} /app/hello.apx"
    proc = setup.start(path, prepare=installed, hold=True,
                       wrap=["/usr/bin/prlimit", "--nofile=1024:4096"])
    finish = _drained(proc)
    window = _install_large(proc)
    # Either box ends the wait: a failed update shows at once what it failed at.
    shown = wait_for(lambda: {"Success!", "Error"} & {w.name for w in top_windows(proc.pid)},
                     "the box that ends the installation", timeout=LARGE_WAIT)
    answer(wait_window(proc, shown.pop()), "Success!",
           "The application has been installed successfully.")
    assert setup.inside(proc, "find", "/app/hello.apx", "-type", "d", "!", "-perm", "751") == ""
    close(window)
    assert finish(LARGE_WAIT)[0] == 0
    assert setup.private_folders(proc) == []


def test_member_named_with_tar_colon_fails_the_installation(setup, run, tree):
    extra = [("hello.apx/tar: oops", regular("x")), ("hello.apx/zzz", regular("z"))]
    proc = setup.start(archive(tree, extra=extra), prepare=OLD_VERSION, hold=True)
    before = setup.files(proc)
    window = _install(setup, proc)
    answer(wait_window(proc, "Error"), "Error", "Installation error: Permission denied.")
    assert window.buttons()[-1] == "Error" and not window.is_sensitive("Error")
    assert setup.files(proc) == before, "the installed bundle is as it was"
    close(window)
    code, out = run.finish(proc)
    printed = lines(out)
    assert "hello.apx/tar: oops" in printed and printed[-2:] == ["Error", ""]
    assert "hello.apx/zzz" not in printed
    assert setup.private_folders(proc) == []


def test_upper_case_tar_colon_is_no_diagnostic(setup, run, tree):
    proc = setup.start(archive(tree, extra=[("hello.apx/TAR: fine", regular("x"))]))
    _install(setup, proc)
    answer(wait_window(proc, "Success!"), "Success!",
           "The application has been installed successfully.")
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0


def test_close_box_during_the_installation_ends_quietly_and_changes_nothing(setup, run, tree):
    pid_file = slow_tar(tree, "-zxv")
    proc = setup.start(archive(tree), prepare=OLD_VERSION, hold=True)
    before = setup.files(proc)
    window = _install(setup, proc)
    unpacking = read_pid(pid_file)
    assert unpacking
    assert not window.is_sensitive("Install..."), "disabled at the click"
    close(window)
    code, out = run.finish(proc)
    assert (code, out) == (0, b"Files to install: 3\n")
    assert process_gone(unpacking), "the unpacking tar ends with the program"
    assert setup.files(proc) == before
    assert setup.private_folders(proc) == []


def _slowed_update(setup, tree, env=None, press=True):
    """slowed_update, and its window once Install has been pressed there (unless press is
    false)."""
    proc, renames = slowed_update(setup, tree, env)
    if not press:
        return proc, renames
    return proc, _install(setup, proc), renames


# How the program is ended during the update, and the exit status that it then ends with.
ENDS_DURING_AN_UPDATE = [
    ("close box", 0),
    ("SIGTERM", -signal.SIGTERM),
    ("SIGINT", -signal.SIGINT),
    ("SIGHUP", -signal.SIGHUP),
]


@pytest.mark.parametrize("how,status", ENDS_DURING_AN_UPDATE, ids=[e[0] for e in ENDS_DURING_AN_UPDATE])
def test_an_update_ended_half_way_is_undone_before_the_program_ends(setup, run, tree, how, status):
    proc, window, renames = _slowed_update(setup, tree)
    before = inodes(setup, proc)
    # Far enough into the update that its undo takes longer than any fixed wait would give
    # it, yet well before its end; a signal must not end the program at any step, so the
    # first will do.
    steps = 70 if how == "close box" else 1
    assert until(lambda: renames() >= steps, timeout=60), f"{steps} steps of the update"
    if how == "close box":
        close(window)
        undone = renames() + 2
        assert until(lambda: renames() >= undone, timeout=60), "two steps of the undo"
        # The window still answers while the program waits for the undo: the window
        # manager does not take it for hung and offer to kill it.
        assert progress(window)[1] > 0
        assert proc.poll() is None, "the undo was over before the window was asked"
    else:
        proc.send_signal(getattr(signal, how))
    code, out = run.finish(proc, timeout=120)
    assert code == status
    assert wholly_old_or_new(setup, proc, before) in ("old", "new")
    assert setup.private_folders(proc) == []
    assert b"Success!" not in out and b"Error" not in out


def test_an_update_is_undone_before_a_lost_display_ends_the_program(setup, run, tree):
    """On a display of the test's own, which it then ends: the accessibility bus does not
    reach that display, so Install is clicked through X, where the window opens it."""
    xvfb, display = start_xvfb()
    try:
        proc, renames = _slowed_update(setup, tree, env={"DISPLAY": display}, press=False)
        before = inodes(setup, proc)
        x_env = dict(os.environ, DISPLAY=display)

        def click_install():
            found = subprocess.run(["xdotool", "search", "--name", f"^{TITLE}$"], env=x_env,
                                   capture_output=True, text=True).stdout.split()
            for wid in found:
                subprocess.run(["xdotool", "mousemove", "--window", wid, "825", "120", "click",
                                "1"], env=x_env, capture_output=True)
            return renames() >= 1
        assert until(click_install, timeout=60), "the first step of the update"
        xvfb.kill()
        code, _ = run.finish(proc, timeout=120)
    finally:
        xvfb.kill()
        xvfb.wait()
    assert code == 1
    assert wholly_old_or_new(setup, proc, before) in ("old", "new")


FAILING = [
    # the command that fails, the test PATH's stand-in for it
    ("tar", '#!/bin/sh\n/usr/bin/tar "$@" || exit $?\nif [ "$1" = "-zxv" ]; then exit 2; fi\n'),
    ("chown", "#!/bin/sh\nexit 1\n"),
    ("chmod", "#!/bin/sh\nexit 1\n"),
]


@pytest.mark.parametrize("command,script", FAILING, ids=[f[0] for f in FAILING])
def test_a_failing_command_fails_the_installation_and_changes_nothing(setup, run, tree, command,
                                                                     script):
    tree.write("bin/" + command, script, 0o755)
    proc = setup.start(archive(tree), prepare=OLD_VERSION, hold=True)
    before = setup.files(proc)
    _install(setup, proc)
    answer(wait_window(proc, "Error"), "Error", "Installation error: Permission denied.")
    assert setup.files(proc) == before
    close(wait_window(proc, TITLE))
    code, out = run.finish(proc)
    assert (code, lines(out)[-2:]) == (0, ["Error", ""])
    assert setup.private_folders(proc) == []


BAD_NAMES = [
    "-rf.apx",
    "my app.apx",
    'say "hi".apx',
    "a:b.cap",
    "star*.apx",
]


@pytest.mark.parametrize("name", BAD_NAMES)
def test_hostile_bundle_names_install_as_themselves(setup, run, tree, name):
    proc = setup.start(archive(tree, name=name))
    _install(setup, proc)
    answer(wait_window(proc, "Success!"), "Success!",
           "The application has been installed successfully.")
    files = setup.files(proc)
    assert files["/app/" + name] == (ADMIN, GROUP, "751", "d")
    assert files["/app/" + name + "/launch.sh"] == (ADMIN, GROUP, "751", "f")
    assert all(p.startswith("/app/" + name) for p in files)
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0


def test_bundle_name_that_is_not_utf8_round_trips(setup, run, tree):
    name = b"caf\xe9.apx".decode("utf-8", "surrogateescape")
    proc = setup.start(archive(tree, name=name))
    _install(setup, proc)
    dismiss(proc, "Success!")
    found = subprocess.run(["nsenter", "--target", str(proc.pid), "--mount", "--root", "--", "stat",
                            "-c", "%U:%G %a", b"/app/caf\xe9.apx"], capture_output=True)
    assert found.stdout == b"bundleadm:apps 751\n"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0


# ---- private folders, refused archives and links ----------------------------------------

PLANTED = [
    ("link", "mkdir /tmp/victim && ln -s /tmp/victim /tmp/bundlesetup"),
    ("another user's folder", f"mkdir -m 700 /tmp/bundlesetup && chown {NOBODY} /tmp/bundlesetup"),
    ("writable by all", "mkdir /tmp/bundlesetup && chmod 1777 /tmp/bundlesetup"),
    ("a file", "echo x > /tmp/bundlesetup"),
]


@pytest.mark.parametrize("kind,prepare", PLANTED, ids=[p[0] for p in PLANTED])
def test_what_another_user_planted_under_tmp_blocks_nothing(setup, run, tree, kind, prepare):
    proc = setup.start(archive(tree), prepare=prepare, hold=True)
    look = "find /tmp/bundlesetup /tmp/victim -printf '%y %u %m %p\\n' 2>/dev/null; true"
    planted = setup.inside(proc, "sh", "-c", look)
    assert "/tmp/bundlesetup" in planted
    _install(setup, proc)
    dismiss(proc, "Success!")
    assert setup.files(proc)["/app/hello.apx/launch.sh"] == (ADMIN, GROUP, "751", "f")
    assert setup.inside(proc, "sh", "-c", look) == planted, "left alone"
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def test_each_run_stages_in_a_fresh_private_folder_of_its_user(setup, run, tree, accounts):
    uid, gid = accounts
    proc = setup.start(archive(tree), uid=uid, gid=gid, hold=True, prepare=f"chown {uid} /app")
    assert wait_x_title(proc, TITLE)
    staging = setup.private_folders(proc)
    assert len(staging) == 1 and staging[0].startswith("/app/.bundlesetup-")
    assert setup.inside(proc, "stat", "-c", "%U %a %F", staging[0]) == \
        f"{ADMIN} 700 directory\n"
    x_key(proc, TITLE, "alt+F4")
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


OTHER_BUNDLE = ("mkdir -p /app/other.apx && echo mine > /app/other.apx/data && "
                "chmod 640 /app/other.apx/data")
OTHER_FILES = {"/app/other.apx": ("root", "root", "755", "d"),
               "/app/other.apx/data": ("root", "root", "640", "f")}

REACHING_OUT = [
    # what, extra members, the reason the box gives
    ("another top folder", [("other.apx/evil", regular("evil"))],
     'The name "other.apx/evil" lies outside the folder "hello.apx".'),
    ("a parent step", [("hello.apx/../other.apx/evil", regular("evil"))],
     'The name "hello.apx/../other.apx/evil" has an empty, "." or ".." part.'),
    ("an absolute name", [("/app/other.apx/evil", regular("evil"))],
     'The name "/app/other.apx/evil" is absolute.'),
    ("no folder at all", [("evil", regular("evil"))],
     'The name "evil" lies outside the folder "hello.apx".'),
    ("an empty part", [("hello.apx//app/other.apx/evil", regular("evil"))],
     'The name "hello.apx//app/other.apx/evil" has an empty, "." or ".." part.'),
    ("a dot part", [("hello.apx/./x", regular("x"))],
     'The name "hello.apx/./x" has an empty, "." or ".." part.'),
    ("a hard link out", [("hello.apx/stolen", ("hard", "hello.apx//app/other.apx/data", 0o644))],
     'The entry "hello.apx/stolen" is a hard link to "hello.apx//app/other.apx/data".\n'
     'The name "hello.apx//app/other.apx/data" has an empty, "." or ".." part.'),
    ("below a link", [("hello.apx/lib", symlink("/app/other.apx")),
                      ("hello.apx/lib/evil", regular("evil"))],
     'The name "hello.apx/lib/evil" lies below the symbolic link "hello.apx/lib".'),
    ("a hard link below a link", [("hello.apx/lib", symlink("/app/other.apx")),
                                  ("hello.apx/stolen", ("hard", "hello.apx/lib/data", 0o644))],
     'The entry "hello.apx/stolen" is a hard link to "hello.apx/lib/data".\n'
     'The name "hello.apx/lib/data" lies below the symbolic link "hello.apx/lib".'),
    ("below a hard link to a link", [("hello.apx/lib", symlink("/app/other.apx")),
                                     ("hello.apx/alias", hard_link("hello.apx/lib")),
                                     ("hello.apx/alias/evil", regular("evil"))],
     'The name "hello.apx/alias/evil" lies below the symbolic link "hello.apx/alias".'),
    ("character device", [("hello.apx/null", device(False, 1, 3))],
     'The entry "hello.apx/null" is a device node.'),
    ("block device", [("hello.apx/disk", device(True, 8, 0))],
     'The entry "hello.apx/disk" is a device node.'),
]


@pytest.mark.parametrize("kind,extra,why", REACHING_OUT, ids=[r[0] for r in REACHING_OUT])
def test_archive_reaching_beyond_its_folder_is_refused_and_ends(setup, run, tree, kind, extra,
                                                                why):
    proc = setup.start(archive(tree, extra=extra), prepare=OTHER_BUNDLE, hold=True)
    refused(proc, "Error", REFUSED_ARCHIVE + why)
    assert run.finish(proc) == (0, f"Files to install: {4 + len(extra) - 1}\n".encode())
    assert setup.files(proc) == OTHER_FILES
    assert setup.private_folders(proc) == []


def test_a_refusal_is_told_in_the_users_language(setup, run, tree):
    extra = [("hello.apx/lib", symlink("/app/other.apx")),
             ("hello.apx/stolen", hard_link("hello.apx/lib/data"))]
    proc = setup.start(archive(tree, extra=extra), prepare=OTHER_BUNDLE, hold=True,
                       lang="de_DE.UTF-8")
    refused(proc, "Fehler",
            "Das Archiv kann nicht installiert werden:\n"
            "Der Eintrag „hello.apx/stolen“ ist eine harte Verknüpfung auf "
            "„hello.apx/lib/data“.\n"
            "Der Name „hello.apx/lib/data“ liegt unterhalb der symbolischen Verknüpfung "
            "„hello.apx/lib“.", installer="Installationsprogramm für Programmpakete")
    assert run.finish(proc)[0] == 0
    assert setup.files(proc) == OTHER_FILES


@pytest.mark.parametrize("target", ["/app/other.apx", "other.apx"])
def test_archive_whose_top_folder_is_a_link_is_refused(setup, run, tree, target):
    entries = [("hello.apx", symlink(target))] + bundle_entries("hello.apx")[1:]
    path = write_archive(tree.path("hello.apx.tar.gz"), entries)
    proc = setup.start(path, prepare=OTHER_BUNDLE, hold=True)
    refused(proc, "Error",
            REFUSED_ARCHIVE + 'The entry "hello.apx" is the bundle folder but no folder.')
    assert run.finish(proc)[0] == 0
    assert setup.files(proc) == OTHER_FILES


def test_refusal_of_a_long_name_fits_an_800x600_screen(setup, run, tree, small_screen):
    name = "hello.apx/../" + "Konstruktionszeichnungen" * 8
    proc = setup.start(archive(tree, extra=[(name, regular("evil"))]), hold=True,
                       env=small_screen.env())
    box = wait_window(proc, "Error", screen=small_screen)
    assert box.labels() == [REFUSED_ARCHIVE + f'The name "{name}" has an empty, "." or ".." part.']
    assert_fits(box, small_screen)
    box.press("OK")
    assert run.finish(proc) == (0, b"Files to install: 4\n")
    assert setup.files(proc) == {}
    assert setup.private_folders(proc) == []


def test_planted_link_in_place_of_the_bundle_folder_is_not_followed(setup, run, tree):
    prepare = OTHER_BUNDLE + " && ln -s /app/other.apx /app/hello.apx"
    proc = setup.start(archive(tree), prepare=prepare, hold=True)
    _install(setup, proc)
    answer(wait_window(proc, "Error"), "Error", "/app/hello.apx" + FOREIGN_FOLDER)
    files = setup.files(proc)
    assert files == dict(OTHER_FILES, **{"/app/hello.apx": ("root", "root", "777", "l")})
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


# A helper of bundleadm's, which owns /app here: every real folder named like the installer's
# private folder is renamed away and a link to root's folder /app/victim is put under its
# name. The shims of tar, chown and chmod call it as bundleadm each time before they run, so
# that the swap meets every step, and note afterwards what root's folder then held.
SWAPPER = r"""#!/bin/sh
for f in /app/.bundlesetup-*; do
  if [ -d "$f" ] && [ ! -L "$f" ]; then
    mv "$f" "/app/stolen-$$-${f##*-}" && ln -s /app/victim "$f"
  fi
done
"""


def _swapping_shims(tree, uid):
    swapper = tree.write("swapper", SWAPPER, 0o755)
    seen = tree.path("victim-seen")
    for command in ("tar", "chown", "chmod"):
        tree.write("bin/" + command, f"""#!/bin/sh
/usr/bin/setpriv --reuid={uid} --regid={uid} --clear-groups -- {swapper}
/usr/bin/{command} "$@"
status=$?
find /app/victim -mindepth 1 -printf '{command}: %u %m %p\\n' >> {seen}
exit $status
""", 0o755)
    return seen


def test_a_private_folder_swapped_for_a_link_at_every_step_leads_nowhere(setup, run, tree,
                                                                         accounts):
    uid, _ = accounts
    seen = _swapping_shims(tree, uid)
    prepare = (f"chown {uid} /app && mkdir -m 700 /app/victim && echo secret > /app/victim/x "
               "&& chmod 600 /app/victim/x")
    proc = setup.start(archive(tree, texts={"README": "r\n"}), prepare=prepare, hold=True)
    window = _install(setup, proc)
    assert until(lambda: window.buttons()[-1] != "Install..."), "the installation ended"
    with open(seen) as f:
        steps = f.read().splitlines()
    # The listing, the texts, the unpacking, chown and chmod: root's folder held only its own.
    assert steps == [f"{c}: root 600 /app/victim/x" for c in
                     ("tar", "tar", "tar", "chown", "chmod")], "root's folder was written to"
    answer(wait_window(proc, "Success!"), "Success!",
           "The application has been installed successfully.")
    assert tabs(window) == [" Readme "]
    files = setup.files(proc)
    installed = {p: f for p, f in files.items() if p.startswith("/app/hello.apx")}
    assert installed == {p: (ADMIN, GROUP, "751", k) for p, k in (
        ("/app/hello.apx", "d"), ("/app/hello.apx/info.xml", "f"),
        ("/app/hello.apx/README", "f"), ("/app/hello.apx/launch.sh", "f"))}
    close(window)
    assert run.finish(proc)[0] == 0
    # The swapped-away private folders are emptied; the links are bundleadm's and stay.
    left = {p: f for p, f in setup.files(proc, private=True).items()
            if not p.startswith(("/app/hello.apx", "/app/victim"))}
    assert left and all((f[3] == "l" and p.startswith("/app/.bundlesetup-")) or
                        (f[:3] == ("root", "root", "700") and f[3] == "d" and
                         p.startswith("/app/stolen-") and p.count("/") == 2)
                        for p, f in left.items()), left


FOREIGN_FOLDER = (": Already there, but not a folder owned by bundleadm. Nothing has been "
                  "changed.")
# A plain user was first on a world-writable /app: the "bundle" holds that user's start script
# for this machine and a library folder, both writable by everyone.
PLANTED_BUNDLE = (f"chmod 1777 /app && mkdir /app/hello.apx && echo 'echo owned' > "
                  f"/app/hello.apx/launch-{MACHINE}.sh && mkdir /app/hello.apx/lib && "
                  f"chmod 777 /app/hello.apx/launch-{MACHINE}.sh /app/hello.apx/lib && "
                  f"chown -R {NOBODY} /app/hello.apx")
# bundleadm, who owns /app, renames root's lost+found (holding another user's recovered file)
# to the bundle's name.
LOST_AND_FOUND = (f"chown {ADMIN} /app && mkdir -m 700 /app/lost+found && echo recovered > "
                  "/app/lost+found/x && chown 4321 /app/lost+found/x && chmod 600 "
                  "/app/lost+found/x && mv /app/lost+found /app/hello.apx")
REFUSED_FOLDER = [
    ("another user's", PLANTED_BUNDLE, "en", TITLE, "Error", FOREIGN_FOLDER),
    ("another user's, in German", PLANTED_BUNDLE, "de",
     "Installationsprogramm für Programmpakete", "Fehler",
     ": Ist bereits vorhanden, aber kein Ordner von bundleadm. Es wurde nichts verändert."),
    ("root's lost+found", LOST_AND_FOUND, "en", TITLE, "Error", FOREIGN_FOLDER),
]


@pytest.mark.parametrize("what,prepare,lang,title,error,text", REFUSED_FOLDER,
                         ids=[r[0] for r in REFUSED_FOLDER])
def test_a_bundle_folder_not_of_bundleadm_is_refused(setup, run, tree, what, prepare, lang,
                                                     title, error, text):
    proc = setup.start(archive(tree), prepare=prepare, hold=True,
                       lang=None if lang == "en" else "de_DE.UTF-8")
    before = inodes(setup, proc)
    window = window_titled(proc, title)
    assert until(lambda: window.nodes("push button") and len(window.buttons()) == 3)
    window.press(window.buttons()[-1])
    answer(wait_window(proc, error), error, "/app/hello.apx" + text)
    assert inodes(setup, proc) == before
    close(window)
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def test_a_bundle_folder_of_bundleadm_is_updated(setup, run, tree, accounts):
    uid, gid = accounts
    proc = setup.start(archive(tree), prepare=f"mkdir /app/hello.apx && chown {uid} /app/hello.apx")
    _install(setup, proc)
    dismiss(proc, "Success!")
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0


def _big_archive(tree):
    """An archive of some 300 kB that does not compress."""
    return archive(tree, extra=[("hello.apx/data", regular(os.urandom(300_000)))])


def test_a_small_tmp_does_not_matter(setup, run, tree):
    proc = setup.start(_big_archive(tree), prepare="mount -o remount,size=64k /tmp", hold=True)
    _install(setup, proc)
    dismiss(proc, "Success!")
    assert setup.files(proc)["/app/hello.apx/data"] == (ADMIN, GROUP, "751", "f")
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
    assert setup.private_folders(proc) == []


def test_no_room_for_the_copy_says_where_and_why(setup, run, tree):
    proc = setup.start(_big_archive(tree), prepare="mount -o remount,size=64k /app", hold=True)
    answer(wait_window(proc, "Error"), "Error",
           "There is not enough room for a copy of the archive in /app: "
           "No space left on device")
    assert run.finish(proc) == (0, b"")
    assert setup.files(proc, private=True) == {}


def test_no_private_folder_in_app_says_why(setup, run, tree):
    proc = setup.start(archive(tree), prepare="mount -o remount,ro /app", lang="fr_FR.UTF-8")
    answer(wait_window(proc, "Erreur"), "Erreur",
           "bundlesetup: Impossible de créer un dossier privé dans /app: Read-only file system")
    assert run.finish(proc) == (0, b"")


def test_links_inside_the_bundle_are_not_followed(setup, run, tree):
    extra = [("hello.apx/outside", symlink("/app/other.apx")),
             ("hello.apx/data", symlink("/app/other.apx/data"))]
    proc = setup.start(archive(tree, extra=extra), prepare=OTHER_BUNDLE)
    _install(setup, proc)
    dismiss(proc, "Success!")
    files = setup.files(proc)
    assert files["/app/other.apx"] == ("root", "root", "755", "d")
    assert files["/app/other.apx/data"] == ("root", "root", "640", "f")
    assert files["/app/hello.apx/outside"][:2] == (ADMIN, GROUP)
    close(wait_window(proc, TITLE))
    assert run.finish(proc)[0] == 0
