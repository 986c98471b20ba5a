"""bundlerun as users, scripts and desktop entries meet it: which library folder and start
script a bundle gets, the arguments, folder and terminal its script runs with, the result
line, the error boxes (with the bundle's icon), the question after a failed run and the
crash reporter behind it, and the exit status, which is 0 on every path."""

import os
import signal

import pytest

from bundlerun_util import (ARCH, EXAMPLES, ICON, Bundle, Terminal, child_named,
                            run_as_background_job, shown_on_display, shown_x_windows,
                            shows_bundle_icon, start_in_private_app, start_on_terminal,
                            read_line, start_private_display, start_under_script)
from conftest import BIN, program
from desktop import find_x_window, key_into, no_window_left, top_windows, until, wait_window
from small_screen import assert_fits

NO_SCRIPT = "Error launching the application:\nNo launch.sh was found."
GENERAL_ERROR = "General error launching the application."
QUESTION = (" has sent an Error Code. Did the application run and terminate correctly? "
            "Click NO to send a bug report.")


@pytest.fixture
def st(tree):
    """Debian's terminal stterm, reached as "st" through the test PATH."""
    tree.link_command("st", "stterm")


def finish_quietly(run, proc, timeout=20):
    code, out = run.finish(proc, timeout)
    return code, out.decode("utf-8", "surrogateescape")


def fake_uname(tree, prints):
    tree.write("bin/uname", f"#!/bin/sh\nprintf '{prints}'\n", mode=0o755)


# ---------------------------------------------------------------------------------------
# Library folder

LIBRARIES = [
    # what the bundle holds, the inherited LD_LIBRARY_PATH, what the script sees
    # ("{b}" is the bundle folder)
    (["lib-ARCH"], "/inherited/libs", "{b}/lib-ARCH"),
    (["lib"], "/inherited/libs", "{b}/lib"),
    (["lib-ARCH", "lib"], "/inherited/libs", "{b}/lib-ARCH"),
    ([], "/inherited/libs", "/inherited/libs"),
    ([], None, None),
    (["file:lib-ARCH", "lib"], None, "{b}/lib"),
    (["file:lib-ARCH"], "/inherited/libs", "/inherited/libs"),
    (["link:lib-ARCH", "lib"], None, "{b}/lib-ARCH"),
    (["lib-other", "lib"], None, "{b}/lib"),
]


@pytest.mark.parametrize("holds,inherited,expected", LIBRARIES)
def test_library_folder_replaces_or_keeps_ld_library_path(run, tree, monkeypatch, holds, inherited,
                                                           expected):
    monkeypatch.delenv("LD_LIBRARY_PATH", raising=False)
    bundle = Bundle(tree)
    bundle.script()
    for item in holds:
        item = item.replace("ARCH", ARCH)
        kind, _, name = item.rpartition(":")
        if kind == "file":
            bundle.file(name, "not a folder")
        elif kind == "link":
            os.symlink(tree.path("elsewhere"), os.path.join(bundle.path, name))
            os.makedirs(tree.path("elsewhere"))
        else:
            bundle.folder(name)
    env = {"LD_LIBRARY_PATH": inherited} if inherited is not None else {}
    proc = run.start("bundlerun", bundle.path, env=env)
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    want = expected.replace("{b}", bundle.path).replace("ARCH", ARCH) if expected else None
    assert bundle.library_path() == want


def test_unknown_architecture_uses_lib(run, tree):
    fake_uname(tree, "")
    bundle = Bundle(tree)
    bundle.script()
    bundle.folder("lib")
    proc = run.start("bundlerun", bundle.path)
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.library_path() == bundle.path + "/lib"


# ---------------------------------------------------------------------------------------
# Start script

SCRIPTS = [
    # uname's answer (None: the real one), the scripts present ("empty:" an empty file,
    # "dir:" a folder), the one that runs
    (None, ["launch-ARCH.sh", "launch.sh"], "launch-ARCH.sh"),
    (None, ["launch-ARCH.sh"], "launch-ARCH.sh"),
    (None, ["empty:launch-ARCH.sh", "launch.sh"], "launch.sh"),
    (None, ["dir:launch-ARCH.sh", "launch.sh"], "launch.sh"),
    (None, ["launch-other.sh", "launch.sh"], "launch.sh"),
    ("", ["launch-.sh", "launch.sh"], "launch.sh"),
    ("  armv7l  \\n", ["launch-armv7l.sh", "launch.sh"], "launch-armv7l.sh"),
]


