"""The programs without an X display: they end at once with the status that every program
but askbox gives when it cannot start (askbox's own status for it: test_askbox)."""

import subprocess

import pytest

from conftest import program


@pytest.mark.parametrize("name", ["bundlesetup", "bundlerun", "bundleview", "bundleshortcut",
                                  "bundlelibs", "bundlefault"])
def test_without_display_status_1_a_line_on_stderr_and_no_output(run, name):
    env = run.env()
    env.pop("DISPLAY")
    proc = subprocess.run([program(name), "/app/none.apx"], env=env, capture_output=True,
                          timeout=30, cwd=run.tree.root, stdin=subprocess.DEVNULL)
    assert (proc.returncode, proc.stdout) == (1, b"")
    assert proc.stderr.decode().endswith(f"{name}: cannot open display: \n")
