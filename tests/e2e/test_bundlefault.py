"""bundlefault as bundlerun and users meet it: the notice in the user's language, the usage
path without a parameter, the terminal left as it was found, and the exit status."""

import os
import signal
import subprocess
import termios

import pytest

from bundlerun_util import (Process, Terminal, child_named, read_line, run_as_background_job,
                            start_on_terminal, start_under_script)
from conftest import program
from desktop import no_window_left, until, wait_window

NOTICES = [
    # LANG, box title, box text (None: the box has no text)
    (None, "Crash Reporter", "DUMMY APP - STILL TODO"),
    ("de_DE.UTF-8", "Absturzmelder", "TODO - PROGRAMM NOCH NICHT FERTIG"),
    ("es_ES.UTF-8", "Informe de fallos", "DUMMY APP - STILL TODO"),
    ("fi_FI.UTF-8", "Kaatumisraportti", None),
    ("uk_UA.UTF-8", "Отчёт о сбое", "Приложение все еще разрабатывается"),
    ("fr_FR.UTF-8", "Rapport de plantage", "APP Factice - Reste à faire."),
    ("DE_DE.UTF-8", "Crash Reporter", "DUMMY APP - STILL TODO"),
]


@pytest.mark.parametrize("lang,title,text", NOTICES)
def test_notice_in_the_users_language(run, lang, title, text):
    # Started the way bundlerun starts it.
    proc = run.start("bundlefault", "badprogram", lang=lang, cwd="/tmp")
    box = wait_window(proc, title)
    assert box.labels() == ([text] if text else [])
    assert box.buttons() == ["OK"]
    box.assert_shows_whole((100, 50))
    box.press("OK")
    assert run.finish(proc) == (0, b"")
    assert no_window_left(proc)


def test_escape_ends_it_like_ok(run):
    proc = run.start("bundlefault", "badprogram")
    box = wait_window(proc, "Crash Reporter")
    box.key("Escape")
    assert run.finish(proc) == (0, b"")


def test_runs_without_uname(run, tree):
    # Only the test folder on PATH: no uname to learn the architecture from.
    proc = run.start("bundlefault", "x", path=tree.bin)
    box = wait_window(proc, "Crash Reporter")
    box.press("OK")
    assert run.finish(proc) == (0, b"")


USAGE = [
    (None, "Error", "Not enough parameters specified.",
     "USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]\n"
     "Target cap/apx must be in /app/ or supplied with an absolute path.\n"),
    ("de_DE.UTF-8", "Fehler", "Nicht genug Programmparameter gefunden.",
     "BENUTZUNG: bundlerun/bundleview/... ziel.cap/ziel.apx [Parameter]\n"
     "Zielprogramm muss in /app/ sein oder mit absolutem Pfad angegeben werden.\n"),
    ("es_ES.UTF-8", "Error", "Parámetros especificados insuficientes.",
     "USO: aplicación/bundleview/... destino.cap/destino.apx [parámetros]\n"
     "El destino cap/apx debe estar en /app/ o estar dentro de la ruta absoluta.\n"),
]


@pytest.mark.parametrize("lang,title,text,lines", USAGE)
def test_without_parameter_usage_lines_and_box(run, lang, title, text, lines):
    proc = run.start("bundlefault", lang=lang)
    box = wait_window(proc, title)
    assert box.labels() == [text]
    box.press("OK")
    assert run.finish(proc) == (0, lines.encode())


def test_a_toolkit_option_is_no_parameter(run):
    proc = run.start("bundlefault", "--sync")
    box = wait_window(proc, "Error")
    box.key("Escape")
    code, out = run.finish(proc)
    assert code == 0
    assert out.startswith(b"USAGE: ")


def test_terminal_input_switched_while_running_and_restored(run):
    terminal = Terminal()
    try:
        before = terminal.settings()
        assert terminal.flags() == termios.ECHO | termios.ICANON
        proc = start_on_terminal(run, terminal, [program("bundlefault"), "badprogram"])
        box = wait_window(proc, "Crash Reporter")
        assert until(lambda: terminal.flags() == 0), "echo and line editing are off"
        box.press("OK")
        assert run.finish(proc) == (0, b"")
        assert terminal.settings() == before
    finally:
        terminal.close()