@pytest.mark.parametrize("uname,present,runs", SCRIPTS)
def test_start_script_for_this_machine(run, tree, uname, present, runs):
    if uname is not None:
        fake_uname(tree, uname)
    bundle = Bundle(tree)
    bundle.place(present, ARCH)
    proc = run.start("bundlerun", bundle.path)
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.argv()[0] == os.path.join(bundle.path, runs.replace("ARCH", ARCH)).encode()


# ---------------------------------------------------------------------------------------
# Launch errors

NO_SCRIPTS = [
    # scripts present, uname's answer
    ([], None),
    (["empty:launch.sh"], None),
    (["empty:launch-ARCH.sh", "empty:launch.sh"], None),
    (["dir:launch.sh"], None),
    (["launch-.sh"], ""),
]


@pytest.mark.parametrize("present,uname", NO_SCRIPTS)
def test_no_start_script_box_and_nothing_started(run, tree, present, uname):
    if uname is not None:
        fake_uname(tree, uname)
    bundle = Bundle(tree)
    bundle.place(present, ARCH)
    proc = run.start("bundlerun", bundle.path, "param")
    box = wait_window(proc, "Error Demo")
    assert box.labels() == [NO_SCRIPT]
    assert box.buttons() == ["OK"]
    assert shows_bundle_icon(box)
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")
    assert not bundle.started()


def test_graphical_script_without_execute_permission(run, tree):
    bundle = Bundle(tree)
    bundle.script(mode=0o644)
    proc = run.start("bundlerun", bundle.path)
    box = wait_window(proc, "Error Demo")
    assert box.labels() == [GENERAL_ERROR]
    assert shows_bundle_icon(box)
    box.key("Escape")
    assert finish_quietly(run, proc) == (0, "")
    assert not bundle.started()


def test_console_bundle_without_st_on_path(run, tree):
    tree.link_command("uname", "uname")
    bundle = Bundle(tree, "demo.cap")
    bundle.script()
    proc = run.start("bundlerun", bundle.path, path=tree.bin + ":" + os.path.abspath(BIN))
    box = wait_window(proc, "Error Demo")
    assert box.labels() == [GENERAL_ERROR]
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")
    assert not bundle.started()


ERROR_LANGUAGES = [
    ("de_DE.UTF-8", "Fehler Vorführung",
     "Fehler beim Starten des Programms:\nEs wurde keine launch.sh gefunden."),
    ("fr_FR.UTF-8", "Erreur Démonstration",
     "Erreur au lancement de l’application :\nAucun launch.sh n’a été trouvé."),
]


@pytest.mark.parametrize("lang,title,text", ERROR_LANGUAGES)
def test_launch_error_box_in_the_users_language(run, tree, lang, title, text):
    bundle = Bundle(tree, names={"en": "Demo", "de": "Vorführung", "fr": "Démonstration"})
    proc = run.start("bundlerun", bundle.path, lang=lang)
    box = wait_window(proc, title)
    assert box.labels() == [text]
    box.assert_shows_whole((100, 50))
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")


@pytest.mark.parametrize("info", [False, "<bundle><name><en>Demo</en></name>"])
def test_without_readable_info_the_title_has_no_name(run, tree, info):
    bundle = Bundle(tree, info=info)
    proc = run.start("bundlerun", bundle.path)
    box = wait_window(proc, "Error ")
    assert box.labels() == [NO_SCRIPT]
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")


ICONS = [
    # what "icon.png" is, whether the boxes carry an icon
    (ICON, True),
    (None, False),
    (b"", False),
    (b"this is no image\n", False),
    ("dir", False),
]


@pytest.mark.parametrize("icon,shown", ICONS, ids=["png", "missing", "empty", "text", "folder"])
def test_launch_error_box_carries_the_bundle_icon(run, tree, icon, shown):
    bundle = Bundle(tree, icon=None if icon == "dir" else icon)
    if icon == "dir":
        bundle.folder("icon.png")
    proc = run.start("bundlerun", bundle.path)
    box = wait_window(proc, "Error Demo")
    assert shows_bundle_icon(box) == shown
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")


def test_not_found_box_has_no_bundle_icon(run, tree):
    target = tree.path("missing.apx")
    proc = run.start("bundlerun", target)
    box = wait_window(proc, "Error")
    assert box.labels() == [target + ": The application bundle has not been found."]
    box.assert_shows_whole((100, 50))
    assert not shows_bundle_icon(box)
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")


