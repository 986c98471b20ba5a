"""Shared pieces of the benchmarks: a display to run on, and interleaved timing of whole
commands, reported as ratios against a floor measured in the same run."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUNDLE_BUILD", os.path.join(TOP, "build"))
BIN = os.path.join(BUILD, "stage", "bin")

sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
from xvfb import start_xvfb  # noqa: E402


def build():
    done = subprocess.run([os.path.join(TOP, "scripts", "build"), BUILD], capture_output=True,
                          text=True)
    if done.returncode != 0:
        sys.exit(done.stdout + done.stderr)


def ensure_display():
    """Starts a private Xvfb when there is no display; returns the process or None."""
    if os.environ.get("DISPLAY"):
        return None
    try:
        xvfb, os.environ["DISPLAY"] = start_xvfb()
    except RuntimeError as failed:
        sys.exit(str(failed))
    return xvfb


def time_once(cmd, **kw):
    """Seconds that cmd takes to its end; stops the benchmark when it fails, so that a
    command that crashed at once never counts as fast."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=errors, check=False, **kw)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            errors.seek(0)
            sys.exit(f"{cmd[0]} ended with status {done.returncode}\n"
                     + errors.read().decode(errors="replace"))
    return elapsed


def compare(named_cmds, runs=30, warmup=3, **kw):
    """Runs the commands interleaved, runs times each; returns {name: median seconds}."""
    samples = {name: [] for name, _ in named_cmds}
    for i in range(warmup + runs):
        for name, cmd in named_cmds:
            t = cmd() if callable(cmd) else time_once(cmd, **kw)
            if i >= warmup:
                samples[name].append(t)
    return {name: statistics.median(v) for name, v in samples.items()}


def report(title, medians, floor, subject, target):
    ratio = medians[subject] / medians[floor]
    print(f"{title}")
    for name, m in medians.items():
        print(f"  {name:<28} {m * 1000:8.2f} ms (median)")
    verdict = "ok" if ratio <= target else "ABOVE TARGET"
    print(f"  ratio {subject}/{floor} = {ratio:.3f} (target <= {target}) {verdict}")
    sys.stdout.flush()
    return ratio
