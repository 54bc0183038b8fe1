#!/usr/bin/env python3
"""Whole-program stall bench of velmap5, run by hand (not by CI).

Every input whose size someone else decides (each container the player
reads with each outsized part, long lists, deep and linked folders, many
paths, big and lying skins, the program's own files at 1 GB) is met by a
running copy of the player, as a user would: started from a fresh copy of
the program folder on an Xvfb server of its own,
the input handed over by a second start (`velmap5 <path>`), or an own file
placed in the program folder before the start. For each it prints:

  stall     the longest main-thread round trip of a _NET_WM_PING sent to the
            deck's window every 50 ms by a separate process (pinger.c), from
            the hand-over until the program is quiet (or --limit seconds);
            for own files from the deck's window on
  start     exec to the deck's window (own files are read at the start; the
            playlist's reading only begins there)
  +RSS      peak RSS (VmHWM) over the RSS before the hand-over
  written   bytes of the program folder's files that are new or changed
            (allocated blocks: a rename is free, a copy is not), up to the
            end of the process
  SIGTERM   seconds from SIGTERM to the end of the process
  note      how the run ended when it did not end as it should

Needs Xvfb, ffmpeg (libmp3lame, libvorbis, libopus), a C compiler with the
Xlib headers (libx11-dev), xdotool (Play for the archive rows), libarchive
(the 7z input). Installs nothing.
Inputs are made once into --inputs (default /tmp/velmap5-stall-inputs,
sparse where large; some 1.5 GB of real bytes) and reused.
"""
import argparse
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
import inputs  # noqa: E402