LONG_NAME = ("Werkzeugsammlung für die gemeinsame Bearbeitung von Konstruktionszeichnungen, "
             "Stücklisten und Fertigungsaufträgen in mittelständischen Betrieben")
GERMAN_QUESTION = (" hat einen Fehlercode gemeldet. Wurde das Programm korrekt ausgeführt und "
                   "beendet? Klicken Sie auf NEIN, um einen Fehlerbericht zu senden.")
MISSING = "ProgrammpaketMitEinemSehrLangenNamenOhneLeerzeichen" * 4 + ".apx"


@pytest.mark.parametrize("box_of", ["question", "not found"])
def test_box_of_a_long_name_fits_an_800x600_screen(run, tree, small_screen, box_of):
    env = dict(small_screen.env(), LANG="de_DE.UTF-8")
    if box_of == "question":
        bundle = Bundle(tree, names={"en": "Demo", "de": LONG_NAME}, email="demo@example.org")
        bundle.script(code=2)
        proc = run.start("bundlerun", bundle.path, env=env)
        title, text, buttons = "Problem beim Beenden", LONG_NAME + GERMAN_QUESTION, ["No", "Yes"]
    else:
        target = tree.path(MISSING)
        proc = run.start("bundlerun", target, env=env)
        title, buttons = "Fehler", ["OK"]
        text = target + ": Dieses Programm konnte nicht gefunden werden."
    box = wait_window(proc, title, screen=small_screen)
    assert (box.labels(), sorted(box.buttons())) == ([text], buttons)
    assert_fits(box, small_screen)
    box.key("Escape")
    assert finish_quietly(run, proc)[0] == 0


def test_folder_with_another_ending(run, tree):
    bundle = Bundle(tree, "demo.APX")
    bundle.script()
    proc = run.start("bundlerun", bundle.path)
    box = wait_window(proc, "Error")
    assert box.labels() == ["Bundles with this extension cannot be opened by bundlerun."]
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")
    assert not bundle.started()


def test_without_parameter_usage_and_box(run):
    proc = run.start("bundlerun")
    box = wait_window(proc, "Error")
    assert box.labels() == ["Not enough parameters specified."]
    box.press("OK")
    assert finish_quietly(run, proc) == (
        0, "USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]\n"
           "Target cap/apx must be in /app/ or supplied with an absolute path.\n")


# ---------------------------------------------------------------------------------------
# Parameters passed on

PARAMETERS = [
    [],
    ["one"],
    ["with blank", "  leading and trailing  ", "tab\there"],
    ['say "hi"', '"', '"quoted whole"', "a\"b c\"d"],
    ["line\nend", "carriage\rreturn", "\n"],
    ["-x", "--flag=value", "-e", "-", ""],
    ["$HOME", "*", "`id`", "a;b|c&d", "'single'", "back\\slash"],
    [b"caf\xe9", b"\xff\xfe", "größe"],
    ["3", "2", "1", "2", "3"],
]


def as_bytes(values):
    return [v if isinstance(v, bytes) else v.encode() for v in values]


@pytest.mark.parametrize("kind", ["apx", "cap"])
@pytest.mark.parametrize("params", PARAMETERS, ids=lambda p: repr(p)[:40])
def test_parameters_reach_the_script_unchanged_and_in_order(run, tree, st, kind, params):
    bundle = Bundle(tree, "demo." + kind)
    script = bundle.script()
    proc = run.start("bundlerun", bundle.path, *params)
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.argv() == [script.encode()] + as_bytes(params)
    assert bundle.cwd() == bundle.path


@pytest.mark.parametrize("kind,count,runs", [
    ("apx", 519, True), ("apx", 520, False), ("apx", 2000, False),
    ("cap", 517, True), ("cap", 518, False),
])
def test_more_parameters_than_can_be_passed_on_start_nothing(run, tree, st, kind, count, runs):
    # The terminal takes "-e" and the script path from the same 519 places.
    bundle = Bundle(tree, "demo." + kind)
    script = bundle.script()
    params = [f"p{i}" for i in range(count)]
    proc = run.start("bundlerun", bundle.path, *params)
    if runs:
        assert finish_quietly(run, proc) == (0, "Demo: 0\n")
        assert bundle.argv() == [script.encode()] + as_bytes(params)
        return
    box = wait_window(proc, "Error Demo")
    assert box.labels() == [GENERAL_ERROR]
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "")
    assert not bundle.started()


