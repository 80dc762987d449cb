#!/usr/bin/env python3
"""The real program in a real (virtual) X window, driven as a user would, over a big store.

It starts the built `tolvane` under Xvfb with the UI probe preloaded (ui_probe.cpp), enters as a
guest the first time, then puts the given store in place of the guest's and starts again. Each action
is a real click or key through xdotool; the longest UI-thread block that follows it (from the probe's
log, on the same monotonic clock) is its cost. Peak memory is the process's VmHWM; idle cost is its
CPU time over a while.

    bench/real_window/drive.py --build build/ci --store /tmp/store100k.sqlite3 [--same-day N] [--big-name]

Make the store with `bench_hundred_thousand --memory 100000 <file>`. --same-day gives N tasks today's
deadline; --big-name gives the first task a 10 MB name (as a sync could bring). Needs Xvfb, xdotool
and ImageMagick (Xvfb comes with scripts/setup-deps; `apt-get install xdotool imagemagick` for the rest).
"""
import argparse
import ctypes
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

W, H = 1440, 900
# Where the controls are at 1440x900 (the sign-in page's guest card, the side bar's entries, the
# desktop search pill, the middle column's first row).
GUEST_CARD = (1021, 660)
NAV_HOME = (62, 116)
NAV_CALENDAR = (62, 155)
SEARCH_PILL = (415, 34)
FIRST_ROW = (440, 150)
LIST_AREA = "400x120+240+90"  # where the first rows appear


def now_ms():
    return time.monotonic() * 1000.0


class Probe:
    def __init__(self, path):
        self.path = path

    def blocks(self):
        out = []
        if not os.path.exists(self.path):
            return out
        with open(self.path) as f:
            for line in f:
                parts = line.split()
                if parts and parts[0] == "block":
                    end, length = float(parts[1]), float(parts[2])
                    out.append((end - length, end, length))
        return out

    def last_tick(self):
        last = 0.0
        if os.path.exists(self.path):
            with open(self.path) as f:
                for line in f:
                    if line.startswith("tick "):
                        last = float(line.split()[1])
        return last

    def longest_between(self, start, end):
        """The longest block that ran (in part) between start and end, waiting (up to a minute)
        until the UI thread is free again so that a block still running at the end counts."""
        limit = now_ms() + 60000
        while self.last_tick() < end and now_ms() < limit:
            time.sleep(0.2)
        return max((b[2] for b in self.blocks() if b[1] >= start and b[0] <= end), default=0.0)


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return -1


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=False)


def click(at):
    xdo("mousemove", at[0], at[1], "click", "1")


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels need.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class ScreenRegion:
    """Reads one region of the screen with a single GetImage of that region. ImageMagick's `import`
    grabs the whole server while it copies the whole root window: every paint of the program waits
    for the server meanwhile, and a poll with it every 0.1 s showed up as UI blocks of 30-50 ms
    that were the measuring's own."""

    def __init__(self, display, geometry):
        size, x, y = geometry.split("+")
        self.w, self.h = map(int, size.split("x"))
        self.x, self.y = int(x), int(y)
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        self.root = self.xlib.XDefaultRootWindow(self.display) if self.display else 0

    def spread(self):
        """How varied the region's pixels are (the standard deviation of their grey, 0 to 1): near
        0 for an empty area."""
        if not self.display:
            return 0.0
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = self.xlib.XGetImage(self.display, self.root, self.x, self.y, self.w, self.h, all_planes, z_pixmap)
        if not image:
            return 0.0
        try:
            im = image.contents
            width, height, stride = im.width, im.height, im.bytes_per_line
            raw = ctypes.string_at(im.data, stride * height) if im.bits_per_pixel == 32 else b""
        finally:
            self.xlib.XDestroyImage(image)
        if not raw or width <= 0 or height <= 0:
            return 0.0
        n, total, squares = 0, 0.0, 0.0
        for row in range(height):
            line = raw[row * stride: row * stride + 4 * width]
            # BGRX in memory on this little-endian server.
            for i in range(0, len(line), 4):
                g = (0.0722 * line[i] + 0.7152 * line[i + 1] + 0.2126 * line[i + 2]) / 255.0
                total += g
                squares += g * g
                n += 1
        mean = total / n
        return max(squares / n - mean * mean, 0.0) ** 0.5

    def close(self):
        if self.display:
            self.xlib.XCloseDisplay(self.display)
            self.display = None