# Signals whose default action ends a process, as users, scripts and limits send them:
# kill, `timeout -s`, `ulimit -t` (XCPU), an alarm, a real-time signal. (SIGPIPE is left to
# the unit tests: the accessibility bridge's D-Bus library ignores it in the programs here.)
ENDING_SIGNALS = [signal.SIGABRT, signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2,
                  signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGRTMIN,
                  signal.SIGRTMAX]


def start_reporter_under_script(run, terminal, prelude=""):
    """bundlefault started from a script on terminal (prelude runs in the script first);
    returns (the script, bundlefault's process, its notice)."""
    script = start_under_script(run, terminal, ["sh", "-c", prelude + 'exec "$@"', "sh",
                                                program("bundlefault"), "badprogram"])
    reporter = until(lambda: child_named(script.pid, "bundlefault"))
    assert reporter, "the script started bundlefault"
    notice = wait_window(reporter, "Crash Reporter")
    assert until(lambda: terminal.flags() == 0), "echo and line editing are off"
    return script, reporter, notice


@pytest.mark.parametrize("number", ENDING_SIGNALS, ids=lambda n: signal.Signals(n).name)
def test_ending_signal_while_waiting_restores_the_terminal(run, number):
    terminal = Terminal()
    script = None
    try:
        before = terminal.settings()
        script, reporter, _ = start_reporter_under_script(run, terminal)
        os.kill(reporter.pid, number)
        # The script sees the end by that signal, as before.
        assert read_line(script) == f"status {128 + number}\n".encode()
        assert terminal.settings() == before
    finally:
        if script:
            script.release()
        terminal.close()


def proc_signal_set(pid, field):
    """The signal numbers in a mask of /proc/PID/status (SigIgn, SigCgt)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                mask = int(line.split()[1], 16)
                return {n for n in range(1, 65) if mask & (1 << (n - 1))}
    raise AssertionError(f"no {field} in /proc/{pid}/status")


@pytest.mark.parametrize("number", [signal.SIGHUP, signal.SIGUSR1],
                         ids=lambda n: signal.Signals(n).name)
def test_signal_ignored_by_the_caller_stays_ignored(run, number):
    # As nohup or a script's `trap "" SIG` leave it: no handler of bundlefault's own.
    terminal = Terminal()
    script = None
    try:
        before = terminal.settings()
        script, reporter, notice = start_reporter_under_script(run, terminal,
                                                               f'trap "" {int(number)}; ')
        assert number in proc_signal_set(reporter.pid, "SigIgn")
        assert number not in proc_signal_set(reporter.pid, "SigCgt")
        os.kill(reporter.pid, number)  # discarded at once: an ignored signal is never pending
        assert terminal.flags() == 0, "the signal gave the terminal back"
        notice.press("OK")
        assert read_line(script) == b"status 0\n"
        assert terminal.settings() == before
    finally:
        if script:
            script.release()
        terminal.close()


def test_background_job_on_a_terminal_ends_and_leaves_the_terminal(run):
    terminal = Terminal()
    try:
        before = terminal.settings()
        shell, job = run_as_background_job(run, terminal, [program("bundlefault"), "badprogram"])
        wait_window(Process(job), "Crash Reporter").press("OK")
        code, out = run.finish(shell)
        assert out.decode().splitlines() == ["status 0"], "150: the job was stopped"
        assert terminal.settings() == before
    finally:
        terminal.close()


def test_without_display_status_1_and_no_output(run):
    env = run.env()
    env.pop("DISPLAY")
    proc = subprocess.run([program("bundlefault"), "badprogram"], env=env, capture_output=True,
                          timeout=10)
    assert proc.returncode == 1
    assert proc.stdout == b""
