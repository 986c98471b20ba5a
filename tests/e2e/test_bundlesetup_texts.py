"""bundlesetup's staged texts go through the same bounded reader as bundleview's: a README
that the archive stores as a sparse 100 GB file is shown up to the reader's bound, and the
installer's memory stays far below the file's size. Root's run, in a private namespace
with tmpfs on /app and /tmp, as for the other installer tests."""

import os
import subprocess

from desktop import wait_for
from setup_util import INFO_XML, close, window_titled
from text_files import LINE_BOUND, MEMORY_BOUND, peak_memory, sparse_file

TITLE = "Application Bundle Installer"


def sparse_archive(tree):
    """hello.apx with info.xml, a start script and a README of 100 GB, nearly all of it a
    hole, stored as a sparse member so that the archive stays small."""
    top = tree.path("sparse")
    folder = os.path.join(top, "hello.apx")
    os.makedirs(folder)
    with open(os.path.join(folder, "info.xml"), "w") as f:
        f.write(INFO_XML)
    with open(os.path.join(folder, "launch.sh"), "w") as f:
        f.write("#!/bin/sh\necho hello\n")
    sparse_file(os.path.join(folder, "README"), b"first\n", 100 << 30)
    path = tree.path("hello.apx.tar.gz")
    subprocess.run(["tar", "--sparse", "-czf", path, "-C", top, "hello.apx"], check=True)
    return path


def test_a_sparse_giant_readme_is_shown_up_to_the_bound(setup, run, tree):
    proc = setup.start(sparse_archive(tree))
    window = window_titled(proc, TITLE)
    expected = "first\r\n" + "\r\n" * (LINE_BOUND - 1)

    def readme():
        tabs = window.nodes("page tab")
        if [t.name for t in tabs] != [" Readme "]:
            return None
        text = [a for a in window.nodes("text")][0].queryText()
        return text.characterCount == len(expected) and text.getText(0, -1)
    assert wait_for(readme, "the Readme tab with the README's first lines") == expected
    assert peak_memory(proc.pid) < MEMORY_BOUND
    close(window)
    assert run.finish(proc)[0] == 0
