"""askbox as a script meets it: the box it shows and the exit status it returns."""

import os
import subprocess

import pytest

from bundlerun_util import (Process, Terminal, run_as_background_job, shown_on_display,
                            start_private_display)
from conftest import program
from desktop import inside, no_window_left, until, wait_for, wait_window
from small_screen import assert_fits

ANSWERS = [
    # mode, buttons shown, how the user answers, exit status
    (None, ["OK"], "OK", 0),
    (None, ["OK"], "Escape", 0),
    ("ync", ["Yes", "No", "Cancel"], "Yes", 1),
    ("ync", ["Yes", "No", "Cancel"], "No", 2),
    ("ync", ["Yes", "No", "Cancel"], "Cancel", 0),
    ("ync", ["Yes", "No", "Cancel"], "Escape", 0),
    ("yn", ["Yes", "No"], "Yes", 1),
    ("yn", ["Yes", "No"], "No", 2),
    ("yn", ["Yes", "No"], "Escape", 0),
    ("YN", ["Yes", "No"], "Yes", 1),
    ("yN", ["Yes", "No"], "No", 2),
    ("YnC", ["Yes", "No", "Cancel"], "No", 2),
    ("y", ["OK"], "OK", 0),
    ("", ["OK"], "OK", 0),
    ("yn ", ["OK"], "OK", 0),
    (" ync", ["OK"], "Escape", 0),
]


@pytest.mark.parametrize("mode,buttons,answer,status", ANSWERS)
def test_answer_becomes_exit_status(run, mode, buttons, answer, status):
    args = ["Backup", "Start the backup now?"] + ([mode] if mode is not None else [])
    proc = run.start("askbox", *args)
    box = wait_window(proc, "Backup")
    assert box.labels() == ["Start the backup now?"]
    assert sorted(box.buttons()) == sorted(buttons)
    assert box.focused_button() == ("OK" if buttons == ["OK"] else "Yes")
    if answer == "Escape":
        box.key("Escape")
    else:
        box.press(answer)
    code, out = run.finish(proc)
    assert (code, out) == (status, b"")


def test_title_and_text_are_shown_unchanged(run):
    title = 'Über "quotes" & <tags>'
    text = "first line\nsecond line\twith a tab"
    proc = run.start("askbox", title, text)
    box = wait_window(proc, title)
    assert box.labels() == [text]
    box.press("OK")
    assert run.finish(proc) == (0, b"")


def test_carriage_return_breaks_the_line(run):
    proc = run.start("askbox", "CR", "one\rtwo\r\nthree")
    box = wait_window(proc, "CR")
    assert box.labels() == ["one\ntwo\nthree"]
    box.press("OK")
    assert run.finish(proc)[0] == 0


@pytest.mark.parametrize("args", [[], ["only a title"], ["a", "b", "yn", "extra"], ["--sync"],
                                  ["--sync", "title"]])
def test_other_parameter_counts_show_nothing(run, args):
    proc = run.start("askbox", *args)
    assert run.finish(proc, timeout=10) == (0, b"")


def test_toolkit_options_are_not_counted(run):
    proc = run.start("askbox", "--sync", "Sync", "text", "yn")
    box = wait_window(proc, "Sync")
    box.press("Yes")
    assert run.finish(proc)[0] == 1


def test_empty_title_and_text(run):
    proc = run.start("askbox", "", "", "yn")
    box = wait_window(proc)
    assert box.title == ""
    box.press("No")
    assert run.finish(proc)[0] == 2


def test_box_is_centred_without_close_button(run):
    proc = run.start("askbox", "Centre", "text")
    box = wait_window(proc, "Centre")
    x, y, w, h = box.geometry()
    assert abs((x + w / 2) - 640) <= 40 and abs((y + h / 2) - 512) <= 60
    hints = box.x_property("_MOTIF_WM_HINTS")
    assert hints, "the frame functions are restricted through Motif hints"
    box.press("OK")
    run.finish(proc)
    assert no_window_left(proc)


LONG = ("This is a long text that should be readable in full, from its first word to the "
        "very last one.")
GERMAN = ("Sollen die Änderungen an „Übersicht.txt“ gespeichert werden, bevor das Programm "
          "beendet wird?")