DECK_NAME = "Velmora Audio Player"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run_seconds(pid):
    """CPU seconds the scheduler counted for all threads, to the nanosecond."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def folder_state(folder):
    state = {}
    for at, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(at, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            state[path] = (st.st_ino, st.st_size, st.st_mtime_ns, st.st_blocks * 512)
    return state


def bytes_written(before, after):
    """Allocated bytes of files new or changed since before (a file renamed
    keeps its inode and counts nothing)."""
    moved = {v[0]: v for v in before.values()}
    total = 0
    for path, v in after.items():
        old = before.get(path) or moved.get(v[0])
        if old is None or old[0] != v[0] or old[1:3] != v[1:3]:
            total += v[3]
    return total


class Bench:
    def __init__(self, args):
        self.args = args
        self.program = os.path.abspath(args.program or os.path.join(args.build, "program"))
        if not os.path.isfile(os.path.join(self.program, "velmap5")):
            sys.exit(f"no velmap5 in {self.program}: build first")
        self.work = tempfile.mkdtemp(prefix="velmap5-stall-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.xvfb = None

    def close(self):
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def pinned(self, argv):
        return ["taskset", "-c", self.args.cores] + argv

    def start_display(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.display = ":" + f.readline().strip()

    def environment(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy", HOME=self.home,
                   XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        for key in ("VELMAP5_TEST_EVENT_LOG", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env.pop(key, None)
        return env

    def compile_helpers(self):
        self.firstmap = os.path.join(self.work, "firstmap")
        subprocess.run(["cc", "-O2", "-o", self.firstmap, os.path.join(HERE, "..", "whole-program", "firstmap.c"),
                        "-lX11"], check=True)
        self.pinger = os.path.join(self.work, "pinger")
        subprocess.run(["cc", "-O2", "-o", self.pinger, os.path.join(HERE, "pinger.c"), "-lX11"], check=True)

    def fresh_folder(self):
        folder = os.path.join(self.work, "program")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(self.program, folder, symlinks=True)
        for name in os.listdir(folder):
            if name.endswith((".ini", ".vpl", ".sdb", ".eqp", ".bak")):
                os.remove(os.path.join(folder, name))
        return folder

    @staticmethod
    def raised_stack():
        # Room for a long command line (116,000 paths): the kernel allows a
        # quarter of the stack limit.
        resource.setrlimit(resource.RLIMIT_STACK, (256 << 20, resource.RLIM_INFINITY))
        os.setsid()

    def wait_quiet(self, pid, helper, limit, window=0.5, share=0.05, step=0.05):
        start = time.monotonic()
        samples = [(start, run_seconds(pid))]
        per_window = int(round(window / step))
        while time.monotonic() - start < limit and helper.poll() is None:
            time.sleep(step)
            try:
                samples.append((time.monotonic(), run_seconds(pid)))
            except OSError:
                return
            if len(samples) > per_window:
                (t0, c0), (t1, c1) = samples[-1 - per_window], samples[-1]
                if c1 - c0 < share * (t1 - t0):
                    return

    def one(self, name, paths=None, own=None, play=False):
        """One row: a fresh start, the input, the figures; with play, the
        deck's Play (its system-wide Ctrl+Alt+X) once the hand-over is added."""
        folder = self.fresh_folder()
        if own:
            subprocess.run(["cp", "--sparse=always", own[1], os.path.join(folder, own[0])], check=True)
        before = folder_state(folder)
        env = self.environment()
        log_path = os.path.join(self.work, "velmap5.log")
        with open(log_path, "w") as program_log:
            helper = subprocess.Popen([self.firstmap, "-n", DECK_NAME] + self.pinned([os.path.join(folder, "velmap5")]),
                                      env=env, cwd=folder, stdout=subprocess.PIPE, stderr=program_log, text=True,
                                      start_new_session=True)
        row = {"name": name, "stall": None, "start": None, "rss": None, "written": None, "term": None, "note": ""}
        first = helper.stdout.readline().split()
        if len(first) != 3:
            row["note"] = "no window"
            helper.wait()
            return row
        pid = int(first[1])
        ready, _, _ = select.select([helper.stdout], [], [], 120.0)
        deck = helper.stdout.readline().split() if ready else []
        if len(deck) != 3:
            row["note"] = "no deck window"
            self.stop(helper, pid, row)
            return row
        row["start"] = float(deck[0]) / 1000
        pinger = subprocess.Popen([self.pinger, deck[2]], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        time.sleep(2.0)  # the start's second phase
        if not own:
            self.wait_quiet(pid, helper, 10.0)
            self.ping_period(pinger)
            rss0 = status_kib(pid, "VmRSS")
            hwm0 = status_kib(pid, "VmHWM")
            try:
                subprocess.run(self.pinned([os.path.join(folder, "velmap5")] + paths), env=env, cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=self.args.limit,
                               preexec_fn=self.raised_stack)
            except subprocess.TimeoutExpired:
                row["note"] = f"the second start did not end in {self.args.limit:g} s"
            except OSError as e:
                row["note"] = f"the second start failed: {e}"[:120]
        else:
            rss0 = hwm0 = 0
        time.sleep(1.0)
        if play:
            self.wait_quiet(pid, helper, self.args.limit)
            subprocess.run(["xdotool", "key", "ctrl+alt+x"], env=env, check=False)
            time.sleep(1.0)
        self.wait_quiet(pid, helper, self.args.limit)
        row["stall"] = self.ping_period(pinger)
        if helper.poll() is None:
            hwm = status_kib(pid, "VmHWM")
            row["rss"] = (hwm - rss0) / 1024 if not own else hwm / 1024
            if not own and hwm <= hwm0:
                row["rss"] = max(0.0, (hwm - rss0) / 1024)
        pinger.stdin.close()
        pinger.wait()
        self.stop(helper, pid, row)
        row["written"] = bytes_written(before, folder_state(folder))
        with open(log_path, errors="replace") as f:
            text = f.read()
        for needle in ("terminate called", "what():", "AddressSanitizer", "Segmentation"):
            if needle in text:
                line = next(l for l in text.splitlines() if needle in l)
                row["note"] = (row["note"] + " " + line.strip())[:120]
        return row

    @staticmethod
    def ping_period(pinger):
        pinger.stdin.write("\n")
        pinger.stdin.flush()
        ready, _, _ = select.select([pinger.stdout], [], [], 600.0)
        line = pinger.stdout.readline().split() if ready else []
        return float(line[0]) / 1000 if line else None

    def stop(self, helper, pid, row):
        if helper.poll() is not None:
            row["note"] = (row["note"] + f" ended by itself ({helper.returncode})").strip()
            return
        t0 = time.monotonic()
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            helper.wait(timeout=30)
            row["term"] = time.monotonic() - t0
            if helper.returncode not in (0, 128 + signal.SIGTERM):
                row["note"] = (row["note"] + f" exit {helper.returncode}").strip()
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            helper.wait()
            row["term"] = float("inf")
            row["note"] = (row["note"] + " killed after 30 s").strip()


def table(rows):
    def num(v, fmt):
        if v is None:
            return "-"
        if v == float("inf"):
            return ">30"
        return fmt % v
    out = ["| input | stall s | start s | +RSS MB | written MB | SIGTERM s | note |",
           "| --- | --- | --- | --- | --- | --- | --- |"]
    for r in rows:
        out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            r["name"], num(r["stall"], "%.2f"), num(r["start"], "%.2f"), num(r["rss"], "%.0f"),
            num(r["written"] / 1e6 if r["written"] is not None else None, "%.1f"), num(r["term"], "%.2f"),
            r["note"]))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--program", help="a program folder (default: BUILD/program)")
    parser.add_argument("--inputs", default="/tmp/velmap5-stall-inputs")
    parser.add_argument("--only", help="a regular expression: the rows whose input it finds")
    parser.add_argument("--limit", type=float, default=30.0, help="seconds to wait for quiet after a hand-over")
    parser.add_argument("--cores", default="2,3")
    parser.add_argument("--out", help="also write the table to this file")
    parser.add_argument("--play", action="store_true", help="play each handed-over input once it is added")
    args = parser.parse_args()

    os.makedirs(args.inputs, exist_ok=True)
    log("making the inputs in", args.inputs)
    cases = [(n, p, None, False) for n, p in inputs.media_cases(args.inputs)]
    cases += [(n, p, None, False) for n, p in inputs.list_cases(args.inputs)]
    cases += [(n, p, None, False) for n, p in inputs.skin_cases(args.inputs)]
    cases += [(n + ", a member played", p, None, True) for n, p in inputs.archive_cases(args.inputs)]
    cases += [(n, None, (own, src), False) for n, own, src in inputs.own_cases(args.inputs)]
    if args.only:
        cases = [c for c in cases if re.search(args.only, c[0])]
    if args.play:  # the handed-over inputs, each played once added
        cases = [(n if play else n + ", played", p, None, True) for n, p, own, play in cases if not own]

    bench = Bench(args)
    rows = []
    try:
        bench.compile_helpers()
        bench.start_display()
        bench.one("warm-up", [os.path.join(args.inputs, "base.mp3")])  # disk cache, media framework registry
        for name, paths, own, play in cases:
            log("running:", name)
            try:
                row = bench.one(name, paths, own, play)
            except Exception as e:  # one input's trouble is its row's note
                row = {"name": name, "stall": None, "start": None, "rss": None, "written": None, "term": None,
                       "note": f"bench error: {e}"[:120]}
            log("  ", row)
            rows.append(row)
    finally:
        bench.close()
    text = table(rows)
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