def test_toolkit_options_do_not_reach_the_script(run, tree):
    bundle = Bundle(tree)
    script = bundle.script()
    proc = run.start("bundlerun", "--sync", bundle.path, "kept", "--sync")
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.argv() == [script.encode(), b"kept"]


# ---------------------------------------------------------------------------------------
# Console bundles run inside "st"

def test_console_bundle_runs_on_the_terminal_st(run, tree, st):
    bundle = Bundle(tree, "demo.cap")
    bundle.folder("lib")
    script = bundle.script(gate=True)
    proc = run.start("bundlerun", bundle.path, "a b")
    assert until(bundle.started)
    terminal = child_named(proc.pid, "st")
    assert terminal.cmdline() == [os.path.join(tree.bin, "st").encode(), b"-e", script.encode(),
                                  b"a b"]
    assert terminal.cwd() == bundle.path
    bundle.let_go()
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.stdin().startswith("terminal st")
    assert bundle.library_path() == bundle.path + "/lib"


@pytest.mark.parametrize("mode,code,line", [
    (0o755, 2, "Demo: 1\n"),
    (0o755, "signal", "Demo: 1\n"),
    (0o644, 0, "Demo: 1\n"),
])
def test_console_result_is_the_terminals_status(run, tree, st, mode, code, line):
    # st ends with 1 when the program inside fails in any way, and that is what counts.
    bundle = Bundle(tree, "demo.cap")
    bundle.script(code=code, mode=mode)
    proc = run.start("bundlerun", bundle.path)
    assert finish_quietly(run, proc) == (0, line)
    assert bundle.started() == (mode == 0o755)


def test_graphical_bundle_keeps_the_callers_streams(run, tree):
    bundle = Bundle(tree)
    bundle.script()
    proc = run.start("bundlerun", bundle.path)
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.stdin() == "none"  # bundlerun's own standard input, /dev/null here


# ---------------------------------------------------------------------------------------
# Result line, question and crash reporter

RESULTS = [
    # exit code of the script, e-mail address, result line (no question follows)
    (0, "demo@example.org", "Demo: 0\n"),
    (2, None, "Demo: 2\n"),
    (255, None, "Demo: 255\n"),
    ("signal", None, "Demo: 1\n"),
]


@pytest.mark.parametrize("code,email,line", RESULTS)
def test_result_line_without_question(run, tree, code, email, line):
    bundle = Bundle(tree, email=email)
    bundle.script(code=code)
    proc = run.start("bundlerun", bundle.path)
    # A question would hold bundlerun up until the time-out.
    assert finish_quietly(run, proc) == (0, line)


def test_without_a_name_the_line_starts_with_the_colon(run, tree):
    bundle = Bundle(tree, info=False)
    bundle.script(code=2)
    proc = run.start("bundlerun", bundle.path)
    assert finish_quietly(run, proc) == (0, ": 2\n")


def test_waits_for_the_bundle_and_leaves_the_terminal_as_found(run, tree):
    bundle = Bundle(tree)
    bundle.script(gate=True)
    terminal = Terminal()
    try:
        before = terminal.settings()
        proc = start_on_terminal(run, terminal, [program("bundlerun"), bundle.path])
        assert until(bundle.started)
        # The bundle runs on bundlerun's terminal, still switched to raw input.
        assert terminal.flags() == 0
        assert proc.poll() is None
        bundle.let_go()
        assert finish_quietly(run, proc) == (0, "Demo: 0\n")
        assert terminal.settings() == before
    finally:
        terminal.close()


def test_background_job_on_a_terminal_runs_and_ends(run, tree):
    bundle = Bundle(tree)
    bundle.script()
    terminal = Terminal()
    try:
        before = terminal.settings()
        shell, _ = run_as_background_job(run, terminal, [program("bundlerun"), bundle.path])
        code, out = finish_quietly(run, shell)
        assert out.splitlines() == ["Demo: 0", "status 0"], "150: the job was stopped"
        assert bundle.started()
        assert terminal.settings() == before
    finally:
        terminal.close()


