"""bundleview as a user meets it: the information window's title, header, tabs and texts,
its buttons and what they start, its layout as the window is resized, and its end on the
close request; with the bundle's texts in every shape a folder may hold them."""

import os
import re
import subprocess

import pytest

from conftest import program
from desktop import until, wait_for, wait_window
from view_util import (TITLE, extents, header, info_xml, install_recorder, layout, make_bundle,
                       request_close, resize, tab_texts, tabs, text_of, x_window)

FULL_INFO = info_xml(name={"en": "Demo", "de": "Vorführung"},
                     description={"en": "A demo.", "de": "Eine Vorführung."},
                     author="Ann Author", email="ann@example.org",
                     website="https://example.org/demo", build="42", version="1.2",
                     date="2026-12-17", category="Utility")
FOUR_TEXTS = {"README": "read me\nsecond line\n", "EULA": "agree\n", "LICENSE": "GPL\n",
              "CREDITS": "thanks\n"}


def open_view(run, folder, lang=None, path=None):
    proc = run.start("bundleview", folder, lang=lang, path=path)
    return proc, wait_window(proc, None)


def close_and_finish(run, proc, window):
    request_close(window, proc)
    return run.finish(proc)


def test_window_shows_the_bundle_and_closes_with_status_0(run, tree):
    import pyatspi  # only once the test desktop is up
    folder = make_bundle(tree, info=FULL_INFO, files=FOUR_TEXTS)
    proc, window = open_view(run, folder)
    assert window.title == TITLE
    x, y, w, h = window.geometry()
    assert (w, h) == (900, 1024 - 300)
    assert abs(x + w / 2 - 640) <= 40 and abs(y + h / 2 - 512) <= 60
    hints = subprocess.run(["xprop", "-id", x_window(proc), "WM_NORMAL_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS"], capture_output=True, text=True).stdout
    assert "minimum size: 30 by 30" in hints
    for action in ("RESIZE", "MAXIMIZE_HORZ", "MINIMIZE", "CLOSE", "MOVE"):
        assert f"_NET_WM_ACTION_{action}" in hints
    assert header(window) == "Demo by Ann Author Version 1.2 Build 42 (2026-12-17)\n\nA demo."
    assert tab_texts(window) == [(" Readme ", "read me\r\nsecond line\r\n"),
                                 (" EULA ", "agree\r\n"), (" Licenses ", "GPL\r\n"),
                                 (" Credits ", "thanks\r\n")]
    assert window.buttons() == ["Visit Website", "Send E-mail"]
    assert window.is_sensitive("Visit Website") and window.is_sensitive("Send E-mail")
    for _, editor in tabs(window):
        assert not editor.getState().contains(pyatspi.STATE_EDITABLE)
    places = layout(window)
    assert places["panel"] == (10, 90, 880, 624)
    assert places["editors"][0] == (10, 10, 860, 579)
    assert [e[2:] for e in places["editors"]] == [(860, 579)] * 4
    assert places["website"] == (760, 15, 130, 30)
    assert places["email"] == (760, 55, 130, 30)
    assert places["header"] == (10, 15, 720, 70)
    assert close_and_finish(run, proc, window) == (0, b"")


HEADERS = [
    # what info.xml holds, LANG, header, website button enabled, e-mail button enabled
    ("everything", FULL_INFO, "de_DE.UTF-8",
     "Vorführung von Ann Author Version 1.2 Build 42 (2026-12-17)\n\nEine Vorführung.", True,
     True),
    ("uk falls back on en", FULL_INFO, "uk_UA.UTF-8",
     "Demo от Ann Author Версия 1.2 Сборка 42 (2026-12-17)\n\nA demo.", True, True),
    ("author only", info_xml(author="Ann"), None, " by Ann", False, False),
    ("name, version, date", info_xml(name={"en": "Demo"}, version="1.2", date="2026"), None,
     "Demo Version 1.2 (2026)", False, False),
    ("description only", info_xml(description={"en": "Just this."}), None, "\n\nJust this.",
     False, False),
    ("description with line breaks", info_xml(name={"en": "N"}, description={"en": "one\ntwo"}),
     None, "N\n\none\ntwo", False, False),
    ("e-mail only", info_xml(email="a@b.c"), None, "", False, True),
    ("website only", info_xml(website="https://x"), None, "", True, False),
    ("no info.xml", None, None, "", False, False),
    ("info.xml broken off", "<bundle><author>Ann</author><email>a@b.c</email><name>", None, "",
     False, False),
    ("info.xml empty", "", None, "", False, False),
    ("unknown encoding", '<?xml version="1.0" encoding="EBCDIC"?><b><author>A</author></b>',
     None, "", False, False),
]