WHOLE = [
    # mode, text, LANGUAGE, the buttons, the least size of the box
    (None, "OK?", None, ["OK"], (100, 50)),
    (None, LONG, None, ["OK"], (100, 50)),
    (None, "first line\nsecond\nthird line, a bit longer\nfourth\nfifth and last line",
     None, ["OK"], (100, 50)),
    ("yn", "x", None, ["Yes", "No"], (250, 50)),
    ("yn", LONG, None, ["Yes", "No"], (250, 50)),
    ("ync", "x", None, ["Yes", "No", "Cancel"], (300, 50)),
    ("ync", "Save?\n" + LONG, None, ["Yes", "No", "Cancel"], (300, 50)),
    ("ync", GERMAN, "de", ["Ja", "Nein", "Abbrechen"], (300, 50)),
]


@pytest.mark.parametrize("mode,text,language,buttons,least", WHOLE,
                         ids=["short", "long", "five-lines", "yn-short", "yn-long", "ync-short",
                              "ync-two-lines", "ync-german"])
def test_box_shows_its_whole_text_and_every_button(run, mode, text, language, buttons, least):
    # The toolkit labels its own buttons in the language LANGUAGE names; this machine has no
    # German locale, and in C.UTF-8 gettext still follows LANGUAGE.
    env = {"LANG": "C.UTF-8", "LANGUAGE": language} if language else None
    proc = run.start("askbox", "Size", text, *([mode] if mode else []), env=env)
    box = wait_window(proc, "Size")
    assert box.labels() == [text]
    assert sorted(box.buttons()) == sorted(buttons)
    box.assert_shows_whole(least)
    box.key("Escape")
    assert run.finish(proc) == (0, b"")


WORDS = " ".join(f"word{i}" for i in range(400))[:2000]
SIXTY_LINES = "\n".join(f"Line {i} of sixty" for i in range(1, 61))
# Sixty lines of about 150 characters: as wide as the screen once wrapped, and too many for
# its height, so that the scroll bar must find room beside the text, not over it.
SIXTY_LONG_LINES = "\n".join(f"Line {i}: " + " ".join(["wrapped words"] * 11)
                              for i in range(1, 61))
GERMAN_LONG = ("Die Sicherung konnte nicht abgeschlossen werden, weil das Zielverzeichnis "
               "„/media/Datensicherung/Wochenende“ schreibgeschützt ist. Möchten Sie die "
               "Sicherung auf die interne Festplatte umleiten und die Einstellungen "
               "dauerhaft übernehmen?")
ON_SMALL_SCREEN = [
    # mode, text, LANGUAGE, the buttons, whether the text must scroll, the answer, status
    (None, WORDS, None, ["OK"], False, "Escape", 0),
    ("ync", "".join(chr(ord("a") + i % 26) for i in range(400)), None, ["Yes", "No", "Cancel"],
     False, "Cancel", 0),
    ("yn", SIXTY_LINES, None, ["Yes", "No"], True, "No", 2),
    ("yn", SIXTY_LONG_LINES, None, ["Yes", "No"], True, "Yes", 1),
    ("yn", GERMAN_LONG, "de", ["Ja", "Nein"], False, "Ja", 1),
]


@pytest.mark.parametrize("mode,text,language,buttons,scrolls,answer,status", ON_SMALL_SCREEN,
                         ids=["2000-characters", "400-without-blank", "60-lines",
                              "60-long-lines", "german"])
def test_box_fits_an_800x600_screen(run, small_screen, mode, text, language, buttons, scrolls,
                                    answer, status):
    env = dict(small_screen.env(), **({"LANG": "C.UTF-8", "LANGUAGE": language} if language
                                      else {}))
    proc = run.start("askbox", "Fit", text, *([mode] if mode else []), env=env)
    box = wait_window(proc, "Fit", screen=small_screen)
    assert box.labels() == [text]
    assert sorted(box.buttons()) == sorted(buttons)
    scrolled = assert_fits(box, small_screen)
    if scrolls:
        assert [name for name, *_ in scrolled] == [text]
    if answer == "Escape":
        box.key("Escape")
    else:
        box.press(answer)
    assert run.finish(proc) == (status, b"")


@pytest.fixture
def panelled_screen():
    """An 800x600 screen of this test's own (its root window's work area is changed)."""
    from small_screen import Screen
    screen = Screen("800x600")
    yield screen
    screen.stop()


def root_numbers(screen, name):
    out = subprocess.run(["xprop", "-display", screen.display, "-root", name],
                         capture_output=True, text=True, timeout=30).stdout
    return [int(n) for n in out.split("=", 1)[1].split(",")] if "=" in out else []