def test_lost_display_under_a_box_restores_the_terminal(run, tree):
    # The toolkit ends the process itself (status 1) when its X connection is gone.
    xvfb, display = start_private_display()
    terminal = Terminal()
    try:
        before = terminal.settings()
        proc = start_on_terminal(run, terminal,
                                 [program("bundlerun"), tree.path("missing.apx")],
                                 env=run.env(extra={"DISPLAY": display}))
        assert until(lambda: shown_on_display(display, "Error")), "the not-found box shows"
        assert terminal.flags() == 0, "echo and line editing are off"
        xvfb.kill()
        xvfb.wait()
        code, _ = finish_quietly(run, proc)
        assert code == 1
        assert terminal.settings() == before
    finally:
        terminal.close()
        if xvfb.poll() is None:
            xvfb.kill()
            xvfb.wait()


QUESTIONS = [
    # LANG, name per language, what the user sees: title, text
    (None, {"en": "Demo"}, "Demo", "Termination Problem", "Demo" + QUESTION),
    ("de_DE.UTF-8", {"en": "Demo", "de": "Vorführung"}, "Vorführung", "Problem beim Beenden",
     "Vorführung hat einen Fehlercode gemeldet. Wurde das Programm korrekt ausgeführt und "
     "beendet? Klicken Sie auf NEIN, um einen Fehlerbericht zu senden."),
]


@pytest.mark.parametrize("lang,names,name,title,text", QUESTIONS, ids=["en", "de"])
@pytest.mark.parametrize("code", [2, "signal"])
def test_question_after_a_failed_run(run, tree, lang, names, name, title, text, code):
    bundle = Bundle(tree, names=names, email="demo@example.org")
    bundle.script(code=code)
    proc = run.start("bundlerun", bundle.path, lang=lang)
    # The result line comes first, then the question holds bundlerun up.
    assert proc.stdout.readline().decode() == f"{name}: {2 if code == 2 else 1}\n"
    box = wait_window(proc, title)
    assert box.labels() == [text]
    assert sorted(box.buttons()) == ["No", "Yes"]
    assert box.focused_button() == "Yes"
    box.assert_shows_whole((250, 50))
    assert shows_bundle_icon(box)
    box.key("Escape")
    assert finish_quietly(run, proc) == (0, "")


@pytest.mark.parametrize("answer", ["Yes", "Escape"])
def test_yes_or_escape_ends_without_crash_reporter(run, tree, answer):
    bundle = Bundle(tree, email="demo@example.org")
    bundle.script(code=2)
    proc = run.start("bundlerun", bundle.path)
    box = wait_window(proc, "Termination Problem")
    if answer == "Escape":
        box.key("Escape")
    else:
        box.press(answer)
    # A crash reporter would hold bundlerun up with its box until the time-out.
    assert finish_quietly(run, proc) == (0, "Demo: 2\n")


def test_no_starts_the_crash_reporter_in_tmp_and_waits_for_it(run, tree):
    bundle = Bundle(tree, email="demo@example.org")
    bundle.script(code=2)
    proc = run.start("bundlerun", bundle.path)
    wait_window(proc, "Termination Problem").press("No")
    reporter = until(lambda: child_named(proc.pid, "bundlefault"))
    assert reporter, "bundlefault was started by bundlerun"
    notice = wait_window(reporter, "Crash Reporter")
    assert notice.labels() == ["DUMMY APP - STILL TODO"]
    # bundlerun is held up in its wait now: a question box still on the screen would stay.
    assert shown_x_windows("Termination Problem") == []
    assert reporter.cmdline()[1:] == [b"badprogram"]
    assert reporter.cwd() == "/tmp"
    assert proc.poll() is None, "bundlerun waits while the crash reporter runs"
    notice.press("OK")
    assert finish_quietly(run, proc) == (0, "Demo: 2\n")
    assert no_window_left(proc)


