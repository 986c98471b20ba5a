"""A private /home and /app for the bundleshortcut tests, bundle folders to point it at, and
the rules by which a desktop reads the entry it writes (written here, independently of the
program)."""

import os
import subprocess

from conftest import program
from desktop import private_root

NOBODY = 65534

# Runs its arguments with two scratch folders mounted over /home and /app in a mount namespace
# of their own, so that the machine's folders are never touched and the test reads what the
# program wrote after it has ended. $4 is run inside first (mounts of a test's own); $5, when
# given, after the program, with the program's status kept, to look at what is gone with the
# namespace.
_PRIVATE = ('mount --bind "$1" /home && mount --bind "$2" /app && '
            'if [ -n "$3" ]; then mount --bind "$3" /etc/passwd; fi && eval "$4" && '
            'after=$5 && shift 5 && if [ -z "$after" ]; then exec "$@"; fi; '
            '"$@"; status=$?; eval "$after"; exit $status')


def info_xml(name="", description="", category="", raw=None):
    """An info.xml with the English name, description and category (XML-escaped here)."""
    if raw is not None:
        return raw

    def esc(text):
        return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                .replace("\r", "&#13;"))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<bundle>\n'
            f"  <name><en>{esc(name)}</en></name>\n"
            f"  <description><en>{esc(description)}</en></description>\n"
            f"  <category>{esc(category)}</category>\n</bundle>\n")


class Machine:
    """The /home and /app that a run of bundleshortcut sees."""

    def __init__(self, tree):
        self.tree = tree
        self.home = tree.path("home")
        self.app = tree.path("app")
        self.passwd = None
        os.makedirs(self.home)
        os.makedirs(self.app)
        os.chmod(tree.root, 0o755)  # so that a run as another user reaches its bundles

    def desktop(self, user="root", owner=None):
        """Creates /home/<user>/Desktop (owned by uid owner when given); returns its real path."""
        path = os.path.join(self.home, user, "Desktop")
        os.makedirs(path)
        if owner is not None:
            os.chown(path, owner, owner)
        return path

    def entry_path(self, folder, user="root"):
        return os.path.join(self.home, user, "Desktop", folder + ".desktop")

    def files_under_home(self):
        return sorted(os.path.join(d, f) for d, _, files in os.walk(self.home) for f in files)

    def bundle(self, folder, info=None, under=None):
        """A bundle folder in the private /app (or in the folder under); info is the text of
        its info.xml, None for none. Returns its real path."""
        path = os.path.join(under or self.app, folder)
        os.makedirs(path)
        if info is not None:
            with open(os.path.join(path, "info.xml"), "wb") as f:
                f.write(info.encode() if isinstance(info, str) else info)
        return path

    def add_user(self, name, uid):
        """A password entry seen only inside the runs: a copy of the machine's list plus one."""
        with open("/etc/passwd", "rb") as f:
            entries = f.read()
        self.passwd = self.tree.path("passwd")
        with open(self.passwd, "wb") as f:
            f.write(entries + f"{name}:x:{uid}:{uid}::/nonexistent:/bin/sh\n".encode())
        os.chmod(self.passwd, 0o644)

    def start(self, run, *args, uid=None, lang=None, env=None, inside="", after="", wrap=()):
        """Starts bundleshortcut with args as root, or as uid, in the private namespace; the
        shell commands inside run there before it, after once it has ended. wrap: an argv
        prefix that runs its arguments (a tracer)."""
        drop = [] if uid is None else ["setpriv", f"--reuid={uid}", f"--regid={uid}",
                                       "--clear-groups", "--"]
        proc = subprocess.Popen(
            private_root(self.tree) + ["sh", "-c", _PRIVATE, "sh", self.home, self.app,
                                       self.passwd or "", inside, after, *drop,
                                       *wrap, program("bundleshortcut"), *args],
            env=run.env(lang, env), cwd=self.tree.root, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        run.procs.append(proc)
        return proc

    def run(self, run, *args, **kw):
        """Runs bundleshortcut to its end; returns (exit status, standard output as bytes)."""
        return run.finish(self.start(run, *args, **kw))


def report(name, entry, path, saved=True):
    """The standard output of a run that gets as far as saving."""
    last = "Shortcut created." if saved else "Error: could not save desktop shortcut."
    return (f"Creating Desktop shortcut for {name}:\n\n".encode() + entry + b"\n" +
            b"Saving: " + path.encode("utf-8", "surrogateescape") + b"\n" +
            last.encode() + b"\n")


def printed_entry(out):
    """The entry text within a run's standard output (between the heading and the Saving
    line, without the empty line that follows it)."""
    start = out.index(b":\n\n") + 3
    end = out.rindex(b"\n\nSaving: ")
    return out[start:end + 1]


def lines(entry):
    """The lines of an entry, which must end in a line feed."""
    assert entry.endswith(b"\n"), entry
    return entry.decode("utf-8").split("\n")[:-1]


def unescape_value(value):
    """A value as a desktop reads it: \\s, \\n, \\t, \\r and \\\\ undone."""
    out, i = [], 0
    table = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in table:
            out.append(table[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def split_exec(exec_value):
    """The argument vector of an unescaped Exec value: blanks separate arguments, double quotes
    group, a backslash inside them makes the next " ` $ or \\ literal, "%%" is a percent sign;
    field codes stand alone. Raises ValueError for what a desktop must refuse."""
    args, i, n = [], 0, len(exec_value)
    while i < n:
        if exec_value[i] == " ":
            i += 1
            continue
        arg = []
        if exec_value[i] == '"':
            i += 1
            while True:
                if i >= n:
                    raise ValueError("unclosed quote")
                c = exec_value[i]
                if c == '"':
                    i += 1
                    break
                if c == "\\":
                    if i + 1 >= n or exec_value[i + 1] not in '"`$\\':
                        raise ValueError("bad escape inside quotes")
                    arg.append(exec_value[i + 1])
                    i += 2
                elif c == "%":
                    if exec_value[i + 1:i + 2] != "%":
                        raise ValueError("field code inside quotes")
                    arg.append("%")
                    i += 2
                else:
                    arg.append(c)
                    i += 1
            if i < n and exec_value[i] != " ":
                raise ValueError("text after a closing quote")
        else:
            while i < n and exec_value[i] != " ":
                c = exec_value[i]
                if c in "\t\n\"'\\><~|&;$*?#`":
                    raise ValueError(f"reserved character {c!r} outside quotes")
                arg.append(c)
                i += 1
        args.append("".join(arg))
    return args


def validate(path):
    """desktop-file-validate's verdict: (passed, its output)."""
    done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    output = done.stdout + done.stderr
    return done.returncode == 0 and "error:" not in output, output