@pytest.mark.parametrize("what,info,lang,text,website,email", HEADERS, ids=[h[0] for h in HEADERS])
def test_header_and_buttons_follow_info_xml(run, tree, what, info, lang, text, website, email):
    folder = make_bundle(tree, info=info, files={"README": "r\n"})
    proc, window = open_view(run, folder, lang=lang)
    assert header(window) == text
    site_button, mail_button = window.nodes("push button")
    assert window.is_sensitive(site_button.name) == website
    assert window.is_sensitive(mail_button.name) == email
    assert close_and_finish(run, proc, window)[0] == 0


def test_window_speaks_the_users_language(run, tree):
    folder = make_bundle(tree, info=FULL_INFO, files=FOUR_TEXTS)
    proc, window = open_view(run, folder, lang="de_DE.UTF-8")
    assert window.title == "Programminformationen"
    assert [c for c, _ in tabs(window)] == [" Liesmich ", " Lizenzvertrag ", " Lizenzen ",
                                            " Mitwirkende "]
    assert window.buttons() == ["Webseite besuchen", "E-Mail senden"]
    assert close_and_finish(run, proc, window)[0] == 0


BUTTON_LANGUAGES = [
    # LANG, the two captions
    ("en_US.UTF-8", ["Visit Website", "Send E-mail"]),
    ("de_DE.UTF-8", ["Webseite besuchen", "E-Mail senden"]),
    ("es_ES.UTF-8", ["Visitar sitio web", "Enviar correo electrónico"]),
    ("pl_PL.UTF-8", ["Odwiedź stronę", "Wyślij e-mail"]),
    ("fi_FI.UTF-8", ["Vieraile verkkosivulla", "Lähetä sähköpostia"]),
    ("ru_RU.UTF-8", ["Посетить сайт", "Написать письмо"]),
    ("fr_FR.UTF-8", ["Visiter le site web", "Envoyer un e-mail"]),
]


@pytest.mark.parametrize("lang,captions", BUTTON_LANGUAGES,
                         ids=[b[0][:2] for b in BUTTON_LANGUAGES])
def test_buttons_show_their_whole_caption(run, tree, lang, captions):
    folder = make_bundle(tree, info=FULL_INFO, files=FOUR_TEXTS)
    proc, window = open_view(run, folder, lang=lang)
    assert window.buttons() == captions
    wait_for(lambda: not window.cut_captions(),
             lambda: f"each caption inside its button; cut: {window.cut_captions()}")
    # The buttons grow to the left as one column, 10 pixels from the right edge, at least as
    # wide as before; the header still ends 30 pixels before them.
    _, _, w, _ = window.geometry()
    site, mail = (extents(b) for b in window.nodes("push button"))
    hx, hy, hw, hh = extents(window.node("label"))
    assert site[0] + site[2] == w - 10 and site[2] >= 130, site
    assert (mail[0], mail[2]) == (site[0], site[2])
    assert (hx, hy, hh) == (10, 15, 70) and hx + hw == site[0] - 30
    assert close_and_finish(run, proc, window)[0] == 0


TABS = [
    # files of the bundle, the tabs left with their texts
    ("only credits", {"CREDITS": "c"}, [(" Credits ", "c\r\n")]),
    ("readme and licence", {"README": "r", "LICENSE": "l"},
     [(" Readme ", "r\r\n"), (" Licenses ", "l\r\n")]),
    ("eula and credits", {"EULA": "e", "CREDITS": "c"}, [(" EULA ", "e\r\n"),
                                                         (" Credits ", "c\r\n")]),
    ("none", {}, []),
    ("empty readme", {"README": "", "EULA": "e"}, [(" EULA ", "e\r\n")]),
    ("readme only a line end", {"README": "\n"}, [(" Readme ", "\r\n")]),
    ("readme a folder", {"README/x": "inside", "CREDITS": "c"}, [(" Credits ", "c\r\n")]),
    ("all empty", {"README": "", "EULA": "", "LICENSE": "", "CREDITS": ""}, []),
]