@pytest.mark.parametrize("first", ["bundlerun", "crash reporter", "both by Ctrl-C"])
def test_terminal_as_before_whichever_of_bundlerun_and_crash_reporter_ends_first(run, tree,
                                                                                 first):
    # The crash reporter starts on the terminal that bundlerun has switched; a script's user
    # ends bundlerun (or the whole group, with Ctrl-C) while the notice shows, or answers it.
    bundle = Bundle(tree, email="demo@example.org")
    bundle.script(code=2)
    terminal = Terminal()
    script = launcher = reporter = None
    try:
        before = terminal.settings()
        script = start_under_script(run, terminal, [program("bundlerun"), bundle.path])
        launcher = until(lambda: child_named(script.pid, "bundlerun"))
        assert launcher, "the script started bundlerun"
        assert read_line(script) == b"Demo: 2\n"
        wait_window(launcher, "Termination Problem").press("No")
        reporter = until(lambda: child_named(launcher.pid, "bundlefault"))
        assert reporter, "bundlefault was started by bundlerun"
        notice = wait_window(reporter, "Crash Reporter")
        assert terminal.flags() == 0, "echo and line editing are off"
        if first == "both by Ctrl-C":
            # SIGINT reaches the whole foreground group at once; the script catches it.
            os.write(terminal.master, b"\x03")
            assert read_line(script) == b"status 130\n"
            assert until(lambda: reporter.poll() is not None), "bundlefault ended by SIGINT"
        elif first == "bundlerun":
            os.kill(launcher.pid, signal.SIGTERM)
            assert read_line(script) == b"status 143\n"
            assert terminal.settings() == before, "bundlerun gave the terminal back"
            notice.press("OK")
            assert until(lambda: reporter.poll() is not None), "bundlefault ended after OK"
        else:
            notice.press("OK")
            assert read_line(script) == b"status 0\n"
        assert terminal.settings() == before
        script.release()
        assert run.finish(script) == (0, b"")
    finally:
        for process in (reporter, launcher):
            if process and process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
        if script:
            script.release()
        terminal.close()


def test_no_without_crash_reporter_on_path_ends_quietly(run, tree):
    bundle = Bundle(tree, email="demo@example.org")
    bundle.script(code=2)
    proc = run.start("bundlerun", bundle.path, path=tree.bin + ":/usr/bin")
    wait_window(proc, "Termination Problem").press("No")
    assert finish_quietly(run, proc) == (0, "Demo: 2\n")


# ---------------------------------------------------------------------------------------
# Targets under /app

@pytest.mark.skipif(os.geteuid() != 0, reason="a private /app needs root")
def test_relative_target_is_taken_under_app(run, tree):
    bundle = Bundle(tree, "demo.apx")
    bundle.script()
    proc = start_in_private_app(run, [bundle.path], "demo.apx/", "x y")
    assert finish_quietly(run, proc) == (0, "Demo: 0\n")
    assert bundle.argv() == [b"/app/demo.apx/launch.sh", b"x y"]
    assert bundle.cwd() == "/app/demo.apx"


# ---------------------------------------------------------------------------------------
# The example bundles

def test_example_graphical_bundle_greets_in_a_box(run):
    proc = run.start("bundlerun", os.path.abspath(os.path.join(EXAMPLES, "hello.apx")), "Ada")
    greeter = until(lambda: child_named(proc.pid, "askbox"))
    assert greeter, "the example's script asks askbox for its greeting"
    box = wait_window(greeter, "Hello")
    assert box.labels() == ["Hello from the example bundle! Parameters: Ada"]
    box.press("OK")
    assert finish_quietly(run, proc) == (0, "Hello: 0\n")


def test_example_console_bundle_waits_for_enter_in_st(run, st):
    # The line's code is st's own: 0, or now and then 1 when st trips over its terminal's end
    # (see bundlerun_util.HOLD_TERMINAL); the example has an e-mail address, so a 1 brings the
    # question, which is answered here as a user would.
    proc = run.start("bundlerun", os.path.abspath(os.path.join(EXAMPLES, "hello.cap")),
                     lang="de_DE.UTF-8")
    terminal = until(lambda: child_named(proc.pid, "st"))
    assert terminal, "the console bundle runs in st"
    window = find_x_window(terminal.pid)
    assert proc.poll() is None
    key_into(window, "Return")

    def ended_or_asked():
        if proc.poll() is not None:
            return "ended"
        if any(w.name == "Problem beim Beenden" for w in top_windows(proc.pid)):
            return "asked"
        return None
    outcome = until(ended_or_asked, timeout=20)
    assert outcome, "after Enter bundlerun neither ended nor asked whether the run went well"
    if outcome == "asked":
        box = wait_window(proc, "Problem beim Beenden")
        box.press(box.focused_button())  # Yes: the run went well
    # Without the question st ended with 0; the question comes only after a 1.
    expected = "Hallo Konsole: 1\n" if outcome == "asked" else "Hallo Konsole: 0\n"
    assert finish_quietly(run, proc) == (0, expected)
