"""Texts in shapes that would hold a reader up or take its memory, and the measure of the
memory a program has taken, for the tests of the programs that show a bundle's texts."""

# The reader's bounds: the lines of a text's first 64 MiB, at most 2^20 of them.
LINE_BOUND = 1 << 20
# Far below what an endless or giant text would take, far above what a window needs for
# the most that the reader keeps (about 200 MB for a million empty lines; more under the
# sanitizer).
MEMORY_BOUND = 2 << 30


def sparse_file(path, head, size):
    """A file of size bytes that holds head and then a hole: zero bytes on no disc."""
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)


def peak_memory(pid):
    """The most resident memory the process has had so far, in bytes (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except FileNotFoundError:
        pass
    return 0
