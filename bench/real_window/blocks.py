#!/usr/bin/env python3
"""What the window's thread did during its long blocks: for every block of the probe's log at least
--min ms long, the thread's CPU samples (the innermost frame and the program's own frames above it)
and the stretches it spent off the CPU with the stack it went to sleep on (state S: waiting, for
the X server, a lock, a pool; state R: runnable, but another process had the core).

    TOLVANE_WINDOW_PERF=/tmp/window.perf bench/real_window/drive.py --build build/ci --store ...
    bench/real_window/blocks.py /tmp/window.perf <work folder>/probe.log [--min 30]

A block with few CPU samples and a long stretch off the CPU is a wait, not work: the stack says on
what. Both files are on the monotonic clock (perf record -k mono, the probe's steady clock).
"""
import argparse
import re
import subprocess
import sys


def probe_blocks(path, minimum):
    out = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == "block" and float(parts[2]) >= minimum:
                end, length = float(parts[1]), float(parts[2])
                # The probe's timer runs every 5 ms: the block began one interval before its gap.
                out.append((end - length - 5.0, end, length))
    return out


def window_thread(perf):
    """The process's first thread, the one main() runs on."""
    out = subprocess.run(["perf", "script", "-i", perf, "-F", "pid,tid"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 1 and "/" in parts[0]:
            pid, tid = parts[0].split("/")
            if pid == tid:
                return tid
    return None


def events(perf, tid, start, end):
    out = subprocess.run(["perf", "script", "-i", perf, "--tid", tid, "--time", f"{start / 1000:.6f},{end / 1000:.6f}",
                          "-F", "time,event,ip,sym,dso,trace"], capture_output=True, text=True).stdout
    evs = []
    current = None
    for line in out.splitlines():
        m = re.match(r"\s*(\d+\.\d+):\s+(\S+):\s*(.*)", line)
        if m:
            current = {"at": float(m.group(1)) * 1000, "event": m.group(2), "trace": m.group(3), "frames": []}
            evs.append(current)
        elif current is not None and line.strip():
            frame = line.strip()
            if "[kernel" not in frame:
                current["frames"].append(frame)
    return evs


def symbol(frame):
    """A frame's function, or its library where the library has no symbols."""
    parts = frame.split(None, 1)
    if len(parts) < 2:
        return frame
    name, _, library = parts[1].rpartition(" (")
    if name == "[unknown]":
        return "[" + library.rstrip(")").rsplit("/", 1)[-1] + "]"
    return name


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("perf")
    ap.add_argument("probe_log")
    ap.add_argument("--min", type=float, default=30.0)
    ap.add_argument("--depth", type=int, default=12, help="frames shown of a stack it slept on")
    args = ap.parse_args()
    tid = window_thread(args.perf)
    if not tid:
        print("no thread of the program in", args.perf, file=sys.stderr)
        return 1
    for start, end, length in probe_blocks(args.probe_log, args.min):
        evs = events(args.perf, tid, start, end)
        samples = sum(1 for e in evs if not e["event"].startswith("sched"))
        print(f"== block of {length:.1f} ms ending at {end:.1f}: {samples} CPU samples")
        for i, e in enumerate(evs):
            offset = e["at"] - start
            if e["event"].startswith("sched"):
                back = evs[i + 1]["at"] if i + 1 < len(evs) else end
                state = re.search(r"prev_state=(\S+)", e["trace"])
                if back - e["at"] < 1.0:
                    continue
                print(f"  +{offset:6.1f}  off the CPU {back - e['at']:5.1f} ms, state {state.group(1) if state else '?'}")
                for frame in e["frames"][:args.depth]:
                    print(f"            {symbol(frame)}")
            else:
                own = [symbol(f) for f in e["frames"] if "libtolvane" in f][:3]
                inner = symbol(e["frames"][0]) if e["frames"] else "?"
                print(f"  +{offset:6.1f}  {inner[:60]:60s} {' < '.join(s[:40] for s in own)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