class App:
    def __init__(self, build, home, display, probe_log):
        self.build, self.home, self.display, self.probe_log = build, home, display, probe_log
        self.proc = None

    def start(self):
        env = dict(os.environ, HOME=self.home, DISPLAY=self.display)
        if self.probe_log:  # the probe's own 5 ms timer would count in an idle measure
            env.update(TOLVANE_UI_PROBE=self.probe_log,
                       LD_PRELOAD=os.path.join(self.build, "bench", "libtolvane_ui_probe.so"))
        env.pop("QT_QPA_PLATFORM", None)
        self.started = now_ms()
        command = [os.path.join(self.build, "runner", "tolvane")]
        # TOLVANE_WINDOW_PERF=<file>: record the run with perf on the monotonic clock, so that a
        # block's time in the probe's log finds its samples (perf script --time): CPU samples every
        # 4 ms and every switch off the CPU with its stack, since a long block is as often a wait
        # (on the X server, a lock, a pool) as work. bench/real_window/blocks.py reads both.
        if os.environ.get("TOLVANE_WINDOW_PERF") and self.probe_log and self.probe_log.endswith("probe.log"):
            # TOLVANE_WINDOW_PERF_PERIOD_US: a finer sampling period, to tell apart the stretches
            # of a block of 20-40 ms (bench/real_window/stretches.py).
            period = int(os.environ.get("TOLVANE_WINDOW_PERF_PERIOD_US", "4000")) * 1000
            command = ["perf", "record", "-k", "mono", "-e", f"cpu-clock/period={period}/", "-e", "sched:sched_switch",
                       "--call-graph", "dwarf,16384", "-o", os.environ["TOLVANE_WINDOW_PERF"], "--", *command]
        self.proc = subprocess.Popen(command, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def pid(self):
        """The program's own process, also when perf started it."""
        if self.proc.args[0] != "perf":
            return self.proc.pid
        for _ in range(100):
            children = subprocess.run(["pgrep", "-P", str(self.proc.pid)], capture_output=True,
                                      text=True).stdout.split()
            if children:
                return int(children[0])
            time.sleep(0.1)
        return self.proc.pid

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.kill(self.pid(), signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def act(probe, label, action, settle=2.5, results=None):
    start = now_ms()
    action()
    time.sleep(settle)
    block = probe.longest_between(start, now_ms())
    results.append((label, block))
    print(f"{label:48s} longest UI block {block:7.1f} ms", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/ci")
    ap.add_argument("--store", required=True)
    ap.add_argument("--same-day", type=int, default=0)
    ap.add_argument("--big-name", action="store_true")
    ap.add_argument("--display", default=":77")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    os.environ["DISPLAY"] = args.display  # for xdotool and import

    work = tempfile.mkdtemp(prefix="tolvane-window-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", f"{W}x{H}x24"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    results = []
    try:
        # The sign-in page as a new user first sees it: its idle cost, shown and minimised.
        first = App(build, home, args.display, None).start()
        time.sleep(6)
        pid = first.pid()
        c0 = cpu_seconds(pid)
        time.sleep(10)
        shown = (cpu_seconds(pid) - c0) / 10 * 100
        xdo("search", "--sync", "--pid", pid, "--onlyvisible", "--name", ".", "windowunmap")
        time.sleep(2)
        c0 = cpu_seconds(pid)
        time.sleep(10)
        hidden = (cpu_seconds(pid) - c0) / 10 * 100
        print(f"sign-in page idle: {shown:.1f} % of a core shown, {hidden:.1f} % hidden (unmapped)", flush=True)
        xdo("search", "--sync", "--pid", pid, "--name", ".", "windowmap")
        time.sleep(1)
        first.proc.send_signal(signal.SIGTERM)
        first.proc.wait(20)
        first = App(build, home, args.display, os.path.join(work, "probe-guest.log")).start()
        time.sleep(6)
        click(GUEST_CARD)
        time.sleep(4)
        first.stop()

        # The big store in place of the guest's.
        support = os.path.join(home, ".local", "share", "Tolvane", "Tolvane")
        db = os.path.join(support, "veldo.sqlite3")
        for side in ("", "-wal", "-shm"):
            if os.path.exists(db + side):
                os.remove(db + side)
        shutil.copyfile(args.store, db)
        con = sqlite3.connect(db)
        if args.same_day:
            today8 = int(time.mktime(time.localtime()[:3] + (8, 0, 0, 0, 0, -1)))
            con.execute("UPDATE tasks SET deadline = ? + (id % 36000) WHERE id <= ?", (today8, args.same_day))
        if args.big_name:
            con.execute("UPDATE tasks SET name = ? WHERE id = (SELECT id FROM tasks WHERE deleted_at IS NULL AND status != 'done' "
                        "ORDER BY deadline, id LIMIT 1)", ("很长的名字" * (10 * 1024 * 1024 // 15),))
        con.commit()
        tasks = con.execute("SELECT count(*) FROM tasks").fetchone()[0]
        con.close()
        print(f"store: {tasks} tasks", flush=True)

        probe_log = os.path.join(work, "probe.log")
        app = App(build, home, args.display, probe_log).start()
        probe = Probe(probe_log)
        pid = app.pid()
        # Start to first rows: the list's area stops being empty.
        shown_at = None
        deadline = now_ms() + 60000
        region = ScreenRegion(args.display, LIST_AREA)
        while now_ms() < deadline:
            if region.spread() > 0.04:
                shown_at = now_ms()
                break
            time.sleep(0.1)
        region.close()
        time.sleep(5)
        arrival = probe.longest_between(app.started, now_ms())
        print(f"start to first rows: {((shown_at or 0) - app.started):.0f} ms; longest UI block {arrival:.1f} ms",
              flush=True)
        print(f"VmHWM with the list shown: {status_kib(pid, 'VmHWM') / 1024:.1f} MiB", flush=True)
        results.append(("list arrival", arrival))

        click(SEARCH_PILL)
        time.sleep(1)
        for key in ("5", "1", "2"):
            act(probe, f"search keystroke '{key}'", lambda k=key: xdo("type", "--delay", "0", k), 1.5, results)
        xdo("key", "ctrl+a")
        xdo("key", "BackSpace")
        xdo("key", "Escape")
        time.sleep(2)
        act(probe, "switch to the calendar (first)", lambda: click(NAV_CALENDAR), 3, results)
        act(probe, "back to the workbench", lambda: click(NAV_HOME), 3, results)
        act(probe, "switch to the calendar (again)", lambda: click(NAV_CALENDAR), 3, results)
        act(probe, "back to the workbench", lambda: click(NAV_HOME), 3, results)
        act(probe, "open a task's detail", lambda: click(FIRST_ROW), 3, results)
        subprocess.run(["import", "-display", args.display, "-window", "root", os.path.join(work, "end.png")])
        print(f"VmHWM at the end: {status_kib(pid, 'VmHWM') / 1024:.1f} MiB", flush=True)
        app.stop()
        print(f"(work folder, with the probe logs and a last screenshot: {work})")
    finally:
        xvfb.terminate()
    return 0


if __name__ == "__main__":
    sys.exit(main())