# The work area of each of openbox's four desktops (_NET_WORKAREA: x, y, width and height
# for each in turn), as panels' struts would make it, and the current desktop. The
# rectangles are set on the root window as the window manager would; openbox keeps them
# until a window with struts comes or goes, which none does here. The desktop is switched
# through openbox, as a pager does.
FULL = (0, 0, 800, 600)
WORK_AREAS = [
    ("a panel below", [(0, 0, 800, 400)] * 4, 0),
    ("panels above and below", [(0, 100, 800, 400)] * 4, 0),
    ("the current desktop's own", [FULL, FULL, (0, 200, 800, 400), FULL], 2),
]


@pytest.mark.parametrize("what,areas,desktop", WORK_AREAS, ids=[w[0] for w in WORK_AREAS])
def test_box_lies_within_the_current_desktops_work_area(run, panelled_screen, what, areas,
                                                        desktop):
    from small_screen import frame
    screen = panelled_screen
    numbers = [n for area in areas for n in area]
    subprocess.run(["xprop", "-display", screen.display, "-root", "-f", "_NET_WORKAREA", "32c",
                    "-set", "_NET_WORKAREA", ", ".join(map(str, numbers))], check=True,
                   timeout=30)
    subprocess.run(["xdotool", "set_desktop", str(desktop)], env=dict(os.environ, **screen.env()),
                   check=True, timeout=30)
    wait_for(lambda: root_numbers(screen, "_NET_CURRENT_DESKTOP") == [desktop],
             f"openbox to show desktop {desktop}")
    assert root_numbers(screen, "_NET_WORKAREA") == numbers
    proc = run.start("askbox", "Area", SIXTY_LINES, "yn", env=screen.env())
    box = wait_window(proc, "Area", screen=screen)
    scrolled = assert_fits(box, screen)
    assert [name for name, *_ in scrolled] == [SIXTY_LINES]
    area = areas[desktop]
    wait_for(lambda: inside(frame(box), area),
             lambda: f"the box with its frame inside the work area {area}; it is at {frame(box)}")
    # Nothing changed the work area meanwhile: the box was measured against what it read.
    assert root_numbers(screen, "_NET_WORKAREA") == numbers
    box.press("No")
    assert run.finish(proc) == (2, b"")


@pytest.mark.parametrize("answer,status", [("Yes", 1), ("No", 2)])
def test_background_job_on_a_terminal_ends_when_answered(run, answer, status):
    # `askbox ... yn &` in an interactive shell: a job that touched the terminal from the
    # background would stop on SIGTTOU ("Stopped (tty output)"), and its script would hang.
    terminal = Terminal()
    try:
        before = terminal.settings()
        shell, job = run_as_background_job(run, terminal, [program("askbox"), "Job", "Go?", "yn"])
        box = wait_window(Process(job), "Job")
        box.press(answer)
        code, out = run.finish(shell)
        assert out.decode().splitlines() == [f"status {status}"], "150: the job was stopped"
        assert terminal.settings() == before
    finally:
        terminal.close()


def unused_display():
    """A display name on which no X server listens (none has its socket, named or abstract)."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    number = 6300
    while f"/tmp/.X11-unix/X{number}" in sockets or os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    return f":{number}"


@pytest.mark.parametrize("display", [None, "unused"])
def test_without_display_status_3_and_a_line_on_stderr(run, display):
    # 1 would be the answer Yes: a script's `[ $? = 1 ] && rm ...` must not run for a box
    # that nobody saw.
    env = run.env()
    env.pop("DISPLAY")
    if display is not None:
        env["DISPLAY"] = unused_display()
    proc = subprocess.run([program("askbox"), "t", "x", "yn"], env=env, capture_output=True,
                          timeout=30)
    assert (proc.returncode, proc.stdout) == (3, b"")
    assert proc.stderr.decode().endswith(f"askbox: cannot open display: {env.get('DISPLAY', '')}\n")


@pytest.mark.parametrize("mode", ["yn", "ync", None])
def test_display_gone_while_the_box_is_open_status_3_and_a_line_on_stderr(run, mode):
    xvfb, display = start_private_display()
    try:
        args = ["Gone", "Still there?"] + ([mode] if mode else [])
        proc = run.start("askbox", *args, env={"DISPLAY": display})
        wait_for(lambda: shown_on_display(display, "Gone"), f"the box on {display}")
        xvfb.kill()
        xvfb.wait()
        try:
            out, err = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            raise AssertionError("waited 30 s for askbox to end after its display went")
        assert (proc.returncode, out) == (3, b"")
        assert f"askbox: lost the connection to the X display {display}\n" in err.decode()
    finally:
        if xvfb.poll() is None:
            xvfb.kill()
            xvfb.wait()