@pytest.mark.parametrize("what,files,expected", TABS, ids=[t[0] for t in TABS])
def test_tab_of_a_missing_or_empty_text_is_removed(run, tree, what, files, expected):
    folder = make_bundle(tree, name="tabs.cap", info=FULL_INFO, files=files)
    proc, window = open_view(run, folder)
    assert tab_texts(window) == expected
    assert close_and_finish(run, proc, window)[0] == 0


LINES = [
    # bytes of README, the editor's text
    ("line feeds", b"a\nb\n", "a\r\nb\r\n"),
    ("last line without end", b"a\nb", "a\r\nb\r\n"),
    ("carriage returns", b"a\rb\r", "a\r\nb\r\n"),
    ("cr lf", b"a\r\nb\r\n", "a\r\nb\r\n"),
    ("mixed", b"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n"),
    ("empty lines kept", b"a\r\n\r\n\nb", "a\r\n\r\n\r\nb\r\n"),
    ("only a lone cr", b"\r", "\r\n"),
    ("nul byte ends a line", b"a\0b", "a\r\nb\r\n"),
    ("invalid utf-8", b"caf\xc3\xa9 \xff\xfe end\n", "café \ufffd\ufffd end\r\n"),
    ("cut utf-8 sequence at the end", b"x\xe2\x82", "x\ufffd\ufffd\r\n"),
    ("beyond 16 bits", "smile \U0001F600 \u20ac\n".encode(), "smile \U0001F600 \u20ac\r\n"),
]


@pytest.mark.parametrize("what,content,expected", LINES, ids=[c[0] for c in LINES])
def test_every_line_end_becomes_cr_lf(run, tree, what, content, expected):
    folder = make_bundle(tree, info=FULL_INFO, files={"README": content})
    proc, window = open_view(run, folder)
    assert tab_texts(window) == [(" Readme ", expected)]
    assert close_and_finish(run, proc, window)[0] == 0


def test_huge_readme_is_shown_whole(run, tree):
    line = "0123456789" * 8
    count = 60000  # about 5 MB
    body = "".join(f"{i:06d} {line}\n" for i in range(count))
    folder = make_bundle(tree, info=FULL_INFO, files={"README": body})
    proc, window = open_view(run, folder)
    (_, editor), = tabs(window)
    text = editor.queryText()
    expected = body.replace("\n", "\r\n")
    assert until(lambda: text.characterCount == len(expected), timeout=20)
    assert text.getText(0, 40) == expected[:40]
    assert text.getText(len(expected) - 40, len(expected)) == expected[-40:]
    assert close_and_finish(run, proc, window)[0] == 0


VARIANTS = [
    # LANG, files, the readme text shown (None: no Readme tab)
    (None, {"README_EN": "en", "README": "plain"}, "en\r\n"),
    ("de_DE.UTF-8", {"README_DE": "de", "README": "plain"}, "de\r\n"),
    ("de_DE.UTF-8", {"README_DE": "", "README": "plain"}, "plain\r\n"),
    ("de_DE.UTF-8", {"README_DE/x": "", "README": "plain"}, "plain\r\n"),
    ("de_DE.UTF-8", {"README_de": "lower", "README": "plain"}, "plain\r\n"),
    ("de_DE.UTF-8", {"README_EN": "en"}, None),
    ("uk_UA.UTF-8", {"README_UK": "uk", "README_RU": "ru", "README": "plain"}, "uk\r\n"),
    ("C", {"README_C": "c", "README": "plain"}, "c\r\n"),
    ("C", {"README_EN": "en", "README": "plain"}, "plain\r\n"),
]


@pytest.mark.parametrize("lang,files,readme", VARIANTS)
def test_language_variant_before_the_plain_text(run, tree, lang, files, readme):
    folder = make_bundle(tree, info=FULL_INFO, files=dict(files, CREDITS="c"))
    proc, window = open_view(run, folder, lang=lang)
    texts = [text for _, text in tab_texts(window)]
    assert texts == ([readme] if readme else []) + ["c\r\n"]
    assert close_and_finish(run, proc, window)[0] == 0


