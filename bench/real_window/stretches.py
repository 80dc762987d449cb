#!/usr/bin/env python3
"""What the window's thread did, stretch by stretch, over a span of a run: its CPU samples in time
order, each named by the outermost of the program's own paint events, handlers or builders on its
stack, and runs of samples under the same name folded into one line with their span. It shows
where a block of the probe's log begins and ends (a build, a paint of one pane, a frame of an
animation), which blocks.py, sample by sample, does not.

    TOLVANE_WINDOW_PERF=/tmp/window.perf TOLVANE_WINDOW_PERF_PERIOD_US=500 bench/real_window/drive.py ...
    bench/real_window/stretches.py /tmp/window.perf <work folder>/probe.log 600 760

The span is in ms after the probe's start (the first line of its log), as drive.py's own figures.
"""
import argparse
import re
import subprocess
import sys

from blocks import symbol

# Frames that name a stretch: paints, the boot's steps, builders and layouts of the program.
NAMING = ("paintEvent", "Boot", "::bind", "Provider", "rebuild", "refresh", "Layout", "setGeometry", "::show",
          "App::", "Shell::", "Column::", "Nav::")


def probe_start(path):
    with open(path) as f:
        for line in f:
            if line.startswith("start "):
                return float(line.split()[1])
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("perf")
    ap.add_argument("probe_log")
    ap.add_argument("begin", type=float)
    ap.add_argument("end", type=float)
    args = ap.parse_args()
    start = probe_start(args.probe_log)
    if start is None:
        print("no start line in", args.probe_log, file=sys.stderr)
        return 1
    span = f"{(start + args.begin) / 1000:.6f},{(start + args.end) / 1000:.6f}"
    out = subprocess.run(["perf", "script", "-i", args.perf, "--time", span, "-F", "pid,tid,time,event,ip,sym,dso"],
                         capture_output=True, text=True).stdout
    samples = []
    current = None
    for line in out.splitlines():
        m = re.match(r"\s*(\d+)/(\d+)\s+(\d+\.\d+):\s+(\S+):", line)
        if m:
            current = None
            # The window's thread is the process's first; only CPU samples, not the switches.
            if m.group(1) == m.group(2) and m.group(4).startswith("cpu-clock"):
                current = {"at": float(m.group(3)) * 1000 - start, "frames": []}
                samples.append(current)
        elif current is not None and line.strip() and "[kernel" not in line:
            current["frames"].append(symbol(line.strip()))
    rows = []
    for s in samples:
        # The innermost of the program's own (Qt's are left out: every stretch is under them).
        named = [f for f in s["frames"] if any(k in f for k in NAMING) and not re.match(r"(Q[A-Z]|std::)", f)]
        name = named[0] if named else (s["frames"][0] if s["frames"] else "?")
        if rows and rows[-1][2] == name:
            rows[-1][1] = s["at"]
            rows[-1][3] += 1
        else:
            rows.append([s["at"], s["at"], name, 1])
    for first, last, name, count in rows:
        print(f"{first:8.1f} - {last:8.1f}  {count:4d}  {name[:100]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
