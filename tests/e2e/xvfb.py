"""Xvfb on a free display: the one starter of the end-to-end tests and the benchmarks."""

import os
import subprocess


def start_xvfb(screen="1280x1024x24"):
    """Starts Xvfb on the first free display and waits until it takes connections. Returns
    (process, display name such as ":3"); raises RuntimeError when it does not start."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen,
                             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    # Xvfb writes the display's number once it listens; the pipe ends early when it fails.
    with os.fdopen(r, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                xvfb.kill()
                xvfb.wait()
                raise RuntimeError("Xvfb did not start")
            number += chunk
    return xvfb, ":" + number.decode().strip()
