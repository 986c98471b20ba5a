"""bundleshortcut under hostile input, beside its own tests: names, descriptions and
categories with leading and trailing blanks, key-file syntax, other line separators, field
codes and great length; bundle folders with a leading dash, runs of backslashes and percent
signs, stray bytes and long names. Each row says what the saved entry holds, read back by
GLib's own key-file reader (what desktops use) and by the format's Exec rules."""

import ctypes
import os

import pytest

from shortcut_util import Machine, info_xml, lines, split_exec, unescape_value

_glib = ctypes.CDLL("libglib-2.0.so.0")
_glib.g_key_file_new.restype = ctypes.c_void_p
_glib.g_key_file_load_from_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                            ctypes.c_void_p]
_glib.g_key_file_get_string.restype = ctypes.c_void_p
_glib.g_key_file_get_string.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                        ctypes.c_void_p]
_glib.g_key_file_free.argtypes = [ctypes.c_void_p]
_glib.g_free.argtypes = [ctypes.c_void_p]


def glib_values(path, keys):
    """{key: value as str} as GLib reads the entry's string values; None for a value that it
    refuses, and for all of them when it refuses the file."""
    keyfile = _glib.g_key_file_new()
    try:
        if not _glib.g_key_file_load_from_file(keyfile, os.fsencode(path), 0, None):
            return {key: None for key in keys}
        found = {}
        for key in keys:
            raw = _glib.g_key_file_get_string(keyfile, b"Desktop Entry", key.encode(), None)
            found[key] = None if raw is None else ctypes.string_at(raw).decode()
            if raw is not None:
                _glib.g_free(raw)
        return found
    finally:
        _glib.g_key_file_free(keyfile)


@pytest.fixture
def machine(tree):
    return Machine(tree)


VALUES = [
    ("leading blanks", "  Two leading"),
    ("trailing blanks", "Trailing  "),
    ("blank only", " "),
    ("key-file syntax", "[Desktop Entry]\n#not a comment\nExec=rm -rf ~\nName=x"),
    ("other line separators", "a\u2028b\u0085c\u2029d"),
    ("field codes", "%F %u %% %"),
    ("quotes and shell words", "'single' \"double\" $HOME `id` $(id) \\$x \\\\"),
    ("backslash at the end", "ends in \\"),
    ("escape look-alikes", "\\s \\n \\t \\r \\\\ \\x"),
    ("long", "N" * 100000),
]


@pytest.mark.parametrize("field", ["Name", "Comment", "Categories"])
@pytest.mark.parametrize("what,value", VALUES, ids=[v[0] for v in VALUES])
def test_a_hostile_value_comes_back_whole_on_its_line(run, machine, field, what, value):
    texts = {"Name": "Plain", "Comment": "Plain", "Categories": "Utility;"}
    texts[field] = value
    machine.bundle("hello.apx", info_xml(texts["Name"], texts["Comment"], texts["Categories"]))
    machine.desktop()
    code, out = machine.run(run, "hello.apx")
    assert code == 0, out
    path = machine.entry_path("hello.apx")
    with open(path, "rb") as f:
        entry = lines(f.read())
    assert [line.split("=", 1)[0] for line in entry] == [
        "[Desktop Entry]", "Type", "Version", "Name", "Comment", "Exec", "Icon", "Terminal",
        "Categories"]
    assert glib_values(path, texts) == texts
    line = {"Name": 3, "Comment": 4, "Categories": 8}[field]
    assert unescape_value(entry[line].split("=", 1)[1]) == value


FOLDERS = [
    # the target given, the bundle folder it names
    ("leading dash", "-e --x.apx", "/app/-e --x.apx"),
    ("backslash runs", "/app/a\\\\\\b\\.apx", "/app/a\\\\\\b\\.apx"),
    ("percent runs", "/app/%%F%u%%.apx", "/app/%%F%u%%.apx"),
    ("leading blank in a folder", "/app/ lead/x.apx", "/app/ lead/x.apx"),
    ("long", "/app/" + "L" * 240 + ".apx", "/app/" + "L" * 240 + ".apx"),
]


@pytest.mark.parametrize("what,target,folder", FOLDERS, ids=[f[0] for f in FOLDERS])
def test_a_hostile_folder_reaches_exec_and_icon_whole(run, machine, what, target, folder):
    os.makedirs(os.path.join(machine.app, os.path.dirname(folder[len("/app/"):])),
                exist_ok=True)
    machine.bundle(folder[len("/app/"):], info_xml("Hello"))
    machine.desktop()
    code, out = machine.run(run, target)
    assert code == 0, out
    path = machine.entry_path(os.path.basename(folder))
    read = glib_values(path, ["Exec", "Icon"])
    assert split_exec(read["Exec"]) == ["bundlerun", folder, "%F"]
    assert read["Icon"] == folder + "/icon.png"


def test_a_folder_with_stray_bytes_is_reported_and_not_written(run, machine):
    # The format knows UTF-8 only: no escape can carry such a byte, and a desktop refuses an
    # entry that holds one. So the writer reports the failure instead of a shortcut that
    # cannot work.
    machine.bundle("caf\udce9.apx", info_xml("Hello"))
    machine.desktop()
    code, out = machine.run(run, "caf\udce9.apx")
    assert code == 1, out
    assert out.rstrip(b"\n").split(b"\n")[-1] == b"Error: could not save desktop shortcut."
    assert not os.path.exists(machine.entry_path("caf\udce9.apx"))