def test_every_text_has_its_variant(run, tree):
    files = {name + suffix: name.lower() + suffix
             for name in ("README", "EULA", "LICENSE", "CREDITS") for suffix in ("", "_FR")}
    folder = make_bundle(tree, info=FULL_INFO, files=files)
    proc, window = open_view(run, folder, lang="fr_FR.UTF-8")
    assert [t for _, t in tab_texts(window)] == ["readme_FR\r\n", "eula_FR\r\n",
                                                 "license_FR\r\n", "credits_FR\r\n"]
    assert close_and_finish(run, proc, window)[0] == 0


@pytest.mark.parametrize("files,unreadable,expected", [
    # A non-empty variant that cannot be read hides the tab, although README exists.
    ({"README_DE": "de", "README": "plain", "CREDITS": "c"}, "README_DE", ["c\r\n"]),
    ({"README": "plain", "CREDITS": "c"}, "README", ["c\r\n"]),
])
def test_unreadable_text_hides_its_tab(run, tree, files, unreadable, expected):
    folder = make_bundle(tree, info=FULL_INFO, files=files)
    path = os.path.join(folder, unreadable)
    os.chmod(path, 0)
    command = [program("bundleview"), folder]
    if os.geteuid() == 0:
        # Root reads anything: in a user namespace that maps only root, a file of an
        # unmapped owner is out of its reach, as it is for any other user.
        os.chown(path, 65533, 65533)
        command = ["unshare", "--user", "--map-root-user"] + command
    proc = subprocess.Popen(command, env=run.env(lang="de_DE.UTF-8"), cwd=tree.root,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.procs.append(proc)
    window = wait_window(proc, None)
    assert [t for _, t in tab_texts(window)] == expected
    assert close_and_finish(run, proc, window)[0] == 0


@pytest.mark.parametrize("files,editors", [
    (FOUR_TEXTS, 4),
    # The editors of removed tabs name nothing any more; the others still follow.
    ({"README": "r", "EULA": "e"}, 2),
])
def test_layout_follows_the_inner_size(run, tree, files, editors):
    folder = make_bundle(tree, info=FULL_INFO, files=files)
    proc, window = open_view(run, folder)

    resize(window, proc, 400, 300)
    places = layout(window)
    assert places["panel"] == (10, 90, 380, 200)
    assert places["editors"][0] == (10, 10, 360, 155)
    assert [e[2:] for e in places["editors"]] == [(360, 155)] * editors
    assert places["website"] == (260, 15, 130, 30)
    assert places["email"] == (260, 55, 130, 30)
    assert places["header"] == (10, 15, 220, 70)

    # The editors' computed height (-25) is no size: they keep their last one.
    resize(window, proc, 900, 120)
    places = layout(window)
    assert places["panel"] == (10, 90, 880, 20)
    assert [e[2:] for e in places["editors"]] == [(360, 155)] * editors
    assert places["website"] == (760, 15, 130, 30)
    assert places["email"] == (760, 55, 130, 30)
    assert places["header"] == (10, 15, 720, 70)

    assert proc.poll() is None
    assert close_and_finish(run, proc, window) == (0, b"")


LINKS = [
    # field, value in info.xml, button, the one argument xdg-open receives
    ("website", 'https://example.org/a b "c"', "Visit Website", 'https://example.org/a b "c"'),
    ("website", "https://example.org/?q=1&r=2; touch pwned", "Visit Website",
     "https://example.org/?q=1&r=2; touch pwned"),
    ("email", "ann@example.org", "Send E-mail", "mailto:ann@example.org"),
    ("email", 'Ann "the dev" <ann@example.org>', "Send E-mail",
     'mailto:Ann "the dev" <ann@example.org>'),
]


@pytest.mark.parametrize("field,value,button,argument", LINKS)
def test_button_starts_xdg_open_with_one_argument_in_the_bundle_folder(run, tree, field, value,
                                                                       button, argument):
    runs = install_recorder(tree)
    folder = make_bundle(tree, name="link.apx", info=info_xml(**{field: value}),
                         files={"README": "r"})
    proc, window = open_view(run, folder)
    window.press(button)
    assert until(lambda: len(runs()) == 1)
    assert runs() == [([argument], folder)]
    window.press(button)
    assert until(lambda: len(runs()) == 2)
    assert not os.path.exists(os.path.join(folder, "pwned"))
    assert not os.path.exists(os.path.join(tree.root, "pwned"))
    assert close_and_finish(run, proc, window)[0] == 0


NOT_HANDED_ON = [
    # field, value in info.xml: neither a web address nor a mail address without header fields
    ("website", "launch.sh"),
    ("website", "file:///etc/passwd"),
    ("website", "javascript:alert(1)"),
    ("website", "-x\nsecond line"),
    ("email", "ann@example.org?attach=/etc/shadow"),
]


@pytest.mark.parametrize("field,value", NOT_HANDED_ON)
def test_button_of_a_value_xdg_open_must_not_get_stays_disabled(run, tree, field, value):
    folder = make_bundle(tree, name="link.apx", info=info_xml(**{field: value}),
                         files={"README": "r", "launch.sh": "#!/bin/sh\ntouch pwned\n"})
    proc, window = open_view(run, folder)
    assert not window.is_sensitive("Visit Website" if field == "website" else "Send E-mail")
    assert close_and_finish(run, proc, window)[0] == 0


def test_tab_switch_starts_nothing_and_ends_nothing(run, tree):
    runs = install_recorder(tree)
    folder = make_bundle(tree, info=FULL_INFO, files=FOUR_TEXTS)
    proc, window = open_view(run, folder)
    panel = window.node("page tab list")
    panel.querySelection().selectChild(3)
    credits = tabs(window)[3][1]
    assert until(lambda: extents(credits)[0] > 0)
    assert text_of(credits) == "thanks\r\n"
    # The window's events are handled in their order: once the click that follows has
    # started its xdg-open, whatever the switch started had been started before it; once no
    # recorder runs any more, every run has left its record.
    window.press("Visit Website")
    wait_for(lambda: runs(), "the xdg-open of the click after the switch")
    wait_for(lambda: not recorders_running(tree), "the xdg-open recorders to end")
    assert runs() == [(["https://example.org/demo"], folder)]
    assert proc.poll() is None
    assert close_and_finish(run, proc, window)[0] == 0


def recorders_running(tree):
    """Whether a process runs the xdg-open recorder of the tree's test PATH."""
    recorder = os.fsencode(os.path.join(tree.bin, "xdg-open"))
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if recorder in f.read().split(b"\0"):
                    return True
        except OSError:
            pass  # the process ended meanwhile
    return False


def test_missing_xdg_open_changes_nothing(run, tree):
    folder = make_bundle(tree, info=FULL_INFO, files={"README": "r"})
    # Only the programs under test on PATH: no xdg-open, no uname.
    proc, window = open_view(run, folder, path=os.path.dirname(program("bundleview")))
    window.press("Visit Website")
    window.press("Send E-mail")
    assert wait_window(proc, TITLE) and proc.poll() is None
    assert close_and_finish(run, proc, window) == (0, b"")


@pytest.mark.parametrize("args,box_text,output", [
    ([], "Not enough parameters specified.",
     b"USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]\n"
     b"Target cap/apx must be in /app/ or supplied with an absolute path.\n"),
    (["/nonexistent/x.apx"], None, b""),
    (["/tmp"], None, b""),
])
def test_no_bundle_no_window(run, args, box_text, output):
    proc = run.start("bundleview", *args)
    box = wait_window(proc, "Error")
    if box_text:
        assert box.labels() == [box_text]
    box.press("OK")
    assert run.finish(proc) == (0, output)


EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "hello.apx")


@pytest.mark.parametrize("lang,name,readme", [
    (None, "Hello by The Bundle Tools developers", "README"),
    ("de_DE.UTF-8", "Hallo von The Bundle Tools developers", "README_DE"),
])
def test_the_example_bundle_of_the_demo(run, lang, name, readme):
    folder = os.path.realpath(EXAMPLE)
    proc, window = open_view(run, folder, lang=lang)
    assert header(window).startswith(name)
    with open(os.path.join(folder, readme), "rb") as f:
        lines = re.split(r"\r\n|\r|\n", f.read().decode())
    expected = "".join(line + "\r\n" for line in (lines[:-1] if lines[-1] == "" else lines))
    assert len(tabs(window)) == 4
    assert tab_texts(window)[0][1] == expected
    assert close_and_finish(run, proc, window)[0] == 0

