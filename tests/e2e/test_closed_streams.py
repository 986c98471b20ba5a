"""The programs started with a standard descriptor closed, as `prog >&-`, `prog 0<&-` or
`prog 2>&-` in a script leaves them: whatever they write there goes nowhere, the X connection
does not take the free number, and the programs they start find all three descriptors open."""

import os
import subprocess

import pytest

from bundlerun_util import Bundle
from conftest import program
from desktop import wait_file, wait_window

USAGE_BOX = ("Error", "Not enough parameters specified.")
QUESTION = ("Termination Problem", "Demo has sent an Error Code. Did the application run and "
            "terminate correctly? Click NO to send a bug report.")
# A style file that the toolkit cannot read: it says so on standard error once the display is
# open, before any window is shown, in every program.
BROKEN_STYLE = 'style "broken" {\n  bg[NORMAL] = 1\n}\n'
SETUP_DIALOG = "Please select a .tar.gz file you would like to install..."


def closing(fd):
    """argv prefix that runs its arguments with descriptor fd closed."""
    return ["sh", "-c", f'exec "$@" {fd}<&-' if fd == 0 else f'exec "$@" {fd}>&-', "sh"]


def broken_style(tree):
    """The environment that gives the toolkit a broken style file."""
    return {"GTK2_RC_FILES": tree.write("broken.rc", BROKEN_STYLE)}


def start_closed(run, fd, name, *args):
    env = run.env(extra=broken_style(run.tree) if fd == 2 else None)
    proc = subprocess.Popen(closing(fd) + [program(name), *args], env=env,
                            cwd=run.tree.root, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.procs.append(proc)
    return proc


def failing_bundle(tree):
    """A bundle whose start script ends with 2 and that names an e-mail address: bundlerun
    prints its result line and then asks whether the run went well."""
    bundle = Bundle(tree, email="demo@example.org")
    bundle.file("launch.sh", "#!/bin/sh\nexit 2\n", 0o755)
    return bundle.path


USAGE = (b"USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]\n"
         b"Target cap/apx must be in /app/ or supplied with an absolute path.\n")

BOXES = [
    # descriptor closed, program, its arguments (a function of the tree), the box it shows,
    # the button pressed, the exit status, what reaches standard output
    (1, "bundlerun", lambda tree: [], USAGE_BOX, "OK", 0, b""),
    (1, "bundleview", lambda tree: [], USAGE_BOX, "OK", 0, b""),
    (1, "bundleshortcut", lambda tree: [], USAGE_BOX, "OK", 0, b""),
    (1, "bundlefault", lambda tree: [], USAGE_BOX, "OK", 0, b""),
    (1, "bundlerun", lambda tree: [failing_bundle(tree)], QUESTION, "Yes", 0, b""),
    (2, "bundlerun", lambda tree: [], USAGE_BOX, "OK", 0, USAGE),
    (2, "bundleview", lambda tree: [], USAGE_BOX, "OK", 0, USAGE),
    (2, "bundleshortcut", lambda tree: [], USAGE_BOX, "OK", 0, USAGE),
    (2, "bundlefault", lambda tree: [], USAGE_BOX, "OK", 0, USAGE),
    (2, "askbox", lambda tree: ["Closed", "Go on?", "yn"], ("Closed", "Go on?"),
     "Yes", 1, b""),
]


@pytest.mark.parametrize("fd,name,args,box,button,status,printed", BOXES,
                         ids=[f"{row[1]}-{row[0]}-{i}" for i, row in enumerate(BOXES)])
def test_what_goes_to_a_closed_descriptor_leaves_the_display_alone(
        run, tree, fd, name, args, box, button, status, printed):
    # Written into the X connection, the lines would break its protocol stream: the box
    # would never come, or the program would hang or end on an error of the display.
    proc = start_closed(run, fd, name, *args(tree))
    title, text = box
    window = wait_window(proc, title)
    assert window.labels() == [text]
    window.press(button)
    code, out = run.finish(proc)
    assert (code, out) == (status, printed)


def test_bundlesetup_with_standard_error_closed_shows_its_file_dialog(setup, run):
    proc = setup.start(env=broken_style(run.tree), wrap=closing(2))
    wait_window(proc, SETUP_DIALOG).press("Cancel")
    code, out = run.finish(proc)
    assert (code, out) == (0, b": The application bundle has not been found.\n")


# How the started program uses the descriptor that was closed: it reads its input to the end,
# and writes a byte to its output or error, as any program may.
USE = {0: "cat >/dev/null", 1: "head -c 1 /dev/zero", 2: "head -c 1 /dev/zero >&2 2>/dev/null"}


@pytest.mark.parametrize("fd", [0, 1, 2])
def test_a_started_program_finds_the_closed_descriptor_open_on_dev_null(run, tree, fd):
    bundle = Bundle(tree)
    record = os.path.join(bundle.record, "fds")
    # Read in a subshell, so that no redirection of the script's own descriptors is seen.
    bundle.file("launch.sh", "#!/bin/sh\n"
                "seen=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd || echo closed; done)\n"
                "if %s; then used=ok; else used=failed; fi\n"
                "printf '%%s\\n%%s\\n' \"$seen\" \"$used\" > '%s.part' && mv '%s.part' '%s'\n"
                % (USE[fd], record, record, record), 0o755)
    proc = start_closed(run, fd, "bundlerun", bundle.path)
    seen = wait_file(record).decode().splitlines()
    assert seen[fd] == "/dev/null", seen
    assert seen[3] == "ok", seen
    code, out = run.finish(proc)
    assert (code, out) == (0, b"" if fd == 1 else b"Demo: 0\n")


def test_without_dev_null_a_closed_descriptor_ends_the_program_before_it_shows_anything(run):
    # A private mount namespace whose /dev is empty: nothing can fill the closed number, and
    # a box would be a box whose program writes into its own X connection.
    script = 'mount -t tmpfs no-devices /dev && exec "$@" >&-'
    proc = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "--",
                             "sh", "-c", script, "sh", program("askbox"), "No null", "x", "yn"],
                            env=run.env(), cwd=run.tree.root, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.procs.append(proc)
    try:
        code, _ = run.finish(proc, timeout=30)
    except subprocess.TimeoutExpired:
        raise AssertionError("waited 30 s for askbox to end without /dev/null")
    assert code == 3
