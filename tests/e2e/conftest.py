import os
import subprocess

import pytest

import desktop

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("BUNDLE_BIN", os.path.join(HERE, "..", "..", "build", "stage", "bin"))


def pytest_configure(config):
    desktop.start()


def pytest_unconfigure(config):
    desktop.stop()


def program(name):
    path = os.path.join(os.path.abspath(BIN), name)
    assert os.access(path, os.X_OK), f"{path} is not built/installed"
    return path


class Runner:
    """Starts the programs under test with a controlled environment."""

    def __init__(self, tree):
        self.tree = tree
        self.procs = []

    def env(self, lang=None, extra=None, path=None):
        env = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE", "LC_ALL")}
        env["PATH"] = path if path is not None else ":".join(
            [self.tree.bin, os.path.abspath(BIN), "/usr/local/bin", "/usr/bin", "/bin"])
        if lang is not None:
            env["LANG"] = lang
        env.update(extra or {})
        return env

    def start(self, name, *args, lang=None, env=None, cwd=None, stdin=subprocess.DEVNULL,
              path=None):
        full_env = self.env(lang, env, path)
        proc = subprocess.Popen([program(name), *args], env=full_env, cwd=cwd or self.tree.root,
                                stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def finish(self, proc, timeout=15):
        """Waits for the end; returns (exit status, standard output as bytes)."""
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out

    def cleanup(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()


@pytest.fixture(autouse=True)
def keyboard_released():
    """Each test starts with no key held down, whatever the one before it typed."""
    desktop.release_keys()


@pytest.fixture
def tree():
    t = desktop.Tree()
    yield t
    t.cleanup()


@pytest.fixture
def run(tree):
    r = Runner(tree)
    yield r
    r.cleanup()


@pytest.fixture
def setup(tree, run):
    """bundlesetup run in a private namespace of the test's own (setup_util.Installer)."""
    from setup_util import Installer
    installer = Installer(tree, run)
    yield installer
    installer.cleanup()


@pytest.fixture
def accounts():
    """(uid of "bundleadm", gid of "apps") as the namespaces' own account files give them."""
    from setup_util import ensure_accounts
    return ensure_accounts()


@pytest.fixture(scope="session")
def small_screen():
    """An 800x600 screen with its own window manager beside the desktop (small_screen.py)."""
    from small_screen import Screen
    screen = Screen("800x600")
    yield screen
    screen.stop()
